#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "TaggedValue.h"

namespace corvanta {

// One piece of an expression: the operand text and the character that ended it (an
// operator, "(" or ")", or the zero character at the end of the text).
struct TEquItem {
  char Operator = 0;
  std::string Text;
  TValue Value = TValue::UInt8(0);
  bool HasValue = false;
  bool IsFunction = false;
};
using TEquItemList = std::vector<TEquItem>;

using TOnGetSymbValue = std::function<void(const std::string& Text, TValue& Value)>;
using TOnExecFunction = std::function<void(const std::string& Name, double Argument, TValue& Result)>;
using TOnExecOperac = std::function<void(char Operator, const TValue& Left, const TValue& Right, TValue& Result)>;
using TMsgOut = std::function<void(const std::string& Text)>;

// Evaluates a one-line infix expression without building a tree: the text is cut
// into a flat list of items, the operands are converted, and the list is reduced one
// step at a time (a bracketed single value or a function call collapses, or else the
// highest-priority operator of the first innermost bracketed group is applied) until
// one item is left. Each step costs the logarithm of the length, not the length (a
// trace, when asked for, still prints the whole list at every step). Numbers are read with "." (a "," is accepted as well), whatever
// the locale. Every failure raises Exception with a text.
class TEquations {
public:
  TEquations() { SetOperators(""); }

  // Operator characters, highest priority first; Separators = them + ")(".
  void SetOperators(std::string_view ops);
  const std::string& Separators() const { return FSeparators; }

  void Evaluate(std::string_view Expr, TValue& Result);

  TOnGetSymbValue OnGetSymbValue;
  TOnExecFunction OnExecFunction;
  TOnExecOperac OnExecOperac;
  TMsgOut MsgOut;
  TEquItemList Items;
  bool Debug = false;
  bool UseStdOperators = true;

private:
  int Priority(char op) const;
  void CutIntoItems(std::string_view Expr);
  void CheckBrackets() const;
  void ConvertOperands();
  void ExecDzialanie(const TEquItem& Left, TEquItem& Right);

  class TReduction;

  std::string FOperators;
  std::string FSeparators;
};

}  // namespace corvanta
