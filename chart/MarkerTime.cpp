#include "MarkerTime.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "Language.h"
#include "Round.h"
#include "XmlLightFormat.h"

namespace corvanta {

std::string FormatMarkerTime(long double Milliseconds, char Decimal) {
  if (!std::isfinite(static_cast<double>(Milliseconds))) return "";
  // A flag rather than a sign text assigned here, which gcc's sanitizer build misread as
  // an overlapping copy.
  const bool negative = Milliseconds < 0;
  if (negative) Milliseconds = -Milliseconds;
  // Spans beyond some 290 000 years have no text worth showing; keep the integers sound.
  Milliseconds = std::min<long double>(Milliseconds, 9e15L);
  int64_t ms = static_cast<int64_t>(std::trunc(Milliseconds));
  int64_t us = static_cast<int64_t>(RoundHalfEven(static_cast<double>((Milliseconds - ms) * 1000)));
  ms += us / 1000;
  us %= 1000;
  const int64_t days = ms / 3600000 / 24, hours = ms / 3600000 % 24, minutes = ms / 60000 % 60,
                seconds = ms / 1000 % 60;
  std::string text;
  auto part = [&](int64_t v, const char* suffix) {
    if (v == 0 && text.empty()) return;
    text += std::to_string(v) + suffix + " ";
  };
  part(days, "d");
  part(hours, ":");
  part(minutes, ":");
  part(seconds, "s");
  char tail[32];
  if (us != 0)
    std::snprintf(tail, sizeof tail, "%03lld%c%03lldms", static_cast<long long>(ms % 1000), Decimal,
                  static_cast<long long>(us));
  else
    std::snprintf(tail, sizeof tail, "%03lldms", static_cast<long long>(ms % 1000));
  return (negative ? "-" : "") + text + tail;
}

char LanguageDecimalMark() {
  const std::string language = GlobDictionary().CurrentLanguage();
  return language.empty() || XmlSameText(language, "Polski") ? ',' : '.';
}

}  // namespace corvanta
