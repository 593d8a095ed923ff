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

// What "CorvantaV3 --help" prints: the switches above and what the other arguments are.
extern const std::string_view kProgramUsage;

// "CorvantaV3" with the modes' suffixes: " ReadOnly", replaced by ", Service" in
// service mode, then ", Producer".
std::string MainCaption(const TProgCfg& Cfg);

}  // namespace corvanta
