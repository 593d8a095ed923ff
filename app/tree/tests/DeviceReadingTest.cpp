// When a reading of a device's recordings ends and which recording it shows: each case
// is a script of downloads queued (q), answered with a recording (r) or without (f),
// and looks at the end (e: no list waiting, E: a list still waiting), each look giving
// the recordings shown and the newest of them ("" for none).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceReading.h"

using namespace corvanta;

namespace {

struct TStep {
  char What;
  const char* Remote;  // for a look: the newest expected, "" when the reading goes on
  int Id;              // for a look: how many recordings are shown
};

struct TCase {
  const char* Name;
  std::vector<TStep> Steps;
};

TEST(DeviceReadingTest, AReadingEndsWhenEveryDownloadItQueuedIsAnswered) {
  const TCase cases[] = {
      // The last download finished before the third answer was handled: no queue shows
      // it, its own answer still belongs to the reading.
      {"answers in any order",
       {{'q', "1", 0}, {'q', "2", 0}, {'q', "3", 0}, {'q', "4", 0}, {'r', "1", 1}, {'r', "2", 4},
        {'r', "3", 2}, {'e', "", 0}, {'r', "4", 3}, {'e', "2", 4}}},
      {"a list still waiting may add downloads",
       {{'q', "1", 0}, {'r', "1", 1}, {'E', "", 0}, {'q', "2", 0}, {'r', "2", 2}, {'e', "2", 2}}},
      {"a failed download ends its part", {{'q', "1", 0}, {'q', "2", 0}, {'r', "1", 5}, {'f', "2", 0}, {'e', "1", 1}}},
      {"nothing brought, nothing shown", {{'q', "1", 0}, {'f', "1", 0}, {'e', "", 0}}},
      {"of equal numbers the one read last", {{'q', "1", 0}, {'q', "2", 0}, {'r', "1", 7}, {'r', "2", 7}, {'e', "2", 2}}},
      {"the next reading starts afresh",
       {{'q', "1", 0}, {'r', "1", 9}, {'e', "1", 1}, {'e', "", 0}, {'q', "2", 0}, {'r', "2", 1}, {'e', "2", 1}}},
      {"a download asked for twice is one", {{'q', "1", 0}, {'q', "1", 0}, {'r', "1", 1}, {'e', "1", 1}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDeviceReading reading;
    int look = 0;
    for (const TStep& s : c.Steps) {
      switch (s.What) {
        case 'q': reading.Expect("FAULT", s.Remote); break;
        case 'r':
          reading.Answered("FAULT", s.Remote);
          reading.Brought({"FAULT", std::string("local") + s.Remote, s.Id});
          break;
        case 'f': reading.Answered("FAULT", s.Remote); break;
        default: {
          SCOPED_TRACE(++look);
          const std::vector<TReadRecording> shown = reading.TakeEnded(s.What == 'E');
          ASSERT_EQ(shown.size(), static_cast<size_t>(s.Id));
          if (!shown.empty()) {
            EXPECT_EQ(NewestRead(shown).Local, std::string("local") + s.Remote);
          }
        }
      }
    }
  }
}

}  // namespace
