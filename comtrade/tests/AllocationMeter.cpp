#include "AllocationMeter.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

thread_local bool tCounting = false;
thread_local size_t tRequested = 0;
thread_local bool tPoison = false;
// Bytes held by the blocks counted and freed while counting, and their most.
thread_local long long tLive = 0, tPeak = 0;

void* Counted(void* p) {
  if (tCounting && p) {
    tLive += static_cast<long long>(malloc_usable_size(p));
    tPeak = std::max(tPeak, tLive);
  }
  return p;
}

void Free(void* p) noexcept {
  if (tCounting && p) tLive -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

void* Allocate(size_t n) {
  if (tCounting) tRequested += n;
  if (void* p = Counted(std::malloc(n ? n : 1))) return tPoison ? std::memset(p, 0xA5, n) : p;
  throw std::bad_alloc();
}

void* AllocateAligned(size_t n, std::align_val_t a) {
  if (tCounting) tRequested += n;
  void* p = nullptr;
  if (posix_memalign(&p, static_cast<size_t>(a), n ? n : 1) != 0) throw std::bad_alloc();
  Counted(p);
  return tPoison ? std::memset(p, 0xA5, n) : p;
}

}  // namespace

// The program's allocation functions count while a meter is alive. Every form is
// replaced, not only those the library's others call: a sanitizer's runtime replaces
// each form apart, and a block from one of its forms must not come here to be freed.
void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
// Large sample buffers are aligned to huge pages.
void* operator new(size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return AllocateAligned(n, a);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept { return operator new(n, a, t); }
void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }

namespace corvanta::test {

AllocationMeter::AllocationMeter() : FStart(tRequested), FOuter(!tCounting), FLiveStart(tLive), FPeakBefore(tPeak) {
  tCounting = true;
  tPeak = tLive;
}

AllocationMeter::~AllocationMeter() {
  if (FOuter) tCounting = false;
  tPeak = std::max(tPeak, FPeakBefore);
}

size_t AllocationMeter::Total() const { return tRequested - FStart; }

size_t AllocationMeter::Peak() const { return static_cast<size_t>(std::max(0LL, tPeak - FLiveStart)); }

AllocationPoison::AllocationPoison() : FOuter(!tPoison) { tPoison = true; }

AllocationPoison::~AllocationPoison() {
  if (FOuter) tPoison = false;
}

}  // namespace corvanta::test
