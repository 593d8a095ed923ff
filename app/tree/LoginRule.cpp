/*
 * Each call turns one outcome into the next step and keeps the text for it: FNeeded stays fixed,
 * FWhy follows the latest stop, and FReason changes only through Ask.
 */
#include "LoginRule.h"

#include "PublicDef.h"
#include "TreeAct.h"

namespace corvanta {

// Equal levels pass: Needed 2 with Granted 2 asks for no login, Granted 1 does.
bool NeedsLogin(int Needed, int Granted) { return Granted < Needed; }

bool RefusedForLevel(int32_t Code) { return Code == rc::NoPermission; }

std::string TLoginRule::LevelText() const {
  std::string text;
  GetPublicErrStr(rc::NoPermission, text, 0);
  return text + " (" + std::string(PermissionToStr(static_cast<TPermission>(FNeeded))) + ")";
}

TLoginRule::TStep TLoginRule::Ask(std::string Reason) {
  FWhy = FReason = std::move(Reason);
  return TStep::AskLogin;
}

TLoginRule::TStep TLoginRule::Start(int Granted) {
  return NeedsLogin(FNeeded, Granted) ? Ask(LevelText()) : TStep::Send;
}

TLoginRule::TStep TLoginRule::Sent(int32_t Code, const std::string& Text) {
  if (!RefusedForLevel(Code)) return TStep::Answered;
  return Ask(Text.empty() ? LevelText() : Text);
}

TLoginRule::TStep TLoginRule::Left() {
  FWhy = FReason;
  return TStep::Refused;
}

TLoginRule::TStep TLoginRule::LoggedIn(int32_t Code, const std::string& Text, bool PasswordRefused, int Granted) {
  if (Code != 0) {
    FWhy = Text;
    return TStep::LoginFailed;
  }
  // Checked before the level, which a refused password may also leave too low; the user would
  // otherwise read the wrong reason.
  if (PasswordRefused) {
    FWhy = TreeActText("TXT_LoginRefused");
    return TStep::PasswordRefused;
  }
  // A level granted still below the one named (the operator's password for the
  // administrator's command) is asked for again, saying which.
  if (NeedsLogin(FNeeded, Granted)) {
    // Set without Ask, so FReason still holds the first refusal for Left.
    FWhy = LevelText();
    return TStep::AskLogin;
  }
  return TStep::Send;
}

}  // namespace corvanta
