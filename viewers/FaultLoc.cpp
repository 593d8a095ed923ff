/*
 * Reads and writes the text files shared with the fault locator: the launch settings, the result
 * file and the parameters of a power line. Values pass through an ini object in memory, so a
 * writer's changes reach the disk with UpdateFile, which the settings writer leaves to its caller.
 * Times go through one strict parser that either yields a value or throws, and the public
 * functions turn that into a false result or a 0. Line names and descriptions are held as UTF-8 in
 * memory and as code page 1250 in the file.
 */
#include "FaultLoc.h"

#include <cctype>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "AsciiText.h"
#include "Comtrade.h"
#include "Cp1250.h"
#include "DotNumber.h"
#include "InputFaults.h"

namespace corvanta {

const std::array<const char*, 6> FaultTypeNames = {"L1-E", "L2-E", "L3-E", "L12", "L23", "L31"};

namespace {

constexpr size_t kShortString = 255;  // RET_TXT keeps the original's cut
constexpr const char* kLineSection = "SETTINGS";
constexpr const char* kResultSection = "LOC_RESULTS";

std::string FloatText(double Value, const TFormatSettings& Fs) {
  return FloatToStrGeneral(Value, 15, 0, Fs.DecimalSeparator);
}

// A stamp written by Ranvel or by hand; an unreadable one leaves the value 0.
TDateTime ReadStamp(const TMemIniFile& Ini, const char* Section, const char* Key) {
  return CmtrStrToDateTimeOr0(Ini.ReadString(Section, Key, ""));
}

// "hh:mm:ss" with up to six fraction digits; the fraction may be missing.
TDateTime ParseTime(std::string Text) {
  // Walks the colon-separated fields up to the point, then checks the fraction. For "12:34:56.789"
  // the loop ends with three fields and i = 8, the index of the point.
  Text = std::string(TrimText(Text));
  size_t i = 0;
  int fields = 0;
  while (i < Text.size() && Text[i] != '.') {
    size_t start = i;
    while (i < Text.size() && std::isdigit(static_cast<unsigned char>(Text[i]))) ++i;
    // A field has one or two digits, so "7:05:09" passes and "007:05:09" does not.
    if (i == start || i - start > 2) throw std::runtime_error("Invalid time " + Text);
    ++fields;
    if (i < Text.size() && Text[i] == ':') ++i;
    else if (i < Text.size() && Text[i] != '.') throw std::runtime_error("Invalid time " + Text);
  }
  // The field count is tested first, which also keeps back() from being called on an empty text.
  // For "12:34:56.1234567" the last test gives 16 - 8 - 1 = 7 digits, one too many.
  if (fields != 3 || Text.back() == '.' || (i < Text.size() && Text.size() - i - 1 > 6))
    throw std::runtime_error("Invalid time " + Text);
  for (size_t k = i + 1; k < Text.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(Text[k]))) throw std::runtime_error("Invalid time " + Text);
  if (i == Text.size()) Text += ".0";
  // A result of 0 is also the right answer for midnight. "00:00:00.0" holds nothing but zeros,
  // colons and a point, so it passes the test below, while a text with another digit that came
  // back as 0 is refused.
  TDateTime t = StrToTimeUsec(Text);
  // The reader gives 0 for what it cannot take (hours above 23 and the like).
  if (t == 0 && Text.find_first_not_of("0:.") != std::string::npos)
    throw std::runtime_error("Invalid time " + Text);
  return t;
}

}  // namespace

TFormatSettings DotFormatSettings() {
  TFormatSettings fs = LocaleFormatSettings();
  fs.DecimalSeparator = '.';
  return fs;
}

std::string FaultLocSection(const TFaultLocCfg& Cfg) { return Cfg.Prefix + "_FAULT_LOC"; }

void DefaultFaultLocCfg(TFaultLocCfg& Cfg) {
  Cfg.LocExeVisible = true;
  Cfg.Params.clear();
  Cfg.ParamsVisible = true;
  Cfg.SetWinTime = false;
  Cfg.WinTime = 20.0;
  Cfg.ForceNumPeriods = false;
  Cfg.NumPeriods = 1;
  Cfg.ForceTF = false;
  Cfg.TF = 0;
  Cfg.ForceTH = false;
  Cfg.TH = 0;
  Cfg.ForceFn = false;
  Cfg.Fn = 50.0;
}

