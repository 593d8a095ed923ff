#pragma once
// Qt's own texts (standard buttons, message and file dialogs) in the program's
// language: Qt's translation catalogue of that language installed for the application.
#include <string>

#include <QLocale>

namespace corvanta {

// Installs Qt's catalogue for Code ("pl", "en", ...) in place of the one installed
// before; false when the system has none for it (Qt then speaks English). Every widget
// is told of the change.
bool SetQtLanguage(const std::string& Code);
// The code of the installed catalogue; empty when none.
std::string QtLanguage();
// The locale of that language, for Qt's own words of a widget (a calendar's month and
// day names); the default locale when none is installed. Numbers keep the user's format.
QLocale QtLanguageLocale();

}  // namespace corvanta
