#pragma once
// The time slice the user drags in the measure mode: used for zooming, copying and export.
#include "ChartTypes.h"

namespace corvanta {

class TChartSelection {
public:
  bool IsValid() const { return FActive && FStart != 0 && FEnd != 0; }
  TChartTime SliceStart() const { return IsValid() ? (FStart < FEnd ? FStart : FEnd) : 0; }
  TChartTime SliceEnd() const { return IsValid() ? (FStart < FEnd ? FEnd : FStart) : 0; }
  void BeginAt(TChartTime T) {
    FActive = false;
    FStart = T;
    FEnd = 0;
  }
  void ExtendTo(TChartTime T) {
    if (T == 0) return;
    FActive = FStart != 0;
    FEnd = T;
  }
  void Clear() {
    FActive = false;
    FStart = FEnd = 0;
  }
  TChartTime StartTime() const { return FStart; }
  TChartTime EndTime() const { return FEnd; }

private:
  bool FActive = false;
  TChartTime FStart = 0, FEnd = 0;  // 0 = unset
};

}  // namespace corvanta
