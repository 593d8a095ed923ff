// The 24 functions on generated signals with known answers: output samples, range,
// ratio and texts, run through the plug-in and through the linked code.
#include "MathTestSupport.h"

namespace corvanta::mathtest {
namespace {

// At 4000 Hz the 1000 samples last 250 ms, or 12.5 line periods. The table leans on these numbers:
// a four-period window fills 320 samples and leaves 680 to check, and a delay of 250 ms moves the
// whole signal out of the recording.
constexpr int kCount = 1000;  // samples of most cases: 4000 Hz, 50 Hz line, 80 per period
constexpr double kRate = 4000;
// Sine takes its size as an effective value, so this argument gives a peak of 1, while an argument
// of 2 gives a peak of about 2.83.
const double kRms1 = 1 / std::numbers::sqrt2;  // effective value of a unit-amplitude sine

using Value = std::function<double(int k)>;

// Expected output over samples [from, to); to = -1 means to the end.
struct Piece {
  // Both bounds are sample indexes and the upper one is exclusive, so {320, -1} in a call of 1000
  // samples covers 320 to 999. The pieces of a case must together cover the whole output, or
  // KnownAnswers fails.
  int from;
  int to;
  Value value;
  // Largest absolute error accepted. The default of 0 demands the exact double, which suits
  // delayed samples and single operations; results of windows and phasors are given 1e-12 or 1e-9.
  double tol = 0;
};

// Texts expected in the output record. They are built from the input's own texts, so NEG of an
// input named U1 must return the name NEG(U1).
struct Texts {
  const char* name;
  const char* unit;
  const char* description;
};

// The maximum comes first in the braces. It can be the smaller number: multiplying the range
// 10..-5 by -2 gives {-20, 10}, because the bounds are scaled and not swapped.
struct Range {
  double max, min, ratio;
};

// One row of the table. Order matters, since the rows are filled by position: label, exported
// function, call builder, samples, range, texts.
struct FunctionCase {
  const char* label;
  const char* func;
  // A builder rather than a finished call, so each run gets fresh buffers. The table is shared by
  // both backends, and FREQ50 rescales its input in place, which would spoil a stored call for the
  // next run.
  std::function<GuardedCall()> make;
  std::vector<Piece> expect;
  Range range;
  Texts texts;
};

Value Const(double v) {
  return [v](int) { return v; };
}
// Expects f of the input sample at the same index, for functions that work sample by sample. The
// samples are captured by value, so the returned function stays valid after the argument is gone.
Value Of(Samples s, std::function<double(double)> f) {
  return [s, f](int k) { return f(s[k]); };
}

// The defaults explain expectations that recur in the table: an input with no range given has 10,
// -10 and ratio 1, and its description is "opis", hence texts such as RMS(opis).
Signal Sig(Samples s, const char* name = "U1", const char* unit = "V", double max = 10, double min = -10,
           double ratio = 1, const char* descr = "opis") {
  return {std::move(s), name, unit, max, min, ratio, descr};
}

// Builds a call ready to run. The count has to fit the signals: rows with shorter inputs pass
// their own length, such as 330 for kRaisedCos, and OKNO, which takes no input, passes the number
// of samples to generate.
GuardedCall Call(std::vector<Signal> inputs, std::vector<std::string> params = {}, int count = kCount,
                 double rate = kRate) {
  // The line frequency is fixed at 50 Hz, so a period is rate / 50 samples: 80 at 4000 Hz and 128
  // at 6400 Hz.
  GuardedCall c(count, rate, 50);
  for (auto& s : inputs) c.Input(std::move(s));
  c.Params(std::move(params));
  return c;
}

// A unit-amplitude sine at the line frequency and a few derived inputs.
const Samples kSine = Sine(kCount, kRate, 50, kRms1);
// The 30 degree lead makes sample 0 about 1.41 instead of 0, so a wrong sign or factor shows from
// the first sample.
const Samples kSine2At30 = Sine(kCount, kRate, 50, 2, 30);
// Each value is unique and the first is 1, not 0, so a shift that is off by one sample differs
// everywhere and the zeros filled in by a delay can't pass for data. A delay of 2.5 ms is 10
// samples at 4000 Hz, so output 10 must be 1. At 10 kHz, -0.39 ms is 3.9 samples and counts as 3,
// so output 0 must be 4.
const Samples kRamp = [] {
  Samples s(kCount);
  for (int n = 0; n < kCount; ++n) s[n] = n + 1;
  return s;
}();

// Window of 320 samples, 12.5 Hz: one period per window.
const Samples kCosN = Sine(kCount, kRate, 12.5, kRms1, 90);
// Under the sine window the mean of sin(a + s) sin(a) over a full turn is 0.5 cos(s), where s is
// how far the window has moved. The cosine pair kCosN gives the same value, so both AVR rows share
// one formula.
const Samples kSinN = Sine(kCount, kRate, 12.5, kRms1, 0);

// x^2 = 1 + cos over the window's length: under the cosine window its mean square is
// 0.5 cos(2 pi k / 320), positive for the first samples after the window.
const Samples kRaisedCos = [] {
  // Ten samples past the window are enough, and the formula needs the cosine to stay positive
  // under the root: it falls from 1 at sample 320 to about 0.98 at 329. At 320 the expected value
  // is sqrt(0.5), about 0.707.
  Samples s(330);
  for (int n = 0; n < 330; ++n) s[n] = std::sqrt(1 + std::cos(2 * std::numbers::pi * n / 320));
  return s;
}();

// Triangle weight i of n, rising from 0 to 2 at n / 2 and falling again. For n = 80, i = 20 gives
// 2 * (1 - |0.5 - 1|) = 1. The weights average 1 for even n, so a weighted mean of a constant
// keeps its size.
double Triangle(int i, int n) { return 2 * (1 - std::fabs(2.0 * i / n - 1)); }

// The table is built on the first call and kept for the process, so both backends read the same
// rows. For sums and differences of one unit, the expected range and ratio come from the input
// with the narrowest range; with mixed units the bounds add and the ratio is 1, so 5 V and 20 A
// give 25. Products multiply both: bounds 10 and 4 with ratios 2 and 3 give 40 and 6.
const std::vector<FunctionCase>& FunctionCases() {
  // Windowed rows expect 0 until the window has filled: samples 0 to 319 for four periods, 0 to
  // 199 for 2.5. MOC_Q and FREQ50 also look a quarter period back, so they start at 320 + 20 =
  // 340, or at 128 + 32 = 160 for one period at 6400 Hz. Power rows follow from effective values:
  // 2 * 3 * cos 60 = 3. Angle differences are brought into -180..180, so 170 - (-170) = 340 must
  // come out as -20.
  static const std::vector<FunctionCase> cases = {
      // ---- instantaneous arithmetic
      {"neg", "NEG", [] { return Call({Sig(kSine2At30, "U1", "V", 10, -5, 3, "Napięcie fazy")}); },
       {{0, -1, Of(kSine2At30, [](double x) { return -x; })}},
       {5, -10, 3}, {"NEG(U1)", "V", "NEG(Napięcie fazy)"}},
      {"mnoz", "MNOZ", [] { return Call({Sig(kSine2At30, "U1", "V", 10, -5, 3)}, {"2.5"}); },
       {{0, -1, Of(kSine2At30, [](double x) { return 2.5 * x; })}},
       {25, -12.5, 3}, {"MNOZ(U1)", "V", "MNOZ(opis)"}},
      {"mnoz negative with blanks", "MNOZ", [] { return Call({Sig(kSine2At30, "U1", "V", 10, -5, 3)}, {" -2 "}); },
       {{0, -1, Of(kSine2At30, [](double x) { return -2 * x; })}},
       {-20, 10, 3}, {"MNOZ(U1)", "V", "MNOZ(opis)"}},
      {"abs", "ABS", [] { return Call({Sig(kSine2At30, "U1", "V", 10, -5, 3)}); },
       {{0, -1, Of(kSine2At30, [](double x) { return std::fabs(x); })}},
       {10, -0.5, 3}, {"ABS(U1)", "V", "ABS(opis)"}},
      {"suma same unit: narrowest input range", "SUMA",
       [] { return Call({Sig(kSine, "U1", "V", 5, -5, 2), Sig(Dc(kCount, 1), "U2", "V", 20, -20, 3)}); },
       {{0, -1, Of(kSine, [](double x) { return x + 1; })}},
       {5, -5, 2}, {"SUMA", "V", "SUMA(U2)+(U1)"}},
      {"suma of V and A", "SUMA",
       [] { return Call({Sig(kSine, "U1", "V", 5, -5, 2), Sig(Dc(kCount, 1), "I1", "A", 20, -20, 3)}); },
       {{0, -1, Of(kSine, [](double x) { return x + 1; })}},
       {25, -25, 1}, {"SUMA", "A+V", "SUMA(I1)+(U1)"}},
      {"suma outside every range", "SUMA",
       [] { return Call({Sig(Step(kCount, 500, 0, 2), "U1", "V", 1, 0), Sig(Dc(kCount, 1), "U2", "V", 1, 0)}); },
       {{0, 500, Const(1)}, {500, -1, Const(3)}},
       {3.2, 0.8, 1}, {"SUMA", "V", "SUMA(U2)+(U1)"}},
      {"suma3", "SUMA3",
       [] {
         // Two volts and one ampere count as mixed units, so the three default ranges add up to 30
         // and -30. The unit and the texts list the inputs from last to first.
         return Call({Sig(Dc(kCount, 1), "a", "V"), Sig(Dc(kCount, 2), "b", "V"), Sig(Dc(kCount, 3), "c", "A")});
       },
       {{0, -1, Const(6)}},
       {30, -30, 1}, {"SUMA3", "A+V+V", "SUMA3(c)+(b)+(a)"}},
      {"suma4", "SUMA4",
       [] {
         // Range widths are 20, 24, 20 and 6, so the fourth input is the narrowest and supplies
         // 11, 5 and ratio 7. The four ratios differ to show which input was picked. The sum, 10,
         // lies inside that range.
         return Call({Sig(Dc(kCount, 1), "a", "V", 10, -10, 4), Sig(Dc(kCount, 2), "b", "V", 12, -12, 5),
                      Sig(Dc(kCount, 3), "c", "V", 20, 0, 6), Sig(Dc(kCount, 4), "d", "V", 11, 5, 7)});
       },
       {{0, -1, Const(10)}},
       {11, 5, 7}, {"SUMA4", "V", "SUMA4(d)+(c)+(b)+(a)"}},
      {"dodaj", "DODAJ", [] { return Call({Sig(kSine2At30, "U1", "V", 10, -5, 3)}, {"-1.5"}); },
       {{0, -1, Of(kSine2At30, [](double x) { return x - 1.5; })}},
       {8.5, -6.5, 3}, {"DODAJ(U1)", "V", "DODAJ(opis)"}},
      {"roznica", "ROZNICA",
       [] { return Call({Sig(kSine, "U1", "V", 5, -5, 2), Sig(Dc(kCount, 0.5), "U2", "V", 20, -20, 3)}); },
       {{0, -1, Of(kSine, [](double x) { return x - 0.5; })}},
       {5, -5, 2}, {"ROZNICA", "V", "ROZNICA(U1)-(U2)"}},
      {"roznica of V and A adds the ranges", "ROZNICA",
       [] { return Call({Sig(kSine, "U1", "V", 5, -5, 2), Sig(Dc(kCount, 0.5), "I1", "A", 20, -20, 3)}); },
       {{0, -1, Of(kSine, [](double x) { return x - 0.5; })}},
       {25, -25, 1}, {"ROZNICA", "V-A", "ROZNICA(U1)-(I1)"}},
      {"iloczyn", "ILOCZYN",
       [] { return Call({Sig(kSine, "U1", "V", 10, -10, 2), Sig(Dc(kCount, -3), "I1", "A", 4, -4, 3)}); },
       {{0, -1, Of(kSine, [](double x) { return -3 * x; })}},
       {40, -40, 6}, {"ILOCZYN", "A*V", "ILOCZYN(I1)*(U1)"}},
      {"pierwiastek", "PIERWIASTEK", [] { return Call({Sig(Step(kCount, 500, 1, 9), "U1", "V", 16, 0, 3)}); },
       {{0, 500, Const(1)}, {500, -1, Const(3)}},
       {4, 0, 3}, {"PIERWIASTEK(U1)", "SQRT(V)", "PIERWIASTEK(opis)"}},

      // ---- windowed: 4 periods of 80 samples = 320
      {"rms of a unit sine", "RMS", [] { return Call({Sig(kSine, "U1", "V", 2, -2, 5)}, {"4", "SQUARE"}); },
       {{0, 320, Const(0)}, {320, -1, Const(kRms1), 1e-12}},
       {2, -2, 5}, {"RMS(U1)", "V", "RMS(opis)"}},
      {"rms, empty window kind is SQUARE", "RMS", [] { return Call({Sig(kSine)}, {"4", ""}); },
       {{0, 320, Const(0)}, {320, -1, Const(kRms1), 1e-12}},
       {10, -10, 1}, {"RMS(U1)", "V", "RMS(opis)"}},
      {"rms, empty IL_OKR is one period", "RMS", [] { return Call({Sig(kSine)}, {"", "0"}); },
       {{0, 80, Const(0)}, {80, -1, Const(kRms1), 1e-12}},
       {10, -10, 1}, {"RMS(U1)", "V", "RMS(opis)"}},
      {"rms over 2.5 periods", "RMS", [] { return Call({Sig(kSine)}, {"2.5", "SQUARE"}); },
       {{0, 200, Const(0)}, {200, -1, Const(kRms1), 1e-12}},
       {10, -10, 1}, {"RMS(U1)", "V", "RMS(opis)"}},
      {"rms, triangle window", "RMS", [] { return Call({Sig(kSine)}, {"4", "1"}); },
       {{0, 320, Const(0)}, {320, -1, Const(kRms1), 1e-12}},
       {10, -10, 1}, {"RMS(U1)", "V", "RMS(opis)"}},
      {"rms, cosine window by its number", "RMS", [] { return Call({Sig(kRaisedCos)}, {"4", "3"}, 330); },
       {{0, 320, Const(0)},
        {320, -1, [](int k) { return std::sqrt(0.5 * std::cos(2 * std::numbers::pi * k / 320)); }, 1e-12}},
       {10, -10, 1}, {"RMS(U1)", "V", "RMS(opis)"}},
      {"rms of a square wave", "RMS", [] { return Call({Sig(Square(kCount, 80, 3))}, {"1", "TRIANGLE"}); },
       {{0, 80, Const(0)}, {80, -1, Const(3), 1e-12}},
       {10, -10, 1}, {"RMS(U1)", "V", "RMS(opis)"}},
      {"avr of DC plus sine", "AVR", [] { return Call({Sig(Plus(Dc(kCount, 3), kSine))}, {"4", "SQUARE"}); },
       {{0, 320, Const(0)}, {320, -1, Const(3), 1e-12}},
       {10, -10, 1}, {"AVR(U1)", "V", "AVR(opis)"}},
      {"avr, cosine window on a cosine of the window's period", "AVR",
       [] { return Call({Sig(kCosN)}, {"4", "3"}); },
       {{0, 320, Const(0)}, {320, -1, [](int k) { return 0.5 * std::cos(2 * std::numbers::pi * k / 320); }, 1e-12}},
       {10, -10, 1}, {"AVR(U1)", "V", "AVR(opis)"}},
      {"avr, sine window on a sine of the window's period", "AVR",
       [] { return Call({Sig(kSinN)}, {"4", "SIN"}); },
       {{0, 320, Const(0)}, {320, -1, [](int k) { return 0.5 * std::cos(2 * std::numbers::pi * k / 320); }, 1e-12}},
       {10, -10, 1}, {"AVR(U1)", "V", "AVR(opis)"}},
      {"okno triangle, one period of 80", "OKNO", [] { return Call({}, {"1", "TRIANGLE"}, 400); },
       {{0, -1, [](int k) { return Triangle(k % 80, 80); }, 1e-15}},
       {5, -1, 1}, {"OKNO", "j", "TRIANGLE"}},
      {"okno cosine", "OKNO", [] { return Call({}, {"1", "COS"}, 400); },
       {{0, -1, [](int k) { return std::cos(2 * std::numbers::pi * (k % 80) / 80); }, 1e-15}},
       {5, -1, 1}, {"OKNO", "j", "TRIANGLE"}},
      {"okno defaults to one period, square", "OKNO", [] { return Call({}, {"", ""}, 400); },
       {{0, -1, Const(1)}},
       {5, -1, 1}, {"OKNO", "j", "TRIANGLE"}},
      {"moc_p of equal sines is V squared", "MOC_P",
       [] { return Call({Sig(Sine(kCount, kRate, 50, 2), "U1", "V", 10, -10, 2), Sig(Sine(kCount, kRate, 50, 2), "U2", "V", 5, -5, 3)}, {"4", "SQUARE"}); },
       {{0, 320, Const(0)}, {320, -1, Const(4), 1e-12}},
       {50, -50, 6}, {"MOC_P", "V*V", "MOC_P(U1)*(U2)"}},
      {"moc_p at 60 degrees", "MOC_P",
       [] { return Call({Sig(Sine(kCount, kRate, 50, 2)), Sig(Sine(kCount, kRate, 50, 3, 60), "I1", "A")}, {"4", "0"}); },
       {{0, 320, Const(0)}, {320, -1, Const(3), 1e-12}},
       {100, -100, 1}, {"MOC_P", "V*A", "MOC_P(U1)*(I1)"}},
      {"moc_q of equal sines is zero", "MOC_Q",
       [] { return Call({Sig(Sine(kCount, kRate, 50, 2)), Sig(Sine(kCount, kRate, 50, 2), "U2")}, {"4", "SQUARE"}); },
       {{0, 340, Const(0)}, {340, -1, Const(0), 1e-12}},
       {100, -100, 1}, {"MOC_Q", "V#V", "MOC_Q(U1)#(U2)"}},
      {"moc_q with X2 leading by a quarter", "MOC_Q",
       [] { return Call({Sig(Sine(kCount, kRate, 50, 2)), Sig(Sine(kCount, kRate, 50, 3, 90), "I1", "A")}, {"4", "SQUARE"}); },
       {{0, 340, Const(0)}, {340, -1, Const(6), 1e-12}},
       {100, -100, 1}, {"MOC_Q", "V#A", "MOC_Q(U1)#(I1)"}},

      // ---- first harmonic: phasors over 320 samples
      {"faza of equal sines", "FAZA", [] { return Call({Sig(kSine2At30), Sig(kSine2At30, "U2")}, {"4"}); },
       {{0, 320, Const(0)}, {320, -1, Const(0), 1e-9}},
       {200, -200, 1}, {"FAZA_1H", "V&V", "FAZA_1H(U1)&(U2)"}},
      {"faza against a quarter period later", "FAZA",
       [] { return Call({Sig(kSine), Sig(Sine(kCount, kRate, 50, 3, -90), "U2")}, {"4"}); },
       {{0, 320, Const(0)}, {320, -1, Const(90), 1e-9}},
       {200, -200, 1}, {"FAZA_1H", "V&V", "FAZA_1H(U1)&(U2)"}},
      {"faza wraps into -180..180", "FAZA",
       [] { return Call({Sig(Sine(kCount, kRate, 50, 1, 170)), Sig(Sine(kCount, kRate, 50, 1, -170), "U2")}, {""}); },
       {{0, 80, Const(0)}, {80, -1, Const(-20), 1e-9}},
       {200, -200, 1}, {"FAZA_1H", "V&V", "FAZA_1H(U1)&(U2)"}},
      {"moc_p_1h keeps the caller's texts", "MOC_P_1H",
       [] { return Call({Sig(Sine(kCount, kRate, 50, 2, 30), "U1", "V", 10, -10, 2), Sig(Sine(kCount, kRate, 50, 3, -30), "I1", "A", 4, -4, 3)}, {"4"}); },
       {{0, 320, Const(0)}, {320, -1, Const(3), 1e-9}},
       {40, -40, 6}, {"Nowy", "j", "nowy sygnał"}},
      {"moc_q_1h", "MOC_Q_1H",
       [] { return Call({Sig(Sine(kCount, kRate, 50, 2, 30), "U1", "V", 10, -10, 2), Sig(Sine(kCount, kRate, 50, 3, -30), "I1", "A", 4, -4, 3)}, {"4"}); },
       {{0, 320, Const(0)}, {320, -1, Const(6 * std::sin(std::numbers::pi / 3)), 1e-9}},
       {40, -40, 6}, {"Nowy", "j", "nowy sygnał"}},
      {"admin_1h", "ADMIN_1H",
       [] { return Call({Sig(Sine(kCount, kRate, 50, 10), "U1", "V", 20, -20, 6), Sig(Sine(kCount, kRate, 50, 2, -40), "I1", "A", 4, -4, 3)}, {"4"}); },
       {{0, 320, Const(0)}, {320, -1, Const(5), 1e-9}},
       {5, -5, 2}, {"IMPED_1H", "V/A", "IMPED_1H(U1)/(I1)"}},
      {"kat_ad_1h", "KAT_AD_1H",
       [] { return Call({Sig(Sine(kCount, kRate, 50, 10, 30)), Sig(Sine(kCount, kRate, 50, 2, -30), "I1", "A")}, {"4"}); },
       {{0, 320, Const(0)}, {320, -1, Const(60), 1e-9}},
       {200, -200, 1}, {"IMKAT_1H", "V-A", "IMKAT_1H(U1)-(I1)"}},
      {"kat_ad_1h wraps", "KAT_AD_1H",
       [] { return Call({Sig(Sine(kCount, kRate, 50, 10, 170)), Sig(Sine(kCount, kRate, 50, 2, -170), "I1", "A")}, {"4"}); },
       {{0, 320, Const(0)}, {320, -1, Const(-20), 1e-9}},
       {200, -200, 1}, {"IMKAT_1H", "V-A", "IMKAT_1H(U1)-(I1)"}},
      {"freq50 of a 50 Hz sine", "FREQ50", [] { return Call({Sig(kSine)}, {"4"}); },
       {{0, 340, Const(0)}, {340, -1, Const(50), 1e-9}},
       {100, -100, 1}, {"FREQ(U1)", "V", "FREQ(opis)"}},
      {"freq50 of a large 50 Hz sine", "FREQ50", [] { return Call({Sig(Sine(kCount, kRate, 50, 1000, 17))}, {"4"}); },
       {{0, 340, Const(0)}, {340, -1, Const(50), 1e-9}},
       {100, -100, 1}, {"FREQ(U1)", "V", "FREQ(opis)"}},
      {"freq50 at 6400 Hz, one period", "FREQ50",
       [] { return Call({Sig(Sine(kCount, 6400, 50, 1))}, {"1"}, kCount, 6400); },
       {{0, 160, Const(0)}, {160, -1, Const(50), 1e-9}},
       {100, -100, 1}, {"FREQ(U1)", "V", "FREQ(opis)"}},

      // ---- ratio, delay, harmonic modulus
      {"stosunek with a limit", "STOSUNEK",
       [] {
         // The limit 100 caps large quotients: 1e6 / 1 gives 100, and 3 / 1e-310 overflows and
         // gives 100 too. Over a zero divisor the sign does not follow the dividend: 5 / 0 and -5
         // / 0 both expect -100 here, while 0 / 0 right after the capped 1e6 expects 100. These
         // values match the sign of the preceding output, with 0 counted as negative. In the row
         // with limit 0, nothing is capped and a zero divisor gives 0.
         return Call({Sig({6, -6, 0, 5, 5, -5, 1e6, 0, 3, -1}), Sig({2, 2, 2, 0, 0, 0, 1, 0, 1e-310, 1e-310}, "U2")},
                      {"100"}, 10);
       },
       {{0, 1, Const(3)}, {1, 2, Const(-3)}, {2, 3, Const(0)}, {3, 6, Const(-100)}, {6, 7, Const(100)},
        {7, 8, Const(100)}, {8, 9, Const(100)}, {9, 10, Const(-100)}},
       {10, -10, 1}, {"STOSUNEK", "V/V", "STOSUNEK(U1)/(U2)"}},
      {"stosunek without a limit", "STOSUNEK",
       [] { return Call({Sig({6, 1e6, 5, 0, -3}), Sig({2, 1, 0, 0, 0}, "U2")}, {"0"}, 5); },
       {{0, 1, Const(3)}, {1, 2, Const(1e6)}, {2, 5, Const(0)}},
       {10, -10, 1}, {"STOSUNEK", "V/V", "STOSUNEK(U1)/(U2)"}},
      {"stosunek, negative limit counts by its size", "STOSUNEK",
       [] { return Call({Sig({-6, 5, 0, 1000}), Sig({2, 0, 0, 1}, "U2")}, {"-100"}, 4); },
       {{0, 1, Const(-3)}, {1, 3, Const(-100)}, {3, 4, Const(100)}},
       {10, -10, 1}, {"STOSUNEK", "V/V", "STOSUNEK(U1)/(U2)"}},
      {"opoznienie 2,5 ms", "OPÓŹNIENIE", [] { return Call({Sig(kRamp, "U1", "V", 1000, 0, 2)}, {"2,5"}); },
       {{0, 10, Const(0)}, {10, -1, [](int k) { return kRamp[k - 10]; }}},
       {1000, 0, 2}, {"OPÓŹNIENIE 2.50 ms(U1)", "V", "OPÓŹNIENIE 2.50 ms(opis)"}},
      {"opoznienie 2.5 ms", "OPÓŹNIENIE", [] { return Call({Sig(kRamp)}, {"2.5"}); },
       {{0, 10, Const(0)}, {10, -1, [](int k) { return kRamp[k - 10]; }}},
       {10, -10, 1}, {"OPÓŹNIENIE 2.50 ms(U1)", "V", "OPÓŹNIENIE 2.50 ms(opis)"}},
      {"opoznienie with blanks", "OPÓŹNIENIE", [] { return Call({Sig(kRamp)}, {" 2 , 5 "}); },
       {{0, 10, Const(0)}, {10, -1, [](int k) { return kRamp[k - 10]; }}},
       {10, -10, 1}, {"OPÓŹNIENIE 2.50 ms(U1)", "V", "OPÓŹNIENIE 2.50 ms(opis)"}},
      {"opoznienie -2.5 ms", "OPÓŹNIENIE", [] { return Call({Sig(kRamp)}, {"-2.5"}); },
       {{0, kCount - 10, [](int k) { return kRamp[k + 10]; }}, {kCount - 10, -1, Const(0)}},
       {10, -10, 1}, {"OPÓŹNIENIE -2.50 ms(U1)", "V", "OPÓŹNIENIE -2.50 ms(opis)"}},
      {"opoznienie by the whole recording", "OPÓŹNIENIE", [] { return Call({Sig(kRamp)}, {"250"}); },
       {{0, -1, Const(0)}},
       {10, -10, 1}, {"OPÓŹNIENIE 250.00 ms(U1)", "V", "OPÓŹNIENIE 250.00 ms(opis)"}},
      {"opoznienie 0.3 ms at 10 kHz is 3 samples", "OPÓŹNIENIE",
       [] { return Call({Sig(kRamp)}, {"0.3"}, kCount, 10000); },
       {{0, 3, Const(0)}, {3, -1, [](int k) { return kRamp[k - 3]; }}},
       {10, -10, 1}, {"OPÓŹNIENIE 0.30 ms(U1)", "V", "OPÓŹNIENIE 0.30 ms(opis)"}},
      {"opoznienie drops the fraction", "OPÓŹNIENIE", [] { return Call({Sig(kRamp)}, {"-0,39"}, kCount, 10000); },
       {{0, kCount - 3, [](int k) { return kRamp[k + 3]; }}, {kCount - 3, -1, Const(0)}},
       {10, -10, 1}, {"OPÓŹNIENIE -0.39 ms(U1)", "V", "OPÓŹNIENIE -0.39 ms(opis)"}},
      {"modul_n_h first harmonic", "MODUL_N_H", [] { return Call({Sig(Sine(kCount, kRate, 50, 3, 25))}, {"1", "SQUARE", "1"}); },
       {{0, 80, Const(0)}, {80, -1, Const(3), 1e-12}},
       {10, -10, 1}, {"Moduł 1 harm(U1)", "V", "Moduł 1 harm(opis)"}},
      {"modul_n_h third harmonic", "MODUL_N_H",
       [] { return Call({Sig(Plus(Sine(kCount, kRate, 50, 3), Sine(kCount, kRate, 150, 0.5, 40)))}, {"3", "", "1"}); },
       {{0, 80, Const(0)}, {80, -1, Const(0.5), 1e-12}},
       {10, -10, 1}, {"Moduł 3 harm(U1)", "V", "Moduł 3 harm(opis)"}},
      {"modul_n_h first of a mix, two periods", "MODUL_N_H",
       [] { return Call({Sig(Plus(Sine(kCount, kRate, 50, 3), Sine(kCount, kRate, 150, 0.5, 40)))}, {" 1 ", "0", " 2 "}); },
       {{0, 160, Const(0)}, {160, -1, Const(3), 1e-12}},
       {10, -10, 1}, {"Moduł 1 harm(U1)", "V", "Moduł 1 harm(opis)"}},
      {"modul_n_h triangle window", "MODUL_N_H", [] { return Call({Sig(Sine(kCount, kRate, 50, 3))}, {"1", "TRIANGLE", "2"}); },
       {{0, 160, Const(0)}, {160, -1, Const(3), 1e-12}},
       {10, -10, 1}, {"Moduł 1 harm(U1)", "V", "Moduł 1 harm(opis)"}},
      {"modul_n_h second harmonic of a pure sine", "MODUL_N_H", [] { return Call({Sig(kSine)}, {"2", "SQUARE", "1"}); },
       {{0, 80, Const(0)}, {80, -1, Const(0), 1e-12}},
       {10, -10, 1}, {"Moduł 2 harm(U1)", "V", "Moduł 2 harm(opis)"}},
      // The zeroth harmonic is the DC level: the mean, with its sign.
      {"modul_n_h zeroth harmonic is the mean", "MODUL_N_H",
       [] { return Call({Sig(Plus(Dc(kCount, -2), kSine))}, {"0", "SQUARE", "1"}); },
       {{0, 80, Const(0)}, {80, -1, Const(-2), 1e-12}},
       {10, -10, 1}, {"Moduł 0 harm(U1)", "V", "Moduł 0 harm(opis)"}},
  };
  return cases;
}

// The parameter picks the way into the library, so each TEST_P below runs once per backend against
// the same expectations.
class MathFunctions : public testing::TestWithParam<Backend> {};

// Runs the table row by row: build the call, run it, compare samples, then range and texts. A
// failed ASSERT ends the test for this backend and the later rows are not run, while a failed
// EXPECT lets the loop go on.
TEST_P(MathFunctions, KnownAnswers) {
  // One instance serves the whole table, so state kept by the library passes from row to row. The
  // rows must not depend on a freshly loaded library.
  MathInstance lib(GetParam());
  const MathApi& api = lib.Api();
  for (const FunctionCase& c : FunctionCases()) {
    SCOPED_TRACE(c.label);
    GuardedCall call = c.make();
    // A return of 1 means success. The library's error text is in code page 1250 and is converted
    // so that Polish letters print properly in the log.
    ASSERT_EQ(call.Run(api, c.func), 1) << Cp1250ToUtf8(api.GetErrStr());
    std::vector<double> y = call.Out();
    // Starts as false for each output sample and is set by the pieces, which catches a row whose
    // pieces leave a gap.
    std::vector<bool> covered(y.size());
    for (const Piece& p : c.expect) {
      int to = p.to < 0 ? call.Count() : p.to;
      int bad = 0;
      // Stops after three mismatches in a piece to keep the log short. The samples after the third
      // stay unmarked, so the coverage check below then fails as well.
      for (int k = p.from; k < to && bad < 3; ++k) {
        covered[k] = true;
        double e = p.value(k);
        // Written as a negated <= so that NaN counts as a mismatch: comparing NaN with the
        // tolerance is false, and a plain > would let it pass.
        if (!(std::fabs(y[k] - e) <= p.tol)) {
          ++bad;
          ADD_FAILURE() << "sample " << k << ": " << y[k] << ", expected " << e;
        }
      }
    }
    for (size_t k = 0; k < y.size(); ++k) ASSERT_TRUE(covered[k]) << "case leaves sample " << k << " unchecked";
    const TMathSignalRec& r = call.OutRec();
    // Ranges are computed, for example 3.2 and 0.8, so they are compared within a few units in the
    // last place and not bit for bit.
    EXPECT_DOUBLE_EQ(r.Max, c.range.max);
    EXPECT_DOUBLE_EQ(r.Min, c.range.min);
    EXPECT_DOUBLE_EQ(r.Ratio, c.range.ratio);
    EXPECT_EQ(call.OutName(), c.texts.name);
    EXPECT_EQ(call.OutUnit(), c.texts.unit);
    EXPECT_EQ(call.OutDescription(), c.texts.description);
  }
}

// KnownAnswers allows the triangle an error of 1e-15; here the corner points must be exact. 400
// samples at 80 per period give five periods, and the shape must restart in each.
TEST_P(MathFunctions, OknoTrianglePeaks) {
  MathInstance lib(GetParam());
  GuardedCall call = Call({}, {"1", "TRIANGLE"}, 400);
  ASSERT_EQ(call.Run(lib.Api(), "OKNO"), 1);
  std::vector<double> y = call.Out();
  for (int period = 0; period < 5; ++period) {
    EXPECT_EQ(y[period * 80], 0);
    EXPECT_EQ(y[period * 80 + 20], 1);
    EXPECT_EQ(y[period * 80 + 40], 2);
    // The peak at sample 40 must also be the largest value of its period, so no neighbour may
    // exceed 2 through rounding.
    EXPECT_EQ(*std::max_element(y.begin() + period * 80, y.begin() + period * 80 + 80), 2);
  }
}

// FREQ50 tracks the phasor's turn over one and two quarter periods: while the phasor
// two quarters back is still the zero phasor of the history, the estimate is
// SampleRate / (4 Q) whatever the input.
TEST_P(MathFunctions, Freq50HistoryStartsAtZeroPhasors) {
  MathInstance lib(GetParam());
  // 60 Hz is deliberately off the line frequency: an estimate of 50 can then come only from the
  // zero history and not from the signal.
  GuardedCall call = Call({Sig(Sine(kCount, kRate, 60, 1))}, {"4"});
  ASSERT_EQ(call.Run(lib.Api(), "FREQ50"), 1);
  std::vector<double> y = call.Out();
  // 320 samples fill the four-period window and 20 more make the quarter period, so output starts
  // at 340.
  for (int k = 0; k < 340; ++k) ASSERT_EQ(y[k], 0) << k;
  // For these 20 samples the phasor two quarters back is still zero, and the estimate is 4000 / (4
  // * 20) = 50. From 360 on, both earlier phasors are real.
  for (int k = 340; k < 360; ++k) ASSERT_NEAR(y[k], 50, 1e-9) << k;
  // 60 Hz over a 50 Hz window: near 60, with the window's leakage.
  for (int k = 360; k < kCount; ++k) ASSERT_NEAR(y[k], 60, 1.5) << k;
}

// Feeds signals that have no clean 50 Hz phasor and checks just the bounds, which are those of the
// output range in the table. The second half checks what the function leaves in its input buffer.
TEST_P(MathFunctions, Freq50StaysWithinItsRangeAndScalesItsInput) {
  MathInstance lib(GetParam());
  // A square wave, a DC, noise-like data and steps: every estimate within [-100, 100].
  Samples noise(kCount);
  // A fixed seed gives the same noise on each run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (double& v : noise) {
    // Unsigned arithmetic wraps modulo 2^32, which is well defined and is what this generator
    // relies on.
    seed = seed * 1664525u + 1013904223u;
    // The shift keeps the upper 24 bits, so the quotient lies in [0, 1) and v in [-200, 200).
    v = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 400;
  }
  // The last two sines are extreme for a 4000 Hz rate: 1000 Hz has four samples per period, and
  // 1999 Hz lies just under half the rate.
  for (const Samples& s : {Square(kCount, 80, 5), Dc(kCount, 7), noise, Step(kCount, 500, 0, 300),
                           Sine(kCount, kRate, 1000, 1), Sine(kCount, kRate, 1999, 1)}) {
    GuardedCall call = Call({Sig(s)}, {"1"});
    ASSERT_EQ(call.Run(lib.Api(), "FREQ50"), 1);
    // NaN fails both comparisons, so this rejects it along with values out of range.
    for (double v : call.Out()) ASSERT_TRUE(v >= -100 && v <= 100) << v;
  }
  // The input buffer is the caller's copy and comes back divided by its largest size.
  GuardedCall call = Call({Sig(Step(kCount, 500, -2, 8))}, {"4"});
  ASSERT_EQ(call.Run(lib.Api(), "FREQ50"), 1);
  // The largest size is 8, so the first sample becomes -2 / 8 = -0.25 and the last 8 / 8 = 1. Both
  // results are exact in binary, hence EXPECT_EQ.
  std::vector<double> in = call.In(0);
  EXPECT_EQ(in[0], -0.25);
  EXPECT_EQ(in[kCount - 1], 1);
  // Below 1 nothing is scaled.
  GuardedCall small = Call({Sig(Dc(kCount, 0.5))}, {"4"});
  ASSERT_EQ(small.Run(lib.Api(), "FREQ50"), 1);
  EXPECT_EQ(small.In(0)[0], 0.5);
}

// Without this line the TEST_P bodies would have no parameters to run with. A new backend has to
// be added here to be tested.
INSTANTIATE_TEST_SUITE_P(Both, MathFunctions, testing::Values(Backend::Plugin, Backend::Linked), BackendName);

}  // namespace
}  // namespace corvanta::mathtest
