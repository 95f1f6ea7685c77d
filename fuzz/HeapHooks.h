#pragma once

// The sanitizer runtime's allocator interface (gcc installs no header for it): hooks called on
// every allocation and release, which count the heap a program holds without ASan's own memory.
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVOR_HEAP_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KELVOR_HEAP_HOOKS 1
#endif

#ifdef KELVOR_HEAP_HOOKS
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif
