#pragma once
// A message that a timer would repeat, said once: the first message passes, the same
// message again does not, a different one passes (the condition changed), and after
// Clear (the condition ended) the next one passes again.
//
//   TReportOnce Reported;
//   if (Reported.Pass(text)) Out(text);   // on every failed tick
//   Reported.Clear();                     // on a tick that went well
#include <string>
#include <string_view>

namespace corvanta {

class TReportOnce {
public:
  // True when Text differs from the last message passed since the last Clear.
  bool Pass(std::string_view Text);
  void Clear() {
    FLast.clear();
    FHeld = false;
  }

private:
  std::string FLast;
  bool FHeld = false;  // FLast holds a message (an empty one included)
};

}  // namespace corvanta
