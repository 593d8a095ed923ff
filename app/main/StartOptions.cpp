/*
 * Turns the user's registry values and the command line into the start modes held in TProgCfg, and
 * builds the texts shown at start. ReadRegistryModes is meant to run before ApplySwitches: both
 * can only turn a mode on, and a password switch replaces the stored password. SwitchName decides
 * what counts as a switch for ApplySwitches and TakeSecretSwitches, while RecordingArguments picks
 * out the other arguments. StartNotice and MainCaption take their wording from the MainUnit
 * language group.
 */
#include "StartOptions.h"

#include <cstring>

#include "AsciiText.h"
#include "Language.h"
#include "ProgCfg.h"
#include "Registry.h"

namespace corvanta {

// Cfg is changed in place. A stored 0 leaves a mode as it was instead of turning it off.
std::vector<std::string> ReadRegistryModes(const TRegistryStore& Store, TProgCfg& Cfg) {
  std::vector<std::string> ignored;
  // Each value has its own try block, so one of the wrong type costs a line in the result and not
  // the values after it.
  auto readFlag = [&](std::string_view name, bool& mode) {
    try {
      if (auto v = Store.ReadInteger(TRegRoot::CurrentUser, kRegistryKey, name); v && *v != 0) mode = true;
    } catch (const ERegistryError& e) {
      ignored.push_back(std::string(name) + ": " + e.what());
    }
  };
  readFlag("ServiceMode", Cfg.ServiceMode);
  readFlag("ProducerMode", Cfg.ProducerMode);
  readFlag("BuildLanguage", Cfg.BuildLanguage);
  try {
    if (auto v = Store.ReadString(TRegRoot::CurrentUser, kRegistryKey, "ServicePassword")) Cfg.ServicePassword = *v;
  } catch (const ERegistryError& e) {
    ignored.push_back(std::string("ServicePassword: ") + e.what());
  }
  return ignored;
}

namespace {
// TakeSecretSwitches and ApplySwitches test for the same prefix, so what the first takes out the
// second recognises.
constexpr std::string_view kPassword = "ServicePassword";

// The switch's name without its "-"; empty when Arg is no switch.
std::string_view SwitchName(std::string_view Arg) {
  // Blanks around the argument go first, so a password loses its trailing blanks too.
  Arg = TrimText(Arg);
  // A lone "-" gives an empty name and is ignored; RecordingArguments drops it as well.
  return Arg.size() > 1 && Arg.front() == '-' ? Arg.substr(1) : std::string_view();
}
}  // namespace

// Walking backwards lets the first password on the command line be written last and so win. For
// the modes the direction makes no difference.
void ApplySwitches(const std::vector<std::string>& Args, TProgCfg& Cfg) {
  for (auto it = Args.rbegin(); it != Args.rend(); ++it) {
    std::string_view name = SwitchName(*it);
    if (name.empty()) continue;
    if (SameText(name, "ServiceMode")) Cfg.ServiceMode = true;
    else if (SameText(name, "ProducerMode")) Cfg.ProducerMode = true;
    else if (SameText(name, "BuildLanguage")) Cfg.BuildLanguage = true;
    else if (SameText(name, "ReadOnly")) Cfg.ReadOnly = true;
    else if (name.starts_with(kPassword))
      // The name and one separator character go; the rest is the password.
      Cfg.ServicePassword = std::string(name.substr(std::min(name.size(), kPassword.size() + 1)));
  }
}

// Starts at 1 to pass over the program name. Null entries are skipped.
std::vector<std::string> TakeSecretSwitches(int Argc, char** Argv) {
  std::vector<std::string> taken;
  for (int i = 1; i < Argc; ++i) {
    if (!Argv[i] || !SwitchName(Argv[i]).starts_with(kPassword)) continue;
    // The copy has to come before the zeroing, which destroys the text in place.
    taken.emplace_back(Argv[i]);
    std::memset(Argv[i], 0, std::strlen(Argv[i]));
  }
  return taken;
}

// With both problems given, the two paragraphs are parted by an empty line, the settings one
// first.
std::string StartNotice(const std::string& SettingsProblem, const std::string& InstanceProblem) {
  std::string notice;
  auto add = [&](std::string_view Key, const std::string& Problem) {
    if (Problem.empty()) return;
    if (!notice.empty()) notice += "\n\n";
    notice += LangText("MainUnit", Key) + "\n" + Problem;
  };
  add("TXT_NoSettingsFolder", SettingsProblem);
  add("TXT_NoInstanceLock", InstanceProblem);
  return notice;
}

// The test uses the trimmed text but the argument is returned untrimmed. Empty arguments are
// dropped, among them one that TakeSecretSwitches has zeroed.
std::vector<std::string> RecordingArguments(const std::vector<std::string>& Args) {
  std::vector<std::string> files;
  for (const std::string& a : Args) {
    std::string_view t = TrimText(a);
    if (!t.empty() && t.front() != '-') files.push_back(a);
  }
  return files;
}

const std::string_view kProgramUsage =
    "Usage: CorvantaV3 [SWITCH]... [RECORDING]...\n"
    "Manages the field devices of power networks, their recordings and configurations.\n"
    "\n"
    "  -ServiceMode            service mode: the devices' service commands are enabled\n"
    "  -ProducerMode           producer mode: no update check at start\n"
    "  -BuildLanguage          the language files are written from the program's texts\n"
    "  -ReadOnly               read-only mode: no configuration is sent to a device\n"
    "  -ServicePassword:TEXT   the password of the service mode; every user of the\n"
    "                          machine can read the switch's text while the program\n"
    "                          starts (ps, /proc): keep it in the registry store instead\n"
    "  --help                  this text\n"
    "  --version               the version of the program\n"
    "\n"
    "The switches take any letter case. Every other argument is a recording (COMTRADE\n"
    ".cfg and the other formats of File > Open) opened in the viewer; when the program\n"
    "runs already, the running one opens them.\n"
    "\n"
    "The service password never needs a command line: the program reads it from the\n"
    "registry store, $XDG_CONFIG_HOME/corvanta/registry.ini (~/.config without the\n"
    "variable), which is the user's alone (folder 0700, file 0600), as the line\n"
    "  ServicePassword=TEXT\n"
    "below the line\n"
    "  [HKEY_CURRENT_USER\\Software\\Vorntek\\CorvantaV3]\n"
    "The switch, when given, replaces it.\n";

std::string MainCaption(const TProgCfg& Cfg) {
  std::string suffix;
  // The modes are named in the chosen language.
  auto mode = [](std::string_view Key) { return LangText("MainUnit", Key); };
  if (Cfg.ReadOnly) suffix += " " + mode("TXT_ModeReadOnly");
  // Assigned, not appended: service mode drops the read-only suffix. With all three modes on, the
  // caption is "CorvantaV3", then the service text, then the producer text.
  if (Cfg.ServiceMode) suffix = ", " + mode("TXT_ModeService");
  if (Cfg.ProducerMode) suffix += ", " + mode("TXT_ModeProducer");
  return "CorvantaV3" + suffix;
}

}  // namespace corvanta
