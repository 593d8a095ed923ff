// Fuzz target of the text readers beside the XML layer: time and date texts, name and
// value lists, tokens, ini and font texts, paths and line streams. Any bytes must give
// a result or a clean error, never a crash or a read past the text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ExtIniFile.h"
#include "FileTools.h"
#include "HxFileUtils.h"
#include "HxStrUtils.h"
#include "StreamIni.h"
#include "VkBase.h"
#include "XmlLightFormat.h"

using namespace corvanta;

namespace {

void TimeTexts(std::string_view text) {
  for (int16_t rev : {0, 1, 1999}) {
    TFineSystemTime d;
    std::string err;
    TDateTime v = 0;
    long double ex = 0;
    (void)TryStrToCmtrDateTime(rev, text, d, err);
    (void)TryStrToCmtrTime(rev, text, d, err);
    (void)cmtrTryStrToDateTime(text, v, err, rev);
    if (cmtrTryStrToDateTime(text, ex, err, rev)) {
      // What parses must print.
      (void)CmtrDateTimeToStrEx(rev, ex);
    }
  }
  try {
    (void)StrToTimeEx(text, TFormatSettings{});
  } catch (const Exception&) {
  }
  TDateTime dt = 0;
  if (HxStrToDateTime(dt, text)) (void)HxDateTimeToStr(dt);
}

void Lists(const std::string& text) {
  // Both readers leave the cursor on the text's terminating zero at the latest.
  const char* cursor = text.c_str();
  std::string name, value;
  for (int guard = 0; guard <= static_cast<int>(text.size()) + 1; ++guard)
    if (!NextNameValue(cursor, name, value)) break;
  if (cursor < text.c_str() || cursor > text.c_str() + text.size()) __builtin_trap();
  cursor = text.c_str();
  std::string token;
  for (int guard = 0; guard <= static_cast<int>(text.size()) + 1; ++guard)
    if (!GetUniSubTocken(';', cursor, token)) break;
  if (cursor < text.c_str() || cursor > text.c_str() + text.size()) __builtin_trap();

  TStringList list;
  StrToStringList(text, list, '|');
  SplitAtString("\\", text, list);
  (void)JoinLastItems("\\", text, 2);
  uint32_t ip = 0;
  (void)StrToIP(text, ip);
  std::string bytes;
  (void)HexStrToStream(bytes, text);
}

void IniAndFonts(const std::string& text) {
  TMemIniFile ini;
  try {
    ini.SetText(text);
  } catch (const Exception&) {
  }
  (void)ini.GetText();
  TStreamIniFile mine, other;
  mine.LoadFromStrings(TextToLines(text));
  other.LoadFromStrings(TextToLines(text.substr(text.size() / 2)));
  (void)mine.CompareWith(other, [](const std::string&) {});
  TFontInfo font;
  TextToFont(text, font);
  TextToFont(FontToText(font), font);
}

void PathsAndLines(const std::string& text) {
  const size_t half = text.size() / 2;
  (void)ResolveRelativePath(text.substr(0, half), text.substr(half));
  (void)IsPathInside(text.substr(0, half), text.substr(half));
  const int n = text.empty() ? 0 : static_cast<unsigned char>(text[0]) % 64;
  (void)ShortenPath(text, n);
  (void)CutStrWithDots(text, n);
  (void)ShortenStrAt(text, n / 2, n);
  std::string result;
  ReplaceTextMacros(text, result, [](const std::string&, std::string& v) { v = "x"; });

  TTxtStream lines(text);
  std::string line;
  for (size_t guard = 0; !lines.Eof() && guard <= text.size(); ++guard) lines.ReadLn(line);
  if (!lines.Eof()) __builtin_trap();  // every call moves on
  TTextStream xmlLines(text);
  for (size_t guard = 0; !xmlLines.Eof() && guard <= text.size(); ++guard) (void)xmlLines.ReadLn();
  if (!xmlLines.Eof()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TimeTexts(text);
  Lists(text);
  IniAndFonts(text);
  PathsAndLines(text);
  return 0;
}
