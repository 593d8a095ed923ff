// Failing calls: result 0, the exact error text in Polish and in English, and nothing
// written outside the caller's records and buffers (every call runs between guard zones).
#include "MathTestSupport.h"

namespace corvanta::mathtest {
namespace {

constexpr int kErrorCount = 1000;
constexpr double kErrorRate = 4000;

// Each message in Polish (built in) and in English (lang/MathLibHx_EN.lng). A parameter
// that is no number and a division by zero are said in each; the other faults' texts are
// English in both.
struct Msg {
  // Complete texts with the variable part already filled in, in UTF-8.
  std::string polish, english;
};
// The texts are spelled out rather than taken from MathMsg, so rewording a built-in message makes
// the cases that expect it fail.
const Msg kIlOkr{"źle podana wartość parametru IL_OKR", "Wrong value of the IL_OKR parameter"};
const Msg kDt{"źle podana wartość parametru Dt[ms]", "Wrong value of the Dt[ms] parameter"};
const Msg kInvalidOp{"Invalid floating point operation", "Invalid floating point operation"};
const Msg kZeroDivide{"dzielenie przez zero", "division by zero"};
const Msg kOverflow{"Floating point overflow", "Floating point overflow"};
const Msg kBadBlock{"Niepoprawny blok wywołania funkcji", "Invalid function call block"};
const Msg kBadCounts{"Niezgodna liczba sygnałów lub parametrów funkcji",
                     "Number of signals or function parameters does not match"};
const Msg kBadSignal{"Niepoprawny rekord sygnału", "Invalid signal record"};
const Msg kNoSamples{"Brak próbek sygnału", "No signal samples"};
// This message has no quotes around the name, so a leading blank in the name shows up as a double
// blank in the expected text.
Msg Window(const std::string& name) {
  return {"Nieznany typ funkcji okna " + name, "Unknown window function type " + name};
}
// The quotes keep an empty parameter visible: NotFloat("") expects '' at the start of the message.
Msg NotFloat(const std::string& t) { return {"'" + t + "' nie jest liczbą", "'" + t + "' is not a number"}; }
Msg NotInt(const std::string& t) {
  return {"'" + t + "' nie jest liczbą całkowitą", "'" + t + "' is not an integer"};
}

struct ErrorCase {
  const char* label;
  const char* func;
  // A factory and not a finished call, because the same case runs once per language and backend
  // and each run needs records that no earlier run has touched.
  std::function<GuardedCall()> make;
  Msg message;
};

// The defaults describe a harmless signal with a range of -10 to 10 and ratio 1; the cases on zero
// ranges, zero ratios and overflow override just the value they are about.
Signal ErrorSig(Samples s, double max = 10, double min = -10, double ratio = 1) {
  return {std::move(s), "U1", "V", max, min, ratio, "opis"};
}
// Shared by the case lambdas, which copy it into each signal, so a routine that changes its input
// samples cannot spoil the next case.
const Samples kErrorSine = Sine(kErrorCount, kErrorRate, 50, 1);

// rate, lineFreq and count come last so that most cases can leave them out; the cases on zero,
// negative or NaN rates pass them explicitly.
GuardedCall ErrorCall(std::vector<Signal> inputs, std::vector<std::string> params = {}, double rate = kErrorRate,
                 double lineFreq = 50, int count = kErrorCount) {
  GuardedCall c(count, rate, lineFreq);
  // The order of the inputs fixes their index in the call block: the first is Signals[0], the
  // second Signals[1], and the output record follows the last input. The Tamper lambdas rely on
  // this.
  for (auto& s : inputs) c.Input(std::move(s));
  c.Params(std::move(params));
  return c;
}
// One and Two fix the number of inputs and leave the parameters open, so they also serve for the
// wrong parameter counts: RMS given one text, NEG given one it does not take.
GuardedCall One(std::vector<std::string> params) { return ErrorCall({ErrorSig(kErrorSine)}, std::move(params)); }
GuardedCall Two(std::vector<std::string> params) { return ErrorCall({ErrorSig(kErrorSine), ErrorSig(kErrorSine)}, std::move(params)); }

// The same bad IL_OKR is reported differently by function: "abc" gives the IL_OKR message in RMS
// but "not a number" in FAZA, and "2.5" gives "not an integer" in MODUL_N_H. MODUL_N_H also has
// its own parameter order, with the window second and IL_OKR third. A new case has to follow the
// function it calls.
const std::vector<ErrorCase>& ErrorCases() {
  // Built on the first call and then shared. Rate cases rest on samples per period: 4000/0 is
  // expected as a division by zero, 0/0 as an invalid operation, 20/50 = 0.4 as less than one
  // sample. With both rates negative the quotient is 80 again, so the negative IL_OKR gets the
  // blame. The text "5O" ends in a letter, not a zero. The sizes 40 and 192 are the records with
  // 4-byte pointers, 8 bytes less than the 48 and 200 asserted in MathPlugin.h.
  static const std::vector<ErrorCase> cases = {
      // window kinds
      {"lower-case window name", "RMS", [] { return One({"4", "cos"}); }, Window("cos")},
      {"unknown window number", "AVR", [] { return One({"4", "4"}); }, Window("4")},
      {"window name with a blank", "MOC_P", [] { return Two({"4", " SQUARE"}); }, Window(" SQUARE")},
      {"window kind of MODUL_N_H", "MODUL_N_H", [] { return One({"1", "triangle", "1"}); },
       Window("triangle")},
      {"window kind of OKNO", "OKNO", [] { return ErrorCall({}, {"1", "HANN"}); }, Window("HANN")},
      {"window name with Polish letters", "AVR", [] { return One({"4", "ŁUK"}); }, Window("ŁUK")},

      // IL_OKR: text, and a window that is empty, negative or longer than the signal
      {"IL_OKR text, RMS", "RMS", [] { return One({"abc", "SQUARE"}); }, kIlOkr},
      {"IL_OKR with a comma, MOC_Q", "MOC_Q", [] { return Two({"1,5", "SQUARE"}); }, kIlOkr},
      {"IL_OKR text, FAZA", "FAZA", [] { return Two({"abc"}); }, NotFloat("abc")},
      {"IL_OKR text, FREQ50", "FREQ50", [] { return One({"4x"}); }, NotFloat("4x")},
      {"IL_OKR zero", "RMS", [] { return One({"0", "SQUARE"}); }, kIlOkr},
      {"IL_OKR negative", "AVR", [] { return One({"-4", ""}); }, kIlOkr},
      {"IL_OKR tiny", "MOC_P", [] { return Two({"0.001", ""}); }, kIlOkr},
      {"IL_OKR zero, OKNO (modulo by zero)", "OKNO", [] { return ErrorCall({}, {"0", ""}); }, kIlOkr},
      {"IL_OKR huge", "MOC_Q", [] { return Two({"1e300", ""}); }, kIlOkr},
      {"IL_OKR beyond the signal", "RMS", [] { return One({"13", ""}); }, kIlOkr},
      {"IL_OKR not finite", "RMS", [] { return One({"inf", ""}); }, kIlOkr},
      {"IL_OKR negative, FREQ50 (history below zero)", "FREQ50", [] { return One({"-4"}); }, kIlOkr},
      {"IL_OKR huge, FREQ50", "FREQ50", [] { return One({"1e12"}); }, kIlOkr},
      {"IL_OKR zero, ADMIN_1H", "ADMIN_1H", [] { return Two({"0"}); }, kIlOkr},
      {"IL_OKR zero, MODUL_N_H", "MODUL_N_H", [] { return One({"1", "", "0"}); }, kIlOkr},
      {"IL_OKR negative, MODUL_N_H", "MODUL_N_H", [] { return One({"1", "", "-1"}); }, kIlOkr},
      {"IL_OKR beyond the signal, MODUL_N_H", "MODUL_N_H", [] { return One({"1", "", "13"}); }, kIlOkr},
      {"IL_OKR fraction, MODUL_N_H", "MODUL_N_H", [] { return One({"1", "", "2.5"}); }, NotInt("2.5")},
      {"IL_OKR beyond 32 bits, MODUL_N_H", "MODUL_N_H", [] { return One({"1", "", "99999999999"}); },
       NotInt("99999999999")},
      {"NR_HARM text", "MODUL_N_H", [] { return One({"x", "", "1"}); }, NotInt("x")},
      {"NR_HARM empty", "MODUL_N_H", [] { return One({"", "", "1"}); }, NotInt("")},
      {"NR_HARM with Polish letters", "MODUL_N_H", [] { return One({"dwójka", "", "1"}); }, NotInt("dwójka")},

      // number parameters: "." only, finite
      {"A with a comma", "MNOZ", [] { return One({"1,5"}); }, NotFloat("1,5")},
      {"A empty", "MNOZ", [] { return One({""}); }, NotFloat("")},
      {"A not a number", "MNOZ", [] { return One({"nan"}); }, NotFloat("nan")},
      {"A infinite", "MNOZ", [] { return One({"inf"}); }, NotFloat("inf")},
      {"A overflowing", "MNOZ", [] { return One({"1e999"}); }, NotFloat("1e999")},
      {"B text", "DODAJ", [] { return One({"abc"}); }, NotFloat("abc")},
      {"LIMIT_WARTOSCI text", "STOSUNEK", [] { return Two({"5O"}); }, NotFloat("5O")},
      {"Dt text", "OPÓŹNIENIE", [] { return One({"2,5,1"}); }, NotFloat("2,5,1")},
      {"Dt empty", "OPÓŹNIENIE", [] { return One({""}); }, NotFloat("")},
      {"Dt beyond the recording", "OPÓŹNIENIE", [] { return One({"250.5"}); }, kDt},
      {"Dt far before the recording", "OPÓŹNIENIE", [] { return One({"-1e300"}); }, kDt},

      // sampling rate and line frequency
      {"line frequency zero", "RMS", [] { return ErrorCall({ErrorSig(kErrorSine)}, {"4", ""}, kErrorRate, 0); }, kZeroDivide},
      {"both zero", "FAZA", [] { return ErrorCall({ErrorSig(kErrorSine), ErrorSig(kErrorSine)}, {"4"}, 0, 0); }, kInvalidOp},
      {"sampling rate zero", "FREQ50", [] { return ErrorCall({ErrorSig(kErrorSine)}, {"4"}, 0, 50); }, kInvalidOp},
      {"sampling rate negative", "MODUL_N_H", [] { return ErrorCall({ErrorSig(kErrorSine)}, {"1", "", "1"}, -4000, 50); },
       kInvalidOp},
      {"negative IL_OKR with negative rates", "RMS", [] { return ErrorCall({ErrorSig(kErrorSine)}, {"-4", ""}, -4000, -50); }, kIlOkr},
      {"line frequency not a number", "MOC_Q", [] { return ErrorCall({ErrorSig(kErrorSine), ErrorSig(kErrorSine)}, {"4", ""}, 4000, NAN); },
       kInvalidOp},
      {"less than a sample per period", "FAZA", [] { return ErrorCall({ErrorSig(kErrorSine), ErrorSig(kErrorSine)}, {"4"}, 20, 50); },
       kInvalidOp},

      // faults the functions leave to the caller's data
      {"square root of a negative sample", "PIERWIASTEK", [] { return ErrorCall({ErrorSig(Step(kErrorCount, 500, 1, -1), 1, 0)}); },
       kInvalidOp},
      {"square root of a negative range", "PIERWIASTEK", [] { return ErrorCall({ErrorSig(Dc(kErrorCount, 1), 1, -1)}); }, kInvalidOp},
      {"admittance over a zero range", "ADMIN_1H",
       [] { return ErrorCall({ErrorSig(kErrorSine), ErrorSig(kErrorSine, 0, -10)}, {"4"}); }, kZeroDivide},
      {"admittance over a zero ratio", "ADMIN_1H",
       [] { return ErrorCall({ErrorSig(kErrorSine), ErrorSig(kErrorSine, 10, -10, 0)}, {"4"}); }, kZeroDivide},
      {"admittance over a zero phasor", "ADMIN_1H", [] { return ErrorCall({ErrorSig(kErrorSine), ErrorSig(Dc(kErrorCount, 0))}, {"4"}); },
       kZeroDivide},
      {"admittance of zero over zero", "ADMIN_1H",
       [] { return ErrorCall({ErrorSig(Dc(kErrorCount, 0)), ErrorSig(Dc(kErrorCount, 0))}, {"4"}); }, kInvalidOp},
      {"rms with a sine window", "RMS", [] { return One({"4", "SIN"}); }, kInvalidOp},
      {"product overflowing", "ILOCZYN", [] { return ErrorCall({ErrorSig(Dc(kErrorCount, 1e200)), ErrorSig(Dc(kErrorCount, 1e200))}); },
       kOverflow},
      {"range overflowing", "MNOZ", [] { return ErrorCall({ErrorSig(kErrorSine, 1e300, -1e300)}, {"1e10"}); }, kOverflow},
      {"power overflowing", "MOC_P", [] { return ErrorCall({ErrorSig(Dc(kErrorCount, 1e200)), ErrorSig(Dc(kErrorCount, 1e200))}, {"1", ""}); },
       kOverflow},
      {"not-a-number sample", "NEG", [] { return ErrorCall({ErrorSig(Step(kErrorCount, 10, 0, std::nan("")))}); }, kInvalidOp},

      // the call block itself
      {"block size of the 32-bit layout", "NEG",
       [] { return ErrorCall({ErrorSig(kErrorSine)}).Tamper([](TMathCallBlock& b) { b.Size = 40; }); }, kBadBlock},
      {"signal record size of the 32-bit layout", "NEG",
       [] { return ErrorCall({ErrorSig(kErrorSine)}).Tamper([](TMathCallBlock& b) { b.Signals[0].Size = 192; }); }, kBadSignal},
      {"output record size", "SUMA",
       [] {
         // SUMA has two inputs, so index 2 is the output record; its Size has to be right as well,
         // although the caller fills in little else there.
         return ErrorCall({ErrorSig(kErrorSine), ErrorSig(kErrorSine)}).Tamper([](TMathCallBlock& b) { b.Signals[2].Size = 0; });
       },
       kBadSignal},
      {"too few inputs", "SUMA",
       [] { return ErrorCall({ErrorSig(kErrorSine), ErrorSig(kErrorSine)}).Tamper([](TMathCallBlock& b) { b.InputCount = 1; }); }, kBadCounts},
      {"inputs to the generator", "OKNO", [] { return ErrorCall({ErrorSig(kErrorSine)}, {"1", ""}); }, kBadCounts},
      {"too many inputs", "NEG", [] { return ErrorCall({ErrorSig(kErrorSine), ErrorSig(kErrorSine)}); }, kBadCounts},
      {"missing parameter", "RMS", [] { return One({"4"}); }, kBadCounts},
      {"extra parameter", "NEG", [] { return One({"4"}); }, kBadCounts},
      {"no samples", "NEG", [] { return ErrorCall({ErrorSig(kErrorSine)}).Tamper([](TMathCallBlock& b) { b.SampleCount = 0; }); },
       kNoSamples},
      {"negative sample count", "RMS",
       [] { return One({"4", ""}).Tamper([](TMathCallBlock& b) { b.SampleCount = -320; }); }, kNoSamples},
      {"input without samples", "SUMA",
       [] { return ErrorCall({ErrorSig(kErrorSine), ErrorSig(kErrorSine)}).Tamper([](TMathCallBlock& b) { b.Signals[1].Samples = nullptr; }); },
       kNoSamples},
      {"output without samples", "OKNO",
       [] { return ErrorCall({}, {"1", ""}).Tamper([](TMathCallBlock& b) { b.Signals[0].Samples = nullptr; }); },
       kNoSamples},
      {"no signal records", "NEG",
       [] { return ErrorCall({ErrorSig(kErrorSine)}).Tamper([](TMathCallBlock& b) { b.Signals = nullptr; }); }, kBadBlock},
      {"no parameter texts", "MNOZ",
       [] { return One({"2"}).Tamper([](TMathCallBlock& b) { b.Params = nullptr; }); }, kBadBlock},
  };
  // A reference to the static table, so the loops may keep references to its cases.
  return cases;
}

// The parameter selects the backend, so each test below runs once for every value in the
// instantiation at the end and must give the same results on all of them.
class MathErrors : public testing::TestWithParam<Backend> {};

// Polish until a language is chosen, English from the shipped file, Polish again when
// the host goes back; a variable part stays as the caller wrote it.
TEST_P(MathErrors, FailWithTheirTextInTheChosenLanguage) {
  // A new instance for each test; the first pass below counts on it starting with the built-in
  // Polish texts.
  MathInstance lib(GetParam());
  const MathApi& api = lib.Api();
  // The order matters: the empty entry tests the state before any SetLanguage call, and "Polski"
  // comes after "English" so that the return from a loaded language is tested too.
  for (const char* language : {"", "English", "Polski"}) {
    SCOPED_TRACE(language);
    if (*language) api.SetLanguage(language);
    const bool english = std::string_view(language) == "English";
    // The checks are EXPECT, so one wrong case does not hide the others, and the two traces name
    // the language and the case that failed.
    for (const ErrorCase& c : ErrorCases()) {
      SCOPED_TRACE(c.label);
      GuardedCall call = c.make();
      EXPECT_EQ(call.Run(api, c.func), 0);
      // The error text arrives in code page 1250, so it is converted before being compared with
      // the UTF-8 literals. It has to be read before the next call, which may replace it.
      EXPECT_EQ(Cp1250ToUtf8(api.GetErrStr()), english ? c.message.english : c.message.polish);
    }
  }
}

// Calls ExecFunc directly, since a GuardedCall would supply a block. The name must be a known one:
// an unknown name leaves the error text as it was, and the second check would find no message.
TEST_P(MathErrors, NullBlockOfAKnownFunction) {
  MathInstance lib(GetParam());
  EXPECT_EQ(lib.Api().ExecFunc("NEG", nullptr), 0);
  EXPECT_EQ(Cp1250ToUtf8(lib.Api().GetErrStr()), kBadBlock.polish);
}

// A parameter text that fills its whole field without a terminating zero is read to
// the field's end and no further.
TEST_P(MathErrors, UnterminatedParameterText) {
  MathInstance lib(GetParam());
  // Overwrites all 64 bytes, including the place of the terminating zero, so only the field size
  // can stop the reading.
  GuardedCall call = One({"1"}).Tamper([](TMathCallBlock& b) { std::memset(b.Params[0].Text, '7', MATH_PARAM_SIZE); });
  EXPECT_EQ(call.Run(lib.Api(), "MNOZ"), 1);
  // 64 sevens are 7.77...e63, and MNOZ scales the upper bound 10 by that factor. Reading one digit
  // too many would make the result about ten times larger, and reading one too few about ten times
  // smaller.
  EXPECT_DOUBLE_EQ(call.OutRec().Max, 10 * 7.777777777777777777e63);
}

// Output texts are cut to their fields, whatever the inputs' texts hold.
TEST_P(MathErrors, LongTextsAreCut) {
  MathInstance lib(GetParam());
  Signal s = ErrorSig(kErrorSine);
  GuardedCall c(kErrorCount, kErrorRate, 50);
  // Input takes s twice by copy, since ROZNICA needs two signals. Tamper runs after both are in
  // place, because it writes into their records.
  c.Input(s).Input(s).Tamper([](TMathCallBlock& b) {
    // Only the two inputs are filled to the last byte, without a terminating zero; the output
    // record at index 2 is left alone.
    for (int i = 0; i < 2; ++i) {
      std::memset(b.Signals[i].Name, 'N', MATH_NAME_SIZE);
      std::memset(b.Signals[i].Unit, 'U', MATH_UNIT_SIZE);
      std::memset(b.Signals[i].Description, 'D', MATH_DESCR_SIZE);
    }
  });
  // ASSERT stops the test here on failure, as the checks below make sense only for an output that
  // was written.
  ASSERT_EQ(c.Run(lib.Api(), "ROZNICA"), 1);
  EXPECT_EQ(c.OutName(), "ROZNICA");
  // "ROZNICA(" takes 8 bytes and 55 letters of the first name fill the rest of the 63 usable ones,
  // so the second name and the closing bracket are cut off.
  EXPECT_EQ(c.OutDescription(), "ROZNICA(" + std::string(55, 'N'));
  // The unit field holds 32 bytes, which leaves 31 for text.
  EXPECT_EQ(c.OutUnit(), std::string(31, 'U'));
  // The final byte of each field must be zero even when the text was cut, otherwise a reader would
  // run on into the next field.
  EXPECT_EQ(c.OutRec().Name[MATH_NAME_SIZE - 1], 0);
  EXPECT_EQ(c.OutRec().Description[MATH_DESCR_SIZE - 1], 0);
  EXPECT_EQ(c.OutRec().Unit[MATH_UNIT_SIZE - 1], 0);
}

// BackendName supplies the test name suffix, so a failure shows which backend it came from.
INSTANTIATE_TEST_SUITE_P(Both, MathErrors, testing::Values(Backend::Plugin, Backend::Linked), BackendName);

}  // namespace
}  // namespace corvanta::mathtest
