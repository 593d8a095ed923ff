#include "PaneMarkup.h"

namespace corvanta {

std::string PaneLine(TSeverity Severity, std::string_view Text, TLineEnd End) {
  return PaneLine(Severity, {}, Text, End);
}

std::string PaneLine(TSeverity Severity, std::string_view Subject, std::string_view Text, TLineEnd End) {
  static constexpr std::string_view kMarkers[] = {"", "\\i", "\\w", "\\e"};
  static constexpr std::string_view kEnds[] = {"\\n", "\n", ""};
  std::string out;
  if (!Subject.empty()) (out += Subject) += ": ";
  out += Text;
  out += kMarkers[static_cast<int>(Severity)];
  out += kEnds[static_cast<int>(End)];
  return out;
}

}  // namespace corvanta
