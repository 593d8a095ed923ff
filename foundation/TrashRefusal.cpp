/*
 * Words the outcome of a move to the trash as one line: texts registered with Polish defaults,
 * chosen by the fault, are joined with quoted paths and, where an error number tells the reason,
 * its message.
 */
#include "TrashRefusal.h"

#include "Language.h"
#include "SafeFile.h"

namespace corvanta {

namespace {
constexpr std::string_view kGroup = "TrashRefusal";

std::string Quoted(const std::string& Path) { return "\"" + Path + "\""; }
}  // namespace

void InitTrashRefusal() {
  RegisterLangGroup(kGroup, {
      {"TXT_NameTaken", "pod tą nazwą jest teraz co innego niż to, o co pytano (nazwy zmienił inny użytkownik)"},
      {"TXT_ChangedMeanwhile", "zmiana w czasie kopiowania do kosza"},
      {"TXT_NothingMoved", "nic nie zostało przeniesione ani usunięte"},
      {"TXT_CopyInTrash", "cała kopia jest w koszu, lecz nie udało się usunąć"},
      {"TXT_RestStays", "to, czego nie usunięto, pozostało na miejscu"},
  });
}

// Registered again where asked for, so that a refusal is worded even where no program set
// the group up (a test, a tool); registering twice keeps the texts loaded.
std::string TrashRefusedText(const TTrashResult& R) {
  InitTrashRefusal();
  const auto text = [](std::string_view Key) { return LangText(kGroup, Key); };
  switch (R.Fault) {
    case TTrashFault::None:
      // No named fault does not yet mean success: R.Gone alone gives the empty text, and an entry
      // that is still there is reported with its error number.
      return R.Gone ? std::string() : Quoted(R.Path) + ": " + ErrnoText(R.Code);
    case TTrashFault::Replaced:
      return Quoted(R.Path) + " " + text("TXT_NameTaken") + "; " + text("TXT_NothingMoved");
    case TTrashFault::Changed:
      return Quoted(R.Inner) + ": " + text("TXT_ChangedMeanwhile") + "; " + text("TXT_NothingMoved");
    case TTrashFault::Partly:
      return Quoted(R.Path) + ": " + text("TXT_CopyInTrash") + " " + Quoted(R.Inner) + ": " + ErrnoText(R.Code) + "; " +
             text("TXT_RestStays");
    case TTrashFault::Failed:
      break;
  }
  // A failure tied to an inner entry names just that entry. "Nothing moved" is added when R.Inner
  // is empty and the path itself is reported.
  if (!R.Inner.empty()) return Quoted(R.Inner) + ": " + ErrnoText(R.Code);
  return Quoted(R.Path) + ": " + ErrnoText(R.Code) + "; " + text("TXT_NothingMoved");
}

}  // namespace corvanta
