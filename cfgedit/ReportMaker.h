#pragma once
// The user report: a template whose fields "$$<name>$$" are filled with values of a
// settings tree. No windows here, so the whole of it is reachable from tests.

#include <memory>
#include <string>

#include "DateTime.h"
#include "IniFile.h"
#include "SettingsTools.h"

namespace corvanta {

class TReportMaker {
public:
  static constexpr int ResultOk = 0;
  static constexpr int ResultFailed = 204;       // the run failed with an exception
  static constexpr int ResultNoTemplate = 205;   // the template could not be read

  // An empty ParamsFile gives no fixed values. Raises Exception with the text
  // "TXT_RepGen_CreateFailed_S" (with the reason) when the parameters cannot be read.
  TReportMaker(TSettGroup* ASettGroup, std::string ATemplateFile, const std::string& ParamsFile,
               TRaportOut AOnLine);

  // Fills the template and hands the whole text to the output once; the result is left
  // in FResult, the reason of a failure in FErrorText.
  void Execute();
  // The value of one field (UTF-8); Value arrives holding Name + "=???". True when a
  // value was found.
  bool ResolveField(const std::string& Name, std::string& Value);
  // The window's error message for a failed run: "TXT_RepGen_CreateFailed_S" with
  // FErrorText.
  std::string ErrorMessage() const;

  int FResult = ResultOk;
  std::string FErrorText;
  // The report's own time, used by the reference field; the creation time by default.
  TDateTime FReportTime;

private:
  // The template's bytes with Value (UTF-8) in them: code page 1250, escaped in RTF.
  std::string EncodeValue(const std::string& Value) const;
  bool ResolveCfgSetting(const std::string& Name, std::string& Value) const;

  TSettGroup* FSettGroup;
  std::string FTemplateFile;
  std::unique_ptr<TMemIniFile> FParams;
  TRaportOut FOnLine;
  bool FRtf = false;
  bool FUtf8 = false;
};

// The user report into ReportFile, replaced safely and only after a good run: on any
// failure the earlier file is left as it was and ErrText holds the message to show.
// Returns the maker's result; a report that could not be written gives 204.
int WriteReportFile(TSettGroup* Tree, const std::string& TemplateFile, const std::string& ParamsFile,
                    const std::string& ReportFile, std::string& ErrText);

// Registers the maker's texts in the language group of the configuration editor.
void InitReportMaker();

}  // namespace corvanta
