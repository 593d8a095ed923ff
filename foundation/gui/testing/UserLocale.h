#pragma once
// A windowed test in a user's locale for a scope, as the program is in it from its start
// when the user's environment names it: the C library's locale (LC_ALL, which printf and
// strtod follow), the decimal separator the program shows numbers with, and Qt's default
// locale. Afterwards the process is back in the locale it had (a test program runs in
// the one of the environment that started it).
#include <clocale>
#include <string>

#include <QLocale>
#include <QString>

#include "VkBase.h"

class TScopedUserLocale {
public:
  explicit TScopedUserLocale(const char* Name)
      : FOld(Current()), FOldSettings(corvanta::LocaleFormatSettings()), FOldQt(QLocale()) {
    FActive = std::setlocale(LC_ALL, Name) != nullptr;
    corvanta::LoadLocaleFormatSettings();
    QLocale::setDefault(QLocale(QString::fromLatin1(Name)));
  }
  ~TScopedUserLocale() {
    std::setlocale(LC_ALL, FOld.c_str());
    corvanta::SetLocaleFormatSettings(FOldSettings);
    QLocale::setDefault(FOldQt);
  }
  TScopedUserLocale(const TScopedUserLocale&) = delete;
  TScopedUserLocale& operator=(const TScopedUserLocale&) = delete;
  // Whether the C library has the locale (Qt's default is set in any case).
  bool Active() const { return FActive; }

private:
  static std::string Current() {
    const char* name = std::setlocale(LC_ALL, nullptr);
    return name ? name : "C";
  }
  std::string FOld;
  corvanta::TFormatSettings FOldSettings;
  QLocale FOldQt;
  bool FActive = false;
};