// The defaults leave Prefix alone, so the section name worked out after them is still the record's
// own. Params is emptied by the defaults, but a missing PARAMS key then gives "/w /d". A missing
// or unreadable TF or TH becomes 0.
void ReadFaultLocCfg(const TMemIniFile& Ini, TFaultLocCfg& Cfg) {
  DefaultFaultLocCfg(Cfg);
  const std::string s = FaultLocSection(Cfg);
  Cfg.ExeName = Ini.ReadString(s, "EXE_NAME", Cfg.ExeName);
  Cfg.LocExeVisible = Ini.ReadBool(s, "LOC_EXE_VISIBLE", true);
  Cfg.LineConfDir = Ini.ReadString(s, "LINE_CONF_DIR", Cfg.LineConfDir);
  Cfg.LineName = Ini.ReadString(s, "LINE_NAME", Cfg.LineName);
  Cfg.Params = Ini.ReadString(s, "PARAMS", "/w /d");
  Cfg.ParamsVisible = Ini.ReadBool(s, "PARAMS_VISIBLE", true);
  Cfg.SetWinTime = Ini.ReadBool(s, "SET_WIN_TIME", false);
  Cfg.WinTime = Ini.ReadFloat(s, "WIN_TIME", 20.0);
  Cfg.ForceNumPeriods = Ini.ReadBool(s, "FORCE_NUM_PERIODS", false);
  Cfg.NumPeriods = Ini.ReadInteger(s, "NUM_PERIODS", 1);
  Cfg.ForceTF = Ini.ReadBool(s, "FORCE_TF", false);
  Cfg.TF = ReadStamp(Ini, s.c_str(), "TF");
  Cfg.ForceTH = Ini.ReadBool(s, "FORCE_TH", false);
  Cfg.TH = ReadStamp(Ini, s.c_str(), "TH");
  Cfg.ForceFn = Ini.ReadBool(s, "FORCE_Fn", false);
  Cfg.Fn = Ini.ReadFloat(s, "Fn", 50.0);
}

// An empty LineName is skipped, so a name stored earlier survives. Numbers are written as text
// with the separator of Fs, which has to match what later reads them.
void WriteFaultLocCfg(TMemIniFile& Ini, const TFaultLocCfg& Cfg, const TFormatSettings& Fs) {
  const std::string s = FaultLocSection(Cfg);
  Ini.WriteString(s, "EXE_NAME", Cfg.ExeName);
  Ini.WriteBool(s, "LOC_EXE_VISIBLE", Cfg.LocExeVisible);
  Ini.WriteString(s, "LINE_CONF_DIR", Cfg.LineConfDir);
  // The line last chosen, so that the window opens on it again.
  if (!Cfg.LineName.empty()) Ini.WriteString(s, "LINE_NAME", Cfg.LineName);
  Ini.WriteString(s, "PARAMS", Cfg.Params);
  Ini.WriteBool(s, "PARAMS_VISIBLE", true);
  Ini.WriteBool(s, "SET_WIN_TIME", Cfg.SetWinTime);
  Ini.WriteString(s, "WIN_TIME", FloatText(Cfg.WinTime, Fs));
  Ini.WriteBool(s, "FORCE_NUM_PERIODS", Cfg.ForceNumPeriods);
  Ini.WriteInteger(s, "NUM_PERIODS", Cfg.NumPeriods);
  Ini.WriteBool(s, "FORCE_TF", Cfg.ForceTF);
  Ini.WriteBool(s, "FORCE_TH", Cfg.ForceTH);
  Ini.WriteBool(s, "FORCE_Fn", Cfg.ForceFn);
  Ini.WriteString(s, "Fn", FloatText(Cfg.Fn, Fs));
}

// Splits at the first comma. The date is the whole part of the value and the time its fraction, so
// noon adds 0.5 to the day; a time alone lies below 1. Value is assigned after the parsing
// succeeds, so on failure it keeps what it held.
bool TryCmtrStrToDateTime(const std::string& Text, TDateTime& Value, std::string& ErrText) {
  try {
    size_t comma = Text.find(',');
    if (comma == std::string::npos) {
      Value = ParseTime(Text);
    } else {
      TDateTime date = StrToDateDMY(std::string(TrimText(Text.substr(0, comma))));
      Value = date + ParseTime(Text.substr(comma + 1));
    }
    return true;
  } catch (const std::exception& e) {
    ErrText = e.what();
    return false;
  }
}

// A result of 0 can mean an unreadable text or a plain midnight; callers that must tell them apart
// need TryCmtrStrToDateTime.
TDateTime CmtrStrToDateTimeOr0(const std::string& Text) {
  TDateTime v = 0;
  std::string err;
  return TryCmtrStrToDateTime(Text, v, err) ? v : 0;
}

bool LoadLocResultsFromFile(const std::string& FileName, TLocResults& Results, std::string& ErrText) {
  // This line stands outside the try block, so callers have to handle an exception as well as a
  // false result.
  TMemIniFile ini(FileName);  // throws for a file that exists but cannot be read
  try {
    Results.RetCode = ini.ReadInteger(kResultSection, "RET_CODE", 0);
    // The cut counts bytes of code page 1250, one per character. After the conversion to UTF-8 it
    // could split a letter.
    Results.RetText = Cp1250ToUtf8(ini.ReadString(kResultSection, "RET_TXT", "").substr(0, kShortString));
    Results.FaultType = ini.ReadInteger(kResultSection, "FAULT_TYPE", 0);
    Results.ThValid = ini.ReadBool(kResultSection, "TH_VALID", false);
    Results.Th = ReadStamp(ini, kResultSection, "TH");
    Results.TfValid = ini.ReadBool(kResultSection, "TF_VALID", false);
    Results.Tf = ReadStamp(ini, kResultSection, "TF");
    return true;
  } catch (const std::exception& e) {
    ErrText = std::string("Exception in LoadLocResultsFromFile: ") + e.what();
    return false;
  }
}

