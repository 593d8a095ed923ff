/*
 * Reads and writes the backslash markup of pane text: n ends a line, e, w and i set its level, and
 * a doubled backslash stands for one. The parser keeps a pending escape and the current level
 * between calls, so a piece may be cut anywhere. Text of an unfinished line is handed over at
 * once, flagged false, and is not kept.
 */
#include "PaneText.h"

namespace corvanta {

void TPaneTextParser::Feed(std::string_view Piece, const TLineFn& OnLine) {
  TPaneLine line;
  line.Level = FLevel;
  auto end = [&] {
    OnLine(line, true);
    line = TPaneLine();
  };
  for (char c : Piece) {
    if (FEscape) {
      FEscape = false;
      switch (c) {
        case 'n': end(); break;
        case 'e': line.Level = 3; break;
        case 'w': line.Level = 2; break;
        case 'i': line.Level = 1; break;
        case '\\': line.Text += '\\'; break;
        default:
          // An unknown escape is plain text, so both characters stay.
          line.Text += '\\';
          line.Text += c;
      }
      continue;
    }
    if (c == '\n') {
      end();
    } else if (c == '\\') {
      FEscape = true;
    } else if (c != '\r') {
      line.Text += c;
    }
  }
  FLevel = line.Level;
  if (!line.Text.empty()) OnLine(line, false);
}

std::string PanePlainText(std::string_view Text) {
  std::string out;
  TPaneTextParser parser;
  parser.Feed(Text, [&out](const TPaneLine& Line, bool) { out += Line.Text + "\n"; });
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string PaneMessage(std::string_view Text) {
  std::string out(Text);
  if (out.empty() || out.back() == '\n') return out;
  if (out.back() == 'n') {
    // An odd run of backslashes before the n makes it a line end; with an even run they pair up as
    // literal backslashes and the n is a letter, so an end is still added.
    size_t slashes = 0;
    for (size_t i = out.size() - 1; i > 0 && out[i - 1] == '\\'; --i) ++slashes;
    if (slashes % 2 == 1) return out;
  }
  return PaneLine(TSeverity::Normal, out);
}

std::string PaneQuote(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n' || c == '\r') {
      // The CR is skipped and the LF writes the single space.
      if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') continue;  // CR LF is one end
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string PaneTrimMarkers(std::string_view Text) {
  for (;;) {
    if (Text.ends_with('\n') || Text.ends_with('\r')) {
      Text.remove_suffix(1);
    } else if (Text.size() >= 2 && Text[Text.size() - 2] == '\\' &&
               std::string_view("ewin").find(Text.back()) != std::string_view::npos) {
      Text.remove_suffix(2);
    } else {
      return std::string(Text);
    }
  }
}

std::string PaneLevelLine(TSeverity Severity, std::string_view Subject, std::string_view Text) {
  return PaneLine(Severity, PaneQuote(Subject), PaneQuote(Text), TLineEnd::LineFeed);
}

}  // namespace corvanta
