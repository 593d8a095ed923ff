#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "CmmLang.h"

namespace corvanta {

// The module's texts (UTF-8): the built-in Polish ones, overlaid with a translation from
// the file beside the module when the driver names a language. Read from any thread.
class TKelvaneTexts {
public:
  TKelvaneTexts();
  // ServiceMode: the build-language mode, which writes the language's file first.
  void SetLanguage(const std::string& ModuleFile, std::string_view Language, bool ServiceMode = false);
  std::string Text(std::string_view Key) const;

private:
  mutable std::mutex FLock;
  TCmmTexts FTexts;
};

// The module's text for a result code, or nothing when the code is not its own.
std::optional<std::string> KelvaneCodeText(const TKelvaneTexts& Texts, int Code);
// That the port (its name and device) is held by another process.
std::string KelvanePortHeldText(const TKelvaneTexts& Texts, const std::string& PortName);
// That the user may not open the port for its permissions, and which group gives it
// (none named when Group is empty).
std::string KelvanePortDeniedText(const TKelvaneTexts& Texts, const std::string& PortName, const std::string& Group);
// The text for a code nobody knows: "Błąd " followed by the code.
std::string KelvaneGenericText(const TKelvaneTexts& Texts, int Code);
// The description documents (CMM_DESCR and LIB_DESCR) in the module's texts.
std::string KelvaneDescription(const TKelvaneTexts& Texts, bool CmmForm);

// GetDrvParamList: the settable names (Kind != 0) or all readable names (Kind = 0).
const char* KelvaneParamList(bool Settable);

}  // namespace corvanta
