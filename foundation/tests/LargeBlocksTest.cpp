#include "LargeBlocks.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace corvanta {
namespace large_blocks_test {

constexpr size_t kMiB = size_t(1) << 20;

bool InHeap(const void* p, const void* heapStart) {
  const auto a = reinterpret_cast<uintptr_t>(p);
  return a >= reinterpret_cast<uintptr_t>(heapStart) && a < reinterpret_cast<uintptr_t>(sbrk(0));
}

// The heap's settings hold for the whole process: each case runs in a child of its own.
void HeapChild() {
  const void* heapStart = sbrk(0);
  PrepareHeapForLargeFiles(64 * kMiB, 8 * kMiB);
  // Large blocks come from the heap, the reserve in place.
  std::vector<char*> blocks;
  for (int i = 0; i < 12; ++i) {
    auto* p = static_cast<char*>(std::malloc(4 * kMiB));
    if (!p || !InHeap(p, heapStart)) std::_Exit(2);
    std::memset(p, 1, 4 * kMiB);
    blocks.push_back(p);
  }
  const size_t filled = ResidentBytes();
  for (char* p : blocks) std::free(p);
  // Freed, the blocks stay with the heap's reserve until given back.
  ReturnFreeHeap();
  if (ResidentBytes() + 32 * kMiB > filled) std::_Exit(4);
  // The reserve is offered again: a new block still comes from the heap.
  void* again = std::malloc(4 * kMiB);
  if (!again || !InHeap(again, heapStart)) std::_Exit(5);
  std::free(again);
  std::_Exit(0);
}

TEST(LargeBlocksTest, PreparedHeapServesLargeBlocksAndGivesThemBack) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(HeapChild(), ::testing::ExitedWithCode(0), "");
}

TEST(LargeBlocksTest, LargeBlockIsUsableWhole) {
  for (size_t size : {size_t(100), kHugePage - 1, kHugePage, 5 * kMiB / 2}) {
    auto* p = static_cast<unsigned char*>(AllocateLarge(size));
    ASSERT_NE(p, nullptr);
    if (size >= kHugePage) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kHugePage, 0u) << size;
    }
    std::memset(p, 0xA5, size);
    EXPECT_EQ(p[size - 1], 0xA5);
    FreeLarge(p, size);
  }
}

}  // namespace large_blocks_test
}  // namespace corvanta
