#include "SamplePool.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace corvanta {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kSmallPage = size_t(4) << 10;
// Pages of a freed array go back only from this size on: giving pages back costs the
// system a flush of every processor's address cache, more than a short array's worth.
constexpr size_t kReleaseMin = size_t(512) << 10;
constexpr size_t kRegionBytes = size_t(64) << 20;  // address space only: pages come on first touch
constexpr size_t kAlign = 64;

size_t RoundUp(size_t v, size_t to) { return (v + to - 1) / to * to; }

// One mapping, handed out from its start; the space of the array freed last is
// taken again, the rest only when the whole mapping is empty.
struct TRegion {
  char* Base = nullptr;
  size_t Size = 0;
  size_t Used = 0;
  size_t Live = 0;  // arrays handed out and not yet freed
};

struct TPool {
  std::mutex Lock;
  std::vector<TRegion> Regions;
  size_t Mapped = 0;
};

TPool& Pool() {
  static TPool* pool = new TPool;  // never destroyed: arrays may be freed at exit
  return *pool;
}

// A mapping of size bytes on a 2 MB boundary, so that all of it may be backed by
// 2 MB pages; nullptr when there is no address space.
char* MapRegion(size_t size) {
  const size_t span = size + kHugePage;
  void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  char* raw = static_cast<char*>(p);
  char* base = reinterpret_cast<char*>(RoundUp(reinterpret_cast<uintptr_t>(raw), kHugePage));
  if (base > raw) munmap(raw, static_cast<size_t>(base - raw));
  char* end = base + size;
  if (raw + span > end) munmap(end, static_cast<size_t>(raw + span - end));
  // Only a hint: without transparent huge pages the mapping works with small pages.
  madvise(base, size, MADV_HUGEPAGE);
  return base;
}

// Set by TakeSamplesFromHeap.
std::atomic<bool> gFromHeap{false};

}  // namespace

void TakeSamplesFromHeap() { gFromHeap = true; }

void* AllocateSamples(size_t bytes) {
  if (gFromHeap.load(std::memory_order_relaxed)) return ::operator new(bytes);
  const size_t need = RoundUp(std::max<size_t>(bytes, 1), kAlign);
  TPool& pool = Pool();
  std::lock_guard<std::mutex> guard(pool.Lock);
  for (TRegion& r : pool.Regions) {
    if (r.Size - r.Used < need) continue;
    char* p = r.Base + r.Used;
    r.Used += need;
    ++r.Live;
    return p;
  }
  const size_t size = std::max(kRegionBytes, RoundUp(need, kHugePage));
  char* base = MapRegion(size);
  if (!base) throw std::bad_alloc();
  pool.Regions.push_back({base, size, need, 1});
  pool.Mapped += size;
  return base;
}

void FreeSamples(void* p, size_t bytes) noexcept {
  if (!p) return;
  if (gFromHeap.load(std::memory_order_relaxed)) return ::operator delete(p);
  const size_t need = RoundUp(std::max<size_t>(bytes, 1), kAlign);
  char* c = static_cast<char*>(p);
  TPool& pool = Pool();
  std::lock_guard<std::mutex> guard(pool.Lock);
  for (size_t i = 0; i < pool.Regions.size(); ++i) {
    TRegion& r = pool.Regions[i];
    if (c < r.Base || c >= r.Base + r.Size) continue;
    // The array last handed out keeps its pages for the next one, which takes its
    // space; those of any other long one go back to the system now (their space is not
    // taken again), so a run that frees arrays as it goes holds only those it still has.
    const bool last = c + need == r.Base + r.Used;
    if (last) r.Used -= need;
    char* from = reinterpret_cast<char*>(RoundUp(reinterpret_cast<uintptr_t>(c), kSmallPage));
    char* to = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(c + need) / kSmallPage * kSmallPage);
    if (--r.Live == 0) {
      munmap(r.Base, r.Size);
      pool.Mapped -= r.Size;
      pool.Regions.erase(pool.Regions.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (!last && need >= kReleaseMin && to > from) {
      madvise(from, static_cast<size_t>(to - from), MADV_DONTNEED);
    }
    return;
  }
}

size_t SamplePoolBytes() {
  TPool& pool = Pool();
  std::lock_guard<std::mutex> guard(pool.Lock);
  return pool.Mapped;
}

}  // namespace corvanta
