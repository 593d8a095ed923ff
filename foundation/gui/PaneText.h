#pragma once
// The message pane's markup: a line ends with a line feed or with a backslash and
// "n"; a backslash and "e", "w" or "i" make the line an error, warning or information;
// two backslashes stand for one, a backslash before anything else stays in the text.
#include <functional>
#include <string>
#include <string_view>

#include "PaneMarkup.h"

namespace corvanta {

struct TPaneLine {
  std::string Text;
  int Level = 0;  // 0 normal, 1 information, 2 warning, 3 error
};

// Reads the markup piece by piece, as a pipe delivers it: a backslash that ends one
// piece still escapes the first character of the next, and a line left open keeps its
// level in the next piece unless a marker there changes it.
class TPaneTextParser {
public:
  using TLineFn = std::function<void(const TPaneLine& Line, bool Ended)>;
  // Calls OnLine for every line Piece ends (Ended true) and last for the open rest of
  // the piece, when there is one (Ended false). Carriage returns go.
  void Feed(std::string_view Piece, const TLineFn& OnLine);
  // A backslash ended the last piece.
  bool EscapePending() const { return FEscape; }
  void Reset() {
    FEscape = false;
    FLevel = 0;
  }

private:
  bool FEscape = false;
  int FLevel = 0;  // of the line the last piece left open
};

// The text a person reads in the markup, for a message box: markers gone, each line
// end a line feed, no line feed at the end ("Błąd, Brak uprawnień\e\n" gives
// "Błąd, Brak uprawnień").
std::string PanePlainText(std::string_view Text);

// Text as one whole message of the pane: the markup's line end ("\\n") appended unless
// the text ends its line already (a line feed, or a backslash and "n" that is not an
// escaped backslash followed by "n"). An empty text stays empty.
std::string PaneMessage(std::string_view Text);

// Text quoted whole in the markup: each backslash doubled and each line end a blank, so
// a device path (A:\events.log) or a message of several lines stays one line, as written.
std::string PaneQuote(std::string_view Text);

// A driver's message as plain text: the markers and line ends it closes with go
// ("Błąd, Brak uprawnień\e\n" gives "Błąd, Brak uprawnień"); backslashes before
// them stay, as the device paths they mostly are.
std::string PaneTrimMarkers(std::string_view Text);

// One line of the pane ended by a line feed: Subject, ": " and Text, each quoted; an
// empty Subject is left out with its ": ".
std::string PaneLevelLine(TSeverity Severity, std::string_view Subject, std::string_view Text);

// An error line: the one way the program's errors reach the pane.
inline std::string PaneErrorLine(std::string_view Subject, std::string_view Text) {
  return PaneLevelLine(TSeverity::Error, Subject, Text);
}

}  // namespace corvanta
