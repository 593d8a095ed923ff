#pragma once
// Lines of the message pane as the program's windows and device objects write them;
// the markup itself is written and read in foundation PaneMarkup.
#include <string>
#include <string_view>

#include "PaneMarkup.h"

namespace corvanta {

// One line of the pane ended by a line feed: Subject, ": " and Text, each quoted; an
// empty Subject is left out with its ": ".
inline std::string PaneLevelLine(TSeverity Severity, std::string_view Subject, std::string_view Text) {
  return PaneLine(Severity, Subject, Text, TLineEnd::LineFeed);
}

// An error line: the one way the program's errors reach the pane.
inline std::string PaneErrorLine(std::string_view Subject, std::string_view Text) {
  return PaneLevelLine(TSeverity::Error, Subject, Text);
}

}  // namespace corvanta
