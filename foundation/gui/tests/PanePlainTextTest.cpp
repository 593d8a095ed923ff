#include <gtest/gtest.h>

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
