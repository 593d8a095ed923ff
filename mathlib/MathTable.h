#pragma once
#include <span>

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

}  // namespace corvanta
