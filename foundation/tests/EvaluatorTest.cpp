/*
 * Checks the expression evaluator with tables of results and errors, and then against a second,
 * slower reduction written out here. Evaluator supplies the symbol and function callbacks and
 * turns a result or an exception into text; its symbols can be replaced between runs. The order of
 * the operator string sets the priorities, the first character binding tightest, so one text can
 * give different results under different strings. PlainReduction shortens the same kind of item
 * list step by step and keeps a log, and the random comparison wants the logs to agree in order,
 * not just the results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "CommaLocale.h"
#include "Equations.h"
#include "Exception.h"
#include "VkBuilderTypes.h"

namespace corvanta {
namespace {

// Both callbacks capture this, so an instance must not be copied or moved after construction.
struct Evaluator {
  Evaluator(const char* ops) {
    eq.SetOperators(ops);
    eq.OnGetSymbValue = [this](const std::string& text, TValue& v) {
      auto it = symbols.find(text);
      if (it == symbols.end()) throw Exception("unknown symbol " + text);
      v = it->second;
    };
    eq.OnExecFunction = [this](const std::string& name, double arg, TValue& result) {
      // Logged before the name is checked, so a call that then fails as unknown still leaves its
      // entry. PlainReduction logs in the same order.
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
    // Errors become ordinary results, so one table can hold both. Other exception types pass
    // through and fail the test.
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
  // "-" is not in this operator string, so "-5" reaches the symbol lookup as one name. Quotes keep
  // "a+b" from being split and are removed before the lookup. T holds text that counts as the
  // number 7 in a sum.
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
  // The empty expression gives a byte zero, a kind that the text comparison in the table could not
  // show.
  ev.eq.Evaluate("", empty);
  EXPECT_EQ(empty, TValue::UInt8(0));
}

TEST(Equations, AllBuiltInOperators) {
  // "=" binds tightest and "-" loosest. Equal operators go from left to right: 7-2-1 is (7-2)-1 =
  // 4. "&" and "|" are logical, so 1&2 gives 1 where a bitwise AND would give 0.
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
      {"ON=1", "1"},   {"1/0", "error: dzielenie przez zero"}, {"X+1", "error: Could not convert variant of type (String) into type (Double)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ev.Run(c.expr), c.result) << c.expr;
}

TEST(Equations, RulePriorities) {
  // "=" binds tighter than "*", "*" than ";", ";" than "+": A=1*B=2+C=3 is ((A=1)*(B=2))+(C=3).
  Evaluator ev("=*;+");
  // For 1, 2, 3 all comparisons hold, giving 1 * 1 + 1 = 2; for 1, 0, 3 the product is 0 and only
  // C=3 adds 1.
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
  // The left comparison is 1 in both texts, so the changing result shows that only the right one
  // counts.
  EXPECT_EQ(ev.Run(".\\ON=1;.\\ADVCFG=0"), "1");
  EXPECT_EQ(ev.Run(".\\ON=1;.\\ADVCFG=1"), "0");
}

TEST(Equations, MalformedInputsRaise) {
  Evaluator ev("*+");
  ev.symbols = {{"A", TValue::Int32(1)}};
  // Brackets are counted first: "2)+(3" has as many of each but closes before it opens. "()" and
  // "(1)2" pass the count and fail when the bracket is reduced. In "f(1)(2)" the left bracket is
  // reduced first, so the unknown function is reported and not the second bracket. An unclosed
  // quote takes the rest of the text into the symbol name.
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
      {"0xZZ", "'0xZZ' nie jest liczbą całkowitą"},
      {"0x", "'0x' nie jest liczbą całkowitą"},
      {"1.2.3", "'1.2.3' nie jest liczbą"},
      {"12abc", "'12abc' nie jest liczbą"},
      {"1e999", "'1e999' nie jest liczbą"},
      {"\"unclosed+1", "unknown symbol \"unclosed+1"},
  };
  for (const Case& c : cases) EXPECT_EQ(ev.Run(c.expr), std::string("error: ") + c.error) << c.expr;

  // An evaluator without callbacks: each one that turns out to be needed raises its own error.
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
  // The texts record the order of the calls: 2*3 becomes "*23" first, then 1 and that text become
  // "+1*23".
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
      // Only Exception is accepted; another exception type or a crash fails the test.
      ev.eq.Evaluate(expr, r);
    } catch (const Exception&) {
    }
  }
}

// The reduction as the rules state it, one search of the whole list and one erase per
// step (the cost of the square of the length), for comparing with the evaluator on
// texts of digits, symbols, functions, brackets and operators without quotes or blanks.
struct PlainReduction {
  std::string ops;
  std::map<std::string, TValue> symbols;
  std::vector<std::string> log;  // the trace lines and the function calls, in order

  // The first operator has the highest number: with "*+" it is 2 for "*" and 1 for "+". Brackets
  // and the closing zero give -1, so they are never preferred to an operator.
  int Priority(char op) const {
    const size_t pos = op ? ops.rfind(op) : std::string::npos;
    return pos == std::string::npos ? -1 : static_cast<int>(ops.size() - pos);
  }
  // Items without a value write nothing and the last item's operator is left out, which gives the
  // line format the evaluator sends to MsgOut.
  void Trace(const TEquItemList& items) {
    std::string line;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].IsFunction)
        line += items[i].Text;
      else if (items[i].HasValue)
        line += items[i].Value.ToString();
      if (i + 1 < items.size()) line += items[i].Operator;
    }
    log.push_back(line);
  }
  std::string Run(const std::string& expr) {
    try {
      TEquItemList items;
      std::string text;
      const std::string separators = ops + ")(";
      // The extra turn at the end closes the last item with operator 0. Each item is a text and
      // the character after it: "2+3" gives 2 with "+" and 3 with 0.
      for (size_t c = 0; c <= expr.size(); ++c) {
        if (c < expr.size() && separators.find(expr[c]) == std::string::npos) {
          text += expr[c];
          continue;
        }
        items.push_back({});
        items.back().Operator = c < expr.size() ? expr[c] : 0;
        items.back().Text = text;
        text.clear();
      }
      int depth = 0;
      for (const TEquItem& item : items) {
        if (item.Operator == '(') ++depth;
        // Stopping at -1 keeps a later "(" from evening out the count, so the one test below
        // catches both kinds of error.
        if (item.Operator == ')' && --depth < 0) break;
      }
      if (depth != 0) throw Exception("Błąd nawiasów");
      // All texts are converted from left to right before any reduction, so a bad number or
      // unknown symbol is reported ahead of every arithmetic error.
      for (TEquItem& item : items) {
        if ((item.HasValue = !item.Text.empty()) && item.Text[0] >= '0' && item.Text[0] <= '9') {
          double x;
          if (!TVkbEngine::StrToFloatSmart(item.Text, x))
            throw Exception("'" + item.Text + "' nie jest liczbą");
          item.Value = TValue(x);
        } else if (item.HasValue && item.Operator == '(') {
          item.IsFunction = true;
        } else if (item.HasValue) {
          auto it = symbols.find(item.Text);
          if (it == symbols.end()) throw Exception("unknown symbol " + item.Text);
          item.Value = it->second;
        }
      }
      Trace(items);
      // Each step removes one or two items or raises, so the loop ends.
      while (items.size() > 1) {
        Step(items);
        Trace(items);
      }
      return items.front().Value.ToString();
    } catch (const Exception& e) {
      return "error: " + std::string(e.what());
    }
  }
  // Does one reduction: the leftmost bracket that holds a single item, or else one operator. The
  // result goes into the item on the right, which keeps its own operator, and the items before it
  // are erased.
  void Step(TEquItemList& items) {
    for (size_t i = 0; i + 2 < items.size(); ++i) {
      if (items[i].Operator != '(' || items[i + 1].Operator != ')') continue;
      TEquItem &open = items[i], &inner = items[i + 1], &after = items[i + 2];
      // Plain brackets: nothing may stand before or after them. In "(7)+1" the empty item between
      // ")" and "+" takes over the 7.
      if (!open.HasValue && inner.HasValue && !after.HasValue) {
        after.Value = inner.Value;
      } else {
        if (!(open.IsFunction && inner.HasValue && !after.HasValue)) throw Exception("Błąd skracania nawiasów");
        log.push_back(open.Text + "(" + inner.Value.ToString() + ")");
        if (open.Text != "SQR") throw Exception("unknown function " + open.Text);
        after.Value = TValue(inner.Value.ToDouble() * inner.Value.ToDouble());
      }
      after.HasValue = true;
      items.erase(items.begin() + i, items.begin() + i + 2);
      return;
    }
    size_t start = 0, end = items.size() - 1;
    int depth = 0, deepest = 0;
    bool open = false, any = false;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].Operator == '(') {
        any = true;
        // Strictly greater, so the first of several equally deep brackets is chosen; the next ")"
        // then ends it.
        if (++depth > deepest) deepest = depth, start = i, open = true;
      } else if (items[i].Operator == ')') {
        --depth;
        if (open) end = i, open = false;
      }
    }
    // Narrows the search to operators inside the bracket. In "(1+2)*3" start and end both become
    // 1, the item with "+".
    if (any) ++start, --end;
    size_t best = start;
    // Strictly greater again, so the leftmost of equal operators goes first and 7-2-1 stays
    // (7-2)-1.
    for (size_t i = start + 1; i <= end; ++i)
      if (Priority(items[i].Operator) > Priority(items[best].Operator)) best = i;
    if (best + 1 >= items.size()) throw Exception("brak argumentów do wykonania operacji");
    TEquItem &left = items[best], &right = items[best + 1];
    if (left.HasValue && right.HasValue) {
      switch (left.Operator) {
        case '+': right.Value = ValueAdd(left.Value, right.Value); break;
        case '-': right.Value = ValueSub(left.Value, right.Value); break;
        case '*': right.Value = ValueMul(left.Value, right.Value); break;
        case '/': right.Value = ValueDiv(left.Value, right.Value); break;
        case '<': right.Value = TValue(ValueCompare(left.Value, right.Value) < 0 ? 1.0 : 0.0); break;
        case '=': right.Value = TValue(ValueCompare(left.Value, right.Value) == 0 ? 1.0 : 0.0); break;
        default: break;
      }
    } else if ((left.Operator == '-' || left.Operator == '+') && right.HasValue) {
      // A sign with nothing to its left; a plus leaves the value as it is.
      if (left.Operator == '-') right.Value = ValueNegate(right.Value);
    } else {
      throw Exception("brak argumentów do wykonania operacji");
    }
    items.erase(items.begin() + best);
  }
};

TEST(Equations, SameStepsAsThePlainReduction) {
  // Every step, in the same order: the traces, the function calls and the first error agree.
  const std::string alphabet = "0123456789()()()+-*/<=;AbSQR";
  std::mt19937 rng(11);
  for (const char* ops : {"=<*/;+-", "+*", "-+/"}) {
    Evaluator ev(ops);
    // SQR is both a symbol and a function; only a following "(" makes it a call.
    ev.symbols = {{"A", TValue::Int32(3)}, {"b", TValue(2.5)}, {"SQR", TValue::Int32(5)}};
    PlainReduction plain{ops, ev.symbols, {}};
    // Trace lines go into the same list as the function calls, so their order relative to each
    // other is compared too.
    ev.eq.MsgOut = [&](const std::string& s) { ev.calls.push_back(s); };
    for (int n = 0; n < 20000; ++n) {
      std::string expr;
      const size_t len = rng() % 24;
      for (size_t i = 0; i < len; ++i) expr += alphabet[rng() % alphabet.size()];
      ev.calls.clear();
      plain.log.clear();
      ASSERT_EQ(ev.Run(expr), plain.Run(expr)) << expr;
      ASSERT_EQ(ev.calls, plain.log) << expr;
    }
  }
}

