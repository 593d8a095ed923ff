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

// At a program's start, before its threads: the heap of every thread grows from one
// reserve of Reserve bytes offered to the system as huge pages, instead of a page at a
// time (each step a call to the system and a fault per 4 KiB page). Blocks below
// FromHeapBelow bytes (when not 0: a recording's channel, a window's image) are taken
// from that heap too instead of a fresh mapping each, whose first touches would fault
// once per 4 KiB page. Address space only: memory is taken as it is touched.
void PrepareHeapForLargeFiles(size_t Reserve = size_t(128) << 20, size_t FromHeapBelow = 0);
// Once a large file's memory is freed (its window closed): the heap's free memory goes
// back to the system, which the reserve would otherwise keep, and the reserve is offered
// again as at the start. Nothing when the heap was not prepared.
void ReturnFreeHeap();

}  // namespace corvanta
