/*
 * Lets one test body drive the math library through either of two routes and detects writes
 * outside the memory it was given. MathInstance fills a MathApi table of function pointers, from
 * the loaded module or from lambdas around a shared TMathLibrary, and tests call through that
 * table. The signal generators produce samples for GuardedCall, which collects inputs and
 * parameters, lays them out between poisoned zones, makes the call and inspects the zones. Results
 * are read from GuardedCall after Run, since its buffers exist only from then on.
 */
#pragma once
// Shared pieces of the math plug-in tests: the seven exports reached either through the
// built MathLibHx.so or through the library linked in, generated signals, and a call
// block whose every record and buffer sits between guard zones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "Cp1250.h"
#include "DynLib.h"
#include "Language.h"
#include "MathLibrary.h"
#include "MathPlugin.h"

namespace corvanta::mathtest {

// The folder is fixed at build time by CORVANTA_BIN_DIR. Linked instances use this path too, to
// find the language files.
inline const std::string kPluginPath = CORVANTA_BIN_DIR "/MathLibHx.so";

// The exports of one library instance. A fresh instance per test: the plug-in is
// loaded anew (and unloaded after), the linked library is constructed anew.
struct MathApi {
  TLibIdentifyProc LibIdentify = nullptr;
  TGetLibDescryptProc GetLibDescrypt = nullptr;
  TGetFunctListProc GetFunctList = nullptr;
  TGetFunctPropProc GetFunctProp = nullptr;
  TExecFuncProc ExecFunc = nullptr;
  TGetErrStrProc GetErrStr = nullptr;
  TMathSetLanguageProc SetLanguage = nullptr;
};

enum class Backend { Plugin, Linked };
inline std::string BackendName(const testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Plugin ? "Plugin" : "Linked";
}

// Owns one library for the length of a test. Linked instances share the single slot behind
// Current(), so two alive at once would disturb each other: the second replaces the first one's
// library, and whichever ends first empties the slot.
class MathInstance {
public:
  explicit MathInstance(Backend backend) {
    if (backend == Backend::Plugin) {
      FLib.Load(kPluginPath);
      FApi.LibIdentify = FLib.Function<TLibIdentifyProc>("LibIdentify");
      FApi.GetLibDescrypt = FLib.Function<TGetLibDescryptProc>("GetLibDescrypt");
      FApi.GetFunctList = FLib.Function<TGetFunctListProc>("GetFunctList");
      FApi.GetFunctProp = FLib.Function<TGetFunctPropProc>("GetFunctProp");
      FApi.ExecFunc = FLib.Function<TExecFuncProc>("ExecFunc");
      FApi.GetErrStr = FLib.Function<TGetErrStrProc>("GetErrStr");
      FApi.SetLanguage = FLib.Function<TMathSetLanguageProc>("SetLanguage");
    } else {
      InitLanguageReader();  // the plug-in's start-up
      Current() = std::make_unique<TMathLibrary>();
      // These lambdas capture nothing, because only such lambdas convert to plain function
      // pointers. They reach the library through the static Current() instead of through this.
      FApi.LibIdentify = [](unsigned char* g) { Current()->LibIdentify(g); };
      FApi.GetLibDescrypt = [] { return Current()->GetLibDescrypt(); };
      FApi.GetFunctList = [] { return Current()->GetFunctList(); };
      FApi.GetFunctProp = [](const char* n, TFunctProp* p) -> int32_t { return Current()->GetFunctProp(n, p); };
      FApi.ExecFunc = [](const char* n, TMathCallBlock* b) -> int32_t { return Current()->ExecFunc(n, b); };
      FApi.GetErrStr = [] { return Current()->GetErrStr(); };
      // As the plug-in does: the language files beside the built plug-in.
      FApi.SetLanguage = [](const char* n) { Current()->SetLanguage(kPluginPath, Cp1250ToUtf8(n)); };
    }
  }
  // Drops the linked library together with its error text and language. With the Plugin backend
  // the slot is normally empty and this does nothing; FLib is destroyed afterwards as a member.
  ~MathInstance() { Current().reset(); }
  const MathApi& Api() const { return FApi; }

private:
  static std::unique_ptr<TMathLibrary>& Current() {
    static std::unique_ptr<TMathLibrary> lib;
    return lib;
  }
  TDynLib FLib;
  MathApi FApi;
};

// ---- signals ----------------------------------------------------------------------

using Samples = std::vector<double>;

// sqrt2 * rms * sin(2 pi f n / rate + phase): effective value rms, phase in degrees.
inline Samples Sine(int count, double rate, double freq, double rms, double phaseDeg = 0) {
  // Sine(400, 4000, 50, 1) gives 80 samples per period, five whole periods and a peak of about
  // 1.414, so its effective value is 1.
  Samples s(count);
  for (int n = 0; n < count; ++n)
    s[n] = std::numbers::sqrt2 * rms * std::sin(2 * std::numbers::pi * freq * n / rate + phaseDeg * std::numbers::pi / 180);
  return s;
}
inline Samples Dc(int count, double level) { return Samples(count, level); }
inline Samples Step(int count, int at, double before, double after) {
  // An index at or beyond count leaves the whole signal at the first level. A negative one would
  // write before the buffer.
  Samples s(count, before);
  for (int n = at; n < count; ++n) s[n] = after;
  return s;
}
// The high half is period / 2 in whole numbers: a period of 80 gives 40 high and 40 low samples, a
// period of 5 gives 2 and 3. The period must not be 0.
inline Samples Square(int count, int period, double amplitude) {
  Samples s(count);
  for (int n = 0; n < count; ++n) s[n] = (n % period) < period / 2 ? amplitude : -amplitude;
  return s;
}
// The result has the length of a, so b must be at least as long.
inline Samples Plus(Samples a, const Samples& b) {
  for (size_t i = 0; i < a.size(); ++i) a[i] += b[i];
  return a;
}

// One input signal of a call; texts in UTF-8 (converted to code page 1250 for the record).
struct Signal {
  Samples samples;
  std::string name = "U1";
  std::string unit = "V";
  double max = 10;
  double min = -10;
  double ratio = 1;
  std::string description = "opis";
};

// ---- a call block between guard zones ----------------------------------------------

class GuardedCall {
public:
  // Counted in elements, not bytes: around a sample buffer it makes 16 doubles, or 128 bytes, on
  // each side.
  static constexpr size_t kGuard = 16;              // guard elements on each side
  static constexpr unsigned char kPattern = 0xA5;  // guard byte pattern

