#pragma once
#include <string_view>
#include <vector>

#include "ComtrParam.h"
#include "LocLog.h"
#include "WorkRecording.h"

namespace corvanta {

// The samples of a loop's voltage or current, read from the channels it is made of:
// a phase (A), the difference of two (A - B), or a phase's current with the earth
// current's share (K x B + A).
struct TLoopInput {
  enum TKind { Phase, Between, WithEarth };
  const double* A = nullptr;
  const double* B = nullptr;
  double K = 0.0;
  TKind Kind = Phase;
};

// The fault-loop computation on the working recording. Every operation works on
// the run's record p; errors are exceptions that end the run with its stage code.
class TFaultLoops {
public:
  TFaultLoops(TWorkRecording& rec, TComtrParam& p, TLocLog& log) : FRec(rec), FP(p), FLog(log) {}

  void ComputeKES();
  // Stage -12 without and with a given fault point (p.Fault.Sample).
  void LocateAuto();
  void LocateAtFaultPoint(bool healthyGiven);
  // Stage -41: phasors of both points into the log and the point records.
  void PointParameters();
  // Stage -42, only when a fault point was selected.
  void ComputeDistance();
  void ComputeDirection();

  // Loop operations, public for the tests.
  // The loop's signals into the auxiliary channels.
  void LoopSignals(int loop);
  // Stab from the channel Z as it is.
  void StabilitySignal();
  int PointLevel(long s, bool earth) const;
  bool InZone(long s) const;
  // The automatic fault point of a loop in the zone stored, its signals computed as
  // the search reads them: the auxiliary channels are left as they were.
  TLoopEntry SearchFaultPoint(int loop);
  TLoopEntry CheckFaultPoint(long s, bool earth) const;
  void SearchHealthyPoint(long faultSample);
  void CheckHealthyPoint(long s);
  TComplex ReferenceVoltage(const TLocPoint& point) const;

  // The samples of an auxiliary channel that the run does not keep (the loop's
  // voltage and current, the current's RMS, the impedance's R and X parts), made for
  // the loop computed last, with their extremes; false for every other channel.
  bool MakeSignal(int channel, TSignal& dst, TSampleExtremes& extremes) const;
  // The channels the copy best puts in the file's form one at a time, in that order:
  // those MakeSignal needs for nothing, then those it makes. The others are what it
  // makes them from.
  std::vector<int> CopyOrder() const;

private:
  struct TLoopBlock;
  const TSignal& Aux(TAuxSignal a) const { return FRec.Channels[static_cast<size_t>(FP.Aux[a])].Samples; }
  TSignal& Aux(TAuxSignal a) { return FRec.Signal(FP.Aux[a]); }
  void StoreZone();
  void SelectLoop(uint8_t worstStatus);
  void TakeHealthy(long h, uint8_t statusIfCurrent);
  void LogPoint(TLocPoint& point);
  // Sample s of the loop impedance's (R, X) and of the current's RMS, from the phasors.
  TComplex ImpedanceAt(size_t s) const;
  double CurrentRmsAt(size_t s) const;
  // A loop's voltage and current, and their number of samples.
  TLoopInput LoopVoltage(int loop) const;
  TLoopInput LoopCurrent(int loop) const;
  size_t LoopSize(int loop) const;
  // The loop's signals a block of samples at a time; see FaultLoop.cpp.
  template <class TSearch>
  void ScanLoop(int loop, bool store, TSearch&& search);

  TWorkRecording& FRec;
  TComtrParam& FP;
  TLocLog& FLog;
  int FLoop = -1;  // the loop whose signals the auxiliary channels hold
};

// The exit-code bits of the loops in status 0 and of the direction.
int ExitCodeBits(const TComtrParam& p);

// a / b where the platform would have trapped a division by zero (b == 0); What names
// the quantity in the error.
double CheckedDivide(double a, double b, std::string_view What = {});

}  // namespace corvanta
