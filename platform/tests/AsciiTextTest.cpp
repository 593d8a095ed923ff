/*
 * Checks that case comparison and conversion touch ASCII letters only, leaving ł as it is, and
 * that trimming also drops control characters.
 */
#include <gtest/gtest.h>

#include "AsciiText.h"

using namespace corvanta;

TEST(AsciiText, CaseAndBlanksOfAsciiOnly) {
  EXPECT_TRUE(SameText("Polski", "POLSKI"));
  EXPECT_FALSE(SameText("Łódź", "ŁÓDŹ"));  // ASCII letters only
  EXPECT_EQ(AsciiUpperCase("abc Xyz ł1"), "ABC XYZ ł1");
  EXPECT_EQ(AsciiLowerCase("ABC xYZ Ł1"), "abc xyz Ł1");
  EXPECT_EQ(TrimText(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimText("\x01\x02"), "");
}
