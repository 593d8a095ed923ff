#include "ReportMaker.h"

#include <exception>
#include <filesystem>
#include <string_view>
#include <utility>

#include "Cp1250.h"
#include "FileTools.h"
#include "FormatText.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "SafeFile.h"
#include "XmlLightFormat.h"

namespace corvanta {

namespace {

// The configuration editor's group; its window registers the rest of it.
constexpr std::string_view kReportMakerGroup = "XCfgEditUnit";
constexpr std::string_view kCreateFailed = "TXT_RepGen_CreateFailed_S";

std::string CreateFailedText(std::string_view Reason) {
  InitReportMaker();
  return FormatText(LangText(kReportMakerGroup, kCreateFailed), {Reason});
}

// Fields with a routine of their own, looked up before settings and parameters.
struct TSpecialField {
  std::string_view Name;
  std::string (*Value)(const TSettGroup* Tree, TDateTime Time);
};

// "Our reference" of a letter: the device's id and the report's date.
std::string OurReference(const TSettGroup* Tree, TDateTime Time) {
  std::string date = HxDateTimeToStr(Time).substr(0, 10);
  if (!Tree || Tree->DevId().empty()) return date;
  return Tree->DevId() + "/" + date;
}

constexpr TSpecialField kSpecialFields[] = {{"NASZ_ZNAK", OurReference}};

// A code point as RTF writes it: "\uN" with the code page's byte as the fallback for
// readers without Unicode (one character, as the default "\uc1" expects).
void AppendRtfChar(std::string& Out, char32_t Cp) {
  auto unicode = [&Out](char32_t u) { Out += "\\u" + std::to_string(static_cast<int16_t>(u)); };
  if (Cp > 0xFFFF) {  // RTF counts in UTF-16 units: a surrogate pair, one fallback
    unicode(0xD800 + ((Cp - 0x10000) >> 10));
    unicode(0xDC00 + ((Cp - 0x10000) & 0x3FF));
    Out += '?';
    return;
  }
  unicode(Cp);
  int b = UnicodeToCp1250(Cp);
  if (b < 0x80) {
    Out += '?';
    return;
  }
  static const char hex[] = "0123456789abcdef";
  Out += "\\'";
  Out += hex[b >> 4];
  Out += hex[b & 15];
}

// Next code point of UTF-8 text; a broken byte stands for itself in code page 1250.
char32_t NextCodePoint(std::string_view S, size_t& i) {
  unsigned char c = S[i];
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > S.size() || !IsValidUtf8(S.substr(i, len))) {
    ++i;
    return Cp1250ToUnicode(c);
  }
  char32_t cp = len == 1 ? c : c & (0x7F >> len);
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(S[i + k]) & 0x3F);
  i += len;
  return cp;
}

}  // namespace

void InitReportMaker() {
  RegisterLangGroup(kReportMakerGroup, {{kCreateFailed, "W trakcie tworzenia raportu użytkownika wystąpił błąd: %s"}});
}

TReportMaker::TReportMaker(TSettGroup* ASettGroup, std::string ATemplateFile, const std::string& ParamsFile,
                           TRaportOut AOnLine)
    : FReportTime(LocalNow()), FSettGroup(ASettGroup), FTemplateFile(std::move(ATemplateFile)),
      FOnLine(std::move(AOnLine)) {
  try {
    FParams = std::make_unique<TMemIniFile>();
    // Read as the editor reads text files (Unicode by its mark, else code page 1250),
    // so fixed values are UTF-8 like the tree's; a missing file has no values.
    if (!ParamsFile.empty() && std::filesystem::exists(ParamsFile)) {
      TStringList lines;
      LoadTextFile(ParamsFile, lines);
      std::string text;
      for (const std::string& l : lines) text += l + "\n";
      FParams->SetText(text);
    }
  } catch (const std::exception& e) {
    throw Exception(CreateFailedText(e.what()));
  }
}

