// Each kind of bad input gets its own clear text, in Polish (built in) and in English (the
// shipped translation of every module that can meet it).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "InputFaults.h"
#include "Language.h"
#include "XObject.h"

namespace corvanta {
namespace {

// One row of the table both languages share: the call that makes a text and what it must say in
// each. Kind only labels a failed comparison.
struct TFaultCase {
  const char* Kind;
  // A callable, not a stored string: it runs inside the test, so the same row gives Polish or
  // English by the dictionary in scope at that moment.
  std::function<std::string()> Said;
  const char* Polish;
  const char* English;
};

// 71 characters but 72 bytes, since "ł" takes two in UTF-8. The row that uses it expects length
// 71, so the length quoted to the user counts characters.
const std::string kLong = std::string(70, '7') + "ł";

// An empty subject also drops its colon, as the row without a file name shows. An empty value is
// still quoted, as '', so the user sees that nothing was given.
const TFaultCase kCases[] = {
    {"a line short of fields", [] { return TooFewText("linia kanału analogowego", TListItems::Fields, 4, 13); },
     "linia kanału analogowego: za mało pól (jest 4, potrzeba 13)",
     "linia kanału analogowego: too few fields (has 4, needs 13)"},
    {"a file short of lines", [] { return TooFewText("", TListItems::Lines, 5, 6); },
     "za mało linii (jest 5, potrzeba 6)", "too few lines (has 5, needs 6)"},
    {"a command without its parameter", [] { return TooFewText("GETERRSTR", TListItems::Parameters, 0, 1); },
     "GETERRSTR: za mało parametrów (jest 0, potrzeba 1)", "GETERRSTR: too few parameters (has 0, needs 1)"},
    {"a node without its child", [] { return TooFewText("EVENTS", TListItems::Items, 3, 4); },
     "EVENTS: za mało elementów (jest 3, potrzeba 4)", "EVENTS: too few items (has 3, needs 4)"},
    {"a bad integer", [] { return NotIntegerText("2.5"); }, "'2.5' nie jest liczbą całkowitą",
     "'2.5' is not an integer"},
    {"a bad integer of a named field", [] { return NotIntegerText("", "-nTn"); },
     "-nTn: '' nie jest liczbą całkowitą", "-nTn: '' is not an integer"},
    {"a bad number", [] { return NotNumberText("2,5"); }, "'2,5' nie jest liczbą", "'2,5' is not a number"},
    {"a long bad number", [] { return NotNumberText(kLong); },
     "'7777777777777777777777777777777777777777777777777777777777777777...' (długość 71) nie jest liczbą",
     "'7777777777777777777777777777777777777777777777777777777777777777...' (length 71) is not a number"},
    {"a value out of range", [] { return OutOfRangeText("numer kanału", 99999999999, -2147483648, 2147483647); },
     "numer kanału: 99999999999 poza zakresem -2147483648..2147483647",
     "numer kanału: 99999999999 is out of range -2147483648..2147483647"},
    {"a division by zero", [] { return DivisionByZeroText("KES"); }, "KES: dzielenie przez zero",
     "KES: division by zero"},
};

// No language file is read here, so the texts come out as built in.
TEST(InputFaults, EachKindOfBadInputIsSaidPlainlyInPolish) {
  TScopedDictionary dict;
  for (const TFaultCase& c : kCases) EXPECT_EQ(c.Said(), c.Polish) << c.Kind;
}

// Every module that registers the group ships its English.
class InputFaultsEnglish : public testing::TestWithParam<const char*> {};

TEST_P(InputFaultsEnglish, EachKindOfBadInputIsSaidPlainlyInEnglish) {
  TScopedRegNodeList reg;
  InitXObject();
  InitLanguage();
  TScopedDictionary dict;
  // The group has to be registered before the file is read: a file only replaces texts of keys the
  // dictionary already has and adds none.
  InitInputFaults();
  const std::string file = std::string(CORVANTA_LANG_DIR "/") + GetParam() + "_EN.lng";
  ASSERT_TRUE(dict.Dictionary().UpDateFromFile(file)) << file;
  for (const TFaultCase& c : kCases) EXPECT_EQ(c.Said(), c.English) << c.Kind;
}

// Each name is the stem of a file: "MrlnDev" reads MrlnDev_EN.lng in the language folder.
INSTANTIATE_TEST_SUITE_P(Modules, InputFaultsEnglish,
                         testing::Values("CorvantaV3", "MrlnDev", "TrvkDev2", "TrvkDevOp", "Plx1Drv", "VkTranslator"));

// A long text is cut on a character, never inside one, and quoted by its start.
TEST(InputFaults, ALongInputIsQuotedByItsStartAndLength) {
  TScopedDictionary dict;
  // 63 + 2 + 1000 gives the 1065 expected below. "ą" is the 64th character and fills bytes 64 and
  // 65, so a cut counted in bytes would split it.
  const std::string polish = std::string(63, 'a') + "ąę" + std::string(1000, 'b');
  EXPECT_EQ(QuotedInput(polish), "'" + std::string(63, 'a') + "ą...' (długość 1065)");
  // The limit itself: 64 characters are quoted whole, with neither dots nor length.
  EXPECT_EQ(QuotedInput(std::string(64, 'x')), "'" + std::string(64, 'x') + "'");
}

}  // namespace
}  // namespace corvanta
