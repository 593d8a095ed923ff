#include <gtest/gtest.h>

#include "PaneMarkup.h"

using namespace corvanta;

TEST(PaneMarkup, WritesTheSeverityAndTheLineEndAfterTheText) {
  using S = TSeverity;
  using E = TLineEnd;
  struct Case {
    S Severity;
    const char* Subject;
    const char* Text;
    E End;
    const char* Expected;
  };
  const Case cases[] = {
      {S::Normal, "", "Ok.", E::Markup, "Ok.\\n"},
      {S::Info, "", "Ok.", E::Markup, "Ok.\\i\\n"},
      {S::Warning, "", "CRC: 2", E::Markup, "CRC: 2\\w\\n"},
      {S::Error, "", "Błąd", E::Markup, "Błąd\\e\\n"},
      {S::Warning, "RX1", "zajęty", E::LineFeed, "RX1: zajęty\\w\n"},
      {S::Info, "RX1", "plik", E::LineFeed, "RX1: plik\\i\n"},
      {S::Error, "", "brak pola", E::Open, "brak pola\\e"},
      {S::Info, "", "Wysyłanie ... ", E::Open, "Wysyłanie ... \\i"},
      {S::Normal, "", "", E::Markup, "\\n"},
      {S::Normal, "", "", E::Open, ""},
      // A backslash of the subject or the text is doubled, a line end of theirs a blank:
      // no text changes the line's level or ends it.
      {S::Error, "A:\\ev.log", "C:\\x", E::Markup, "A:\\\\ev.log: C:\\\\x\\e\\n"},
      {S::Info, "", "a\\e b\\n c\\", E::Markup, "a\\\\e b\\\\n c\\\\\\i\\n"},
      // Each line of a text is a line at its severity; a subject's line end is a blank.
      {S::Warning, "R\n1", "x\r\ny\nz\n", E::LineFeed, "R 1: x\\w\ny\\w\nz\\w\n"},
      {S::Error, "", "x\ry", E::Open, "xy\\e"},
      {S::Normal, "", "\r\n", E::Markup, "\\n"},
      // A piece of a stream keeps its line ends, and a last line it ends has no marker
      // after it for the next piece.
      {S::Normal, "", "WRCFG\r\n*DO", E::Open, "WRCFG\\n*DO"},
      {S::Normal, "", "WRCFG\r", E::Open, "WRCFG"},
      {S::Info, "", "NE*\r\n", E::Open, "NE*\\i\\n"},
      {S::Normal, "", "\n", E::Open, "\\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PaneLine(c.Severity, c.Subject, c.Text, c.End), c.Expected) << c.Expected;
    if (*c.Subject == '\0') {
      EXPECT_EQ(PaneLine(c.Severity, c.Text, c.End), c.Expected) << c.Expected;
    }
  }
}
