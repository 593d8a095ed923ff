/*
 * Walks the pane text once, taking each line's level from its backslash markers and leaving those
 * markers out of the line.
 */
#include "PaneText.h"

namespace corvanta {

std::vector<TPaneLine> SplitPaneText(std::string_view Text) {
  std::vector<TPaneLine> lines;
  TPaneLine current;
  bool open = false;
  auto end = [&] {
    lines.push_back(current);
    current = TPaneLine();
    open = false;
  };
  for (size_t i = 0; i < Text.size(); ++i) {
    char c = Text[i];
    if (c == '\n') {
      end();
      continue;
    }
    if (c == '\r') continue;
    // A backslash before another letter, or at the very end, stays as text. Of several level
    // markers in a line the last one counts.
    if (c == '\\' && i + 1 < Text.size()) {
      char m = Text[i + 1];
      int level = m == 'e' ? 3 : m == 'w' ? 2 : m == 'i' ? 1 : -1;
      if (m == 'n') {
        ++i;
        end();
        continue;
      }
      if (level >= 0) {
        ++i;
        current.Level = level;
        open = true;
        continue;
      }
    }
    current.Text += c;
    open = true;
  }
  if (open) end();
  return lines;
}

}  // namespace corvanta
