#include "CmmLang.h"

namespace corvanta {

TCmmTexts ReadCmmLangGroup(const std::string& ModuleFile, std::string_view Language, std::string_view Group,
                           std::span<const TLangText> BuiltIn, bool ServiceMode) {
  if (ServiceMode && !ModuleFile.empty()) {
    // The language list of a dictionary of the module's own group writes it, as a
    // driver's list writes the driver's.
    auto dict = NewNode<TXLangCfg>();
    RegisterLangGroup(*dict, Group, BuiltIn);
    TLanguageList list(*dict);
    list.ServiceMode = true;
    list.LoadLanguages(ModuleFile);
    list.FSetActivLanguge(std::string(Language));
  }
  TCmmTexts texts = ReadLangGroup(ModuleFile, Language, Group, BuiltIn);
  for (const TLangText& t : BuiltIn)
    if (auto it = texts.find(t.Key); it != texts.end() && it->second.empty()) it->second = t.Text;
  return texts;
}

std::string EscapeCmmXml(std::string_view Text) {
  std::string out;
  for (char c : Text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace corvanta
