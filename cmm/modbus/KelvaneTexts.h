#pragma once
#include <optional>
#include <string>

namespace corvanta {

// The module's text for a result code (UTF-8), or nothing when the code is not its own.
std::optional<std::string> KelvaneCodeText(int Code);
// The text for a code nobody knows: "Błąd " followed by the code.
std::string KelvaneGenericText(int Code);

// GetDrvParamList: the settable names (Kind != 0) or all readable names (Kind = 0).
const char* KelvaneParamList(bool Settable);

}  // namespace corvanta
