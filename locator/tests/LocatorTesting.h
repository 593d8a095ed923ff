#pragma once
// Recordings and line files of generated faults, for the locator's tests and
// benchmark and for the windows that run the locator.
#include <string>

#include "ComtradeFiles.h"
#include "DateTime.h"
#include "FaultGenerator.h"

namespace corvanta::test {

struct TRecordingSetup {
  TFaultCase Case;
  bool InvertCurrents = false;  // the recorder's current transformers are wired the other way
  double SecondaryRatio = 0;    // > 0: currents recorded as secondary values
  TDataFileFormat Format = fmBINARY;
  // Units of the voltage and current channels; a prefixed unit ("kV", "mA") holds
  // the same primary values divided by its prefix.
  const char* Units[2] = {"V", "A"};
  // Channel names in the order UL1..UL3, IL1..IL3.
  const char* Names[6] = {"UL1", "UL2", "UL3", "IL1", "IL2", "IL3"};
};

// The recording's first sample: 17 May 2024 10:15:30.25; the trigger 0.1 s later.
TDateTime StartTime();

// Writes the recording of a generated fault with the recording model's own writer.
void WriteRecording(const std::string& cfgPath, const TRecordingSetup& setup);

// Writes a line-parameter file that takes channels 1..6 as UL1..UL3, IL1..IL3.
void WriteLine(const std::string& path, double length, const TFaultCase& c, const std::string& extra = "");

}  // namespace corvanta::test
