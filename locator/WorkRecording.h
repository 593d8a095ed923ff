#pragma once
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "ComtrParam.h"
#include "LocLog.h"
#include "MathVFunc.h"

namespace corvanta {

// What a channel's unit measures, as far as the locator needs to know.
enum TUnitKind { ukOther, ukVoltage, ukCurrent };

// A unit read as a voltage or current with an optional decimal prefix: "kV" is a
// voltage of Scale 1000 in the Base unit "V". Anything else is ukOther, Scale 1.
struct TChannelUnit {
  TUnitKind Kind = ukOther;
  double Scale = 1.0;
  const char* Base = "";
};
TChannelUnit ReadChannelUnit(std::string_view unit);

// One channel of the working recording: primary values as doubles, voltages in V
// and currents in A whatever prefix the file's unit had.
struct TWorkChannel {
  std::string Name, Descr, Unit, Phase;
  std::string FileUnit;  // the unit as the recording names it
  TUnitKind Kind = ukOther;
  TSignal Samples;
};

// The least and greatest finite sample of a signal, taken while its samples are made,
// so that the copy need not read them once more for its factor (a signal without a
// finite sample keeps Lo above Hi).
struct TSampleExtremes {
  double Lo = INFINITY, Hi = -INFINITY;
  void Take(const double* p, size_t n);
};

// The locator's working copy of a recording: the file's analog channels (same
// numbers as in the file), then rebuilt zero-sequence channels and the auxiliary
// signals. The rates are taken once per run.
struct TWorkRecording {
  std::vector<TWorkChannel> Channels;
  double LineFreq = 50.0;  // f, nominal frequency
  double SampleRate = 0.0; // fs, of the first rate segment
  double StartTime = 0.0;  // date-times of the first sample and of the trigger
  double TrigTime = 0.0;
  double Length = 0.0;     // s, time of the last sample
  std::string Station, RecDevId;

  // N, samples of one period.
  int PeriodSamples() const;
  // round(0.005 * fs), samples of 5 ms.
  int Samples5ms() const;
  // g, the first sample a fault search looks at.
  long FirstSearchSample() const { return PeriodSamples() + Samples5ms(); }
  long Count() const { return Channels.empty() ? 0 : static_cast<long>(Channels[0].Samples.size()); }

  // Time of sample s in ms from the trigger, and its clock time.
  double RelativeMs(long s) const;
  double ClockTime(long s) const;
  // Sample number of a time in seconds from the first sample.
  long SampleOfTime(double seconds) const;
  // |trigger - start| in ms.
  double TriggerDelayMs() const;

  // Appends a channel of count samples set to 0 and returns its number.
  int AddChannel(const std::string& name, const std::string& descr, const std::string& unit,
                 size_t count);
  TSignal& Signal(int channel) { return Channels.at(static_cast<size_t>(channel)).Samples; }
};

// Checks the rates before any sample arithmetic: a period and a 5 ms window of at
// least one sample each. Throws with a clear message otherwise.
void CheckRates(const TWorkRecording& rec);
// Checks that the line file's voltage channels hold voltages and its current
// channels currents; throws naming the first channel that does not.
void CheckChannelUnits(const TWorkRecording& rec, const TComtrParam& p);

// Negates IR, IS, IT and marks their descriptions (/M).
void InvertCurrents(TWorkRecording& rec, const TComtrParam& p, TLocLog& log);
// Rebuilds U0 = UR+US+UT and I0 = -(IR+IS+IT) where the line file names no channel.
void RebuildZeroSequence(TWorkRecording& rec, TComtrParam& p, TLocLog& log);
// Appends the twelve auxiliary signals (without samples yet) and keeps their numbers in p.Aux.
void CreateAuxSignals(TWorkRecording& rec, TComtrParam& p, TLocLog& log);
// "Rms Io" := RMS of the fundamental of I0.
void ComputeRmsIo(TWorkRecording& rec, const TComtrParam& p, TLocLog& log);

}  // namespace corvanta
