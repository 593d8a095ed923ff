#include "Equations.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <set>
#include <tuple>

#include "DotNumber.h"
#include "Exception.h"
#include "InputFaults.h"
#include "VkBuilderTypes.h"

namespace corvanta {
namespace {

std::string WithoutOuterSpaces(std::string_view s) {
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

// The item list while it is reduced. Items are unlinked, not erased (an erase in the
// middle moves every later item), and what a step looks for is kept in ordered sets
// rather than searched for, so that a step costs the logarithm of the length: the
// groups of brackets by depth, the groups left with one item, and the operators of
// every group by priority. An item's group never changes: it is the innermost pair of
// brackets around it when the text is cut (the item that opens a group belongs to the
// group around it, the one that closes it to the group itself).
class TEquations::TReduction {
public:
  TReduction(TEquations& Owner) : E(Owner), It(Owner.Items) {
    const int n = static_cast<int>(It.size());
    Prev.resize(n);
    Next.resize(n);
    Group.resize(n);
    Opened.assign(n, -1);
    std::vector<int> open;  // the groups around the item, innermost last
    for (int k = 0; k < n; ++k) {
      Prev[k] = k - 1;
      Next[k] = k + 1 < n ? k + 1 : -1;
      Group[k] = open.empty() ? kTop : open.back();
      if (Group[k] != kTop) ++Groups[Group[k]].Live;
      const char op = It[k].Operator;
      if (op == '(') {
        Opened[k] = static_cast<int>(Groups.size());
        Groups.push_back({k, -1, 0, static_cast<int>(open.size()) + 1});
        Deepest.insert({-Groups.back().Depth, k});
        open.push_back(Opened[k]);
      } else if (op == ')') {
        Groups[Group[k]].Close = k;
        open.pop_back();
      } else {
        Ops.insert({Group[k], -E.Priority(op), k});
      }
    }
    for (const TGroup& g : Groups)
      if (g.Live == 1) Single.insert(g.Open);
    Count = n;
  }

  // Leaves the items that are still linked in Items, in order.
  void Compact() {
    TEquItemList left;
    left.reserve(Count);
    for (int k = First; k >= 0; k = Next[k]) left.push_back(std::move(It[k]));
    It = std::move(left);
  }

  size_t Size() const { return Count; }

  void Step() {
    if (!Single.empty()) return CollapseBrackets(*Single.begin());
    // The first innermost group, or the whole list when no brackets are left.
    const int group = Deepest.empty() ? kTop : Opened[Deepest.begin()->second];
    if (E.Debug && E.MsgOut) {
      size_t start = 0, end = Count - 1;
      if (group != kTop) {
        start = Position(Groups[group].Open) + 1;
        end = Position(Groups[group].Close) - 1;
      }
      char line[64];
      std::snprintf(line, sizeof line, "Istr=%zu  IEnd=%zu", start, end);
      E.MsgOut(line);
    }
    // Highest priority first, the leftmost of equals.
    auto best = Ops.lower_bound({group, INT_MIN, INT_MIN});
    if (best == Ops.end() || std::get<0>(*best) != group) throw Exception("Błąd skracania nawiasów");
    const int i = std::get<2>(*best);
    if (Next[i] < 0) throw Exception("brak argumentów do wykonania operacji");
    E.ExecDzialanie(It[i], It[Next[i]]);
    Ops.erase(best);
    Unlink(i);
  }

  void Trace() const {
    if (!E.MsgOut) return;
    if (E.Debug) {
      E.MsgOut("------------");
      size_t index = 0;
      for (int k = First; k >= 0; k = Next[k], ++index) {
        const TEquItem& item = It[k];
        std::string line = std::to_string(index) + ": ";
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
        E.MsgOut(line);
      }
    }
    std::string line;
    for (int k = First; k >= 0; k = Next[k]) {
      const TEquItem& item = It[k];
      if (item.IsFunction)
        line += item.Text;
      else if (item.HasValue)
        line += item.Value.ToString();
      if (Next[k] >= 0) line += item.Operator;
    }
    E.MsgOut(line);
  }

private:
  static constexpr int kTop = -1;
  struct TGroup {
    int Open;   // the item whose operator opens it
    int Close;  // the item whose operator closes it
    int Live;   // its items still linked
    int Depth;  // 1 for a group not inside another
  };

  // A group holding one item: a bracketed value or a function's argument.
  void CollapseBrackets(int open) {
    const int inner = Next[open], after = Next[inner];
    TEquItem& fn = It[open];
    const TEquItem& value = It[inner];
    TEquItem& result = It[after];
    if (!fn.HasValue && value.HasValue && !result.HasValue) {
      result.Value = value.Value;
    } else {
      if (!(fn.IsFunction && value.HasValue && !result.HasValue)) throw Exception("Błąd skracania nawiasów");
      if (!E.OnExecFunction) throw Exception("Nie podłączona metoda do wylicznia funkcj");
      E.OnExecFunction(fn.Text, value.Value.ToDouble(), result.Value);
    }
    result.HasValue = true;
    Single.erase(open);
    Deepest.erase({-Groups[Opened[open]].Depth, open});
    Unlink(inner);
    Unlink(open);
  }

  void Unlink(int k) {
    if (Prev[k] >= 0)
      Next[Prev[k]] = Next[k];
    else
      First = Next[k];
    if (Next[k] >= 0) Prev[Next[k]] = Prev[k];
    --Count;
    if (Group[k] != kTop && --Groups[Group[k]].Live == 1) Single.insert(Groups[Group[k]].Open);
  }

  // For the debug trace only, which walks the list anyway.
  size_t Position(int k) const {
    size_t p = 0;
    for (int j = First; j != k; j = Next[j]) ++p;
    return p;
  }

  TEquations& E;
  TEquItemList& It;
  std::vector<int> Prev, Next;
  std::vector<int> Group;   // of each item
  std::vector<int> Opened;  // the group an item opens, or -1
  std::vector<TGroup> Groups;
  std::set<std::pair<int, int>> Deepest;       // (-depth, opening item) of every group
  std::set<int> Single;                        // opening items of groups with one item
  std::set<std::tuple<int, int, int>> Ops;     // (group, -priority, item) of every other item
  int First = 0;
  size_t Count = 0;
};

void TEquations::Evaluate(std::string_view Expr, TValue& Result) {
  CutIntoItems(Expr);
  CheckBrackets();
  ConvertOperands();
  TReduction list(*this);
  try {
    list.Trace();
    while (list.Size() > 1) {
      list.Step();
      list.Trace();
    }
  } catch (...) {
    list.Compact();
    throw;
  }
  list.Compact();
  Result = Items.front().Value;
}

void TEquations::CutIntoItems(std::string_view Expr) {
  Items.clear();
  std::string text;
  bool quoted = false;
  auto finish = [&](char op) {
    TEquItem item;
    item.Operator = op;
    item.Text = WithoutOuterSpaces(text);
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
          throw Exception(NotIntegerText(item.Text));
        number = std::to_string(v);
      }
      double x = 0;
      if (!TVkbEngine::StrToFloatSmart(number, x))
        throw Exception(NotNumberText(item.Text));
      item.Value = TValue(x);
    } else if (item.Operator == '(') {
      item.IsFunction = true;
    } else {
      if (!OnGetSymbValue) throw Exception("Nie podlaczona procedura konwertujaca.");
      OnGetSymbValue(item.Text, item.Value);
    }
  }
}

void TEquations::ExecDzialanie(const TEquItem& left, TEquItem& right) {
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
}

}  // namespace corvanta
