/*
 * Keeps a pointer to the driver's text table, without copying it, and fills the dictionary's group
 * from it at start-up or on a later lookup.
 */
#include "RecorderTexts.h"

#include <atomic>

#include "Language.h"

namespace corvanta {

namespace {

std::atomic<const TTextItem*> gTableData{nullptr};
std::atomic<size_t> gTableSize{0};

void RegisterGroup() {
  TXLangCfg& dict = GlobDictionary();
  if (dict.Find(ThreadUnitGroup)) return;
  TXLangGroup* g = dict.AddGroup(ThreadUnitGroup);
  const TTextItem* data = gTableData.load();
  for (size_t i = 0; data && i < gTableSize.load(); ++i) g->AddItem(data[i].Key, data[i].Text);
}

}  // namespace

void InitThreadUnitTexts(std::span<const TTextItem> Table) {
  // Size before pointer: on the first call, RegisterGroup cannot meet a set pointer with a size
  // still 0.
  gTableSize = Table.size();
  gTableData = Table.data();
  RegisterGroup();
}

std::string ThreadText(std::string_view Key) {
  TXLangGroup* g = GlobDictionary().Find(ThreadUnitGroup);
  if (!g) {
    RegisterGroup();
    g = GlobDictionary().Find(ThreadUnitGroup);
  }
  return g->Value(Key);
}

}  // namespace corvanta
