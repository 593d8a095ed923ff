#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

class TMemIniFile;

// One recent file. The menu item that shows it belongs to the windowed layer.
struct TReopenItem {
  std::string FileName;
};

// The most recently used files, newest first.
class TReopenList {
public:
  explicit TReopenList(int32_t MaxCount) : MaxCount(MaxCount) {}

  // Moves every entry with exactly this path (case matters) to the front, or inserts
  // a new one there. The list is not cut to MaxCount here.
  void AddFile(const std::string& FileName);

  // Keys "N0", "N1", ... up to the first empty or missing one; "N0" ends up first.
  void LoadFromIni(const TMemIniFile& Ini, std::string_view Section);
  // Erases the section and writes the first min(count, MaxCount) paths.
  void SaveToIni(TMemIniFile& Ini, std::string_view Section) const;

  // The newest path, or "" when the list is empty.
  std::string GetLastFile() const;

  // What the recent-files menu shows: for the first min(count, MaxCount) entries whose
  // file exists, the entry's index (the item's tag) and "k. path" with k its position
  // counted from 1, so numbers skip missing files.
  struct MenuEntry {
    int32_t Tag;
    std::string Caption;
  };
  std::vector<MenuEntry> MenuEntries() const;

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  const TReopenItem& Item(int32_t i) const { return Items.at(static_cast<size_t>(i)); }

  int32_t MaxCount;

private:
  std::vector<TReopenItem> Items;
};

}  // namespace corvanta
