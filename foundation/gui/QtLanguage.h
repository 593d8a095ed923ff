#pragma once
// Qt's own texts (standard buttons, message and file dialogs) in the program's
// language: Qt's translation catalogue of that language installed for the application.
#include <string>

namespace corvanta {

// Installs Qt's catalogue for Code ("pl", "en", ...) in place of the one installed
// before; false when the system has none for it (Qt then speaks English). Every widget
// is told of the change.
bool SetQtLanguage(const std::string& Code);
// The code of the installed catalogue; empty when none.
std::string QtLanguage();

}  // namespace corvanta
