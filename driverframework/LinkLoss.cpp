/*
 * Decides whether a failed device command also cost the connection, and turns that verdict into a
 * cleared flag and one translated line. TakeLinkLoss is the entry: it asks LinkEnded, which
 * prefers the module's own status to the code list in GoneByCode, and takes the wording from
 * LinkLostText. The texts live in a language group that InitLinkLoss registers at start-up.
 */
#include "LinkLoss.h"

#include "CommDll.h"
#include "Language.h"
#include "ModuleInterface.h"
#include "ModuleVersions.h"
#include "PublicDef.h"

namespace corvanta {

namespace {

constexpr std::string_view kLinkLossGroup = "LinkLoss";

bool GoneByCode(int32_t Result) {
  switch (Result) {
    case CMM_ERR_NOT_OPEN:
    case CMM_ERR_ANSWER_CUT:
    case CMM_ERR_OPEN_SPOILT:
    case CMM_WSAECONNABORTED:
    case CMM_WSAECONNRESET:
    case CMM_WSAENOTCONN:
    case CMM_WSAETIMEDOUT:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool LinkEnded(TCmmDevice& Cmm, int32_t Result) {
  if (Result == rc::Ok || Result == CMM_ERR_ABORTED) return false;
  // Judged before the module is asked, so a status of "1" cannot overrule it.
  if (Result == rc::BadCrc) return true;
  std::string link;
  // Any text but "0" or "1", an empty one included, counts as no answer and leaves the decision to
  // the codes.
  if (Cmm.GetDrvStatus("LINK", link) == rc::Ok && (link == "0" || link == "1")) return link == "0";
  return GoneByCode(Result);
}

// The order of the tests matters: socket codes from 10000 up read as closed, so the timeout is
// picked out first.
std::string LinkLostText(int32_t Result) {
  // A serial line's request that got no valid answer in any try: the device is not
  // heard, whatever the line carried.
  const char* key = Result == CMM_WSAETIMEDOUT || Result == CMM_ERR_NO_ANSWER ? "KEY_LINK_NO_ANSWER"
                    : Result == CMM_ERR_NOT_OPEN || Result >= 10000     ? "KEY_LINK_CLOSED"
                                                                         : "KEY_LINK_BAD_ANSWER";
  return LangText(kLinkLossGroup, key);
}

bool TakeLinkLoss(TCmmDevice& Cmm, int32_t Result, std::atomic<bool>& Connected, std::string& ErrStr,
                  bool OwnLinkGone) {
  // The flag is tested first, so a second failure on a closed device neither asks the module nor
  // overwrites ErrStr. OwnLinkGone skips LinkEnded altogether.
  if (!Connected || Result == rc::Ok || !(OwnLinkGone || LinkEnded(Cmm, Result))) return false;
  Connected = false;
  ErrStr = LinkLostText(Result);
  return true;
}

void InitLinkLoss() {
  RegisterModuleVersion("$Id: LinkLoss.cpp a device link lost $");
  RegisterLangGroup(kLinkLossGroup, {
      {"KEY_LINK_NO_ANSWER", "Połączenie przerwane: urządzenie przestało odpowiadać. Nastąpi ponowne połączenie."},
      {"KEY_LINK_BAD_ANSWER",
       "Połączenie przerwane: urządzenie przysłało niepoprawną odpowiedź. Nastąpi ponowne połączenie."},
      {"KEY_LINK_CLOSED", "Połączenie przerwane przez urządzenie lub sieć. Nastąpi ponowne połączenie."},
  });
}

}  // namespace corvanta
