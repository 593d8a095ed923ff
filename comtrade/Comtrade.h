#pragma once
// In-memory form of one disturbance recording: header, analog and digital
// channels, sample-rate segments with the time of every sample, header text,
// information file and the maker's attributes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "IniFile.h"
#include "DateTime.h"
#include "Exception.h"
#include "LargeBlocks.h"

namespace corvanta {

enum TDataFileFormat { fmASCII = 0, fmBINARY = 1 };
// One byte each: every analog channel holds the three.
enum TDataMode : uint8_t { dmPrimary = 0, dmSecoundary = 1, dmBinary = 2, dmProc = 3 };
enum TBufferType : uint8_t { mmINT16 = 0, mmDOUBLE = 1 };
enum TSourceVal : uint8_t { svPrimary = 0, svSecoundary = 1 };

constexpr int32_t I_MAX_POSITIVE = 32767;
constexpr int32_t I_MAX_NEGATIVE = -32767;
constexpr int32_t I_MISSING_VAL = -32768;
constexpr uint16_t DEFAULT_REV_YEAR = 1997;
constexpr double MSecAsDateTime = 1.0 / 86400000.0;

// RoundHalfEven's result for every value (infinities and NaN too), without its
// branches: the loops that turn a channel's samples into raw values would mispredict
// them on every noisy sample.
inline double RoundRawHalfEven(double v) {
  const double r = std::floor(v);
  const double d = v - r;
  const double half = r * 0.5;
  const bool odd = half != std::floor(half);
  return r + static_cast<double>((d > 0.5) | ((d == 0.5) & odd));
}

// The raw values a BINARY file stores for count finite-or-not samples under factor m
// and offset o (both finite, m not zero): RoundHalfEven((v - o) / m), I_MISSING_VAL for
// a sample that is no number, and for a value beyond [-limit, limit], which is also
// counted in lost.
void ScaledToRaw(const double* values, int32_t count, double m, double o, double limit, int32_t* raw,
                 int64_t& lost);


using TStringArray = std::vector<std::string>;
// Reports warnings and progress; an absent callback is replaced by one that does nothing.
using TMsgOut = std::function<void(const std::string&)>;

class EComtrade : public Exception {
public:
  using Exception::Exception;
};
// The one way the COMTRADE units stop on bad input.
[[noreturn]] inline void RaiseComtrade(const std::string& Text) { throw EComtrade(Text); }

// For a program that opens recordings in its main thread, first thing at its start: its
// heap grows from a reserve of 512 MiB in huge pages, and a channel's samples (below
// 32 MiB) are taken from it, so that a large recording's first touches fault once per
// 2 MiB, not per 4 KiB. Other threads keep their own heaps.
// A recording of at least kLargeRecordingBytes gives its memory back to the system
// when it goes (ReturnFreeHeap).
constexpr size_t kLargeRecordingBytes = size_t(32) << 20;
inline void PrepareHeapForRecordings() { PrepareHeapForLargeFiles(size_t(512) << 20, kLargeRecordingBytes, false); }

// Vector allocator that leaves new elements uninitialised, so a sample buffer is
// touched once, by whoever fills it; a large buffer is taken in huge pages where the
// system gives them, so that first touch faults once per 2 MiB.
template <class T>
struct TNoInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TNoInitAllocator<U>;
  };
  TNoInitAllocator() = default;
  template <class U>
  TNoInitAllocator(const TNoInitAllocator<U>&) {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateLarge(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { FreeLarge(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
template <class T>
using TSampleArray = std::vector<T, TNoInitAllocator<T>>;

// A channel's samples: a block of TNoInitAllocator and its length, 16 bytes where a
// vector takes 24 (a recording may hold hundreds of thousands of channels, each sized
// once by its reader, never beyond INT32_MAX samples). Used as a vector of them: new
// entries are left uninitialised, a shorter size keeps the block, a longer one takes a
// block of exactly that size.
template <class T>
class TSampleBuffer {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  TSampleBuffer() = default;
  TSampleBuffer(const TSampleBuffer& Other) { assign(Other.begin(), Other.end()); }
  TSampleBuffer(TSampleBuffer&& Other) noexcept { swap(Other); }
  TSampleBuffer& operator=(TSampleBuffer Other) noexcept {
    swap(Other);
    return *this;
  }
  ~TSampleBuffer() { Free(); }

  size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  T* data() { return FData; }
  const T* data() const { return FData; }
  T& operator[](size_t i) { return FData[i]; }
  const T& operator[](size_t i) const { return FData[i]; }
  T& back() { return FData[FSize - 1]; }
  const T& back() const { return FData[FSize - 1]; }
  T* begin() { return FData; }
  T* end() { return FData + FSize; }
  const T* begin() const { return FData; }
  const T* end() const { return FData + FSize; }

  void resize(size_t n) {
    if (n > FCapacity) Reallocate(n);
    FSize = static_cast<uint32_t>(n);
  }
  void assign(const T* first, const T* last) {
    const size_t n = static_cast<size_t>(last - first);
    if (n <= FCapacity) {
      if (n > 0) std::memmove(FData, first, n * sizeof(T));  // the range may lie in this block
      FSize = static_cast<uint32_t>(n);
      return;
    }
    TSampleBuffer fresh;
    fresh.Reallocate(n);
    std::copy(first, last, fresh.FData);
    fresh.FSize = static_cast<uint32_t>(n);
    swap(fresh);
  }
  void swap(TSampleBuffer& Other) noexcept {
    std::swap(FData, Other.FData);
    std::swap(FSize, Other.FSize);
    std::swap(FCapacity, Other.FCapacity);
  }

private:
  // A block of n entries holding the present ones.
  void Reallocate(size_t n) {
    if (n > UINT32_MAX) throw std::length_error("TSampleBuffer");
    T* block = TNoInitAllocator<T>().allocate(n);
    std::copy(begin(), end(), block);
    Free();
    FData = block;
    FCapacity = static_cast<uint32_t>(n);
  }

  void Free() noexcept {
    if (FData) TNoInitAllocator<T>().deallocate(FData, FCapacity);
  }

  T* FData = nullptr;
  uint32_t FSize = 0;
  uint32_t FCapacity = 0;
};

// The sample numbers a data file gives its samples. Nearly every file numbers them
// 1, 2, 3 ..., so none are kept while each number is its index + 1: the first that
// differs makes the array, whose new entries are index + 1 too.
class TSampleNumbers {
public:
  int64_t operator[](size_t i) const { return FNr.empty() ? static_cast<int64_t>(i) + 1 : FNr[i]; }
  size_t size() const { return FSize; }
  void resize(size_t n);
  void Set(size_t i, int64_t nr) {
    if (FNr.empty() && nr == static_cast<int64_t>(i) + 1) return;
    if (FNr.empty()) Spell();
    FNr[i] = nr;
  }
  size_t Bytes() const { return FNr.capacity() * sizeof(int64_t); }

private:
  void Spell();
  TSampleArray<int64_t> FNr;  // empty, or one entry a sample
  size_t FSize = 0;
};

double usecToDateTime(double us);
// Replaces every comma by a full stop and cuts to maxChars characters.
std::string StrValidate(std::string_view s, size_t maxChars);

class TUsTime {
public:
  uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0;
  int32_t Mikro = 0;  // microseconds within the second
  bool ValidDate = false;
  bool ValidTime = false;

  TDateTime GetTime() const;
  void SetTime(TDateTime tm);
  void CopyFrom(const TUsTime& src) { *this = src; }
  // Moves the time by n microseconds, carrying into seconds, days and so on.
  void IncMikro(int64_t n);
  // Microseconds since 30 December 1899 and back (exact integer arithmetic).
  int64_t ToMicroseconds() const;
  void FromMicroseconds(int64_t us);

  void LoadDateFromComTradeStr(uint16_t revYear, const std::string& s);
  void LoadTimeFromComTradeStr(uint16_t revYear, const std::string& s);
  std::string GetComtradeStr() const;
};

TDateTime StrToTimeUsec(const std::string& s);
TDateTime StrToDateDMY(const std::string& s);

struct TObFileParam {
  std::string Station_Name;
  std::string Rec_Dev_Id;
  uint16_t Rev_Year = DEFAULT_REV_YEAR;
  double NominalLineFreq = 50.0;
  double TimeMultiplier = 1.0;
  TUsTime UsStartPomTime;  // "Pom": measurement; the time of the first sample
  TUsTime UsWzwTime;  // "Wzw": trigger; the time the recording was triggered

  TDateTime StartPomTime() const { return UsStartPomTime.GetTime(); }
  void SetStartPomTime(TDateTime t) { UsStartPomTime.SetTime(t); }
  TDateTime WzwTime() const { return UsWzwTime.GetTime(); }
  void SetWzwTime(TDateTime t) { UsWzwTime.SetTime(t); }
};

class TViewParam {
public:
  double FStart = -1;
  double FStop = -1;
  double Start() const { return FStart; }
  double Stop() const { return FStop; }
  void SetStart(double v) { FStart = v; }
  void SetStop(double v) { FStop = v; }
  // The names the viewers use.
  void SetBegTime(double seconds) { FStart = seconds; }
  void SetEndTime(double seconds) { FStop = seconds; }
  bool IsSet() const { return FStart != -1 && FStop != -1; }
};

struct TRecAttribs {
  std::string TrigSrcDescr;
  std::string Komment;  // the recording's comment
  int32_t ID = 0;
  bool Interrupted = false;
  bool HasTimeSelection = false;
};

class TComtrade;

// What a channel keeps in one block of the heap, made when the first of it is set: its
// texts, and the values it rarely has other than their defaults (TagR, BkColor, Tag),
// each held only when it differs. 8 bytes in the channel where its strings and those
// values took 144 (176 with an analog channel's unit), and one small block where each
// text longer than 15 bytes took one of its own. The block: a byte of flags (which
// values it holds), the texts' lengths (7 bits a byte), the values held, the texts.
class TSygBlock {
public:
  enum TText { tName, tOpis, tUserWaveComment, tPhaseIden, tUnits, kTexts };
  struct TValues {
    double TagR = 0;
    uint32_t BkColor = 0xFFFFFF;
    int32_t Tag = 0;
  };

  TSygBlock() = default;
  TSygBlock(const TSygBlock& Other);
  TSygBlock(TSygBlock&&) noexcept = default;
  TSygBlock& operator=(const TSygBlock& Other);
  TSygBlock& operator=(TSygBlock&&) noexcept = default;

  // Valid until something of the block is set.
  std::string_view Text(TText Which) const;
  void SetText(TText Which, std::string_view Value);
  TValues Values() const;
  void SetValues(const TValues& Value);

private:
  struct TLayout;
  TLayout Layout() const;
  // A new block of these texts (which may lie in the old one) and values.
  void Rebuild(const std::string_view (&Texts)[kTexts], const TValues& Values);

  std::unique_ptr<char[]> FBlock;  // null while every text is empty and every value its default
};

class TSygDescr {
public:
  virtual ~TSygDescr() = default;
  virtual std::string getIdent() const { return "XX" + std::to_string(Index); }

  // The texts are given as copies: their block is made anew whenever one is set.
  std::string Name() const { return std::string(FBlock.Text(TSygBlock::tName)); }
  void SetName(std::string_view s) { FBlock.SetText(TSygBlock::tName, StrValidate(s, 64)); }
  std::string Opis() const { return std::string(FBlock.Text(TSygBlock::tOpis)); }
  void SetOpis(std::string_view s) { FBlock.SetText(TSygBlock::tOpis, StrValidate(s, 64)); }
  std::string UserWaveComment() const { return std::string(FBlock.Text(TSygBlock::tUserWaveComment)); }
  void SetUserWaveComment(std::string_view s) { FBlock.SetText(TSygBlock::tUserWaveComment, s); }
  std::string PhaseIden() const { return std::string(FBlock.Text(TSygBlock::tPhaseIden)); }
  void SetPhaseIden(std::string_view s) { FBlock.SetText(TSygBlock::tPhaseIden, s); }
  uint32_t BkColor() const { return FBlock.Values().BkColor; }
  void SetBkColor(uint32_t c) { SetValue(&TSygBlock::TValues::BkColor, c); }
  int32_t Tag() const { return FBlock.Values().Tag; }
  void SetTag(int32_t t) { SetValue(&TSygBlock::TValues::Tag, t); }
  double TagR() const { return FBlock.Values().TagR; }
  void SetTagR(double t) { SetValue(&TSygBlock::TValues::TagR, t); }
  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool v) { FVisible = v; }
  int32_t BufferSize() const { return FBufferSize; }
  virtual void FSetBufferSize(int32_t n) = 0;
  // Normalises Start/Stop (-1 = whole buffer) and checks them against the buffer.
  void ValidDataWsk(int32_t& start, int32_t& stop) const;

protected:
  // Ordered by size, without holes: a recording may hold hundreds of thousands.
  TSygBlock FBlock;  // name, "Opis" (description), user's comment, phase, an analog unit; BkColor, Tag, TagR

public:
  int32_t FBufferSize = 0;
  int32_t Index = 0;
  uint32_t PenColor = 0;
  bool FVisible = true;
  bool IsTrigSrc = false;

private:
  template <class T>
  void SetValue(T TSygBlock::TValues::*Field, T Value) {
    TSygBlock::TValues v = FBlock.Values();
    v.*Field = Value;
    FBlock.SetValues(v);
  }
};

// Smallest and largest raw sample seen, the missing-sample marker taking no part;
// Lo > Hi while no sample was taken.
struct TRawExtremes {
  int32_t Lo = INT32_MAX;
  int32_t Hi = INT32_MIN;
  void Take(int32_t raw) {
    const int32_t missing = -static_cast<int32_t>((raw & 0xFFFF) == 0x8000);  // all ones or 0
    Lo = std::min(Lo, (raw & ~missing) | (INT32_MAX & missing));
    Hi = std::max(Hi, (raw & ~missing) | (INT32_MIN & missing));
  }
  // Takes p[0, count) in lanes without a branch, which the compiler turns into
  // vector code: every load passes its whole buffers through here.
  void Take(const int32_t* p, int32_t count);
};

class TAnalogDescr : public TSygDescr {
public:
  explicit TAnalogDescr(TBufferType memMode);
  std::string getIdent() const override { return "AN" + std::to_string(Index); }

  std::string Units() const { return std::string(FBlock.Text(TSygBlock::tUnits)); }
  void SetUnits(std::string_view s) { FBlock.SetText(TSygBlock::tUnits, StrValidate(s, 32)); }
  TDataMode DataMode() const { return FDataMode; }
  void SetDataMode(TDataMode m) { FDataMode = m; }
  TBufferType MemMode() const { return FMemMode; }

  void FSetBufferSize(int32_t n) override;
  // Sizes the buffer without clearing it: the caller writes every sample.
  void PrepareBuffer(int32_t n);
  // An mmDOUBLE channel that reads count samples its creator holds, without a copy:
  // the creator keeps them unchanged while the channel lives. A write to the
  // channel or a new size copies them into the channel's own buffer first.
  void ShareValues(const double* values, int32_t count);
  // Sample i of an mmDOUBLE channel.
  double DoubleAt(int32_t i) const { return FShared ? FShared[i] : RData[i]; }
  // The samples DoubleAt reads, for loops over many of them.
  const double* DoubleData() const { return FShared ? FShared : RData.data(); }

  double GetValue(TDataMode mode, int32_t nrProb, bool& exist) const;
  double GetValue(int32_t nrProb, bool& exist) const { return GetValue(FDataMode, nrProb, exist); }
  double GetValue(int32_t nrProb) const;
  // Samples [from, from + count), all inside the buffer, in mode: each exactly as
  // GetValue gives it, the mode chosen once for the block instead of per sample.
  void GetValues(TDataMode mode, int32_t from, int32_t count, double* out) const;
  double Value(int32_t i) const { return GetValue(i); }
  void FSetValue(int32_t index, double value);
  int32_t FGetBinValue(int32_t index) const;
  void FSetBinValue(int32_t index, int32_t value);
  int32_t BinValue(int32_t i) const { return FGetBinValue(i); }
  double IntegerToValue(TDataMode mode, double raw) const;
  std::string GetValueStr(TDataMode mode, int32_t nrProb) const;
  double GetAxisMax() const { return IntegerToValue(FDataMode, RangMax); }
  double GetAxisMin() const { return IntegerToValue(FDataMode, RangMin); }
  double GetZakres() const;
  std::string GetUnits() const;
  // The names the viewers and the locator use for the same operations.
  double GetMinValue() const { return GetAxisMin(); }
  double GetMaxValue() const { return GetAxisMax(); }
  std::string GetModeUnits() const { return GetUnits(); }
  bool IsPrimSecSet() const { return Primary != 0 && Secondary != 0; }

  void KorrektRanges(const TMsgOut& msgOut);
  // The same with the extremes of the raw samples already known (a reader that
  // saw every sample); lo > hi means that every sample is missing.
  void KorrektRanges(const TMsgOut& msgOut, int32_t lo, int32_t hi);
  void ScaleAnalog();
  void SetVisibleActiv(int32_t period, double percent);

  // The bytes first, in the base's last ones, then by size.
  TBufferType FMemMode;
  TDataMode FDataMode = dmPrimary;
  TSourceVal PS = svPrimary;
  bool AutoScale = false;
  bool UniPolar = false;
  int32_t RangMin = 0;
  TSampleBuffer<int32_t> SDATA;
  TSampleBuffer<double> RData;
  double Primary = 1;
  double Secondary = 1;
  double Multipl = 0;
  double Offset = 0;
  double TimeSkew = 0;
  int32_t RangMax = 0;

private:
  // The arithmetic of a data mode on a primary or secondary value, chosen once for
  // any number of samples.
  enum TModeFormula { mfSame, mfToPrimary, mfToSecondary, mfBinary, mfProcUni, mfProcBi };
  TModeFormula Formula(TDataMode mode) const;
  template <TModeFormula F, bool Checked>
  double Apply(double v) const;
  template <TModeFormula F>
  void ApplyToAll(double* values, int32_t count) const;
  template <class TFn>
  decltype(auto) WithFormula(TDataMode mode, TFn fn) const;
  double ModeValue(TDataMode mode, double v) const;
  void CheckIndex(int32_t index) const;
  void OwnValues();
  const double* FShared = nullptr;
};

class TCyfrDescr : public TSygDescr {
public:
  std::string getIdent() const override { return "DG" + std::to_string(Index); }
  void FSetBufferSize(int32_t n) override;
  void PrepareBuffer(int32_t n);
  bool FGetValue(int32_t i) const;
  void FSetValue(int32_t i, bool b);
  bool GetValue(int32_t i, bool& exist) const;
  virtual void SetVisibleActiv();

  bool NomState = false;  // in the base's last bytes
  TSampleBuffer<uint8_t> BData;  // one sample per entry, 0 or 1
};

// The replaceable channel, list and rate classes: a program that needs extended
// channels sets these once at start-up, before any recording is created.
class TAnalogList;
class TCyfrList;
class TRateDescr;
class TRateList;
using TAnalogDescrFactory = std::unique_ptr<TAnalogDescr> (*)(TBufferType);
using TCyfrDescrFactory = std::unique_ptr<TCyfrDescr> (*)();
using TAnalogListFactory = std::unique_ptr<TAnalogList> (*)(TComtrade*);
using TCyfrListFactory = std::unique_ptr<TCyfrList> (*)(TComtrade*);
using TRateDescrFactory = std::unique_ptr<TRateDescr> (*)(TRateList*);
using TRateListFactory = std::unique_ptr<TRateList> (*)(TComtrade*);
extern TAnalogDescrFactory AnalogDescrClass;
extern TAnalogListFactory AnalogListClass;
extern TCyfrDescrFactory CyfrDescrClass;
extern TCyfrListFactory CyfrListClass;
extern TRateDescrFactory RateDescrClass;
extern TRateListFactory RateListClass;
// Sets the six class variables to the base classes.
void InitComtradeClasses();

// Owning (or, with ownership off, borrowing) list of channels.
template <class T>
class TSygList {
public:
  explicit TSygList(TComtrade* owner) : FComtrade(owner) {}
  virtual ~TSygList() { Clear(); }
  TSygList(const TSygList&) = delete;
  TSygList& operator=(const TSygList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  T* GetItem(int i) const { return FItems.at(i); }
  T* operator[](int i) const { return FItems.at(i); }
  void Add(T* item) { FItems.push_back(item); }
  void Clear() {
    if (FOwnsObjects)
      for (T* p : FItems) delete p;
    FItems.clear();
  }
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool v) { FOwnsObjects = v; }
  int32_t GetMaxChNo() const {
    int32_t m = 0;
    for (T* p : FItems) m = std::max(m, p->Index);
    return m;
  }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

  TComtrade* FComtrade;

protected:
  std::vector<T*> FItems;
  bool FOwnsObjects = true;
};

class TAnalogList : public TSygList<TAnalogDescr> {
public:
  using TSygList::TSygList;
  virtual TAnalogDescr* AddSyg(TBufferType memMode);
  // AddSyg for a caller that numbers the channel itself (a reader of thousands of
  // channels): no search for the highest number.
  TAnalogDescr* AddSygNumbered(TBufferType memMode, int32_t index);
  std::string GetCommaNames() const;
  TAnalogDescr* FindSygnal(const std::string& name) const;
  TAnalogDescr* FindByName(const std::string& name) const { return FindSygnal(name); }
  std::string GetNamesText() const { return GetCommaNames(); }
  void KorrektRanges(const TMsgOut& msgOut);
  void ScaleAnalog();
  void SetVisibleActiv(int32_t period, double percent);
};

class TCyfrList : public TSygList<TCyfrDescr> {
public:
  using TSygList::TSygList;
  virtual TCyfrDescr* AddSyg();
  TCyfrDescr* AddSygNumbered(int32_t index);
  void SetVisibleActiv();
};

class TRateDescr {
public:
  explicit TRateDescr(TRateList* owner) : FOwner(owner) {}
  virtual ~TRateDescr() = default;
  int32_t EndSamplNumber() const { return FEndSamplNumber; }
  // Checks the value against the previous segment and refills the time arrays.
  void SetEndSamplNumber(int32_t n);
  int32_t FirstItemNr() const { return FFirstItemNr; }
  int32_t GetSamplCnt() const { return FEndSamplNumber - FFirstItemNr; }
  double GetTimeLen() const;

  TRateList* FOwner;
  int32_t FFirstItemNr = 0;
  int32_t FEndSamplNumber = 0;
  double Freq = 0;
};

class TRateList {
public:
  explicit TRateList(TComtrade* owner) : FComtrade(owner) {}
  virtual ~TRateList() = default;
  TRateList(const TRateList&) = delete;
  TRateList& operator=(const TRateList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TRateDescr* Items(int i) const { return FItems.at(i).get(); }
  void Clear();
  TRateDescr* AddRate();
  // Sets a segment's end sample number with the check of SetEndSamplNumber but
  // without refilling the time arrays (the readers fill them once at the end).
  void SetSegmentEnd(int i, int32_t end);
  // The segments after Changed begin at its end, and end no sooner: setting an earlier
  // segment's end first keeps the ends in order and the time array as long as the last.
  void KeepLaterSegmentsBehind(const TRateDescr& Changed);

  double Time(int32_t i) const;
  void FSetTime(int32_t i, double t);
  int64_t SamplNr(int32_t i) const;
  void FSetSamplIdx(int32_t i, int64_t nr);
  int32_t BufSize() const { return static_cast<int32_t>(FTimeArray.size()); }
  void SetBufSize(int32_t n);
  // Sizes the arrays without initialising new entries (the caller fills them).
  void PrepareArrays(int32_t n);
  int32_t LastSampNo() const { return GetProbCnt(); }
  int32_t GetProbCnt() const { return FItems.empty() ? 0 : FItems.back()->FEndSamplNumber; }
  bool IsVarPeriod() const;
  bool IsOneStablePeriod() const;
  int32_t GetNrProbki(double t) const;
  double SamplNrToTime(int32_t i) const;
  double SecFromBegin(int32_t i) const { return Time(i); }
  double GetTimeLength() const;
  double GetTotalTime() const { return GetTimeLength(); }
  bool IsConstPeriod() const { return IsOneStablePeriod(); }
  void ResolveTime(double& tmin, double& tmax, double& tsr) const;
  double GetMediumFrequ() const;
  void FillTimeArray();
  void FillSampNumArray();

  TComtrade* FComtrade;
  TSampleArray<double> FTimeArray;
  TSampleNumbers FSamplNrA;

protected:
  std::vector<std::unique_ptr<TRateDescr>> FItems;
};

class TComtrade {
public:
  TComtrade();
  virtual ~TComtrade();
  TComtrade(const TComtrade&) = delete;
  TComtrade& operator=(const TComtrade&) = delete;

  void Clear();
  int32_t GetProbCnt() const { return FRateList->GetProbCnt(); }
  int32_t SampCount() const { return GetProbCnt(); }
  int32_t BufSize() const { return FRateList->BufSize(); }
  void FSetBufSize(int32_t n);
  // Sizes every channel and the rate list's arrays for a reader that fills
  // every entry itself; nothing is cleared.
  void PrepareBuffers(int32_t n);
  void ValidateData();
  bool DataOk() const { return FDataOk; }
  bool IsaStandard() const { return FileParam.Rev_Year == 1; }
  void FSetDataMode(TDataMode mode);
  TDataMode FGetDataMode() const;
  void SetDataMode(TDataMode mode) { FSetDataMode(mode); }
  TDataMode GetDataMode() const { return FGetDataMode(); }
  void GetVisList(bool onlyVisible, TAnalogList& anList, TCyfrList& cyList) const;
  void SetVisibleActiv(bool analogActiv, bool digitalActiv, double percent);
  void AutoVisible(bool analog, bool digital, double level) { SetVisibleActiv(analog, digital, level); }
  void DoDrawComtrade();
  void ChangeDataFileFormat(int fmt);
  TDataFileFormat DataFileFormat() const { return FDataFileFormat; }
  void SetDataFileFormat(TDataFileFormat f) { FDataFileFormat = f; }

  TRateList& RateList() const { return *FRateList; }
  TAnalogList& AnList() const { return *FAnList; }
  TCyfrList& CyfList() const { return *FCyList; }

  // Loading and saving (ComtradeFiles.cpp).
  void LoadFromFile(const std::string& fileName, const TMsgOut& msgOut = nullptr);
  // False when no format claims the file; refusal, when given, then says why: the
  // reasons the formats gave, a line each, and the conclusion last.
  bool LoadFromFileDetectFormat(const std::string& fileName, int& formatIndex,
                                const TMsgOut& msgOut = nullptr, std::string* refusal = nullptr);
  void SaveToFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName, bool selectPart, TDataFileFormat mode,
                  bool onlyVisible, bool isaCompatible, const TMsgOut& msgOut = nullptr);
  void SaveInfFile();
  void SaveDefaultInfFile();
  // Whether SaveToFile streams the data file past the page cache (the default, for a
  // set written once and kept); a program that writes a derived set anew on every run
  // keeps it in the page cache like its other files.
  bool StreamDataFile = true;
  // The names the viewers use for the same operations.
  bool LoadFromFileAuto(const std::string& fileName, int& formatIndex, const TMsgOut& msgOut = nullptr,
                        std::string* refusal = nullptr) {
    return LoadFromFileDetectFormat(fileName, formatIndex, msgOut, refusal);
  }
  void SaveInf() { SaveInfFile(); }
  void SaveDefaultInf() { SaveDefaultInfFile(); }
  void SaveInfToStream(std::string& stream);

  std::function<void(TComtrade*)> OnDrawComtrade;
  TDataFileFormat FDataFileFormat = fmBINARY;
  bool FDataOk = false;
  std::unique_ptr<TRateList> FRateList;
  std::unique_ptr<TAnalogList> FAnList;
  std::unique_ptr<TCyfrList> FCyList;  // "Cyfr": digital; the status channels
  std::string FWorkDir;
  TObFileParam FileParam;
  TRecAttribs RecAttribs;
  TViewParam ViewParam;
  std::string FileName;
  std::vector<std::string> HdrFile;
  std::unique_ptr<TMemIniFile> InfFile;
};

// a / b; a zero b raises the error a division by zero is (naming What, when given).
double CheckedDiv(double a, double b, std::string_view What = {});

}  // namespace corvanta
