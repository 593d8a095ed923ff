#pragma once
// A line for the message pane and its log, written in the pane's markup: the line's
// severity is a backslash and "i", "w" or "e" in it, its end a backslash and "n" or a
// line feed. Every layer makes its lines here, so that no text carries those markers
// by hand; the pane (foundation/gui PaneText) reads them back.
//
//   Out(PaneLine(TSeverity::Error, Text));               // Text\e\n
//   Out(PaneLine(TSeverity::Info, "Ok."));               // Ok.\i\n
//   Out(PaneLine(TSeverity::Warning, Device, Text, TLineEnd::LineFeed));
#include <string>
#include <string_view>

namespace corvanta {

// The pane's levels 0 ... 3: normal (black), information (green), warning (blue),
// error (red and bold; it shows a hidden pane).
enum class TSeverity { Normal, Info, Warning, Error };

enum class TLineEnd {
  Markup,    // a backslash and "n", as the drivers and the windows write
  LineFeed,  // as the device objects write to the pipe
  Open,      // none: a later piece continues the line, or the receiver ends it
};

// Text, the severity's marker (none for Normal) and the line end.
std::string PaneLine(TSeverity Severity, std::string_view Text, TLineEnd End = TLineEnd::Markup);
// The same line about Subject (a device, a file): "Subject: Text"; an empty Subject is
// left out with its ": ".
std::string PaneLine(TSeverity Severity, std::string_view Subject, std::string_view Text,
                     TLineEnd End = TLineEnd::Markup);

}  // namespace corvanta