void TReportMaker::Execute() {
  FResult = ResultOk;
  FErrorText.clear();
  std::string text;
  try {
    text = ReadWholeFile(FTemplateFile);
  } catch (const std::exception& e) {
    FResult = ResultNoTemplate;
    FErrorText = e.what();
    return;
  }
  FUtf8 = text.starts_with(kBomUtf8);
  FRtf = std::string_view(text).substr(FUtf8 ? kBomUtf8.size() : 0).starts_with("{\\rtf");
  try {
    std::string filled;
    ReplaceTextMacros(text, filled, [this](const std::string& RawName, std::string& Value) {
      std::string name = FUtf8 ? RawName : Cp1250ToUtf8(RawName);
      std::string v = name + "=???";
      // An unresolved field keeps the template's own bytes.
      if (ResolveField(name, v)) Value = EncodeValue(v);
    });
    if (FOnLine) FOnLine(filled);
  } catch (const std::exception& e) {
    FResult = ResultFailed;
    FErrorText = e.what();
  } catch (...) {
    FResult = ResultFailed;
    FErrorText = "unknown error";
  }
}

bool TReportMaker::ResolveField(const std::string& Name, std::string& Value) {
  for (const TSpecialField& f : kSpecialFields)
    if (XmlSameText(Name, f.Name)) {
      Value = f.Value(FSettGroup, FReportTime);
      return true;
    }
  std::string name = Name;
  bool found = false;
  if (size_t dot = name.find('.'); dot != std::string::npos) {
    std::string prefix = HXUpperCase(name.substr(0, dot));
    name.erase(0, dot + 1);
    if (prefix == "CFG") found = ResolveCfgSetting(name, Value);
  }
  if (FParams->ValueExists("PARAMS", name)) {
    Value = FParams->ReadString("PARAMS", name, "");
    found = true;
  }
  return found;
}

bool TReportMaker::ResolveCfgSetting(const std::string& Name, std::string& Value) const {
  TSettGroup* main = FSettGroup ? FSettGroup->FindGroup("MAIN") : nullptr;
  TSettItem* item = main ? main->FindItem(Name) : nullptr;
  if (!item) return false;
  if (item->FGetSettType() == xmBOOL)
    Value = BoolToYesNot(item->Tool().ReadAsBool(), false);
  else
    Value = item->FGetCurrValue();
  return true;
}

std::string TReportMaker::EncodeValue(const std::string& Value) const {
  if (!FRtf) return FUtf8 ? Value : Utf8ToCp1250(Value);
  std::string out;
  for (size_t i = 0; i < Value.size();) {
    char32_t cp = NextCodePoint(Value, i);
    if (cp == '\\' || cp == '{' || cp == '}') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\n') {
      out += "\\line ";
    } else if (cp < 0x80) {
      if (cp != '\r') out += static_cast<char>(cp);
    } else {
      AppendRtfChar(out, cp);
    }
  }
  return out;
}

std::string TReportMaker::ErrorMessage() const { return CreateFailedText(FErrorText); }

int WriteReportFile(TSettGroup* Tree, const std::string& TemplateFile, const std::string& ParamsFile,
                    const std::string& ReportFile, std::string& ErrText) {
  ErrText.clear();
  std::string report;
  try {
    TReportMaker maker(Tree, TemplateFile, ParamsFile, [&report](const std::string& Text) { report += Text; });
    maker.Execute();
    if (maker.FResult != TReportMaker::ResultOk) {
      ErrText = maker.ErrorMessage();
      return maker.FResult;
    }
    WriteFileSafely(ReportFile, report);
  } catch (const EFileError& e) {
    ErrText = CreateFailedText(e.what());
    return TReportMaker::ResultFailed;
  } catch (const Exception& e) {  // creation: its text is already the message
    ErrText = e.what();
    return TReportMaker::ResultFailed;
  }
  return TReportMaker::ResultOk;
}

}  // namespace corvanta
