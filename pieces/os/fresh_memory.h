#pragma once
// Memory straight from the system rather than the heap, for large working
// areas: it reads as zeros until written, each page is only made when first
// touched (by the thread that will use it), and it comes in 2 MiB pages
// where the system allows, a fault each instead of one per 4 KiB.

#include <cstddef>

namespace quorvel {

class FreshMemory {
public:
    // At least `size` bytes, starting on a 2 MiB boundary; throws
    // std::bad_alloc when the system has none to give.
    explicit FreshMemory(std::size_t size);
    ~FreshMemory();
    FreshMemory(const FreshMemory&) = delete;
    FreshMemory& operator=(const FreshMemory&) = delete;

    unsigned char* bytes() const { return bytes_; }

private:
    void* mapped_ = nullptr;
    std::size_t mappedSize_ = 0;
    unsigned char* bytes_ = nullptr;  // aligned, within mapped_
};

}  // namespace quorvel
