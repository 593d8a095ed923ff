/*
 * Checks that TInfoList lines up its captions by dot padding, counted in characters.
 */
#include <gtest/gtest.h>

#include "InfoList.h"

using namespace corvanta;

TEST(InfoList, PadsCaptionsWithDotsToTheLongest) {
  EXPECT_EQ(PadWithDots("ab", 5), "ab...");
  EXPECT_EQ(PadWithDots("abcdef", 5), "abcdef");
  EXPECT_EQ(PadWithDots("żó", 4), "żó..");  // characters, not bytes
  TInfoList list;
  EXPECT_EQ(list.MaxCaptionLength(), 0u);
  EXPECT_TRUE(list.FillStrings().empty());
  list.Add("Name", "MRLN-1");
  list.Add("Serial no.", "42");
  list.Add("", "empty caption");
  EXPECT_EQ(list.MaxCaptionLength(), 10u);
  // The padded width is the longest caption plus two: 10 + 2 = 12, so "Name" gets eight dots and
  // an empty caption twelve.
  EXPECT_EQ(list.FillStrings(), (std::vector<std::string>{"Name........ : MRLN-1", "Serial no... : 42",
                                                          "............ : empty caption"}));
  EXPECT_EQ(list.GetItem(1).Value, "42");
}
