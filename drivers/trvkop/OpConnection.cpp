/*
 * Reads the pause from the "WAITMS=" item of a connection string and rebuilds the string without
 * that item. TOpDevice's constructor uses both on the same text, and IsWaitItem decides for both
 * what counts as the item.
 */
#include "OpConnection.h"

#include <vector>

#include "AsciiText.h"
#include "DotNumber.h"
#include "HxStrUtils.h"
#include "XmlLightFormat.h"

namespace corvanta::op {

namespace {

bool IsWaitItem(std::string_view Item) { return Item.size() >= 7 && SameText(Item.substr(0, 7), "WAITMS="); }

}  // namespace

uint32_t WaitPauseFromConnStr(std::string_view ConnStr) {
  std::vector<std::string> items;
  StringToStrings(ConnStr, items, ';');
  for (const std::string& item : items) {
    int32_t ms = 0;
    // An unreadable or out-of-range value is passed over, and a later item may still count:
    // "WAITMS=70000;WAITMS=50" gives 50.
    if (IsWaitItem(item) && TextToInt(TrimText(item.substr(7)), ms) && ms >= 0 && ms <= 60000)
      return static_cast<uint32_t>(ms);
  }
  return 1000;
}

std::string WithoutWaitItem(std::string_view ConnStr) {
  std::vector<std::string> items;
  StringToStrings(ConnStr, items, ';');
  // Drops every such item, also one whose value was refused above.
  std::erase_if(items, [](const std::string& Item) { return IsWaitItem(Item); });
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ";" : "") + items[i];
  return out;
}

}  // namespace corvanta::op
