/*
 * Holds the parts of a locator run that need no window: it guesses which channel plays which role,
 * finds and names line files, checks the inputs, builds the command line, reads the exit status
 * and handles the files the run leaves. The functions work on values passed in and keep no state
 * between calls apart from the registered texts. Channel numbers from the recognition are 1-based
 * with 0 for none, which is what the check before a run refuses. Roles are plain indexes, so every
 * role table here must keep the same order.
 */
#include "FaultLocRun.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "AsciiText.h"
#include "ComtradeLang.h"
#include "FolderWalk.h"
#include "FormatText.h"
#include "HxFileUtils.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "SafeFile.h"
#include "VkBase.h"

namespace corvanta {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFaultLocRunGroup = "FrmFaultLocU";  // the window's group: one place for a translator

// The %s and %d places are filled by FormatText at the point of use, so a reworded or translated
// text has to keep them. NEW_LINE_D also becomes part of a file name.
constexpr TLangText kFaultLocRunTexts[] = {
    {"ROLE_IR", "IR -nr kanału"},
    {"ROLE_IS", "IS -nr kanału"},
    {"ROLE_IT", "IT nr kanału"},
    {"ROLE_UR", "UR nr kanału"},
    {"ROLE_US", "US nr kanału"},
    {"ROLE_UT", "UT nr kanału"},
    {"ROLE_I0", "I0 nr kanału"},
    {"ROLE_U0", "U0 nr kanału"},
    {"CHANNEL_DESCR", " Opis: "},
    {"CHOOSE_LINE", "Wybierz plik konfiguracji linii"},
    {"NOT_LOADED", "Nie załadowano pliku rejestracji"},
    {"CHOOSE_S", "Wybierz %s"},
    {"NO_WIN_TIME_S", "Wybrano %s a nie podano szerokości okna [ms]"},
    {"NO_NUM_PERIODS_S", "Wybrano %s a nie podano ilości okresów"},
    {"NO_FN_S", "Wybrano %s a nie podano częstotliwości sieci Fn"},
    {"BAD_RECORDING", "Niewłaściwy lub uszkodzony plik rejestracji, nie udało się załadować próbek"},
    {"TF_OUTSIDE", "Data punktu zwarcia poza czasem rejestracji"},
    {"TH_OUTSIDE", "Data punktu zdrowego poza czasem rejestracji"},
    {"NEW_LINE_D", "Nowa Linia %d"},
};

// The checks run without the window too, so the texts are registered where they are read.
std::string FaultLocRunText(const char* Key) {
  // Runs on every lookup, so registering the group again must stay harmless.
  InitFaultLocRun();
  return LangText(kFaultLocRunGroup, Key);
}

}  // namespace

void InitFaultLocRun() { RegisterLangGroup(kFaultLocRunGroup, kFaultLocRunTexts); }

// Role is an index from 0 to frRoleCount - 1 in the order of keys; anything outside gives an empty
// string instead of reading past the table.
std::string FaultLocRoleLabel(int Role) {
  static const char* const keys[frRoleCount] = {"ROLE_IR", "ROLE_IS", "ROLE_IT", "ROLE_UR",
                                                "ROLE_US", "ROLE_UT", "ROLE_I0", "ROLE_U0"};
  return Role >= 0 && Role < frRoleCount ? FaultLocRunText(keys[Role]) : std::string();
}

namespace {
// Each role's own name, a prefix of the channel's.
constexpr std::array<const char*, frRoleCount> kRoleSearchNames = {"iL1", "iL2", "iL3", "uL1", "uL2", "uL3", "iE", "u0"};
// The names the phases and the zero sequence have in other recorders' files, each a
// whole word of the channel's name.
const std::array<std::vector<std::string>, frRoleCount> kRoleOtherNames = {{{"IA", "IR"},
                                                                           {"IB", "IS"},
                                                                           {"IC", "IT"},
                                                                           {"UA", "UR"},
                                                                           {"UB", "US"},
                                                                           {"UC", "UT"},
                                                                           {"I0", "IN", "3I0"},
                                                                           {"U0", "UN", "UE", "3U0"}}};

// Both strings must already be in the same case. The character after the word decides: "IN" fits
// "IN" and "IN 1" but not "INPUT", because a letter or digit there means a longer word.
bool StartsWithWord(const std::string& Name, const std::string& Word) {
  if (Name.rfind(Word, 0) != 0) return false;
  return Name.size() == Word.size() || !std::isalnum(static_cast<unsigned char>(Name[Word.size()]));
}
}  // namespace

