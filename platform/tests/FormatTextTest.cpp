/*
 * Checks that FormatText fills the fields of a format from its arguments, and gives the same texts
 * when the locale writes decimals with a comma.
 */
#include <gtest/gtest.h>

#include <vector>

#include "CommaLocale.h"
#include "FormatText.h"

using namespace corvanta;

namespace {

void CheckFields() {
  // A field with no argument left or of an unknown form stays as written, and surplus arguments
  // are dropped. Text given to %d appears unchanged, while a float there is cut: 12.9 gives 12.
  // %%s is a percent sign and a plain s, so it takes no argument. %.0f of 2.5 gives 2, the tie
  // going to the even digit.
  const struct {
    const char* format;
    std::vector<TFmtArg> args;
    const char* text;
  } cases[] = {
      {"plik %s", {"a.cfg"}, "plik a.cfg"},
      {"%s i %s", {"a", std::string("b")}, "a i b"},
      {"bez pól", {}, "bez pól"},
      {"100%% z %s", {"x"}, "100% z x"},
      {"%%s", {"x"}, "%s"},
      {"%s%%", {"5"}, "5%"},
      {"za mało: %s, %s", {"a"}, "za mało: a, %s"},
      {"za mało: %u, %.2f, %x", {}, "za mało: %u, %.2f, %x"},
      {"za dużo: %s", {"a", "b", 3}, "za dużo: a"},
      {"%d/%u/%i", {-5, 7u, int64_t{-9000000000}}, "-5/7/-9000000000"},
      {"%u", {uint64_t{18446744073709551615u}}, "18446744073709551615"},
      {"%x", {255}, "ff"},
      {"%.3f s", {1.5}, "1.500 s"},
      {"%.1f", {2}, "2.0"},
      {"%.0f", {2.5}, "2"},
      {"%s", {0.25}, "0.25"},
      {"%s", {42}, "42"},
      {"%d", {12.9}, "12"},
      {"%d", {"tekst"}, "tekst"},
      {"%.2f", {"tekst"}, "tekst"},
      {"%q %5d 10%", {1}, "%q %5d 10%"},
      {"koniec %", {1}, "koniec %"},
      {"%.f %.12f", {1.0, 2.0}, "%.f %.12f"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatText(c.format, c.args), c.text) << c.format;
}

}  // namespace

TEST(FormatText, Fields) { CheckFields(); }

TEST(FormatText, NumbersTakeAPointInACommaLocale) {
  TScopedLocale comma;
  if (comma.Name().empty()) GTEST_SKIP() << "no comma-decimal locale available on this machine";
  CheckFields();
}
