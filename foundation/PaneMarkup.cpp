#include "PaneMarkup.h"

namespace corvanta {

namespace {

constexpr std::string_view kMarkers[] = {"", "\\i", "\\w", "\\e"};
constexpr std::string_view kEnds[] = {"\\n", "\n", ""};

// The severity a marker letter sets; false for a letter that is no marker.
bool MarkerSeverity(char c, TSeverity& Severity) {
  switch (c) {
    case 'e': Severity = TSeverity::Error; return true;
    case 'w': Severity = TSeverity::Warning; return true;
    case 'i': Severity = TSeverity::Info; return true;
    default: return false;
  }
}

}  // namespace

std::string PaneQuote(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') continue;  // CR LF is one end
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string PaneLine(const TPaneMessage& Message, TLineEnd End) {
  return PaneLine(Message.Severity, Message.Subject, Message.Text, End);
}

std::string PaneLine(TSeverity Severity, std::string_view Text, TLineEnd End) {
  return PaneLine(Severity, {}, Text, End);
}

std::string PaneLine(TSeverity Severity, std::string_view Subject, std::string_view Text, TLineEnd End) {
  const std::string_view marker = kMarkers[PaneLevel(Severity)];
  // A line the text ends inside is ended as the writer ends its lines; an open line's
  // inner ones by the markup.
  const std::string_view inner = kEnds[static_cast<int>(End == TLineEnd::Open ? TLineEnd::Markup : End)];
  // A line the writer ends has its own end: the text's last one goes. A piece of a
  // stream (an open line) keeps all of its ends.
  if (End != TLineEnd::Open)
    while (Text.ends_with('\n') || Text.ends_with('\r')) Text.remove_suffix(1);
  std::string out;
  if (!Subject.empty()) (out += PaneQuote(Subject)) += ": ";
  // Each line of the text is a line of the pane at the message's severity; a carriage
  // return goes, as the reader drops it (a CR LF cut between two pieces stays one end).
  for (size_t start = 0;;) {
    const size_t at = Text.find('\n', start);
    for (char c : Text.substr(start, at == std::string_view::npos ? at : at - start)) {
      if (c == '\\') out += "\\\\";
      else if (c != '\r') out += c;
    }
    if (at == std::string_view::npos) break;
    (out += marker) += inner;
    start = at + 1;
    if (start == Text.size()) return out;  // a piece that ended its last line
  }
  out += marker;
  out += kEnds[static_cast<int>(End)];
  return out;
}

void TPaneTextParser::Feed(std::string_view Piece, const TLineFn& OnLine) {
  TPaneLine line;
  line.Severity = FSeverity;
  auto end = [&] {
    OnLine(line, true);
    line = TPaneLine();
  };
  for (char c : Piece) {
    if (FEscape) {
      FEscape = false;
      if (c == 'n') {
        end();
      } else if (c == '\\') {
        line.Text += '\\';
      } else if (!MarkerSeverity(c, line.Severity)) {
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
  FSeverity = line.Severity;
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
    size_t slashes = 0;
    for (size_t i = out.size() - 1; i > 0 && out[i - 1] == '\\'; --i) ++slashes;
    if (slashes % 2 == 1) return out;
  }
  return out + std::string(kEnds[static_cast<int>(TLineEnd::Markup)]);
}

TPaneMessage PaneDriverMessage(std::string_view Text) {
  TPaneMessage message;
  bool marked = false;  // the last marker counts: the first one met from the end
  for (;;) {
    if (Text.ends_with('\n') || Text.ends_with('\r')) {
      Text.remove_suffix(1);
    } else if (Text.size() >= 2 && Text[Text.size() - 2] == '\\' &&
               std::string_view("ewin").find(Text.back()) != std::string_view::npos) {
      TSeverity severity;
      if (!marked && MarkerSeverity(Text.back(), severity)) {
        message.Severity = severity;
        marked = true;
      }
      Text.remove_suffix(2);
    } else {
      message.Text = Text;
      return message;
    }
  }
}

std::string PaneDriverText(TSeverity Severity, std::string_view Text) {
  std::string out(Text);
  out += kMarkers[PaneLevel(Severity)];
  out += kEnds[static_cast<int>(TLineEnd::Markup)];
  return out;
}

std::string PaneStripMarkers(std::string_view Text) {
  TSeverity severity;
  while (Text.size() >= 2 && Text[Text.size() - 2] == '\\' && MarkerSeverity(Text.back(), severity))
    Text.remove_suffix(2);
  return std::string(Text);
}

bool PaneHasMarkers(std::string_view Text) {
  for (size_t i = 0; i + 1 < Text.size(); ++i) {
    if (Text[i] != '\\') continue;
    TSeverity severity;
    if (Text[i + 1] == 'n' || MarkerSeverity(Text[i + 1], severity)) return true;
    if (Text[i + 1] == '\\') ++i;  // an escaped backslash
  }
  return false;
}

}  // namespace corvanta
