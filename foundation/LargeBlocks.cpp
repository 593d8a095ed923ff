#include "LargeBlocks.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <new>
#include <vector>

#ifdef CORVANTA_SANITIZER_HEAP
// The sanitizers' allocators export it; gcc ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace corvanta {

namespace {

// Blocks below this come from a heap prepared in huge pages (0: none is).
std::atomic<size_t> gFromHeapBelow{0};
std::atomic<bool> gHeapPrepared{false};

// Small, or from the prepared heap, which is in huge pages already: no alignment, which
// there would leave gaps of up to 2 MiB in its reserve.
bool Unaligned(size_t Size) { return Size < kHugePage || Size < gFromHeapBelow.load(std::memory_order_relaxed); }

}  // namespace

void* AllocateLarge(size_t Size) {
  if (Unaligned(Size)) return ::operator new(Size);
  void* block = ::operator new(Size, std::align_val_t(kHugePage));
  // Only whole huge pages: a tail in one would take memory the block never uses.
  const size_t whole = Size / kHugePage * kHugePage;
  madvise(block, whole, MADV_HUGEPAGE);  // a hint: refused, the block is still good
  return block;
}

void FreeLarge(void* Block, size_t Size) noexcept {
  if (Unaligned(Size)) {
    ::operator delete(Block);
  } else {
    ::operator delete(Block, std::align_val_t(kHugePage));
  }
}

namespace {

// The heap grows by its reserve now (taking what is left of its top first); its part
// from the old end to the new becomes huge pages as it is touched. A refused hint
// leaves ordinary pages.
void GrowHeapReserve() {
  constexpr size_t kStep = 64 << 10;  // below the size the heap maps on its own
  const void* end = sbrk(0);
  std::vector<void*> taken;
  while (sbrk(0) == end && taken.size() < 64)
    if (void* p = malloc(kStep)) taken.push_back(p);
    else break;
  const auto from = (reinterpret_cast<uintptr_t>(end) + kHugePage - 1) / kHugePage * kHugePage;
  const auto to = reinterpret_cast<uintptr_t>(sbrk(0)) / kHugePage * kHugePage;
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  for (void* p : taken) free(p);
}

}  // namespace

void PrepareHeapForLargeFiles(size_t Reserve, size_t FromHeapBelow, bool OneArena) {
  // One arena: a load's thread takes from the main heap, which grows by the reserve.
  if (OneArena) mallopt(M_ARENA_MAX, 1);
  mallopt(M_TOP_PAD, static_cast<int>(std::min<size_t>(Reserve, INT_MAX)));
  if (FromHeapBelow > 0) mallopt(M_MMAP_THRESHOLD, static_cast<int>(std::min<size_t>(FromHeapBelow, INT_MAX)));
  GrowHeapReserve();
  gFromHeapBelow = std::min<size_t>(FromHeapBelow, INT_MAX);
  gHeapPrepared = true;
}

void ReturnFreeHeap() {
  if (!gHeapPrepared) return;
  malloc_trim(0);
  GrowHeapReserve();
}

size_t ResidentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "re");
  if (!f) return 0;
  long pages = 0, resident = 0;
  const bool read = std::fscanf(f, "%ld %ld", &pages, &resident) == 2;
  std::fclose(f);
  return read ? static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

size_t HeapInUseBytes() {
#ifdef CORVANTA_SANITIZER_HEAP
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

}  // namespace corvanta
