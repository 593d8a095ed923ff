#pragma once
// One phasor: a signal's harmonic from a one-period discrete Fourier transform that
// ends at a marker time.
#include <string>

#include "ChartData.h"

namespace corvanta {

class TTransform {
public:
  TTransform(TSignal& Signal, double LineFreq, int32_t Harmonic);

  // Computes the phasor at Time; sets Valid to the result and ErrorText on failure.
  bool Calculate(TChartTime Time);
  // "Amp=70.71 [V] Arg=90": the RMS value in the axis unit and the argument in whole
  // degrees; empty for an invalid phasor or a signal without a plot.
  std::string ValuesText() const;
  double ArgumentDegrees() const;

  double MinAmplitude = 0.0005;
  TSignal* Signal;
  int32_t Harmonic;
  double LineFreq;
  TColor Color;
  double PeriodMs = 0;
  double Re = 0, Im = 0;
  double Magnitude = 0;  // in units of RangeRms
  double Argument = 0;   // radians, -pi < a <= pi
  double RangeRms = 0;
  bool Valid = false;
  std::string ErrorText;
  // The legend row as last painted (for clicks).
  TRect NumberCell, SelBox, ColorBox, HarmonicCell, NameCell, ValuesCell;

private:
  bool Transform(TPointSet& PointSet, TChartTime Time);
};

}  // namespace corvanta
