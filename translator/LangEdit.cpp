#include "LangEdit.h"

#include <filesystem>
#include <string_view>
#include <utility>

#include "Exception.h"

namespace corvanta {

bool CheckGroups(const TXLangCfg& Cfg, const TLangMsg& OnMsg) {
  bool ok = true;
  const size_t n = Cfg.ChildCount();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      TXLangGroup* a = Cfg.GetItem(i);
      TXLangGroup* b = Cfg.GetItem(j);
      if (!a || !b || a->XName() != b->XName()) continue;
      ok = false;
      if (OnMsg) OnMsg("Błąd: dwie grupy o tej nazwie : " + a->XName() + "\\n");
    }
  return ok;
}

void ImportPhrase(TXLangGroup& Group, bool AllItems, const std::string& OrgTxt, const std::string& NewTxt,
                  const TLangChange& OnChange) {
  for (size_t i = 0; i < Group.ChildCount(); ++i) {
    TXLangItem* item = Group.GetItem(i);
    if (!item || (!AllItems && IsTranslated(*item))) continue;
    if (item->OrgText != OrgTxt || item->Text == NewTxt) continue;
    const std::string old = item->Text;
    item->Text = NewTxt;
    if (OnChange) OnChange(*item, old);
  }
}

void ImportText(TXLangCfg& Cfg, bool ByGroup, bool AllItems, const std::string& NewTxt, const std::string& OrgTxt,
                const std::string& GroupName, const TLangChange& OnChange) {
  for (size_t i = 0; i < Cfg.ChildCount(); ++i) {
    TXLangGroup* group = Cfg.GetItem(i);
    if (!group || (ByGroup && group->XName() != GroupName)) continue;
    ImportPhrase(*group, AllItems, OrgTxt, NewTxt, OnChange);
  }
}

void ImportFile(TXLangCfg& Cfg, const std::string& FileName, bool ByGroup, bool AllItems, const TLangChange& OnChange) {
  std::unique_ptr<TXLangCfg> other = LoadLangFile(FileName, {});
  if (other->Language != Cfg.Language) throw Exception("Nie zgadza się nazwa języka dla importowanego pliku.");
  for (size_t g = 0; g < other->ChildCount(); ++g) {
    TXLangGroup* group = other->GetItem(g);
    if (!group) continue;
    for (size_t i = 0; i < group->ChildCount(); ++i) {
      TXLangItem* item = group->GetItem(i);
      if (item && IsTranslated(*item))
        ImportText(Cfg, ByGroup, AllItems, item->Text, item->OrgText, group->XName(), OnChange);
    }
  }
}

std::string NodeMessageText(const std::string& Text) {
  static const std::pair<std::string_view, std::string_view> words[] = {
      {"ExecAttrib error : ", "Atrybut error : "}, {"Parameter resolve error : ", "Parametr resolve error : "}};
  for (const auto& [from, to] : words)
    if (Text.compare(0, from.size(), from) == 0) return std::string(to) + Text.substr(from.size());
  return Text;
}

std::unique_ptr<TXLangCfg> LoadLangFile(const std::string& FileName, const TLangMsg& AOnMsg) {
  TLangMsg OnMsg;
  if (AOnMsg) OnMsg = [AOnMsg](const std::string& Text) { AOnMsg(NodeMessageText(Text)); };
  std::error_code ec;
  if (!std::filesystem::is_regular_file(FileName, ec)) throw Exception("Nie istnieje plik : " + FileName);
  auto cfg = NewNode<TXLangCfg>(nullptr, {}, OnMsg);
  TLhXmlDocument doc(OnMsg);
  try {
    doc.LoadFromFile(FileName, frForceBase);
  } catch (const std::exception& e) {
    throw Exception(std::string(e.what()) + " : " + FileName);
  }
  // A file cut short would be saved back without its missing end.
  if (doc.CutShort()) throw Exception("Plik jest niekompletny : " + FileName);
  if (!doc.MainNode || doc.MainNode->NodeName() != TXLangCfg::ClassTName())
    throw Exception("To nie jest plik języka (brak " + std::string(TXLangCfg::ClassTName()) + ") : " + FileName);
  cfg->CopyNodes(*doc.MainNode, frNoForceBase);
  return cfg;
}

void SaveLangFile(TXLangCfg& Cfg, const std::string& FileName) { Cfg.SaveToFile(FileName); }

}  // namespace corvanta