// Gives each role the 1-based number of the first channel that fits it, or 0. Names are trimmed
// and upper-cased first, so " il1 " still fits iL1.
std::array<int, frRoleCount> RecognizeChannelsByName(const std::vector<std::string>& AnalogNames) {
  std::vector<std::string> names;
  for (const std::string& n : AnalogNames) names.push_back(AsciiUpperCase(TrimText(n)));
  auto first = [&](auto&& Fits) {
    for (size_t c = 0; c < names.size(); ++c)
      if (Fits(names[c])) return static_cast<int>(c) + 1;
    // 0 can't be mistaken for a channel, since the first channel is returned as 1.
    return 0;
  };
  std::array<int, frRoleCount> found{};
  for (size_t r = 0; r < found.size(); ++r) {
    const std::string key = AsciiUpperCase(kRoleSearchNames[r]);
    // The role's own name is a bare prefix, so "IL1_A" and "IL1A" both fit.
    found[r] = first([&](const std::string& n) { return n.rfind(key, 0) == 0; });
    // The other names are tried in list order and only while the role is still empty, so a channel
    // under the role's own name wins even when it stands later in the recording.
    for (const std::string& other : kRoleOtherNames[r])
      if (found[r] == 0) found[r] = first([&](const std::string& n) { return StartsWithWord(n, other); });
  }
  return found;
}

// For "rec.cfg" this looks at "rec.hdr" in the same folder. COMTRADE uses .hdr for a free-text
// header too, so the file counts only when it parses as a valid line; otherwise the result is
// empty.
std::string LineFileBeside(const std::string& Recording) {
  if (Recording.empty()) return {};
  const std::string path = fs::path(Recording).replace_extension(".hdr").string();
  struct stat st;
  if (!LookAtName(path, st) || !S_ISREG(st.st_mode)) return {};
  return TLineObj(path, DotFormatSettings()).Valid ? path : std::string();
}

// The name is cut first, so a long one still leaves room for the description within the 135 limit
// on the whole text.
std::string ChannelBoxText(const std::string& Name, const std::string& Descr) {
  return Utf8Left(Utf8Left(Name, 71) + FaultLocRunText("CHANNEL_DESCR") + Descr, 135);
}

std::string LineFullPath(const std::string& LineName, const std::string& LineFolder) {
  if (LineName.empty()) return "";
  std::string name = LineName;
  if (fs::path(name).extension().empty()) name += ".hdr";
  return ResolveRelativePath(LineFolder, name);
}

// Counter is left on the number returned, not past it: until that file exists, another call gives
// the same path. Numbers below 1 start again from 1.
std::string NextNewLineName(const std::string& Folder, int& Counter) {
  if (Counter < 1) Counter = 1;
  for (;; ++Counter) {
    // The user keeps this file: its default name is in the chosen language.
    std::string path = LineFullPath(FormatText(FaultLocRunText("NEW_LINE_D"), {int64_t{Counter}}) + ".hdr", Folder);
    struct stat st;
    if (!LookAtName(path, st)) return path;
  }
}

bool IsAutomaticRun(const TFaultLocCfg& Settings) { return !Settings.ForceTF && !Settings.ForceFn; }

// Collects every problem instead of stopping at the first; an empty list means the run may start.
// Forced values are checked only when their option is set.
std::vector<std::string> CheckLocatorRun(const TLocatorRunInput& In) {
  std::vector<std::string> errors;
  auto add = [&](const std::string& line) {
    for (const std::string& e : errors)
      if (e == line) return;  // one recording failure is one line, however many checks see it
    errors.push_back(line);
  };
  const TFaultLocCfg& s = In.Settings;
  if (!In.LineChosen) add(FaultLocRunText("CHOOSE_LINE"));
  if (!In.RecordingHasSamples) add(FaultLocRunText("NOT_LOADED"));
  // Missing roles are listed only once a line and samples are there, so the more basic errors are
  // not buried under one line per role.
  if (In.LineChosen && In.RecordingHasSamples)
    for (size_t r = 0; r < In.Channels.size(); ++r)
      if (In.Channels[r] < 1) add(FormatText(FaultLocRunText("CHOOSE_S"), {FaultLocRoleLabel(static_cast<int>(r))}));
  if (s.SetWinTime && !(s.WinTime > 0))
    add(FormatText(FaultLocRunText("NO_WIN_TIME_S"), {In.WinTimeCaption}));
  if (s.ForceNumPeriods && s.NumPeriods < 1) add(FormatText(FaultLocRunText("NO_NUM_PERIODS_S"), {In.NumPeriodsCaption}));
  if (s.ForceFn && !(s.Fn > 0)) add(FormatText(FaultLocRunText("NO_FN_S"), {In.FnCaption}));
  if (!In.RecordingNamed) {
    add(FaultLocRunText("NOT_LOADED"));
  } else if (!In.RecordingHasSamples) {
    add(FaultLocRunText("BAD_RECORDING"));
  } else {
    // Both ends of the recording count as inside.
    auto outside = [&](TDateTime t) { return t < In.RecordingStart || t > In.RecordingEnd; };
    if (s.ForceTF && outside(s.TF)) add(FaultLocRunText("TF_OUTSIDE"));
    if (s.ForceTH && outside(s.TH)) add(FaultLocRunText("TH_OUTSIDE"));
  }
  return errors;
}

namespace {

std::string Stamp(TDateTime T) { return CmtrDateTimeToStrEx(2007, static_cast<long double>(T)); }

}  // namespace

