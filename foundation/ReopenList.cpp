#include "ReopenList.h"

#include <sys/stat.h>

#include <algorithm>

#include "FolderWalk.h"
#include "IniFile.h"

namespace corvanta {

void TReopenList::AddFile(const std::string& FileName) {
  // stable_partition keeps the matches (all equal) and the rest in their order.
  auto firstOther = std::stable_partition(Items.begin(), Items.end(),
                                          [&](const TReopenItem& it) { return it.FileName == FileName; });
  if (firstOther == Items.begin()) Items.insert(Items.begin(), TReopenItem{FileName});
}

void TReopenList::LoadFromIni(const TMemIniFile& Ini, std::string_view Section) {
  std::vector<std::string> found;
  for (uint32_t n = 0;; ++n) {
    std::string value = Ini.ReadString(Section, "N" + std::to_string(n), "");
    if (value.empty()) break;
    found.push_back(std::move(value));
  }
  for (auto it = found.rbegin(); it != found.rend(); ++it) AddFile(*it);
}

void TReopenList::SaveToIni(TMemIniFile& Ini, std::string_view Section) const {
  Ini.EraseSection(Section);
  const size_t count = std::min(Items.size(), static_cast<size_t>(std::max(MaxCount, 0)));
  for (size_t i = 0; i < count; ++i) Ini.WriteString(Section, "N" + std::to_string(i), Items[i].FileName);
}

std::string TReopenList::GetLastFile() const { return Items.empty() ? std::string() : Items.front().FileName; }

std::vector<TReopenList::MenuEntry> TReopenList::MenuEntries() const {
  std::vector<MenuEntry> entries;
  const size_t count = std::min(Items.size(), static_cast<size_t>(std::max(MaxCount, 0)));
  for (size_t i = 0; i < count; ++i) {
    // Looked at through the walk (FolderWalk.h): a folder of the data tree another user
    // swapped for his link is not looked into.
    struct stat st;
    if (!LookAtFile(Items[i].FileName, st)) continue;
    entries.push_back({static_cast<int32_t>(i), std::to_string(i + 1) + ". " + Items[i].FileName});
  }
  return entries;
}

}  // namespace corvanta
