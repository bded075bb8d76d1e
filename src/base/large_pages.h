// Memory for large tables and buffers, in 2 MB pages where the system gives
// them. Touching fresh memory costs a page fault for every 4 KB page, and on
// a virtual machine a fault can cost as much as reading a megabyte; a large
// page takes one fault for 2 MB.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace tarlo {

// Blocks of this size and more are worth large pages.
inline constexpr std::size_t kLargeBlock = 1024 * 1024;

// A zero-filled block of at least bytes; nullptr when the system has none.
// Return it with ReleaseLarge and the same size.
void* AllocateLarge(std::size_t bytes);
void ReleaseLarge(void* block, std::size_t bytes);

// An allocator for containers that can grow large (the archive's records):
// blocks from kLargeBlock up come from AllocateLarge, smaller ones as usual.
template <typename T>
class LargePageAllocator {
public:
    using value_type = T;

    LargePageAllocator() = default;
    template <typename U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kLargeBlock) return std::allocator<T>().allocate(count);
        void* block = AllocateLarge(bytes);
        if (block == nullptr) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t count) noexcept {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kLargeBlock) {
            std::allocator<T>().deallocate(block, count);
        } else {
            ReleaseLarge(block, bytes);
        }
    }

    template <typename U>
    bool operator==(const LargePageAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace tarlo
