/*
 * Drives one TReportOnce through scripted messages and clears: Pass is true only for a text
 * differing from the previous one, or for the first after Clear.
 */
#include <gtest/gtest.h>

#include "ReportOnce.h"

using namespace corvanta;

TEST(ReportOnce, SaysAMessageOnceAndAgainWhenItChangesOrTheConditionEnded) {
  struct Step {
    const char* Text;  // nullptr: Clear
    bool Passes;
  };
  const Step steps[] = {
      {"a", true}, {"a", false}, {"a", false}, {"b", true}, {"b", false}, {"a", true},
      {nullptr, false}, {"a", true}, {"a", false}, {"", true}, {"", false},
  };
  TReportOnce r;
  int i = 0;
  for (const Step& s : steps) {
    if (s.Text) EXPECT_EQ(r.Pass(s.Text), s.Passes) << "step " << i;
    else r.Clear();
    ++i;
  }
}