TEST(Equations, LongSumsAndNestings) {
  // Sums of many terms and deep brackets, which the rule texts of a large configuration reach.
  Evaluator ev("*+-");
  for (int terms : {4000, 16000}) {
    // The nested text wraps each sum in one more bracket, as in ((1+1)+1), and gives the number of
    // terms. In the mixed text each 2*1 and the last 2 add 2, hence twice the number.
    std::string sum = "1", nested = std::string(terms - 1, '(') + "1", mixed = "2";
    for (int i = 1; i < terms; ++i) {
      sum += "+1";
      nested += "+1)";
      mixed += "*1+2";
    }
    EXPECT_EQ(ev.Run(sum), std::to_string(terms)) << terms;
    EXPECT_EQ(ev.Run(nested), std::to_string(terms)) << terms;
    EXPECT_EQ(ev.Run(mixed), std::to_string(2 * terms)) << terms;
  }
}

TEST(Equations, TraceWithDebug) {
  Evaluator ev("*+");
  std::vector<std::string> lines;
  ev.eq.MsgOut = [&](const std::string& s) { lines.push_back(s); };
  ev.eq.Debug = true;
  TValue r;
  ev.eq.Evaluate("SQR(2)+3", r);
  // With Debug each step also lists the items, "brak" marking a missing value and #0 the end. The
  // Istr and IEnd line comes only with an operator step, not with a bracket step.
  const std::vector<std::string> expected = {
      "------------", "0: (    F=SQR", "1: )    V=2", "2: +    V=brak", "3: #0   V=3", "SQR(2)+3",
      "------------", "0: +    V=4", "1: #0   V=3", "4+3",
      "Istr=0  IEnd=1", "------------", "0: #0   V=7", "7",
  };
  EXPECT_EQ(lines, expected);
  lines.clear();
  ev.eq.Debug = false;
  ev.eq.Evaluate("(1+2)*3", r);
  // Removing a bracket is a step of its own, so "(3)*3" and "3*3" both appear.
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
  // In binary the sum is 0.30000000000000004; the text form rounds that away.
  EXPECT_EQ(ev.Run("0.1+0.2"), "0.3");
}

}  // namespace
}  // namespace corvanta
