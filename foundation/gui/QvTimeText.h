#pragma once
// The time edit's text rules, apart from the widget: the layout "hh:mm:ss[.f...][ AM|PM]",
// what a typed character does at each caret position, stepping the field under the
// caret, and the conversions to and from a time of day. Positions count from 0.
#include <string>

#include "DateTime.h"

namespace corvanta {

struct TQvTimeLayout {
  int NumDigits = 3;   // fractional second digits
  bool Hour12 = false; // " AM"/" PM" after the time

  int FracPos() const { return NumDigits > 0 ? 8 : -1; }
  int AmPmPos() const { return Hour12 ? 8 + Fraction() : -1; }
  int MaxLen() const { return 8 + Fraction() + (Hour12 ? 3 : 0); }

private:
  int Fraction() const { return NumDigits > 0 ? NumDigits + 1 : 0; }
};

// What a typed character does.
struct TQvTyped {
  enum TAction {
    Insert,   // the control inserts Char at the caret as usual
    Replaced, // Text and Caret are the result (overwrite)
    Dropped,  // nothing happens
  } Action = Dropped;
  char Char = 0;
  std::string Text;
  int Caret = 0;
};
TQvTyped QvTypeTimeChar(const TQvTimeLayout& Layout, const std::string& Text, int Caret, char Ch);

// Steps the field under Caret up or down. A text that is no valid time is first
// replaced by Now's time of day. Returns the new text; the caret stays at Caret.
std::string QvStepTime(const TQvTimeLayout& Layout, const std::string& Text, int Caret, bool Up, TDateTime Now);

// The time of day of Time, rounded to the layout's digits as a whole (so a fraction
// that rounds up carries into the seconds, and past midnight to 00:00:00).
std::string QvFormatTime(const TQvTimeLayout& Layout, TDateTime Time);
// The time of day a COMTRADE time text gives; 0 for an empty or unreadable text.
TDateTime QvParseTime(const std::string& Text);

}  // namespace corvanta
