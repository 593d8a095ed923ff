#pragma once
// The message pane's markup: a line ends with a line feed or with a backslash and
// "n"; a backslash and "e", "w" or "i" make the line an error, warning or information.
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

struct TPaneLine {
  std::string Text;
  int Level = 0;  // 0 normal, 1 information, 2 warning, 3 error
};

// The lines of Text; a last line without its end is a line too. Carriage returns go.
std::vector<TPaneLine> SplitPaneText(std::string_view Text);

}  // namespace corvanta
