#pragma once
#include <cstddef>
#include <new>
#include <utility>

namespace corvanta {

// Memory for the long sample arrays of the working recording. A run holds fifteen
// arrays of the recording's length and touches each of them whole; taken from large
// mappings that the kernel may back with 2 MB pages, that first touch costs one page
// fault per 2 MB instead of one per 4 kB. A mapping is given back as soon as the last
// array in it is freed, so nothing outlives the run; the pages of a long array freed
// before one handed out after it go back at once.
void* AllocateSamples(size_t bytes);
void FreeSamples(void* p, size_t bytes) noexcept;
// Bytes of the mappings held now (for the tests).
size_t SamplePoolBytes();
// From here on long arrays come from the heap, for a program whose heap is prepared
// for recordings (PrepareHeapForRecordings: a reserve in huge pages that keeps what is
// freed): there an array takes the pages another one freed, the load's raw samples
// included, where the pool would take fresh ones, which the system clears first. At
// the start, before any array.
void TakeSamplesFromHeap();

// Shorter arrays (a recording of a few hundred samples) come from the ordinary heap,
// where a 2 MB page would stand mostly empty. From a second's recording on the pool
// is cheaper: the run's arrays outgrow what the heap keeps between runs, and every
// 4 kB of them would be a page fault of its own.
constexpr size_t SamplePoolMinBytes = size_t(16) << 10;

template <class T>
struct TSignalAllocator {
  using value_type = T;
  TSignalAllocator() = default;
  template <class U>
  TSignalAllocator(const TSignalAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes >= SamplePoolMinBytes) return static_cast<T*>(AllocateSamples(bytes));
    return static_cast<T*>(::operator new(bytes));
  }
  void deallocate(T* p, size_t n) noexcept {
    const size_t bytes = n * sizeof(T);
    if (bytes >= SamplePoolMinBytes)
      FreeSamples(p, bytes);
    else
      ::operator delete(p);
  }
  // A sample array is written whole by whoever sizes it: new elements keep what the
  // memory holds (fresh pages come cleared from the system) instead of being cleared a
  // second time. An element given a value gets it.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... TArgs>
  void construct(U* p, TArgs&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<TArgs>(args)...);
  }
  template <class U>
  bool operator==(const TSignalAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace corvanta
