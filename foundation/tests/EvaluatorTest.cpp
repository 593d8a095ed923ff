#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "CommaLocale.h"
#include "Equations.h"
#include "Exception.h"

namespace corvanta {
namespace {

struct Evaluator {
  Evaluator(const char* ops) {
    eq.SetOperators(ops);
    eq.OnGetSymbValue = [this](const std::string& text, TValue& v) {
      auto it = symbols.find(text);
      if (it == symbols.end()) throw Exception("unknown symbol " + text);
      v = it->second;
    };
    eq.OnExecFunction = [this](const std::string& name, double arg, TValue& result) {
      calls.push_back(name + "(" + TValue(arg).ToString() + ")");
      if (name == "SIN")
        result = TValue(std::sin(arg));
      else if (name == "SQR")
        result = TValue(arg * arg);
      else
        throw Exception("unknown function " + name);
    };
  }
  // The result as text, or the error text.
  std::string Run(const std::string& expr) {
    try {
      TValue r;
      eq.Evaluate(expr, r);
      return r.ToString();
    } catch (const Exception& e) {
      return "error: " + std::string(e.what());
    }
  }
  TEquations eq;
  std::map<std::string, TValue> symbols;
  std::vector<std::string> calls;
};

TEST(Equations, ArithmeticTable) {
  Evaluator ev("*+");
  ev.symbols = {{"A", TValue::Int32(3)}, {"-5", TValue::Int32(-5)}, {"a+b", TValue("joined")}, {"T", TValue("7")}};
  struct Case {
    const char* expr;
    const char* result;
  } cases[] = {
      {"2+3*4", "14"},
      {"(2+3)*4", "20"},
      {"2*(3+(4*5))", "46"},
      {"0x10+1", "17"},
      {"0X1f", "31"},
      {"(7)", "7"},
      {"((7))", "7"},
      {" 2 + 3 ", "5"},
      {"1.5*2", "3"},
      {"1,5*2", "3"},  // a comma is accepted as well
      {"A*A+1", "10"},
      {"-5", "-5"},  // not an operator here: a symbol
      {"\"a+b\"", "joined"},
      {"T+1", "8"},
      {"", "0"},
      {"SQR(3)+1", "10"},
      {"SQR(SQR(2))", "16"},
      {"2*SQR(1+2)", "18"},
      {"SIN(0)", "0"},
      {"(1+2)*(3+4)", "21"},
  };
  for (const Case& c : cases) EXPECT_EQ(ev.Run(c.expr), c.result) << c.expr;
  EXPECT_EQ(ev.calls[ev.calls.size() - 1], "SIN(0)");
  TValue empty;
  ev.eq.Evaluate("", empty);
  EXPECT_EQ(empty, TValue::UInt8(0));
}

TEST(Equations, AllBuiltInOperators) {
  Evaluator ev("=<>*/&|+-");
  ev.symbols = {{"X", TValue("abc")}, {"Y", TValue("abd")}, {"ON", TValue(true)}};
  struct Case {
    const char* expr;
    const char* result;
  } cases[] = {
      {"7-2-1", "4"},  {"8/4/2", "1"},  {"1/4", "0.25"}, {"2<3", "1"},    {"3<2", "0"},     {"2=2", "1"},
      {"2>3", "0"},    {"1&0", "0"},    {"1&2", "1"},    {"0|0", "0"},    {"0|3", "1"},     {"-4", "-4"},
      {"+4", "4"},     {"2*-3", "error: brak argumentów do wykonania operacji"},  // a sign only binds when its turn comes
      {"-3+2", "-5"},  // and as loosely as its operator: -(3+2)
      {"-3*2", "-6"},  {"X<Y", "1"},    {"X=X", "1"},    {"X=1", "0"},     {"ON+ON", "2"},
      {"ON=1", "1"},   {"1/0", "error: Floating point division by zero"}, {"X+1", "error: Could not convert variant of type (String) into type (Double)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ev.Run(c.expr), c.result) << c.expr;
}

TEST(Equations, RulePriorities) {
  // "=" binds tighter than "*", "*" than ";", ";" than "+": A=1*B=2+C=3 is ((A=1)*(B=2))+(C=3).
  Evaluator ev("=*;+");
  struct Case {
    int a, b, c;
    const char* result;
  } cases[] = {{1, 2, 0, "1"}, {1, 0, 3, "1"}, {1, 2, 3, "2"}, {0, 2, 0, "0"}, {1, 0, 0, "0"}};
  for (const Case& c : cases) {
    ev.symbols = {{"A", TValue::Int32(c.a)}, {"B", TValue::Int32(c.b)}, {"C", TValue::Int32(c.c)}};
    EXPECT_EQ(ev.Run("A=1*B=2+C=3"), c.result) << c.a << c.b << c.c;
  }
  // ";" is an operator character without a built-in meaning: the right value stays.
  ev.symbols = {{".\\ON", TValue::Int32(1)}, {".\\ADVCFG", TValue::Int32(0)}};
  EXPECT_EQ(ev.Run(".\\ON=1;.\\ADVCFG=0"), "1");
  EXPECT_EQ(ev.Run(".\\ON=1;.\\ADVCFG=1"), "0");
}

TEST(Equations, MalformedInputsRaise) {
  Evaluator ev("*+");
  ev.symbols = {{"A", TValue::Int32(1)}};
  struct Case {
    const char* expr;
    const char* error;
  } cases[] = {
      {"2(3)", "Błąd skracania nawiasów"},
      {"(2+3", "Błąd nawiasów"},
      {"((1)", "Błąd nawiasów"},
      {")(", "Błąd nawiasów"},
      {"2)+(3", "Błąd nawiasów"},
      {"2+", "brak argumentów do wykonania operacji"},
      {"+", "brak argumentów do wykonania operacji"},
      {"*3", "brak argumentów do wykonania operacji"},
      {"()", "Błąd skracania nawiasów"},
      {"(1)2", "Błąd skracania nawiasów"},
      {"(1)(2)", "Błąd skracania nawiasów"},
      {"f(1)(2)", "unknown function f"},
      {"f()", "Błąd skracania nawiasów"},
      {"B+1", "unknown symbol B"},
      {"0xZZ", "'0xZZ' is not a valid integer value"},
      {"0x", "'0x' is not a valid integer value"},
      {"1.2.3", "'1.2.3' is not a valid floating point value"},
      {"12abc", "'12abc' is not a valid floating point value"},
      {"1e999", "'1e999' is not a valid floating point value"},
      {"\"unclosed+1", "unknown symbol \"unclosed+1"},
  };
  for (const Case& c : cases) EXPECT_EQ(ev.Run(c.expr), std::string("error: ") + c.error) << c.expr;

  TEquations bare;
  bare.SetOperators("*+");
  TValue r;
  auto error = [&](const char* expr) {
    try {
      bare.Evaluate(expr, r);
    } catch (const Exception& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(error("A+1"), "Nie podlaczona procedura konwertujaca.");
  EXPECT_EQ(error("SIN(1)"), "Nie podłączona metoda do wylicznia funkcj");
  bare.UseStdOperators = false;
  EXPECT_EQ(error("1+2"), "TEquations.ExecDzialanie - brak funkcji \"FOnExecOperac\"");
  bare.OnExecOperac = [](char op, const TValue& l, const TValue& r2, TValue& result) {
    result = TValue(std::string(1, op) + l.ToString() + r2.ToString());
  };
  bare.Evaluate("1+2*3", r);
  EXPECT_EQ(r.ToString(), "+1*23");
}

TEST(Equations, RandomTextsNeverCrash) {
  // Every text either evaluates or raises Exception.
  const std::string alphabet = "0123456789x.,()+-*/<=>&|\" AbSIN";
  std::mt19937 rng(7);
  Evaluator ev("=<>*/&|+-");
  ev.symbols = {{"A", TValue::Int32(1)}, {"b", TValue(2.5)}};
  for (int n = 0; n < 20000; ++n) {
    std::string expr;
    const size_t len = rng() % 14;
    for (size_t i = 0; i < len; ++i) expr += alphabet[rng() % alphabet.size()];
    TValue r;
    try {
      ev.eq.Evaluate(expr, r);
    } catch (const Exception&) {
    }
  }
}

TEST(Equations, TraceWithDebug) {
  Evaluator ev("*+");
  std::vector<std::string> lines;
  ev.eq.MsgOut = [&](const std::string& s) { lines.push_back(s); };
  ev.eq.Debug = true;
  TValue r;
  ev.eq.Evaluate("SQR(2)+3", r);
  const std::vector<std::string> expected = {
      "------------", "0: (    F=SQR", "1: )    V=2", "2: +    V=brak", "3: #0   V=3", "SQR(2)+3",
      "------------", "0: +    V=4", "1: #0   V=3", "4+3",
      "Istr=0  IEnd=1", "------------", "0: #0   V=7", "7",
  };
  EXPECT_EQ(lines, expected);
  lines.clear();
  ev.eq.Debug = false;
  ev.eq.Evaluate("(1+2)*3", r);
  EXPECT_EQ(lines, (std::vector<std::string>{"(1+2)*3", "(3)*3", "3*3", "9"}));
}

TEST(Equations, SameResultsUnderCommaLocale) {
  if (UseCommaLocale().empty()) GTEST_SKIP() << "no comma-decimal locale available";
  struct Restore {
    ~Restore() { UseClassicLocale(); }
  } restore;
  Evaluator ev("=<>*+");
  ev.symbols = {{"X", TValue(2.0)}};
  EXPECT_EQ(ev.Run("X>1.5"), "1");
  EXPECT_EQ(ev.Run("1.5*3"), "4.5");
  EXPECT_EQ(ev.Run("0.1+0.2"), "0.3");
}

}  // namespace
}  // namespace corvanta