  GuardedCall(int count, double rate = 4000, double lineFreq = 50) : FCount(count), FRate(rate), FLineFreq(lineFreq) {}

  // Appends, so the order of the calls is the order of the function's inputs. Params below
  // replaces its whole list instead.
  GuardedCall& Input(Signal s) {
    FInputs.push_back(std::move(s));
    return *this;
  }
  GuardedCall& Params(std::vector<std::string> utf8) {
    FParams = std::move(utf8);
    return *this;
  }
  // Texts the user typed for the new signal.
  GuardedCall& OutputTexts(std::string name, std::string unit, std::string description) {
    FOutName = std::move(name);
    FOutUnit = std::move(unit);
    FOutDescr = std::move(description);
    return *this;
  }
  // Changes the block after it was built and before the call (contract breaches).
  GuardedCall& Tamper(std::function<void(TMathCallBlock&)> tamper) {
    FTamper = std::move(tamper);
    return *this;
  }

  // Builds the block, runs the function and checks that nothing was written outside
  // the records and buffers. Returns ExecFunc's result.
  int Run(const MathApi& api, const std::string& nameUtf8) { return Run(api.ExecFunc, nameUtf8); }
  int Run(const std::function<int32_t(const char*, TMathCallBlock*)>& execFunc, const std::string& nameUtf8) {
    // Everything is laid out anew on each run, so one object can be run repeatedly, and pointers
    // taken from an earlier run are no longer valid.
    Build();
    // Comes after Build so that the change is not overwritten. CheckGuards works from the vectors
    // and not from the block, so altered counts or pointers do not mislead it.
    if (FTamper) FTamper(Block());
    int r = execFunc(Utf8ToCp1250(nameUtf8).c_str(), &Block());
    CheckGuards();
    return r;
  }

  int Count() const { return FCount; }
  // The output buffer follows the inputs: with two inputs it has index 2. Valid after Run; before
  // it FBuffers is empty.
  std::vector<double> Out() const { return BufferView(FInputs.size()); }
  std::vector<double> In(size_t i) const { return BufferView(i); }
  const TMathSignalRec& OutRec() const { return FRecs[kGuard + FInputs.size()]; }
  std::string OutName() const { return Text(OutRec().Name, sizeof OutRec().Name); }
  std::string OutUnit() const { return Text(OutRec().Unit, sizeof OutRec().Unit); }
  std::string OutDescription() const { return Text(OutRec().Description, sizeof OutRec().Description); }

private:
  // strnlen stops at the field's end, so a text that fills its field without a terminator is not
  // read past it.
  static std::string Text(const char* field, size_t size) { return Cp1250ToUtf8(std::string(field, strnlen(field, size))); }
  static void Put(char* field, size_t size, const std::string& utf8) {
    std::string t = Utf8ToCp1250(utf8);
    // The text must leave room for its terminator, measured after conversion, when an accented
    // letter takes one byte. A failed ASSERT leaves just this function; Build carries on with the
    // field empty.
    ASSERT_LT(t.size(), size);
    std::memcpy(field, t.c_str(), t.size() + 1);
  }
  template <class T>
  static void Poison(std::vector<T>& v, size_t from, size_t to) {
    std::memset(static_cast<void*>(v.data() + from), kPattern, (to - from) * sizeof(T));
  }
  template <class T>
  static bool Poisoned(const std::vector<T>& v, size_t from, size_t to) {
    // Compared as raw bytes, so padding inside the records is covered as well.
    const auto* p = reinterpret_cast<const unsigned char*>(v.data() + from);
    for (size_t i = 0; i < (to - from) * sizeof(T); ++i)
      if (p[i] != kPattern) return false;
    return true;
  }
  template <class T>
  static void PoisonGuards(std::vector<T>& v) {
    Poison(v, 0, kGuard);
    // Expects at least two guard lengths. With no parameters the vector has exactly 32 elements
    // and the two zones meet, so any write there is caught.
    Poison(v, v.size() - kGuard, v.size());
  }
  template <class T>
  static bool GuardsIntact(const std::vector<T>& v) {
    return Poisoned(v, 0, kGuard) && Poisoned(v, v.size() - kGuard, v.size());
  }

