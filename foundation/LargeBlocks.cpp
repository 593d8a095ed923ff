#include "LargeBlocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace corvanta {

void* AllocateLarge(size_t Size) {
  if (Size < kHugePage) return ::operator new(Size);
  void* block = ::operator new(Size, std::align_val_t(kHugePage));
  // Only whole huge pages: a tail in one would take memory the block never uses.
  const size_t whole = Size / kHugePage * kHugePage;
  madvise(block, whole, MADV_HUGEPAGE);  // a hint: refused, the block is still good
  return block;
}

void FreeLarge(void* Block, size_t Size) noexcept {
  if (Size < kHugePage) {
    ::operator delete(Block);
  } else {
    ::operator delete(Block, std::align_val_t(kHugePage));
  }
}

}  // namespace corvanta
