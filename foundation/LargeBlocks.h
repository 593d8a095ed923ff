#pragma once
// Large memory blocks taken in huge pages where the system gives them: the first touch of
// a fresh block then faults once per 2 MiB instead of once per 4 KiB page. Without huge
// pages everything works the same, only slower.
#include <cstddef>

// A sanitizer's allocator (AddressSanitizer's, ThreadSanitizer's) replaces the C
// library's malloc: the heap prepared below is then one that nothing takes from, and
// freed memory waits in the sanitizer's quarantine before it goes back to the system.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANTA_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CORVANTA_SANITIZER_HEAP 1
#endif
#endif

namespace corvanta {

constexpr size_t kHugePage = 2 * 1024 * 1024;

// Whether malloc is the C library's, whose heap PrepareHeapForLargeFiles prepares.
#ifdef CORVANTA_SANITIZER_HEAP
inline constexpr bool kCLibraryHeap = false;
#else
inline constexpr bool kCLibraryHeap = true;
#endif

// Size bytes, aligned to a huge page when Size is at least one and the block does not
// come from a heap prepared below (which is in huge pages); throws std::bad_alloc.
void* AllocateLarge(size_t Size);
// Gives back a block of AllocateLarge with the same Size.
void FreeLarge(void* Block, size_t Size) noexcept;

// At a program's start, before its threads and before any block of AllocateLarge: the
// main heap grows from one reserve of Reserve bytes offered to the system as huge pages,
// instead of a page at a time (each step a call to the system and a fault per 4 KiB
// page), and a large block comes from it too instead of a fresh mapping whose first
// touches fault per 4 KiB page. With OneArena every thread takes from it (a load on a
// thread of its own), otherwise threads keep heaps of their own. When FromHeapBelow is
// not 0, blocks below it (a recording's channel, a window's image) are taken from the
// heap whatever its size, and AllocateLarge does not align them. Address space only:
// memory is taken as touched; but the heap keeps up to Reserve of freed memory until
// ReturnFreeHeap.
void PrepareHeapForLargeFiles(size_t Reserve = size_t(128) << 20, size_t FromHeapBelow = 0, bool OneArena = true);
// Once a large file's memory is freed (a large recording gone): the heap's free memory goes
// back to the system, which the reserve would otherwise keep, and the reserve is offered
// again as at the start. Nothing when the heap was not prepared.
void ReturnFreeHeap();

// The process's resident memory in bytes, huge pages included; 0 when it cannot be read.
size_t ResidentBytes();
// The bytes malloc has handed out and not taken back, whichever allocator serves it.
size_t HeapInUseBytes();

}  // namespace corvanta
