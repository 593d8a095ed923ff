/*
 * Turns the semicolon-separated lines of a recorder's index into recording items and works out the
 * device and local names tied to them. A container name becomes an index into one constant table,
 * which supplies the folders and file letters. The list loader relies on strict number parsers
 * that fall back to zero, so a damaged field costs its value and not the line. The path helpers at
 * the end work on text alone and touch no file.
 */
#include "RecorderConteners.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "AsciiText.h"
#include "FileConwert.h"
#include "Round.h"
#include "VkBase.h"
#include "XmlLightFormat.h"

namespace corvanta {

// Rows stand in the order of TConteners, because the enum value is the index; a row moved here
// would give a container another's folder.
const TContenerDef ContenersDef[ContenerCount] = {
    {"???", "???", "", '\0', '\0'},
    {"FAULT", "A:\\R_FAULT\\", "M:I_FAULT", 'R', 'P'},
    {"TRENDS", "A:\\R_TRENDS\\", "M:I_TRENDS", 'L', 'M'},
    {"STATE", "A:\\R_STATE\\", "M:I_STATE", 'T', 'S'},
};

TConteners GetContener(std::string_view Name) {
  for (int i = 0; i < ContenerCount; ++i)
    if (ContenersDef[i].Name == Name) return static_cast<TConteners>(i);
  return cnrUNKNOWN;
}

std::string MainIndexName(TConteners C) { return std::string(ContenersDef[C].RmtPath) + "LIST.TXT"; }
std::string TestIndexName(TConteners C) { return std::string(ContenersDef[C].RmtPath) + "TEST\\LIST.TXT"; }

// The list exists from construction on, so Clear can use it without a null check.
TContenerInfo::TContenerInfo() : RzkList(NewNode<TRecorderInfoList>()) {}

// Guid keeps its old stamp; ListIsLoaded is what marks the list as gone.
void TContenerInfo::Clear() {
  ListIsLoaded = false;
  RzkList->ChildsClear();
}

void TContenersInfo::Clear() {
  for (int i = 0; i < ContenerCount; ++i) {
    Info[i].Clear();
    TestInfo[i].Clear();
  }
}

namespace {

constexpr double LastDay = 2958466.0;  // 31 December 9999

// The whole text must be a number: "12x" fails yet leaves 12 in V, so callers must go by the
// result and not by V.
bool ToInt(std::string_view S, int32_t& V) {
  auto [p, ec] = std::from_chars(S.data(), S.data() + S.size(), V);
  return ec == std::errc() && p == S.data() + S.size();
}

int32_t IntOr0(std::string_view S) {
  int32_t v = 0;
  return ToInt(S, v) ? v : 0;
}

// from_chars also accepts "inf" and "nan"; the finite check turns those into 0.
double FloatOr0(std::string_view S) {
  double v = 0;
  auto [p, ec] = std::from_chars(S.data(), S.data() + S.size(), v);
  return ec == std::errc() && p == S.data() + S.size() && std::isfinite(v) ? v : 0;
}

// "%.5u": a negative number shows as its unsigned 32-bit value.
std::string FiveDigits(int32_t N) { return ZeroPadIntToStr(static_cast<uint32_t>(N), 5); }

// A trigger at 7:05:09 gives "07_05_09.cfg"; fractions of a second are dropped.
std::string ArchiveName(TDateTime T) {
  const TDateTimeParts p = DecodeDateTime(T);
  return ZeroPadIntToStr(p.Hour, 2) + "_" + ZeroPadIntToStr(p.Minute, 2) + "_" + ZeroPadIntToStr(p.Second, 2) + ".cfg";
}

}  // namespace

void LoadRzkListFromStream(TRecorderInfoList& RList, bool ATestMode, bool ArchiwFile, char FirstNameChar,
                           const std::string& RemoteFolder, TTxtStream& Strm) {
  RList.ChildsClear();
  std::string line;
  std::vector<std::string> f;
  while (!Strm.Eof()) {
    Strm.ReadLn(line);
    StringToStrings(line, f, ';');
    if (f.size() < 5 || f[2] != "1") continue;
    // Padding with empty fields makes f[5] to f[9] readable on a short line; they then parse as 0
    // or empty text.
    f.resize(10);
    TRecorderInfoItem* item = RList.AddItem();
    item->TestMode = ATestMode;
    item->Ack = f[1] == "1";
    const bool timeOk = HxStrToDateTime(item->WzwTime, f[3]);
    item->FileSize = IntOr0(f[4]);
    // Seconds from start to trigger: 1.5 is taken off the trigger time as 1500 of a day's 86400000
    // milliseconds.
    item->TimeRej = FloatOr0(f[5]);
    HxStrToDateTime(item->AckTime, f[6]);
    item->Priority = IntOr0(f[7]);
    item->ReasonCode = IntOr0(f[8]);
    item->Reason = std::string(TrimText(f[9]));
    // A length no recorder can have (a damaged line) gives no start before the trigger.
    const TDateTime start = item->WzwTime - RoundHalfEven(item->TimeRej * 1000.0) / 86400000.0;
    item->StartTime = std::isfinite(start) && std::fabs(start) < LastDay ? start : item->WzwTime;
    // Number 42 with letter 'R' in "A:\R_FAULT\" gives "A:\R_FAULT\R00042.cfg". Without a valid
    // number no remote name is set, even for an archive.
    if (ToInt(f[0], item->ID)) {
      item->RmtName = RemoteFolder + (ArchiwFile ? ArchiveName(item->WzwTime)
                                                 : std::string(1, FirstNameChar) + FiveDigits(item->ID) + ".cfg");
    } else {
      // A partly numeric field may have left its leading digits here.
      item->ID = 0;
    }
    if (timeOk) item->PcFileName = BildRzkFileName(item->WzwTime);
  }
}

// Dst is not cleared, so lists can be joined, but it must not be Src, whose count is read anew on
// each pass. A field added to the item needs a line here too.
void CopyRzkItems(const TRecorderInfoList& Src, TRecorderInfoList& Dst) {
  for (size_t i = 0; i < Src.ChildCount(); ++i) {
    const TRecorderInfoItem* s = Src.GetItem(i);
    TRecorderInfoItem* d = Dst.AddItem();
    d->ID = s->ID;
    d->RmtName = s->RmtName;
    d->PcFileName = s->PcFileName;
    d->StartTime = s->StartTime;
    d->WzwTime = s->WzwTime;
    d->Ack = s->Ack;
    d->AckTime = s->AckTime;
    d->Reason = s->Reason;
    d->ReasonCode = s->ReasonCode;
    d->FileSize = s->FileSize;
    d->TimeRej = s->TimeRej;
    d->Priority = s->Priority;
    d->TestMode = s->TestMode;
  }
}

bool CheckDir(std::string_view S) {
  // The length test comes first because it guards the fixed positions read below; characters 13 to
  // 17 are not examined.
  if (S.size() < 19 || S[18] != 'K') return false;
  for (size_t i = 0; i < 8; ++i)
    if (S[i] < '0' || S[i] > '9') return false;
  for (size_t i = 8; i < 13; ++i)
    if (S[i] != ' ') return false;
  return true;
}

std::string RemoteFolderPart(std::string_view RmtName) {
  size_t p = RmtName.rfind('\\');
  return p == std::string_view::npos ? std::string() : std::string(RmtName.substr(0, p + 1));
}

std::string RemoteFilePart(std::string_view RmtName) {
  // The colon counts as a separator, so "M:VER" gives "VER"; a name ending in a separator gives an
  // empty result.
  size_t p = RmtName.find_last_of("\\/:");
  std::string name(p == std::string_view::npos ? RmtName : RmtName.substr(p + 1));
  return name == "." || name == ".." ? std::string() : name;
}

std::string ChangeExt(std::string_view Name, std::string_view Ext) {
  size_t sep = Name.find_last_of("\\/:");
  size_t dot = Name.rfind('.');
  // A dot inside a folder name is no extension: for "A:\X.Y\LIST" Ext is appended. Ext brings its
  // own dot.
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) dot = Name.size();
  return std::string(Name.substr(0, dot)) + std::string(Ext);
}

}  // namespace corvanta