// Gives the options as one text without the recording, for example /w /d -L "file". The times are
// left out of an automatic run even when their flags are set.
std::string BuildLocatorOptions(bool Automatic, const TLocatorOptions& O) {
  std::string text = "/w /d";
  if (!Automatic) {
    text += " ";
    if (O.ForceTH) text += " -TH " + Stamp(O.TH);
    if (O.ForceTF) text += " -TF " + Stamp(O.TF);
  }
  if (O.InvertCurrents) text = "/M " + text;
  return text + " -L \"" + O.LineFile + "\"";
}

// Same options in the same order as BuildLocatorOptions, but one element per argument, so the line
// file needs no quotes around spaces. The recording comes last.
std::vector<std::string> LocatorArguments(bool Automatic, const TLocatorOptions& O, const std::string& Recording) {
  std::vector<std::string> args;
  if (O.InvertCurrents) args.push_back("/M");
  args.insert(args.end(), {"/w", "/d"});
  if (!Automatic) {
    if (O.ForceTH) args.insert(args.end(), {"-TH", Stamp(O.TH)});
    if (O.ForceTF) args.insert(args.end(), {"-TF", Stamp(O.TF)});
  }
  args.insert(args.end(), {"-L", O.LineFile, Recording});
  return args;
}

// Reads the low byte as a signed number: 255 becomes -1, while 0 to 127 stay as they are.
int LocatorExitCode(int Status) { return static_cast<int8_t>(static_cast<uint8_t>(Status & 0xFF)); }

// For "dir/rec.cfg" the results are "dir/rec.LOC2", "dir/rec.LOC" and "dir/rec.OUT", and the copy
// moves from "dir/rec_X.cfg" to "dir/FaultLoc/rec_X.cfg". The values are given by position, so
// their order must match the fields of TLocatorFiles.
TLocatorFiles LocatorFilesOf(const std::string& Recording) {
  fs::path p(Recording);
  std::string base = (p.parent_path() / p.stem()).string();
  const std::string copyName = p.stem().string() + "_X.cfg";
  return {base + ".LOC2", base + ".LOC", base + ".OUT", base + "_X.cfg",
          (p.parent_path() / "FaultLoc" / copyName).string()};
}

bool MoveLocatorCopyAside(const TLocatorFiles& Files, std::string& Error) {
  // Made and entered by the walk: the folder of copies sits beside the recordings, where
  // another user may put links.
  try {
    MakeFolders(fs::path(Files.ShownCopy).parent_path().string());
  } catch (const EFileError& e) {
    Error = e.what();
    return false;
  }
  // The .cfg last: the set lists and opens by it.
  for (const char* ext : {".dat", ".hdr", ".inf", ".cfg"}) {
    const fs::path from = fs::path(Files.Copy).replace_extension(ext);
    struct stat st;
    // A part that isn't there is skipped, not an error.
    if (!LookAtName(from.string(), st)) continue;
    const fs::path to = fs::path(Files.ShownCopy).replace_extension(ext);
    try {
      // The folder of copies sits beside the recordings, where another user may put links.
      RefuseForeignLink(to.parent_path().string());
      RefuseForeignLink(to.string());
    } catch (const EFileError& e) {
      Error = e.what();
      return false;
    }
    // Stops at the first failure; parts moved before it stay in the new folder.
    if (const int code = RenameName(from.string(), to.string()); code != 0) {
      Error = from.string() + ": " + ErrnoText(code);
      return false;
    }
  }
  return true;
}

bool RemoveLocatorCopies(const TLocatorFiles& Files, std::string& Error) {
  for (const std::string& copy : {Files.ShownCopy, Files.Copy})
    for (const char* ext : {".cfg", ".dat", ".hdr", ".inf"}) {
      const fs::path file = fs::path(copy).replace_extension(ext);
      const int code = RemoveName(file.string());
      // A file already gone counts as removed, so the call can be repeated.
      if (code == 0 || code == ENOENT) continue;
      Error = file.string() + ": " + ErrnoText(code);
      return false;
    }
  return true;
}

std::string FaultLocChartTitle(const std::string& Station, const std::string& Device,
                               const std::string& TriggerSource, int RateCount, double Rate) {
  std::string title = Station + ", " + Device + ", " + TriggerSource;
  // A rate is shown only when the recording has exactly one: 50 gives "50.00Hz", 2500 gives " 2.50
  // kHz", padded to five characters.
  if (RateCount == 1) {
    char buf[64];
    if (Rate >= 1000) std::snprintf(buf, sizeof buf, "%5.2f kHz", Rate / 1000.0);
    else std::snprintf(buf, sizeof buf, "%5.2fHz", Rate);
    title += std::string(", fn=") + buf;
  }
  return title;
}

int32_t TimeFieldColor(bool Checked, TDateTime T, TDateTime Start, TDateTime End) {
  if (!Checked) return clFieldGrey;
  // A zero time is red whatever the range; the ends are inclusive, as in CheckLocatorRun.
  return T != 0 && T >= Start && T <= End ? clFieldWhite : clFieldRed;
}

}  // namespace corvanta
