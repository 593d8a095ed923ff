#pragma once
// A message for the message pane and its log is a value: its severity, what it is about
// (a device, a file) and its text. Where it has to travel as text (the pipe the drivers
// and the device threads write, a callback that passes text on), it is written in the
// pane's markup here and read back here, nowhere else:
//
//   line feed, or backslash "n"     ends the line
//   backslash "i", "w", "e"         the line is information, a warning, an error
//   two backslashes                 one backslash of the text
//   backslash and anything else     both characters stay in the text
//
// The writer doubles every backslash of a subject or a text, so that no text changes a
// line's level, whatever it holds; each line of a text is a line of the pane at the
// message's severity (a subject's line ends are blanks).
//
//   Out(PaneLine(TSeverity::Error, Text));               // Text\e\n
//   Out(PaneLine(TSeverity::Info, "Ok."));               // Ok.\i\n
//   Out(PaneLine(TSeverity::Warning, Device, Text, TLineEnd::LineFeed));
#include <functional>
#include <string>
#include <string_view>

namespace corvanta {

// The pane's levels 0 ... 3: normal (black), information (green), warning (blue),
// error (red and bold; it shows a hidden pane).
enum class TSeverity { Normal, Info, Warning, Error };

inline int PaneLevel(TSeverity Severity) { return static_cast<int>(Severity); }

struct TPaneMessage {
  TSeverity Severity = TSeverity::Normal;
  std::string Subject;  // empty: the text alone
  std::string Text;
  bool operator==(const TPaneMessage&) const = default;
};

enum class TLineEnd {
  Markup,    // a backslash and "n", as the drivers and the windows write
  LineFeed,  // as the device objects write to the pipe
  Open,      // none: a later piece continues the line, or the receiver ends it
};

// The message's line: "Subject: Text" (an empty Subject is left out with its ": "),
// the severity's marker (none for Normal) and the line end. A text of several lines
// gives as many lines, each with the marker; the text's own last line end goes.
std::string PaneLine(const TPaneMessage& Message, TLineEnd End = TLineEnd::Markup);
std::string PaneLine(TSeverity Severity, std::string_view Text, TLineEnd End = TLineEnd::Markup);
std::string PaneLine(TSeverity Severity, std::string_view Subject, std::string_view Text,
                     TLineEnd End = TLineEnd::Markup);

// Text quoted whole in the markup: each backslash doubled and each line end a blank, so
// a device path (A:\events.log) or a message of several lines stays one line, as written.
std::string PaneQuote(std::string_view Text);

// A line read back from the markup.
struct TPaneLine {
  std::string Text;
  TSeverity Severity = TSeverity::Normal;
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
  void Reset() {
    FEscape = false;
    FSeverity = TSeverity::Normal;
  }

private:
  bool FEscape = false;
  TSeverity FSeverity = TSeverity::Normal;  // of the line the last piece left open
};

// The text a person reads in the markup, for a message box: markers gone, each line
// end a line feed, no line feed at the end ("Błąd, Brak uprawnień\e\n" gives
// "Błąd, Brak uprawnień").
std::string PanePlainText(std::string_view Text);

// Text passed on as one whole message: the markup's line end appended unless the text
// ends its line already (a line feed, or a backslash and "n" that is not an escaped
// backslash followed by "n"). An empty text stays empty.
std::string PaneMessage(std::string_view Text);

// A driver's message (a job's error text) as a value: the markers and line ends it
// closes with give its severity and go ("Błąd, Brak uprawnień\e\n" is an error
// "Błąd, Brak uprawnień"); backslashes before them stay, as the device paths they
// mostly are.
TPaneMessage PaneDriverMessage(std::string_view Text);
// What PaneDriverMessage reads: a driver's message as a job's error text, the text as it
// is, closed by the severity's marker and the markup's line end ("Błąd, ...\e\n").
std::string PaneDriverText(TSeverity Severity, std::string_view Text);
inline std::string PaneTrimMarkers(std::string_view Text) { return PaneDriverMessage(Text).Text; }

// A stored text with the markers it ends with taken off (a translation of a text that
// once carried its severity): "Obcięcie\e" gives "Obcięcie".
std::string PaneStripMarkers(std::string_view Text);
// Whether Text holds a level marker or the markup's line end anywhere.
bool PaneHasMarkers(std::string_view Text);

}  // namespace corvanta
