#pragma once
#include <span>
#include <string>
#include <string_view>

namespace corvanta {

class TMathCall;
using TMathRoutine = void (*)(TMathCall& call);

// One function of the library: the texts GetFunctProp hands out (UTF-8 here; the
// library converts them to code page 1250 once when it loads) and its routine.
struct TFunctDescr {
  const char* Name;
  const char* Inputs;
  const char* Params;
  const char* Defaults;
  const char* ShortDescr;
  const char* LongDescr;
  TMathRoutine Routine;
};

// The 24 functions in list order.
std::span<const TFunctDescr> FunctTable();

// The library's description for GetLibDescrypt (UTF-8, lines separated by CR).
const char* LibDescription();

// Where the translations of the descriptions stand in "LANG/MathLibHx_<suffix>.lng":
// the group, the library description's key, and each function's keys (its name, as
// the user types it, with "_SHORT" or "_LONG").
inline constexpr const char* kMathLangGroup = "MathLibHx";
inline constexpr const char* kMathLangLibDescr = "LIB_DESCR";
inline std::string MathShortKey(std::string_view Name) { return std::string(Name) + "_SHORT"; }
inline std::string MathLongKey(std::string_view Name) { return std::string(Name) + "_LONG"; }

}  // namespace corvanta