  TMathCallBlock& Block() { return FBlocks[kGuard]; }
  std::vector<double> BufferView(size_t i) const {
    const auto& b = FBuffers[i];
    return std::vector<double>(b.begin() + kGuard, b.end() - kGuard);
  }

  void Build() {
    size_t n = FInputs.size();
    FBuffers.assign(n + 1, {});
    // One record per input, one for the output and a guard on both sides: two inputs give 3 + 32 =
    // 35 records.
    FRecs.assign(n + 1 + 2 * kGuard, TMathSignalRec{});
    PoisonGuards(FRecs);
    for (size_t i = 0; i <= n; ++i) {
      FBuffers[i].assign(FCount + 2 * kGuard, std::nan(""));  // output contents undefined: NaN shows a gap
      PoisonGuards(FBuffers[i]);
      TMathSignalRec& r = FRecs[kGuard + i];
      r.Size = sizeof(TMathSignalRec);
      // Points past the leading guard. FBuffers already has its final size, so the address stays
      // valid until the next Build.
      r.Samples = FBuffers[i].data() + kGuard;
      if (i < n) {
        const Signal& s = FInputs[i];
        // Surplus samples are cut off at FCount. A shorter signal leaves NaN in its tail, which
        // would surface in the results.
        std::copy(s.samples.begin(), s.samples.begin() + std::min<size_t>(s.samples.size(), FCount), r.Samples);
        r.Max = s.max;
        r.Min = s.min;
        r.Ratio = s.ratio;
        Put(r.Name, sizeof r.Name, s.name);
        Put(r.Unit, sizeof r.Unit, s.unit);
        Put(r.Description, sizeof r.Description, s.description);
      } else {
        // The output record gets texts but no Max, Min or Ratio; those stay zero from the assign
        // above.
        Put(r.Name, sizeof r.Name, FOutName);
        Put(r.Unit, sizeof r.Unit, FOutUnit);
        Put(r.Description, sizeof r.Description, FOutDescr);
      }
    }
    FParamRecs.assign(FParams.size() + 2 * kGuard, TMathParamStr{});
    PoisonGuards(FParamRecs);
    for (size_t j = 0; j < FParams.size(); ++j)
      Put(FParamRecs[kGuard + j].Text, sizeof(TMathParamStr), FParams[j]);
    FBlocks.assign(1 + 2 * kGuard, TMathCallBlock{});
    PoisonGuards(FBlocks);
    TMathCallBlock& b = Block();
    b.Size = sizeof(TMathCallBlock);
    b.SampleCount = FCount;
    b.SampleRate = FRate;
    b.LineFreq = FLineFreq;
    // Counts inputs alone. The output record is the one after them, Signals[InputCount].
    b.InputCount = static_cast<int32_t>(n);
    b.ParamCount = static_cast<int32_t>(FParams.size());
    b.Signals = FRecs.data() + kGuard;
    b.Params = FParamRecs.data() + kGuard;
  }

  void CheckGuards() const {
    // EXPECT rather than ASSERT, so one run reports every damaged zone.
    EXPECT_TRUE(GuardsIntact(FRecs)) << "signal records written outside the array";
    EXPECT_TRUE(GuardsIntact(FParamRecs)) << "parameter texts written outside the array";
    EXPECT_TRUE(GuardsIntact(FBlocks)) << "call block neighbours written";
    for (size_t i = 0; i < FBuffers.size(); ++i)
      EXPECT_TRUE(GuardsIntact(FBuffers[i])) << "sample buffer " << i << " written outside its samples";
  }

  int FCount;
  double FRate, FLineFreq;
  std::vector<Signal> FInputs;
  std::vector<std::string> FParams;
  std::string FOutName = "Nowy", FOutUnit = "j", FOutDescr = "nowy sygnał";
  std::function<void(TMathCallBlock&)> FTamper;
  std::vector<std::vector<double>> FBuffers;
  std::vector<TMathSignalRec> FRecs;
  std::vector<TMathParamStr> FParamRecs;
  std::vector<TMathCallBlock> FBlocks;
};

}  // namespace corvanta::mathtest
