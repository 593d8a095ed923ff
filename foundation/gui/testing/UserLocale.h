#pragma once
// A windowed test in a locale for a scope as the program is in it from its start when
// the user's environment names it: the C library's locale with the decimal separator
// the program shows numbers with (ProgramLocale.h), and Qt's default locale. Afterwards
// the process is back in the locale it had (a test program runs in the one of the
// environment that started it).
#include <string>

#include <QLocale>
#include <QString>

#include "ProgramLocale.h"

class TScopedUserLocale {
public:
  // A Polish user's: the comma locale (Qt's default is Polish also when the C library
  // has no comma locale).
  TScopedUserLocale() { QLocale::setDefault(QLocale(QString::fromStdString(Name().empty() ? "pl_PL" : Name()))); }
  // A locale by its name, such as "C".
  explicit TScopedUserLocale(const char* Name) : FProcess(Name) { QLocale::setDefault(QLocale(QString::fromLatin1(Name))); }
  ~TScopedUserLocale() { QLocale::setDefault(FOldQt); }
  TScopedUserLocale(const TScopedUserLocale&) = delete;
  TScopedUserLocale& operator=(const TScopedUserLocale&) = delete;
  // The C library's locale, "" when it could not be had.
  const std::string& Name() const { return FProcess.Name(); }

private:
  QLocale FOldQt;
  corvanta::TScopedProgramLocale FProcess;
};
