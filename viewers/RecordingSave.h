#pragma once
// What both recording viewers share when they save a recording or export it.
#include <exception>
#include <string>

namespace corvanta {

// The text a failed save shows under the file the user chose: why it failed. A
// file error names the writer's temporary file, which the user never chose (it is
// gone, and the file saved before is as it was), so only its reason is given.
std::string SaveFailureText(const std::string& FileName, const std::exception& E);

// The decimal separator of the user's locale for CSV cells; "." where it is not one
// ASCII character.
char UserDecimalSeparator();

}  // namespace corvanta
