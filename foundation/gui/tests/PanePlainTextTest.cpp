#include <gtest/gtest.h>

#include <vector>

#include "PaneText.h"

using namespace corvanta;

TEST(PanePlainText, TheMarkupGoesAndTheTextStays) {
  const std::pair<const char*, const char*> cases[] = {
      {"Błąd, Brak uprawnień\\e\\n", "Błąd, Brak uprawnień"},
      {"Ok.\\i\n", "Ok."},
      {"one\\ntwo\\w\\n", "one\ntwo"},
      {"A:\\CFG.XML\\e", "A:\\CFG.XML"},  // a backslash before anything else stays
      {"a\\\\b", "a\\b"},
      {"\r\nplain\r\n\n", "\nplain"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(PanePlainText(in), out) << in;
}

// An error line quotes what it names: read back, it is one error line holding the
// texts exactly as given, whatever backslashes or line ends they hold.
TEST(PaneErrorLine, QuotedTextsComeBackWholeOnOneErrorLine) {
  struct Case {
    const char* Subject;
    const char* Text;
    const char* Shown;
  };
  const Case cases[] = {
      {"A:\\events.log", "brak pliku", "A:\\events.log: brak pliku"},
      {"TRVK", "M:\\new\\data.bin", "TRVK: M:\\new\\data.bin"},
      {"", "a\\\\b \\w \\i \\x", "a\\\\b \\w \\i \\x"},
      {"C:\\", "two words and a tab\t", "C:\\: two words and a tab\t"},
      {"", "trailing backslash\\", "trailing backslash\\"},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<TPaneLine, bool>> lines;
    TPaneTextParser parser;
    parser.Feed(PaneErrorLine(c.Subject, c.Text), [&](const TPaneLine& l, bool ended) { lines.emplace_back(l, ended); });
    ASSERT_EQ(lines.size(), 1u) << c.Text;
    EXPECT_EQ(lines[0].first.Text, c.Shown);
    EXPECT_EQ(lines[0].first.Severity, TSeverity::Error) << c.Text;
    EXPECT_TRUE(lines[0].second) << c.Text;
  }
  // A text of several lines: as many error lines, the subject on the first.
  std::vector<std::pair<std::string, TSeverity>> lines;
  TPaneTextParser parser;
  parser.Feed(PaneErrorLine("C:\\", "two\nlines\r\nand a tab\t"),
              [&](const TPaneLine& l, bool) { lines.emplace_back(l.Text, l.Severity); });
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, TSeverity>>{
                       {"C:\\: two", TSeverity::Error}, {"lines", TSeverity::Error}, {"and a tab\t", TSeverity::Error}}));
  EXPECT_EQ(PaneLevelLine(TSeverity::Warning, "x", "y"), "x: y\\w\n");
  EXPECT_EQ(PaneLevelLine(TSeverity::Normal, "", "A:\\R00006.cfg"), "A:\\\\R00006.cfg\n");
}

// What drivers send back as a job's message: plain text, sometimes closed with markup.
TEST(PaneTrimMarkers, TheClosingMarkupGoesAndPathsStay) {
  const std::pair<const char*, const char*> cases[] = {
      {"Błąd, Brak uprawnień\\e\\n", "Błąd, Brak uprawnień"},
      {"Empty data file: A:\\R_FAULT\\new.dat", "Empty data file: A:\\R_FAULT\\new.dat"},
      {"A:\\events.log\n", "A:\\events.log"},
      {"OK", "OK"},
      {"\\w\r\n", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(PaneTrimMarkers(in), out) << in;
}

// What the builder writes, the pane reads back: the severity as the line's level.
TEST(PaneLine, ThePaneReadsTheSeverityBackAsTheLevel) {
  for (TSeverity severity : {TSeverity::Normal, TSeverity::Info, TSeverity::Warning, TSeverity::Error}) {
    const int level = PaneLevel(severity);
    for (TLineEnd end : {TLineEnd::Markup, TLineEnd::LineFeed}) {
      std::vector<TPaneLine> lines;
      TPaneTextParser parser;
      parser.Feed(PaneLine(severity, "RX1", "Ok.", end), [&](const TPaneLine& l, bool ended) {
        EXPECT_TRUE(ended);
        lines.push_back(l);
      });
      ASSERT_EQ(lines.size(), 1u) << level;
      EXPECT_EQ(lines[0].Text, "RX1: Ok.");
      EXPECT_EQ(lines[0].Severity, severity);
    }
  }
}
