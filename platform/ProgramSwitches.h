#pragma once
// The switches every program of the suite answers before it starts anything, as
// programs on this platform do: "--help" prints its usage and "--version" its version,
// without a display; an unknown "--name" is said, never taken for a file.
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

struct TProgramRequest {
  enum TKind { Run, Help, Version, UnknownSwitch };
  TKind Kind = Run;
  std::string Switch;  // the unknown one
};

// The first "--help" (or "-h"), "--version" or unknown "--name" of Args (without the
// program's name) decides; "--" ends the switches. Accepted names the other "--name" switches the
// program takes (its toolkit's); without it every other one is unknown.
TProgramRequest ReadProgramRequest(const std::vector<std::string>& Args,
                                   const std::function<bool(std::string_view)>& Accepted = {});

// Answers Request: the usage, or Name and Version, on Out with status 0; an unknown
// switch on Err with status 2. -1 when the program is to run.
int AnswerProgramRequest(const TProgramRequest& Request, std::string_view Name, std::string_view Version,
                         std::string_view Usage, std::ostream& Out, std::ostream& Err);
// The same on standard output and standard error.
int AnswerProgramRequest(const TProgramRequest& Request, std::string_view Name, std::string_view Version,
                         std::string_view Usage);

}  // namespace corvanta
