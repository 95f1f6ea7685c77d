#include "BigBlockAllocator.h"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;
// Below this, a block is not worth a huge page of its own.
constexpr std::size_t BigBlock = std::size_t(4) << 20;

}  // namespace

void* AllocateBigBlock(std::size_t bytes) {
    void* block = nullptr;
    if (bytes >= BigBlock) {
        const std::size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
        block = std::aligned_alloc(HugePage, rounded);
        // Only advice: without huge pages the block is used as it is.
        if (block) madvise(block, rounded, MADV_HUGEPAGE);
    } else {
        block = std::malloc(bytes ? bytes : 1);
    }
    if (!block) throw std::bad_alloc();
    return block;
}

void FreeBigBlock(void* block) noexcept {
    std::free(block);
}
