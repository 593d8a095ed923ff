/*
 * Checks the functions that turn a day fraction into time text and back, and that edit such text
 * by one key or one step. Layout builds the shape of the text, and the table-driven tests pass it
 * on with a text, a caret and a key or direction. Each call gets its whole input as arguments, so
 * no table row builds on another. The clock is an argument too, which keeps the results
 * independent of the time of day.
 */
#include <gtest/gtest.h>

#include "QvTimeText.h"

using namespace corvanta;

namespace {
TQvTimeLayout Layout(int digits, bool hour12 = false) {
  TQvTimeLayout l;
  l.NumDigits = digits;
  l.Hour12 = hour12;
  return l;
}
// Half a day, so 12:00:00. Stepping passes it as the clock, and "xx" stepped up at caret 4
// (minutes) therefore gives 12:01.
constexpr TDateTime Noon = 0.5;
}  // namespace

TEST(QvTimeText, LayoutPositions) {
  // Positions count from 0. "12:30:15" fills 0 to 7, so the point sits at 8 and three digits end
  // at 12; the suffix, a space and two letters, makes that 15. A part the layout lacks has
  // position -1.
  EXPECT_EQ(Layout(3).FracPos(), 8);
  EXPECT_EQ(Layout(3).AmPmPos(), -1);
  EXPECT_EQ(Layout(3).MaxLen(), 12);
  EXPECT_EQ(Layout(3, true).AmPmPos(), 12);
  EXPECT_EQ(Layout(3, true).MaxLen(), 15);
  // Without digits the point goes as well: the length is 8, not 9, and the suffix moves up to
  // position 8.
  EXPECT_EQ(Layout(0).FracPos(), -1);
  EXPECT_EQ(Layout(0).MaxLen(), 8);
  EXPECT_EQ(Layout(0, true).AmPmPos(), 8);
  EXPECT_EQ(Layout(6).MaxLen(), 15);
}

TEST(QvTimeText, TypingAtEachCaretPosition) {
  struct Case {
    const char* text;
    int caret;
    char ch;
    TQvTyped::TAction action;
    const char* result;  // Replaced: the new text; Insert: the character put in
    int digits = 3;
    bool hour12 = false;
  };
  // A digit must suit its place: the tens of hours take 2 but not 7, the tens of minutes 5 but not
  // 6. A key on a separator leaves the text alone and just moves the caret past it.
  const Case cases[] = {
      // overwrite in the middle of a full text
      {"12:30:15.250", 0, '7', TQvTyped::Dropped, ""},
      {"12:30:15.250", 0, '2', TQvTyped::Replaced, "22:30:15.250"},
      {"12:30:15.250", 1, '9', TQvTyped::Replaced, "19:30:15.250"},
      {"12:30:15.250", 1, 'x', TQvTyped::Dropped, ""},
      {"12:30:15.250", 2, '7', TQvTyped::Replaced, "12:30:15.250"},  // any character becomes ":"
      {"12:30:15.250", 2, 'q', TQvTyped::Replaced, "12:30:15.250"},
      {"12:30:15.250", 3, '6', TQvTyped::Dropped, ""},
      {"12:30:15.250", 3, '5', TQvTyped::Replaced, "12:50:15.250"},
      {"12:30:15.250", 4, '9', TQvTyped::Replaced, "12:39:15.250"},
      {"12:30:15.250", 5, '1', TQvTyped::Replaced, "12:30:15.250"},
      {"12:30:15.250", 6, '6', TQvTyped::Dropped, ""},
      {"12:30:15.250", 7, '0', TQvTyped::Replaced, "12:30:10.250"},
      {"12:30:15.250", 8, '4', TQvTyped::Replaced, "12:30:15.250"},  // the fraction point
      {"12:30:15.250", 9, '9', TQvTyped::Replaced, "12:30:15.950"},
      {"12:30:15.250", 11, '7', TQvTyped::Replaced, "12:30:15.257"},
      {"12:30:15.250", 11, '.', TQvTyped::Dropped, ""},
      // at the end: put in (transformed) while shorter than MaxLen
      {"12", 2, '5', TQvTyped::Insert, ":"},
      {"12:3", 4, '1', TQvTyped::Insert, "1"},
      {"12:30:15", 8, '1', TQvTyped::Insert, "."},
      {"12:30:15.250", 12, '1', TQvTyped::Dropped, ""},  // MaxLen reached
      {"12:30:15.25", 11, '\b', TQvTyped::Insert, "\b"},  // Backspace at the end is the control's
      {"12:30:15.25", 3, '\b', TQvTyped::Dropped, ""},
      // 12-hour mode: the suffix positions
      {"01:30:15.250 AM", 12, 'x', TQvTyped::Replaced, "01:30:15.250 AM", 3, true},
      {"01:30:15.250 AM", 13, 'p', TQvTyped::Replaced, "01:30:15.250 PM", 3, true},
      {"01:30:15.250 PM", 13, 'a', TQvTyped::Replaced, "01:30:15.250 AM", 3, true},
      {"01:30:15.250 PM", 13, 'x', TQvTyped::Dropped, "", 3, true},
      {"01:30:15.250 AM", 14, 'm', TQvTyped::Replaced, "01:30:15.250 AM", 3, true},
      {"01:30:15.250 AM", 14, 'n', TQvTyped::Dropped, "", 3, true},
      {"01:30:15.250", 12, 'P', TQvTyped::Insert, " ", 3, true},
      {"01:30:15.250 AM", 15, '1', TQvTyped::Dropped, "", 3, true},
      // no fraction: position 8 is past the seconds
      {"12:30:15", 8, '1', TQvTyped::Dropped, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.caret) + " '" + c.ch + "'");
    TQvTyped r = QvTypeTimeChar(Layout(c.digits, c.hour12), c.text, c.caret, c.ch);
    EXPECT_EQ(r.Action, c.action);
    // Text and Caret are checked for Replaced and Char for Insert. For Dropped the action alone
    // counts, so those rows leave the result empty.
    if (c.action == TQvTyped::Replaced) {
      EXPECT_EQ(r.Text, c.result);
      EXPECT_EQ(r.Caret, c.caret + 1);
    } else if (c.action == TQvTyped::Insert) {
      EXPECT_EQ(std::string(1, r.Char), c.result);
    }
  }
}