TLineObj::TLineObj(const std::string& FileName, const TFormatSettings& Fs) : FileName(FileName) {
  // The file's stem is set before loading because LoadFromFile uses the current Name when
  // LINE.NAME is missing. A load error is dropped here; Valid tells the outcome.
  Name = std::filesystem::path(FileName).stem().string();
  std::string err;
  LoadFromFile(FileName, Fs, err);
}

bool TLineObj::LoadFromFile(const std::string& File, const TFormatSettings& Fs, std::string& ErrText) {
  FileName = File;
  std::unique_ptr<TMemIniFile> ini;
  try {
    ini = std::make_unique<TMemIniFile>(File);
  } catch (const std::exception& e) {
    ErrText = e.what();
    return false;
  }
  // A file without the section still counts as opened: the result is true, Valid is false and the
  // numbers stay as they were.
  Valid = ini->SectionExists(kLineSection);
  if (!Valid) return true;
  auto readInt = [&](const char* key, int32_t& v) { v = ini->ReadInteger(kLineSection, key, -1); };
  // Numbers are read as text so that one that does not convert marks the line invalid.
  auto readFloat = [&](const char* key, double& v, double def) {
    // The default is turned into text with the same separator that reads it back, so a missing key
    // takes the same path as a stored number.
    std::string text = ini->ReadString(kLineSection, key, FloatText(def, Fs));
    double x;
    if (!TryTextToFloat(text, Fs.DecimalSeparator, x))
      throw std::runtime_error(NotNumberText(text, key));
    v = x;
  };
  try {
    // Ranvel reads and writes these files in code page 1250.
    Name = Cp1250ToUtf8(ini->ReadString(kLineSection, "LINE.NAME", Utf8ToCp1250(Name)));
    Descr = Cp1250ToUtf8(ini->ReadString(kLineSection, "LINE.DESCR", ""));
    readInt("LOC.IR", IR);
    readInt("LOC.IS", IS);
    readInt("LOC.IT", IT);
    readInt("LOC.UR", UR);
    readInt("LOC.US", US);
    readInt("LOC.UT", UT);
    readInt("LOC.U0", U0);
    readInt("LOC.I0", I0);
    readFloat("LOC.R1", R1, -1);
    readFloat("LOC.X1", X1, -1);
    readFloat("LOC.R0", R0, -1);
    readFloat("LOC.X0", X0, -1);
    readFloat("LOC.RM", RM, -1);
    readFloat("LOC.XM", XM, -1);
    readFloat("LOC.dl", Dl, -1);
    readFloat("LOC.RANGE", Range, 150);
  } catch (const std::exception& e) {
    // Reading stops at the first bad number: the fields before it already hold the file's values,
    // the later ones their previous values.
    ErrText = e.what();
    Valid = false;
  }
  return true;
}

bool TLineObj::SaveToFile(const std::string& File, const TFormatSettings& Fs) {
  std::string oldName = FileName;
  FileName = File;
  try {
    TMemIniFile ini(File);  // other sections of an existing file stay
    ini.WriteString(kLineSection, "LINE.NAME", Utf8ToCp1250(Name));
    ini.WriteString(kLineSection, "LINE.DESCR", Utf8ToCp1250(Descr));
    const std::pair<const char*, int32_t> ints[] = {{"LOC.IR", IR}, {"LOC.IS", IS}, {"LOC.IT", IT},
                                                    {"LOC.UR", UR}, {"LOC.US", US}, {"LOC.UT", UT},
                                                    {"LOC.U0", U0}, {"LOC.I0", I0}};
    for (const auto& [key, v] : ints) ini.WriteInteger(kLineSection, key, v);
    const std::pair<const char*, double> floats[] = {{"LOC.R1", R1}, {"LOC.X1", X1}, {"LOC.R0", R0},
                                                     {"LOC.X0", X0}, {"LOC.RM", RM}, {"LOC.XM", XM},
                                                     {"LOC.dl", Dl}, {"LOC.RANGE", Range}};
    for (const auto& [key, v] : floats) ini.WriteString(kLineSection, key, FloatText(v, Fs));
    // The values reach the disk here. If anything up to this point throws, the object takes its
    // old file name back.
    ini.UpdateFile();
    return true;
  } catch (const std::exception&) {
    FileName = oldName;
    return false;
  }
}

// Plain ASCII is the same in both encodings. A Polish letter in code page 1250, such as the single
// byte B3 for "ł", is normally not valid UTF-8 and sends the line to the conversion.
std::string LocatorConsoleText(const std::string& Bytes) {
  return IsValidUtf8(Bytes) ? Bytes : Cp1250ToUtf8(Bytes);
}

}  // namespace corvanta
