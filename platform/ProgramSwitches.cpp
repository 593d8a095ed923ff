/*
 * Decides from the arguments whether a program should run or just answer a switch, then prints
 * that answer. ReadProgramRequest yields the request, and AnswerProgramRequest turns it into text
 * and an exit status, or -1 to go on.
 */
#include "ProgramSwitches.h"

#include <iostream>

namespace corvanta {

TProgramRequest ReadProgramRequest(const std::vector<std::string>& Args,
                                   const std::function<bool(std::string_view)>& Accepted) {
  // The first deciding argument wins: "--help" before an unknown switch gives help, the reverse
  // order reports the unknown one.
  for (const std::string& a : Args) {
    if (a == "--") break;
    // "-h" as the desktop's programs take it; the suite's own switches have longer names.
    if (a == "-h") return {TProgramRequest::Help, {}};
    // File names and other single-dash arguments are passed over here, neither accepted nor
    // refused.
    if (!a.starts_with("--")) continue;
    if (a == "--help") return {TProgramRequest::Help, {}};
    if (a == "--version") return {TProgramRequest::Version, {}};
    if (!Accepted || !Accepted(a)) return {TProgramRequest::UnknownSwitch, a};
  }
  return {};
}

int AnswerProgramRequest(const TProgramRequest& Request, std::string_view Name, std::string_view Version,
                         std::string_view Usage, std::ostream& Out, std::ostream& Err) {
  switch (Request.Kind) {
    case TProgramRequest::Help:
      Out << Usage << std::flush;
      return 0;
    case TProgramRequest::Version:
      Out << Name << ' ' << Version << '\n' << std::flush;
      return 0;
    case TProgramRequest::UnknownSwitch:
      Err << Name << ": unknown switch " << Request.Switch << "\nTry '" << Name << " --help'.\n" << std::flush;
      return 2;
    case TProgramRequest::Run:
      break;
  }
  // Cannot be confused with the statuses 0 and 2 of an answered request.
  return -1;
}

int AnswerProgramRequest(const TProgramRequest& Request, std::string_view Name, std::string_view Version,
                         std::string_view Usage) {
  return AnswerProgramRequest(Request, Name, Version, Usage, std::cout, std::cerr);
}

}  // namespace corvanta