TEST(QvTimeText, Stepping) {
  struct Case {
    const char* text;
    int caret;
    bool up;
    const char* result;
    int digits = 3;
    bool hour12 = false;
  };
  // The caret picks the field, and a separator belongs to the field on its left. Hours wrap from
  // 23 to 00, while a field at its limit stays put and carries nothing over. The fraction steps in
  // pairs of digits from position 9: in .123456, caret 11 is on the pair 34, so up gives .123556.
  const Case cases[] = {
      {"23:10:00.000", 0, true, "00:10:00.000"},
      {"00:10:00.000", 1, false, "23:10:00.000"},
      {"19:10:00.000", 2, true, "20:10:00.000"},
      {"20:10:00.000", 0, false, "19:10:00.000"},
      {"08:10:00.000", 0, true, "09:10:00.000"},
      {"10:59:00.000", 3, true, "10:59:00.000"},  // minutes at 59 stay 59
      {"10:00:00.000", 4, false, "10:00:00.000"},  // and 0 stays 0
      {"10:09:00.000", 5, true, "10:10:00.000"},
      {"10:09:59.000", 6, true, "10:09:59.000"},
      {"10:09:30.000", 8, false, "10:09:29.000"},  // the point belongs to the seconds
      {"10:09:30.990", 9, true, "10:09:30.990"},   // first fraction pair at 99 stays
      {"10:09:30.250", 10, true, "10:09:30.260"},
      {"10:09:30.250", 11, true, "10:09:30.250"},  // a pair beyond three digits: nothing
      {"10:09:30.123456", 11, true, "10:09:30.123556", 6},
      {"10:09:30.123456", 13, false, "10:09:30.123455", 6},
      {"10:09:30.123499", 14, true, "10:09:30.123499", 6},
      // 12-hour mode
      {"12:00:00.000 AM", 0, true, "01:00:00.000 PM", 3, true},
      {"12:00:00.000 PM", 1, true, "01:00:00.000 AM", 3, true},
      {"01:00:00.000 PM", 0, false, "12:00:00.000 AM", 3, true},
      {"10:00:00.000 AM", 0, false, "09:00:00.000 AM", 3, true},
      {"09:00:00.000 AM", 0, true, "10:00:00.000 AM", 3, true},
      {"11:00:00.000 AM", 0, true, "12:00:00.000 AM", 3, true},
      {"11:00:00.000 AM", 14, true, "11:00:00.000 AM", 3, true},
      // an unreadable text starts from the clock (noon here)
      {"xx", 4, true, "12:01:00.000"},
      {"", 0, false, "11:00:00.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.caret) + (c.up ? " up" : " down"));
    EXPECT_EQ(QvStepTime(Layout(c.digits, c.hour12), c.text, c.caret, c.up, Noon), c.result);
  }
}

TEST(QvTimeText, FormatRoundsTheWholeTime) {
  // Builds the day fraction from clock parts. Rounding has to come before the split into fields:
  // 15.9996 s at three digits must read 16.000, and 23:59:59.9996 passes midnight to 00:00:00.000.
  auto t = [](int h, int m, double s) { return (h * 3600 + m * 60 + s) / 86400.0; };
  struct Case {
    TDateTime time;
    int digits;
    bool hour12;
    const char* text;
  };
  const Case cases[] = {
      {t(12, 30, 15.25), 3, false, "12:30:15.250"},
      {t(12, 30, 15.9996), 3, false, "12:30:16.000"},  // the carry reaches the seconds
      {t(12, 59, 59.9999996), 6, false, "13:00:00.000000"},
      {t(23, 59, 59.9996), 3, false, "00:00:00.000"},
      {t(12, 30, 15.4), 0, false, "12:30:15"},
      {t(0, 5, 0), 3, true, "12:05:00.000 AM"},
      {t(12, 5, 0), 3, true, "12:05:00.000 PM"},
      {t(13, 5, 0), 2, true, "01:05:00.00 PM"},
      {45000.75, 3, false, "18:00:00.000"},  // the date part is not a time
  };
  for (const Case& c : cases) EXPECT_EQ(QvFormatTime(Layout(c.digits, c.hour12), c.time), c.text);
}

TEST(QvTimeText, ParseReadsComtradeTimesAndZeroForTheRest) {
  // Parsing gives a day fraction, so 1 PM is 13/24. Empty, out-of-range and non-numeric texts all
  // give 0, which is also the value of midnight, so a caller can't tell the two apart by the
  // result.
  EXPECT_DOUBLE_EQ(QvParseTime("12:30:15.250"), (12 * 3600 + 30 * 60 + 15.25) / 86400.0);
  EXPECT_DOUBLE_EQ(QvParseTime("01:00:00.000 PM"), 13 / 24.0);
  EXPECT_EQ(QvParseTime(""), 0);
  EXPECT_EQ(QvParseTime("25:00:00"), 0);
  EXPECT_EQ(QvParseTime("ab:cd"), 0);
}
