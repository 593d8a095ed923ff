#pragma once
// The extended recording model of the main program: channels that carry
// statistics and harmonic analysis, phase rotation, resampling to a new constant
// rate, visibility operations and the export to a spreadsheet (CSV).

#include <memory>
#include <string>
#include <vector>

#include "Comtrade.h"

namespace corvanta {

class TAnalogDescrEx;

struct THarmonic {
  double Ampl = 0;
  double Phase = 0;
};

// Measurement results of one analog channel, in the channel's current data mode.
class TPomValues {
public:
  explicit TPomValues(TAnalogDescrEx* descr) : Descr(descr) {}
  // A harmonic for display: mode 0 absolute, 1 percent of the fundamental, 2
  // percent of the RMS. False when there is nothing worth showing; never throws.
  bool GetHarmonic(int mode, int index, std::string& units, double& value, double minRmsPart,
                   double minRangePart) const;

  TAnalogDescrEx* Descr;
  bool StatOk = false;
  double Rms = 0;
  double Mean = 0;
  double AcRms = 0;
  double MaxValue = 0;
  double MinValue = 0;
  bool HarmOk = false;
  int32_t HarmCount = 0;
  double ThdF = 0;
  double ThdR = 0;
  std::vector<THarmonic> Harm;
};

class TAnalogDescrEx : public TAnalogDescr {
public:
  explicit TAnalogDescrEx(TBufferType memMode) : TAnalogDescr(memMode) {}
  // The measured values, made when first asked for: most channels of a large recording
  // are never measured. Read before, they are the empty ones (nothing computed).
  TPomValues& PomValues();
  const TPomValues& PomValues() const;
  bool HasPomValues() const { return FPomValues != nullptr; }

  // Statistics over samples start..stop inclusive.
  void CalcStat(int32_t start, int32_t stop);
  // Harmonic orders 0..count-1 over the whole line periods (of period samples)
  // that fit between start and stop.
  void CalcHarmonics(int32_t start, int32_t stop, int32_t count, int32_t period);
  // Rotates the phase of order k by -k x angle (radians).
  void ShiftPhases(double angle);
  // Every output sample is the mean of the piecewise-linear input over one
  // output period.
  void Resample(const TRateList& rateList, double newFreq);

private:
  std::unique_ptr<TPomValues> FPomValues;
};

class TCyfrDescrEx : public TCyfrDescr {
public:
  // Visible exactly when the channel holds both states somewhere.
  void AutoVisible();
  // An output sample is true when the input was true for more than half of it.
  void Resample(const TRateList& rateList, double newFreq);
};

class TAnalogListEx : public TAnalogList {
public:
  using TAnalogList::TAnalogList;
  TAnalogDescrEx* GetItem(int i) const;
  void SetVisibleAll(bool b);
  int GetVisibleCount() const;
  void Resample(const TRateList& rateList, double newFreq);
  void ShiftPhases(double angle);
};

class TCyfrListEx : public TCyfrList {
public:
  using TCyfrList::TCyfrList;
  TCyfrDescrEx* GetItem(int i) const;
  void SetVisibleAll(bool b);
  void AutoVisible();
  int GetVisibleCount() const;
  void Resample(const TRateList& rateList, double newFreq);
};

// How the CSV export writes numbers: the caller passes the user's decimal
// separator (the export never looks at the process locale).
struct TCsvFormat {
  char DecimalSeparator = '.';
};

class TComtradeEx : public TComtrade {
public:
  TAnalogListEx& GetAnList() const;
  TCyfrListEx& GetCyList() const;
  void CalcValues();
  // Statistics over the samples the harmonic analysis reads: the whole line periods
  // from the view window's start (the whole window when not one period fits), so that
  // a pure sine's RMS is its fundamental and its mean 0.
  void CalcPeriodValues();
  // Lowers count to the number of orders one line period allows.
  void CalcHarmonics(int32_t& count);
  void ShiftPhases(double angle);
  void Resample(double newFreq);
  // Writes fileName with the extension ".csv"; returns the name written.
  std::string SaveToCsv(const std::string& fileName, bool selectPart, bool onlyVisible, TDataMode mode,
                        const TCsvFormat& format = {});
  // The CSV text itself (lines ended by CR LF).
  std::string CsvText(bool selectPart, bool onlyVisible, TDataMode mode, const TCsvFormat& format = {}) const;

private:
  // Samples of one line period at the first segment's rate.
  int32_t LinePeriodSamples() const;
  void CalcStatOfVisible(int32_t start, int32_t stop);
};

class TComtradeExList {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TComtradeEx* GetItem(int i) const { return FItems.at(i).get(); }
  TComtradeEx* Add() { return Adopt(std::make_unique<TComtradeEx>()); }
  TComtradeEx* Adopt(std::unique_ptr<TComtradeEx> Recording) {
    FItems.push_back(std::move(Recording));
    return FItems.back().get();
  }
  void Delete(int i) { FItems.erase(FItems.begin() + (FItems.at(i), i)); }
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TComtradeEx>> FItems;
};

// Makes every recording created from now on hold extended channels and lists.
void InitComtradeEx();

}  // namespace corvanta
