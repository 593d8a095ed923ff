#pragma once
// Test support: the process in a locale for a scope as a program is in it from its start
// when the user's environment names it: the C library's locale (printf and strtod follow
// it) and the decimal separator the program shows numbers with. Then the locale the
// process had. Header only; not part of any deliverable.
#include <string>

#include "CommaLocale.h"
#include "VkBase.h"

namespace corvanta {

class TScopedProgramLocale {
public:
  // The comma locale of UseCommaLocale (a Polish user's).
  TScopedProgramLocale() { LoadLocaleFormatSettings(); }
  // A locale by its name, such as "C".
  explicit TScopedProgramLocale(const char* Name) : FLocale(Name) { LoadLocaleFormatSettings(); }
  ~TScopedProgramLocale() { SetLocaleFormatSettings(FOldSettings); }
  TScopedProgramLocale(const TScopedProgramLocale&) = delete;
  TScopedProgramLocale& operator=(const TScopedProgramLocale&) = delete;
  // The locale's name, "" when it could not be had (the process stays as it was).
  const std::string& Name() const { return FLocale.Name(); }

private:
  TFormatSettings FOldSettings = LocaleFormatSettings();
  TScopedLocale FLocale;
};

}  // namespace corvanta
