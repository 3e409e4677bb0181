#include "os/fresh_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace quorvel {

namespace {

constexpr std::size_t kLargePage = 2u << 20;

}  // namespace

FreshMemory::FreshMemory(std::size_t size)
{
    // The advice covers whole large pages: a part-covered last one would get
    // small pages, up to 2 MiB of them. One large page more leaves room to
    // start on a boundary.
    const std::size_t advised = (size + kLargePage - 1) / kLargePage * kLargePage;
    mappedSize_ = advised + kLargePage;
    mapped_ = ::mmap(nullptr, mappedSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped_ == MAP_FAILED) {
        mapped_ = nullptr;
        throw std::bad_alloc();
    }
    const auto address = reinterpret_cast<std::uintptr_t>(mapped_);
    bytes_ = static_cast<unsigned char*>(mapped_) + (kLargePage - address % kLargePage) % kLargePage;
    ::madvise(bytes_, advised, MADV_HUGEPAGE);  // only advice: small pages work too
}

FreshMemory::~FreshMemory() { ::munmap(mapped_, mappedSize_); }

}  // namespace quorvel
