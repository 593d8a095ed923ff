// What a device held at its last list: which recording of the file list it still holds,
// and a deleted one said once when it comes back.
#include <gtest/gtest.h>

#include "HeldRecordings.h"

using namespace corvanta;

namespace {

TEST(HeldRecordings, ARecordingIsHeldByTheNameItWasDownloadedUnderElseByItsStandardName) {
  THeldRecordings held;
  held.Listed("FAULT", {{"\\A\\R1.CFG", "R1.cfg"}, {"H:1", "20260301_093000_200"}, {"B:\\T01.TVK", ""}});
  held.Listed("EVENTS", {{"E:1", "R7"}});
  struct {
    const char* Contener;
    const char* Remote;  // the name it was downloaded under; empty: not known
    const char* Name;    // its file name without extension
    const char* Holding;
  } const cases[] = {
      {"FAULT", "", "R1", "\\A\\R1.CFG"},
      {"FAULT", "H:1", "20260301_093000_200_1", "H:1"},
      {"FAULT", "B:\\T01.TVK", "20260301_093000_200_2", "B:\\T01.TVK"},
      {"FAULT", "\\A\\R9.CFG", "R1", ""},  // downloaded as another recording, no longer held
      {"FAULT", "", "R7", ""},
      {"FAULT", "", "", ""},
      {"OTHER", "", "R1", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(held.Holding(c.Contener, c.Remote, c.Name), c.Holding) << c.Contener << " " << c.Remote << " " << c.Name;
  // A list without recordings holds none.
  held.Listed("FAULT", {});
  EXPECT_EQ(held.Holding("FAULT", "", "R1"), "");
}

TEST(HeldRecordings, ADeletedRecordingComesBackOnce) {
  THeldRecordings held;
  EXPECT_FALSE(held.CameBack("FAULT", "H:1"));
  held.Deleted("FAULT", "H:1");
  EXPECT_FALSE(held.CameBack("EVENTS", "H:1"));
  EXPECT_TRUE(held.CameBack("FAULT", "H:1"));
  EXPECT_FALSE(held.CameBack("FAULT", "H:1"));
}

}  // namespace
