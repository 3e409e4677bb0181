// The Windows backend of fresh_memory.h and kernel_copy.h.

#include "os/file_system.h"
#include "os/fresh_memory.h"
#include "os/kernel_copy.h"

#include <windows.h>

#include <cstdint>
#include <new>

namespace quorvel {

namespace {

constexpr std::size_t kLargePage = 2u << 20;

}  // namespace

// VirtualAlloc gives pages that read as zeros and are only made when
// touched. Large pages need a privilege users rarely have, so only the
// 2 MiB alignment is kept.
FreshMemory::FreshMemory(std::size_t size)
{
    mappedSize_ = (size + kLargePage - 1) / kLargePage * kLargePage + kLargePage;
    mapped_ = VirtualAlloc(nullptr, mappedSize_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!mapped_) throw std::bad_alloc();
    const auto address = reinterpret_cast<std::uintptr_t>(mapped_);
    bytes_ = static_cast<unsigned char*>(mapped_) + (kLargePage - address % kLargePage) % kLargePage;
}

FreshMemory::~FreshMemory() { VirtualFree(mapped_, 0, MEM_RELEASE); }

// Windows copies whole files in the system (CopyFileEx), never a range of
// one into another: the caller copies through its buffer.
KernelCopy CopyInKernel(const File&, std::uint64_t, const File&, std::uint64_t, std::uint64_t)
{
    KernelCopy copy;
    copy.refused = true;
    return copy;
}

}  // namespace quorvel
