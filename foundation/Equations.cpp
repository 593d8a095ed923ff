#include "Equations.h"

#include <cctype>
#include <cstdio>

#include "DotNumber.h"
#include "Exception.h"
#include "VkBuilderTypes.h"

namespace corvanta {
namespace {

std::string TrimBlanks(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

TValue Truth(bool b) { return TValue(b ? 1.0 : 0.0); }

}  // namespace

void TEquations::SetOperators(std::string_view ops) {
  FOperators = std::string(ops);
  FSeparators = FOperators + ")(";
}

int TEquations::Priority(char op) const {
  if (op == 0) return -1;
  const size_t pos = FOperators.rfind(op);
  if (pos == std::string::npos) return -1;
  return static_cast<int>(FOperators.size() - pos);
}

void TEquations::Evaluate(std::string_view Expr, TValue& Result) {
  CutIntoItems(Expr);
  CheckBrackets();
  ConvertOperands();
  Trace();
  while (Items.size() > 1) {
    Step();
    Trace();
  }
  Result = Items.front().Value;
}

void TEquations::CutIntoItems(std::string_view Expr) {
  Items.clear();
  std::string text;
  bool quoted = false;
  auto finish = [&](char op) {
    TEquItem item;
    item.Operator = op;
    item.Text = TrimBlanks(text);
    if (item.Text.size() >= 2 && item.Text.front() == '"' && item.Text.back() == '"')
      item.Text = item.Text.substr(1, item.Text.size() - 2);
    Items.push_back(std::move(item));
    text.clear();
  };
  for (char c : Expr) {
    if (c == '"') quoted = !quoted;
    if (!quoted && c != '"' && FSeparators.find(c) != std::string::npos) {
      finish(c);
      continue;
    }
    text += c;
  }
  finish(0);
}

void TEquations::CheckBrackets() const {
  int depth = 0;
  for (const TEquItem& item : Items) {
    if (item.Operator == '(') ++depth;
    if (item.Operator == ')' && --depth < 0) break;
  }
  if (depth != 0) throw Exception("Błąd nawiasów");
}

void TEquations::ConvertOperands() {
  for (TEquItem& item : Items) {
    if (item.Text.empty()) {
      item.HasValue = false;
      continue;
    }
    item.HasValue = true;
    if (IsDigit(item.Text[0])) {
      std::string number = item.Text;
      if (number.size() >= 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) {
        int64_t v = 0;
        if (number.size() == 2 || !std::isxdigit(static_cast<unsigned char>(number[2])) ||
            !TextToInt("$" + number.substr(2), v))
          throw Exception("'" + item.Text + "' is not a valid integer value");
        number = std::to_string(v);
      }
      double x = 0;
      if (!TVkbEngine::StrToFloatSmart(number, x))
        throw Exception("'" + item.Text + "' is not a valid floating point value");
      item.Value = TValue(x);
    } else if (item.Operator == '(') {
      item.IsFunction = true;
    } else {
      if (!OnGetSymbValue) throw Exception("Nie podlaczona procedura konwertujaca.");
      OnGetSymbValue(item.Text, item.Value);
    }
  }
}

void TEquations::Step() {
  for (size_t i = 0; i + 2 < Items.size(); ++i) {
    if (Items[i].Operator != '(' || Items[i + 1].Operator != ')') continue;
    TEquItem &open = Items[i], &inner = Items[i + 1], &after = Items[i + 2];
    if (!open.HasValue && inner.HasValue && !after.HasValue) {
      after.Value = inner.Value;
    } else {
      if (!(open.IsFunction && inner.HasValue && !after.HasValue)) throw Exception("Błąd skracania nawiasów");
      if (!OnExecFunction) throw Exception("Nie podłączona metoda do wylicznia funkcj");
      OnExecFunction(open.Text, inner.Value.ToDouble(), after.Value);
    }
    after.HasValue = true;
    Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(i), Items.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    return;
  }

  // The first innermost bracketed group, or the whole list.
  size_t start = 0, end = Items.size() - 1;
  int depth = 0, deepest = 0;
  bool open = false, anyBracket = false;
  for (size_t i = 0; i < Items.size(); ++i) {
    if (Items[i].Operator == '(') {
      anyBracket = true;
      if (++depth > deepest) {
        deepest = depth;
        start = i;
        open = true;
      }
    } else if (Items[i].Operator == ')') {
      --depth;
      if (open) {
        end = i;
        open = false;
      }
    }
  }
  if (anyBracket) {
    ++start;
    --end;
  }
  if (Debug && MsgOut) {
    char line[64];
    std::snprintf(line, sizeof line, "Istr=%zu  IEnd=%zu", start, end);
    MsgOut(line);
  }
  if (end < start || end >= Items.size()) throw Exception("Błąd skracania nawiasów");
  size_t best = start;
  for (size_t i = start + 1; i <= end; ++i)
    if (Priority(Items[i].Operator) > Priority(Items[best].Operator)) best = i;
  // The operator needs an item on its right; only a malformed list lacks one.
  if (best + 1 >= Items.size()) throw Exception("brak argumentów do wykonania operacji");
  ExecDzialanie(best);
}

void TEquations::ExecDzialanie(size_t i) {
  const TEquItem& left = Items[i];
  TEquItem& right = Items[i + 1];
  const char op = left.Operator;
  if (left.HasValue && right.HasValue) {
    if (UseStdOperators) {
      switch (op) {
        case '+': right.Value = ValueAdd(left.Value, right.Value); break;
        case '-': right.Value = ValueSub(left.Value, right.Value); break;
        case '*': right.Value = ValueMul(left.Value, right.Value); break;
        case '/': right.Value = ValueDiv(left.Value, right.Value); break;
        case '<': right.Value = Truth(ValueCompare(left.Value, right.Value) < 0); break;
        case '=': right.Value = Truth(ValueCompare(left.Value, right.Value) == 0); break;
        case '>': right.Value = Truth(ValueCompare(left.Value, right.Value) > 0); break;
        case '&': right.Value = Truth(left.Value.ToBool() && right.Value.ToBool()); break;
        case '|': right.Value = Truth(left.Value.ToBool() || right.Value.ToBool()); break;
        default: break;
      }
    } else {
      if (!OnExecOperac) throw Exception("TEquations.ExecDzialanie - brak funkcji \"FOnExecOperac\"");
      TValue result;
      OnExecOperac(op, left.Value, right.Value, result);
      right.Value = result;
    }
  } else if ((op == '-' || op == '+') && right.HasValue) {
    if (op == '-') right.Value = ValueNegate(right.Value);
  } else {
    throw Exception("brak argumentów do wykonania operacji");
  }
  Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(i));
}

void TEquations::Trace() const {
  if (!MsgOut) return;
  if (Debug) {
    MsgOut("------------");
    for (size_t i = 0; i < Items.size(); ++i) {
      const TEquItem& item = Items[i];
      std::string line = std::to_string(i) + ": ";
      if (item.Operator == 0)
        line += "#0";
      else
        line += std::string(1, item.Operator) + " ";
      if (line.size() < 8) line.append(8 - line.size(), ' ');
      if (item.IsFunction)
        line += "F=" + item.Text;
      else if (item.HasValue)
        line += "V=" + item.Value.ToString();
      else
        line += "V=brak";
      MsgOut(line);
    }
  }
  std::string line;
  for (size_t i = 0; i < Items.size(); ++i) {
    const TEquItem& item = Items[i];
    if (item.IsFunction)
      line += item.Text;
    else if (item.HasValue)
      line += item.Value.ToString();
    if (i + 1 < Items.size()) line += item.Operator;
  }
  MsgOut(line);
}

}  // namespace corvanta
