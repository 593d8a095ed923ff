/*
 * Checks the conversion between the Windows-1250 code page and UTF-8 in both directions, and the
 * validation of UTF-8.
 */
#include "Cp1250.h"

#include <gtest/gtest.h>

using namespace corvanta;

// The code page leaves some bytes unassigned, such as 0x81; these too must become valid UTF-8 and
// come back as the same byte.
TEST(Cp1250, EveryByteSurvivesARoundTrip) {
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    std::string utf8 = Cp1250ToUtf8(one);
    EXPECT_TRUE(IsValidUtf8(utf8)) << b;
    EXPECT_EQ(Utf8ToCp1250(utf8), one) << b;
  }
}

TEST(Cp1250, PolishLettersAndUnmappable) {
  struct Case { const char* utf8; std::string cp; };
  // A hex escape takes in every hex digit after it, so the literal is split between \xD3 and D.
  const Case cases[] = {
      {"zażółć gęślą jaźń", "za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1"},
      {"ŁÓDŹ €", "\xA3\xD3" "D\x8F \x80"},
      {"日本", "??"},          // not in the code page
      {"\xC3\x28", "?("},      // malformed UTF-8 byte
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1250(c.utf8), c.cp) << c.utf8;
  EXPECT_EQ(Cp1250ToUtf8("\xA3\xF3\x64\x9F"), "Łódź");
}

TEST(Cp1250, Utf8Validation) {
  EXPECT_TRUE(IsValidUtf8("abc ąę 😀"));
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));        // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));    // surrogate
  EXPECT_FALSE(IsValidUtf8("\xE2\x82"));        // cut short
}
