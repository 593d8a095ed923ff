#pragma once
// The modes the program starts in: the registry values of the user's key, then the
// command-line switches, which can only switch a mode on.

#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

class TProgCfg;
class TRegistryStore;

inline constexpr std::string_view kRegistryKey = "\\Software\\Vorntek\\CorvantaV3";

// "ServiceMode", "ProducerMode", "BuildLanguage" (integers, non-zero on) and
// "ServicePassword" (text), each read only when it exists. A value of the other type
// is ignored and the rest are still read. Returns a line per ignored value.
std::vector<std::string> ReadRegistryModes(const TRegistryStore& Store, TProgCfg& Cfg);

// Switches "-ServiceMode", "-ProducerMode", "-BuildLanguage", "-ReadOnly" (letter case
// ignored, the whole rest must match) and "-ServicePassword" + one separator + the
// password (case-sensitive prefix). Args without the program name; scanned from the
// last, so of two passwords the first on the command line wins.
void ApplySwitches(const std::vector<std::string>& Args, TProgCfg& Cfg);

// The arguments that are no switch (trimmed text not starting with "-"), in order.
std::vector<std::string> RecordingArguments(const std::vector<std::string>& Args);

// What the user is told in a window at start, empty when nothing: that the program runs
// without settings file and log (SettingsProblem, SettingsFolderProblem's reason), that a
// second start is not recognised (InstanceProblem, why the one-instance lock was not
// taken). Each with its reason, in the chosen language.
std::string StartNotice(const std::string& SettingsProblem, const std::string& InstanceProblem);

// Takes the service password out of the process's argument memory, where every user can
// read it (ps, /proc/<pid>/cmdline): each "-ServicePassword" switch among argv[1..argc-1]
// is blanked (its bytes zeroed, so the argument reads empty) and returned, in order, to
// be given to ApplySwitches after the others.
std::vector<std::string> TakeSecretSwitches(int Argc, char** Argv);

// What "CorvantaV3 --help" prints: the switches above and what the other arguments are.
extern const std::string_view kProgramUsage;

// "CorvantaV3" with the modes' suffixes: " ReadOnly", replaced by ", Service" in
// service mode, then ", Producer".
std::string MainCaption(const TProgCfg& Cfg);

}  // namespace corvanta
