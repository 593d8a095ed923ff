/*
 * Thin wrappers over std::atomic with its default sequentially consistent order, plus a three-way
 * unsigned compare that needs no subtraction.
 */
#include "JqTools.h"

namespace corvanta {

int32_t LockedExchange(int32_t NewValue, std::atomic<int32_t>& Target) { return Target.exchange(NewValue); }

int32_t LockedRead(std::atomic<int32_t>& Target) { return Target.fetch_add(0); }

void LockedInc(std::atomic<int32_t>& Target) { Target.fetch_add(1); }

int CompareUnsigned(uint32_t A, uint32_t B) { return A > B ? 1 : A == B ? 0 : -1; }

}  // namespace corvanta
