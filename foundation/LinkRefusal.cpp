#include "LinkRefusal.h"

#include "Language.h"

namespace corvanta {

namespace {
constexpr std::string_view kGroup = "LinkRefusal";
}

void InitLinkRefusal() {
  RegisterLangGroup(kGroup, {
      {"TXT_IsLink", "jest dowiązaniem"},
      {"TXT_MadeByUser", "utworzonym przez użytkownika"},
      {"TXT_NothingWritten", "nic nie zostanie przez nie zapisane"},
      {"TXT_NothingRead", "nic nie zostanie przez nie odczytane"},
      {"TXT_NotTheLock", "jest dowiązaniem lub plikiem o kilku nazwach; nie służy jako blokada folderu"},
      {"TXT_NameOwner", "właściciel: użytkownik"},
  });
}

// Registered again where asked for, so that a refusal is worded even where no program set
// the group up (a test, a tool); registering twice keeps the texts loaded.
std::string LinkRefusedText(const ELinkRefused& E) {
  InitLinkRefusal();
  std::string text = "\"" + E.Path + "\" " + LangText(kGroup, "TXT_IsLink");
  if (!IsOwnLinkOwner(E.Owner)) text += " " + LangText(kGroup, "TXT_MadeByUser") + " " + std::to_string(E.Owner);
  return text + "; " + LangText(kGroup, E.Reading ? "TXT_NothingRead" : "TXT_NothingWritten");
}

std::string LockRefusedText(const std::string& File, unsigned Owner) {
  InitLinkRefusal();
  std::string text = "\"" + File + "\" " + LangText(kGroup, "TXT_NotTheLock");
  // Another user's name in the folder is that user's doing, not the disk's.
  if (!IsOwnLinkOwner(Owner)) text += " (" + LangText(kGroup, "TXT_NameOwner") + " " + std::to_string(Owner) + ")";
  return text;
}

}  // namespace corvanta
