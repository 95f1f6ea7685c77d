#pragma once

#include <cstddef>

// Memory for large arrays of values, such as the rows of a whole table. Blocks of several
// megabytes are asked for in huge pages where the system offers them on request, so that
// filling them takes a handful of page faults instead of thousands; smaller blocks come from
// the heap as usual. Throws std::bad_alloc when no memory is left.
void* AllocateBigBlock(std::size_t bytes);
void FreeBigBlock(void* block) noexcept;

template <typename T>
struct TBigBlockAllocator {
    using value_type = T;

    TBigBlockAllocator() = default;
    template <typename U>
    TBigBlockAllocator(const TBigBlockAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return static_cast<T*>(AllocateBigBlock(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { FreeBigBlock(p); }

    template <typename U>
    bool operator==(const TBigBlockAllocator<U>&) const noexcept {
        return true;
    }
};
