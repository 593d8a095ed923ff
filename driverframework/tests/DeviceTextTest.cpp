// Device texts enter the driver as UTF-8 through one conversion.
#include <gtest/gtest.h>

#include "Cp1250.h"
#include "DeviceText.h"

using namespace corvanta;

TEST(DeviceText, CodePageTextAndMarkedUtf8BothBecomeUtf8) {
  const std::string polish = "ĄĆĘŁŃÓŚŹŻąćęłńóśźż";
  struct Case {
    std::string Bytes, Expected;
  } cases[] = {
      {Utf8ToCp1250("STATION=" + polish), "STATION=" + polish},
      {"\xA3\xF3\x64\x9F", "Łódź"},
      {"\xEF\xBB\xBF" + polish, polish},  // marked: UTF-8 already, the mark goes
      {"", ""},
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceText(c.Bytes), c.Expected) << c.Bytes;
    EXPECT_TRUE(IsValidUtf8(DeviceText(c.Bytes)));
  }
}
