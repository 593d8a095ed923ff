#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "MathPlugin.h"

namespace corvanta {

// One run of a math function over a call block whose records were already checked
// (sizes, counts, sample pointers). Gives the routines their inputs, output and
// parameters, the common quantities of the network period, and the naming and
// range rules of the output. Texts here are code page 1250 bytes, as in the records.
class TMathCall {
public:
  TMathCall(TMathCallBlock& block, int& freqQuarter);

  int64_t Count() const { return FCount; }
  double SampleRate() const { return FBlock.SampleRate; }
  int InputCount() const { return FBlock.InputCount; }
  std::span<double> In(int i) { return {FBlock.Signals[i].Samples, static_cast<size_t>(FCount)}; }
  std::span<double> Out() { return {OutRec().Samples, static_cast<size_t>(FCount)}; }
  TMathSignalRec& InRec(int i) { return FBlock.Signals[i]; }
  TMathSignalRec& OutRec() { return FBlock.Signals[FBlock.InputCount]; }
  // Parameter text j, at most one field's worth of bytes.
  std::string Param(int j) const;
  // The frequency function's quarter period, library-wide.
  int& FreqQuarter() { return FFreqQuarter; }

  // Samples per network period, SampleRate / LineFreq; above zero.
  double SamplesPerPeriod() const;
  // P: samples per period rounded; at least 1 (the phasor divides by it).
  double PeriodSamples() const;
  // Window length: periods x samples per period, rounded, within 1 .. Count.
  int WindowLength(double periods) const;
  // IL_OKR of the windowed functions: a number, "" meaning 1. badTextIsIlOkr picks
  // the message for a text that is no number.
  double PeriodsParam(int j, bool badTextIsIlOkr) const;

  // Output naming: one input "T(name)"; two inputs "T(a)o(b)"; three or four inputs
  // "T(last)+...+(first)".
  void NameOneInput(std::string_view title);
  void NameTwoInputs(std::string_view title, char op, int a, int b);
  void NameManyInputs(std::string_view title);

  // Output ranges.
  void CopyRange(int i);  // Max, Min and Ratio of input i
  void SetRange(double max, double min, double ratio);
  void ProductRange();    // Ratio X1*X2, Max X1.Max*X2.Max, Min -Max
  void SumRange();        // the rule of SUMA, SUMA3, SUMA4 and ROZNICA

private:
  TMathCallBlock& FBlock;
  int64_t FCount;
  int& FFreqQuarter;
};

// Text of a fixed field (up to its first zero, never past its end), and the
// setting of one (cut to size - 1 bytes, zero-filled).
std::string FieldText(const char* field, size_t size);
void SetField(char* field, size_t size, std::string_view text);

template <size_t N>
std::string FieldText(const char (&field)[N]) { return FieldText(field, N); }
template <size_t N>
void SetField(char (&field)[N], std::string_view text) { SetField(field, N, text); }

}  // namespace corvanta
