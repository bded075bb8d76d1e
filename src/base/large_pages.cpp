// AllocateLarge: anonymous memory on a 2 MB boundary, in 2 MB pages when the
// system allows them.
#include "base/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

// The leak checker scans only the heap, stacks and globals: memory mapped
// here is registered with it, or the objects it points to would look leaked.
#if defined(__SANITIZE_ADDRESS__)
#define TARLO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARLO_LEAK_CHECKED 1
#endif
#endif
#ifdef TARLO_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace tarlo {
namespace {

constexpr std::size_t kLargePage = 2 * 1024 * 1024;

std::size_t Rounded(std::size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }

}  // namespace

void* AllocateLarge(std::size_t bytes) {
    const std::size_t length = Rounded(bytes);
    // One large page more than needed, so that a boundary lies within; the
    // rest is given back.
    void* mapped = ::mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
    if (aligned > start) ::munmap(mapped, aligned - start);
    const std::uintptr_t tail = aligned + length;
    const std::uintptr_t end = start + length + kLargePage;
    if (end > tail) ::munmap(reinterpret_cast<void*>(tail), end - tail);
    void* block = reinterpret_cast<void*>(aligned);
    // A request: without large pages the memory comes page by page as usual.
    // Either way only the part touched takes memory.
    ::madvise(block, length, MADV_HUGEPAGE);
#ifdef TARLO_LEAK_CHECKED
    __lsan_register_root_region(block, length);
#endif
    return block;
}

void ReleaseLarge(void* block, std::size_t bytes) {
    if (block == nullptr) return;
#ifdef TARLO_LEAK_CHECKED
    __lsan_unregister_root_region(block, Rounded(bytes));
#endif
    ::munmap(block, Rounded(bytes));
}

}  // namespace tarlo
