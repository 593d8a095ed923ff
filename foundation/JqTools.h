#pragma once
#include <atomic>
#include <cstdint>

namespace corvanta {

// Counters shared between threads: each call is one atomic operation.
int32_t LockedExchange(int32_t NewValue, std::atomic<int32_t>& Target);  // returns the previous value
int32_t LockedRead(std::atomic<int32_t>& Target);
void LockedInc(std::atomic<int32_t>& Target);
// 1 when A > B, 0 when equal, -1 when A < B, comparing the bits as unsigned numbers.
int CompareUnsigned(uint32_t A, uint32_t B);

}  // namespace corvanta
