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
// Under a sanitizer its allocator serves malloc, not the heap prepared: where the blocks
// come from and the reserve given back to the system are the C library heap's alone.
void HeapChild() {
  const void* heapStart = sbrk(0);
  PrepareHeapForLargeFiles(64 * kMiB, 8 * kMiB);
  const size_t resident = ResidentBytes(), inUse = HeapInUseBytes();
  // Large blocks come from the heap, the reserve in place; they count as touched.
  std::vector<char*> blocks;
  for (int i = 0; i < 12; ++i) {
    auto* p = static_cast<char*>(std::malloc(4 * kMiB));
    if (!p || (kCLibraryHeap && !InHeap(p, heapStart))) std::_Exit(2);
    std::memset(p, 1, 4 * kMiB);
    blocks.push_back(p);
  }
  const size_t filled = ResidentBytes();
  if (filled < resident + 40 * kMiB || HeapInUseBytes() < inUse + 48 * kMiB) std::_Exit(3);
  // A block the prepared heap does not serve is aligned to a huge page.
  auto* above = static_cast<char*>(AllocateLarge(8 * kMiB));
  if (reinterpret_cast<uintptr_t>(above) % kHugePage != 0) std::_Exit(6);
  std::memset(above, 1, 8 * kMiB);
  FreeLarge(above, 8 * kMiB);
  for (char* p : blocks) std::free(p);
  if (HeapInUseBytes() > inUse + 8 * kMiB) std::_Exit(7);
  // Freed, the blocks stay with the heap's reserve until given back.
  ReturnFreeHeap();
  if (kCLibraryHeap && ResidentBytes() + 32 * kMiB > filled) std::_Exit(4);
  // The reserve is offered again: a new block still comes from the heap.
  auto* again = static_cast<char*>(std::malloc(4 * kMiB));
  if (!again || (kCLibraryHeap && !InHeap(again, heapStart))) std::_Exit(5);
  std::memset(again, 1, 4 * kMiB);
  std::free(again);
  std::_Exit(0);
}

TEST(LargeBlocksTest, PreparedHeapServesLargeBlocksAndGivesThemBack) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(HeapChild(), ::testing::ExitedWithCode(0), "");
  if (!kCLibraryHeap)
    GTEST_SKIP() << "a sanitizer's allocator serves malloc: the blocks were taken, touched, aligned and freed, "
                    "but that they come from the prepared heap and its reserve goes back to the system holds "
                    "for the C library's heap only";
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
