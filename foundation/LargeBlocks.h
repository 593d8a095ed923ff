#pragma once
// Large memory blocks taken in huge pages where the system gives them: the first touch of
// a fresh block then faults once per 2 MiB instead of once per 4 KiB page. Without huge
// pages everything works the same, only slower.
#include <cstddef>

namespace corvanta {

constexpr size_t kHugePage = 2 * 1024 * 1024;

// Size bytes, aligned to a huge page when Size is at least one; throws std::bad_alloc.
void* AllocateLarge(size_t Size);
// Gives back a block of AllocateLarge with the same Size.
void FreeLarge(void* Block, size_t Size) noexcept;

}  // namespace corvanta
