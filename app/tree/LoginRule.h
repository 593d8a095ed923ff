#pragma once
// The one rule of a command that needs a level logged in. Before it goes, the login is
// asked for when the level its service-definition item names is above the one the
// driver grants; when it still comes back refused for the level (rc::NoPermission, the
// code every driver gives for it: the level changed meanwhile, or only the device knew
// it), the login is asked for the same way. Granted, the same command goes again. A
// password the device refused is said and asked for again; a login that failed ends the
// command, and so does a prompt the user left, whose refusal is said once. No windows:
// the window that sends feeds each answer in and does what the rule says next.
#include <cstdint>
#include <string>

namespace corvanta {

// Whether a command whose item names the level Needed waits for a login at Granted.
bool NeedsLogin(int Needed, int Granted);
// Whether a command came back refused for the level logged in.
bool RefusedForLevel(int32_t Code);

class TLoginRule {
public:
  enum class TStep {
    Send,             // the command goes (again)
    AskLogin,         // the password prompt, saying Why()
    PasswordRefused,  // the device took the password typed for no level: said, then asked again
    Answered,         // the command's own answer: handled as any other
    Refused,          // the prompt was left: the refusal (Why()) is said once
    LoginFailed,      // the login failed: its job's failure says it; Why() is its text
  };

  // Needed: the level the command's item names.
  explicit TLoginRule(int Needed) : FNeeded(Needed) {}

  // Before the command goes, at the level granted now.
  TStep Start(int Granted);
  // The command's answer: its code and the driver's text, without markers.
  TStep Sent(int32_t Code, const std::string& Text);
  // The user left the prompt (Cancel, Esc), or no login could be asked for.
  TStep Left();
  // The login's answer: its code and text, whether the device took the password typed
  // for no level, and the level granted after it.
  TStep LoggedIn(int32_t Code, const std::string& Text, bool PasswordRefused, int Granted);

  // Why the prompt asks now, or why the command ended.
  const std::string& Why() const { return FWhy; }

private:
  // The refusal of a level below Needed: "no permission (ADMIN)".
  std::string LevelText() const;
  TStep Ask(std::string Reason);

  int FNeeded;
  std::string FWhy;
  // Why the login was asked for at first (the level, the device's refusal): what the
  // command's end says when the prompt is left, whatever a refused password said since.
  std::string FReason;
};

}  // namespace corvanta
