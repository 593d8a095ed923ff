// Versions and firmware packages of the Mrln recorder.

#include "MrlnFirmware.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "AsciiText.h"
#include "Cp1250.h"
#include "DeviceText.h"
#include "Exception.h"
#include "LinkLoss.h"
#include "ModuleInterface.h"
#include "PaneMarkup.h"
#include "PublicDef.h"
#include "RecorderTexts.h"
#include "SafeFile.h"
#include "SettingsTools.h"
#include "VkBase.h"
#include "XmlLightFormat.h"

namespace corvanta {

// Reads, checks and writes the recorder's firmware modules and their version stamps, and packs
// them into a zip file with a ver.inf version list. The table below drives this: a row ties
// together a module's device file, fallback name, version name and package name. TVerInfoTab keeps
// one version per row at the same index, so both depend on the row order, and row 0 must stay the
// packet's, whose version names the package. A write checks the package, uploads and verifies
// changed modules under temporary names, and only then swaps them in.
const TDownloadItem DownLoadFileTab[DownLoadFileCount] = {
    {"", "", "*PACKET*", "", false, fftOTHER, true},
    {"A:\\FIRMWARE\\BOOT.BIN", "H:BOOT", "H:BOOT", "Boot.bin", false, fftBIN, false},
    {"A:\\FIRMWARE\\XLX_MAIN.BIN", "H:XILINX", "H:XILINX", "xlx_main.bin", false, fftBIN, false},
    {"A:\\FIRMWARE\\MAIN.BIN", "H:MAIN", "H:MAIN", "Main.bin", false, fftBIN, false},
    {"A:\\FIRMWARE\\DSP_PRG", "F:DSP_PRG", "F:DSP_PRG", "DSP_PRG", false, fftBIN, false},
    {"A:\\FIRMWARE\\DSP_ALG1", "F:DSP_ALG1", "F:DSP_ALG1", "DSP_ALG1", false, fftBIN, false},
    {"", "", "B:BECK", "", false, fftOTHER, true},
    {"A:\\FIRMWARE\\RSTAC.EXE", "A:RSTAC.EXE", "B:RSTAC", "rstac.exe", true, fftEXE, false},
    {"A:\\FIRMWARE\\XLX_BECK.BIN", "A:XILINX.BIN", "B:XILINX", "xlx_beck.bin", true, fftBIN, false},
    {"A:\\FIRMWARE\\VER.INF", "M:VER", "", "ver.inf", false, fftOTHER, false},
};

namespace {

// Read when a package is built; the comparison with a package reads DeviceVerFile instead.
constexpr const char* VerInfFile = "A:\\FIRMWARE\\VER.INF";
constexpr const char* DeviceVerFile = "M:\\VER";
// GetStdFileVer looks no further than this into a module: 64 lines of 16 bytes.
constexpr size_t StampWindow = 1024;

// Log words are looked up at each use, so they follow a language switch at once.
std::string T(std::string_view Key) { return ThreadText(Key); }

std::string Pad(std::string S, size_t Width, char C) {
  if (S.size() < Width) S.insert(0, Width - S.size(), C);
  return S;
}
// Num(7, 3, '0') gives "007" and Num(7, 3, ' ') gives two blanks and "7". With blanks, a longer
// number is not cut.
std::string Num(int64_t N, size_t Width, char C) {
  return C == '0' ? ZeroPadIntToStr(N, static_cast<int>(Width)) : Pad(std::to_string(N), Width, C);
}

// A whole decimal number (blanks around it allowed).
bool ToInt(std::string_view S, int32_t& V) {
  const std::string_view t = TrimText(S);
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), V);
  return !t.empty() && ec == std::errc() && p == t.data() + t.size();
}

// Characters [From, From + Count) of S (1-based From, as the columns are counted);
// false when S is shorter.
bool Column(std::string_view S, size_t From, size_t Count, std::string_view& Out) {
  // From is tested for 0 first, as From - 1 would wrap round to a huge value. Columns 14 to 16
  // need a text of at least 16 characters.
  if (From == 0 || From - 1 + Count > S.size()) return false;
  Out = S.substr(From - 1, Count);
  return true;
}

// An all-blank column fails, because ToInt refuses an empty text.
bool ColumnInt(std::string_view S, size_t From, size_t Count, int32_t& V) {
  std::string_view c;
  return Column(S, From, Count, c) && ToInt(c, V);
}

// Counts from 0, unlike Column, and is stricter than ToInt: blanks and signs are refused, so " 7"
// fails here but passes in ColumnInt.
bool Digits(std::string_view S, size_t At, size_t Count, int32_t& V) {
  if (At + Count > S.size()) return false;
  const std::string_view d = S.substr(At, Count);
  if (!std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  return ToInt(d, V);
}

const TDateTimeParts Parts(TDateTime T) { return DecodeDateTime(T); }

// The local wall time of T as the zip entry's file time; now for a time of 0.
time_t EntryTime(TDateTime T) {
  if (T == 0) return std::time(nullptr);
  const TDateTimeParts p = Parts(T);
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
  tm.tm_year = p.Year - 1900;
  tm.tm_mon = p.Month - 1;
  tm.tm_mday = p.Day;
  tm.tm_hour = p.Hour;
  tm.tm_min = p.Minute;
  tm.tm_sec = p.Second;
  // Lets mktime work out whether summer time applied on that date; a fixed 0 would move summer
  // stamps by an hour.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// The file part of a device name: after the last '\' or ':'.
std::string RemoteFilePart(const std::string& Name) {
  // "A:\FIRMWARE\MAIN.BIN" gives "MAIN.BIN"; a name without a separator is returned whole.
  const size_t at = Name.find_last_of("\\:");
  return at == std::string::npos ? Name : Name.substr(at + 1);
}

}  // namespace

// ---- TVerInfo ----------------------------------------------------------------------------

void TVerInfo::Zero() {
  VerOk = false;
  // True until two sources of the same module disagree; CopyFrom clears it.
  VerEqu = true;
  Ver = Rev = 0;
  TM = 0;
  Info.clear();
  // The name goes too, so callers that read a stamp with GetFileVer set Name afterwards.
  Name.clear();
}

// Name and Info are left out: two stamps are equal when version, revision and time agree.
bool TVerInfo::Compare(const TVerInfo& Src) const { return Ver == Src.Ver && Rev == Src.Rev && TM == Src.TM; }

void TVerInfo::CopyFrom(const TVerInfo& Src) {
  // A source without a version must not wipe out one already known.
  if (!Src.VerOk) return;
  // Has to run before the fields are overwritten. If the list said 1.005 and the module says
  // 1.006, the entry ends up as 1.006 with VerEqu false, and later copies can't set it back to
  // true.
  if (VerOk) VerEqu = VerEqu && Compare(Src);
  VerOk = Src.VerOk;
  Ver = Src.Ver;
  Rev = Src.Rev;
  Name = Src.Name;
  Info = Src.Info;
  TM = Src.TM;
}

std::string TVerInfo::VerRevStr() const { return Num(Ver, 3, ' ') + "." + Num(Rev, 3, '0'); }

std::string TVerInfo::VerStr() const {
  const TDateTimeParts p = Parts(TM);
  return VerRevStr() + "  " + Num(p.Year, 4, ' ') + "." + Num(p.Month, 2, '0') + "." + Num(p.Day, 2, '0') + " " +
         Num(p.Hour, 2, '0') + ":" + Num(p.Minute, 2, '0') + ":" + Num(p.Second, 2, '0') + " [" + Info + "]";
}

// Writes the line layout that InitFromStr reads back: name in columns 1 to 12, mark in 13, version
// from 14, time from 23 and the bracketed text from 43. Change both together. An entry without a
// version gives an empty text.
std::string TVerInfo::ToText() const {
  if (!VerOk) return {};
  std::string name = Name;
  if (name.size() < 12) name.append(12 - name.size(), ' ');
  return name + (VerEqu ? ":" : "!") + VerStr();
}

// The fields are filled only after the whole line has been understood, so a refused line leaves a
// zeroed entry with VerOk false.
void TVerInfo::InitFromStr(std::string_view S) {
  Zero();
  TDateTimeParts p;
  int32_t ver = 0, rev = 0;
  // Columns count from 1. The separators between them are not checked, but each number must be
  // there; a short line fails at its first missing column.
  if (!ColumnInt(S, 14, 3, ver) || !ColumnInt(S, 18, 3, rev) || !ColumnInt(S, 23, 4, p.Year) ||
      !ColumnInt(S, 28, 2, p.Month) || !ColumnInt(S, 31, 2, p.Day) || !ColumnInt(S, 34, 2, p.Hour) ||
      !ColumnInt(S, 37, 2, p.Minute) || !ColumnInt(S, 40, 2, p.Second))
    return;
  // Refuses numbers that form no real date, such as month 13.
  TDateTime t = 0;
  if (!TryEncodeDateTime(p, t)) return;
  std::string info = S.size() > 42 ? std::string(S.substr(42)) : std::string();
  while (!info.empty() && (info.back() == '\r' || info.back() == '\n')) info.pop_back();
  // Each bracket is removed on its own, so a text with just one of them is accepted.
  if (!info.empty() && info.front() == '[') info.erase(0, 1);
  if (!info.empty() && info.back() == ']') info.pop_back();
  // Takes 10 of the 12 name columns, which just fits the longest version name in the table,
  // "F:DSP_ALG1". A longer name would be cut here and no longer be found.
  Name = TrimText(S.substr(0, 10));
  Ver = ver;
  Rev = rev;
  TM = t;
  Info = info;
  VerOk = true;
}

// Looks for a stamp laid out in lines of 16 bytes: date, time, then version and revision. On false
// the entry is left zeroed.
bool TVerInfo::GetStdFileVer(std::string_view Strm) {
  Zero();
  const std::string_view w = Strm.substr(0, std::min(Strm.size(), StampWindow));
  // Fifteen asterisks are enough; the last byte of the 16 may be anything.
  auto isStars = [&](size_t at) {
    return at + 16 <= w.size() && w.substr(at, 15) == std::string_view("***************");
  };
  // The cast matters where char is signed: letters above 127 would be negative and look like
  // control characters.
  auto readable = [&](size_t at) {
    return at + 16 <= w.size() &&
           std::all_of(w.begin() + at, w.begin() + at + 16, [](char c) { return static_cast<unsigned char>(c) >= 32; });
  };
  // Steps by whole lines, so a stamp is found only at a multiple of 16 bytes. The three header
  // lines, 48 bytes, must all fit in the window.
  for (size_t p = 0; p + 48 <= w.size(); p += 16) {
    if (w.substr(p, 7) != "Date : " || w.substr(p + 16, 7) != "Time : " || w.substr(p + 32, 4) != "Ver." ||
        w.substr(p + 40, 4) != "Rev.")
      continue;
    TDateTimeParts t;
    int32_t ver = 0, rev = 0;
    // Offsets are counted from the header's start: in "Date : 24.03.05" the year is at 7, the
    // month at 10 and the day at 13. The time line starts at 16 and the version line at 32. A
    // header with an unreadable number ends the search; no later one is tried.
    if (!Digits(w, p + 7, 2, t.Year) || !Digits(w, p + 10, 2, t.Month) || !Digits(w, p + 13, 2, t.Day) ||
        !Digits(w, p + 23, 2, t.Hour) || !Digits(w, p + 26, 2, t.Minute) || !Digits(w, p + 29, 2, t.Second) ||
        !Digits(w, p + 36, 3, ver) || !Digits(w, p + 44, 3, rev))
      return false;
    // The stamp holds two digits: 24 means 2024.
    t.Year += 2000;
    TDateTime tm = 0;
    if (!TryEncodeDateTime(t, tm)) return false;
    // The info text: the readable lines after a line of asterisks, up to the next one.
    size_t at = p + 48;
    while (at + 16 <= w.size() && !isStars(at)) at += 16;
    std::string info;
    // Starts one line past the asterisks. If there was no such line, the position is already
    // beyond the window and the text stays empty.
    for (at += 16; at + 16 <= w.size() && !isStars(at) && readable(at); at += 16) {
      std::string line(w.substr(at, 16));
      // Asterisks that frame the text at the line's edges become blanks, which the trim then
      // removes.
      std::replace(line.begin(), line.end(), '*', ' ');
      line = std::string(TrimText(line));
      if (line.empty()) continue;
      if (!info.empty()) info += ' ';
      info += line;
    }
    // Runs of blanks shrink to one, as the text was padded to fill its lines.
    std::string single;
    for (char c : info)
      if (c != ' ' || single.empty() || single.back() != ' ') single += c;
    Ver = ver;
    Rev = rev;
    TM = tm;
    Info = DeviceText(single);
    VerOk = true;
    return true;
  }
  return false;
}

// Has three outcomes: false when there is no complete stamp, an exception when a stamp is there
// but a field can't be read, and true with the fields set. On false and on an exception the entry
// keeps what it held.
bool TVerInfo::GetExeFileVer(std::string_view Strm) {
  static constexpr const char* MonthName[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const size_t mark = Strm.find("VERSION_INFO");
  if (mark == std::string_view::npos) return false;
  // 12 is the length of "VERSION_INFO". The opening bracket must follow within 10 bytes and the
  // closing one within 100, so a chance match of the word is not followed far.
  const size_t after = mark + 12;
  const size_t open = Strm.substr(after, 10).find('[');
  if (open == std::string_view::npos) return false;
  const size_t from = after + open + 1;
  const size_t close = Strm.substr(from, 100).find(']');
  if (close == std::string_view::npos) return false;
  // close was found in a view that starts at from, so it is the length of the bracket's content.
  const std::string_view in = Strm.substr(from, close);
  const auto bad = [](const char* what) { throw Exception(std::string("Invalid version stamp: ") + what); };

  // The lengths tested next cover each field in full: the dot and three revision digits are 4,
  // "Date:Mar  5 2024" is 16 and "Time:10:20:30" is 13.
  const size_t dot = in.find('.');
  const size_t date = in.find("Date:");
  const size_t time = in.find("Time:");
  // Fields that lie beyond the stamp leave the file without a version.
  if (dot == std::string_view::npos || dot + 4 > in.size() || date == std::string_view::npos ||
      date + 16 > in.size() || time == std::string_view::npos || time + 13 > in.size())
    return false;
  int32_t ver = 0, rev = 0;
  TDateTimeParts t;
  if (!ToInt(in.substr(0, dot), ver)) bad("version");
  if (!Digits(in, dot + 1, 3, rev)) bad("revision");
  const std::string_view month = in.substr(date + 5, 3);
  // An unknown name gives the end position 12, thus month 13, which the next line refuses.
  t.Month = static_cast<int>(std::find(MonthName, MonthName + 12, month) - MonthName) + 1;
  if (t.Month > 12) bad("month");
  // ToInt trims blanks, so a day written as " 5" is read as 5.
  if (!ToInt(in.substr(date + 9, 2), t.Day) || !ToInt(in.substr(date + 12, 4), t.Year)) bad("date");
  if (!Digits(in, time + 5, 2, t.Hour) || !Digits(in, time + 8, 2, t.Minute) || !Digits(in, time + 11, 2, t.Second))
    bad("time");
  TDateTime tm = 0;
  if (!TryEncodeDateTime(t, tm)) bad("date");
  std::string info;
  // The quoted text is optional; without a closing quote it is left empty.
  const size_t q1 = in.find('\'', time);
  if (q1 != std::string_view::npos) {
    const size_t q2 = in.find('\'', q1 + 1);
    if (q2 != std::string_view::npos) info = DeviceText(in.substr(q1 + 1, q2 - q1 - 1));
  }
  Ver = ver;
  Rev = rev;
  TM = tm;
  Info = info;
  VerOk = true;
  return true;
}

bool TVerInfo::GetFileVer(std::string_view Strm, TFrmFileType FrFType) {
  switch (FrFType) {
    case fftBIN: return GetStdFileVer(Strm);
    case fftEXE: return GetExeFileVer(Strm);
    // Such files carry no stamp; the entry is not changed.
    default: return false;
  }
}

// ---- TVerInfoTab --------------------------------------------------------------------------

TVerInfoTab::TVerInfoTab() {
  // The names are set at the start because CopyFrom finds its target by name, even before a
  // version file is loaded.
  for (size_t i = 0; i < DownLoadFileCount; ++i) TabVer[i].Name = DownLoadFileTab[i].InfFName;
}

// The match is exact. An empty name would find the table's ver.inf row, whose version name is
// empty.
TVerInfo* TVerInfoTab::FindVer(std::string_view Name) {
  for (TVerInfo& v : TabVer)
    if (v.Name == Name) return &v;
  return nullptr;
}

void TVerInfoTab::CopyFrom(const TVerInfo& V) {
  // A version for a name outside the table is dropped.
  if (TVerInfo* mine = FindVer(V.Name)) mine->CopyFrom(V);
}

void TVerInfoTab::LoadFromStream(std::string_view Stream) {
  const std::string text = DeviceText(Stream);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a line end is read as well.
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    TVerInfo v;
    v.InitFromStr(line);
    // Headings and damaged lines have no valid version and are skipped; the name test keeps a
    // nameless line away from the ver.inf row.
    if (v.VerOk && !v.Name.empty()) CopyFrom(v);
    at = end + 1;
  }
}

// ---- names --------------------------------------------------------------------------------

std::string AddTmpExt(const std::string& Name) {
  // A dot counts only in the file part, not in a folder name. "A:\FIRMWARE\MAIN.BIN" becomes
  // "A:\FIRMWARE\MAIN._IN", and "A:\FIRMWARE\DSP_PRG", which has no extension, gets "._" at its
  // end.
  const size_t slash = Name.find_last_of("\\:/");
  const size_t dot = Name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 >= Name.size())
    return (dot != std::string::npos && dot + 1 == Name.size() ? Name.substr(0, dot) : Name) + "._";
  std::string r = Name;
  r[dot + 1] = '_';
  return r;
}

std::string FirmwarePackageName(const TVerInfo& Packet) {
  // The revision is padded with blanks, so 123 gives "Firmware_123.zip" and 45 gives a blank
  // before the number.
  return Packet.VerOk ? "Firmware_" + Num(Packet.Rev, 3, ' ') + ".zip" : "Firmware.zip";
}

// ---- packages -----------------------------------------------------------------------------

TFirmwarePackage::TFirmwarePackage(const std::string& FileName) {
  // Reads all entries into memory, so later lookups do not need the zip file. Any failure throws,
  // and no half-read package comes into being.
  int err = 0;
  zip_t* z = zip_open(FileName.c_str(), ZIP_RDONLY, &err);
  if (!z) {
    zip_error_t e;
    zip_error_init_with_code(&e, err);
    const std::string msg = FileName + ": " + zip_error_strerror(&e);
    zip_error_fini(&e);
    throw Exception(msg);
  }
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
    // Module files are small; a huge entry is no firmware package.
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > 64u * 1024 * 1024) {
      zip_close(z);
      throw Exception(FileName + ": entry too large");
    }
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    // An entry that can't be opened counts as -1 bytes, so the one test below catches both a
    // failed open and a short read.
    const zip_int64_t got = f ? zip_fread(f, data.data(), st.size) : -1;
    if (f) zip_fclose(f);
    if (got != static_cast<zip_int64_t>(st.size)) {
      zip_discard(z);
      throw Exception(FileName + ": damaged entry " + st.name);
    }
    // Names are folded to upper case here and in both lookups, so "Boot.bin" also finds
    // "BOOT.BIN".
    FEntries.emplace(AsciiUpperCase(st.name), std::move(data));
  }
  zip_discard(z);
}

bool TFirmwarePackage::Has(std::string_view Name) const { return FEntries.count(AsciiUpperCase(Name)) > 0; }

std::string TFirmwarePackage::Entry(std::string_view Name) const {
  auto it = FEntries.find(AsciiUpperCase(Name));
  // A missing entry and an empty one look the same here; ask Has to tell them apart.
  return it == FEntries.end() ? std::string() : it->second;
}

void WriteFirmwarePackage(const std::string& FileName, const std::vector<TPackageEntry>& Entries) {
  // The package grows under a temporary name in the same folder and takes its real name at the
  // very end, so a failure leaves an older package as it was.
  const std::string tmp = FileName + ".tmp";
  std::filesystem::remove(tmp);
  int err = 0;
  zip_t* z = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw Exception("Can not create " + tmp);
  for (const TPackageEntry& e : Entries) {
    // The final 0 means libzip neither copies nor frees the bytes. It reads them in zip_close, so
    // Entries must stay unchanged until then.
    zip_source_t* src = zip_source_buffer(z, e.Data.data(), e.Data.size(), 0);
    const zip_int64_t idx = src ? zip_file_add(z, e.Name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
    if (idx < 0 || zip_file_set_mtime(z, static_cast<zip_uint64_t>(idx), EntryTime(e.Time), 0) != 0) {
      // After a successful add the archive owns the source; it is freed here only when the add
      // failed.
      if (src && idx < 0) zip_source_free(src);
      const std::string msg = zip_strerror(z);
      zip_discard(z);
      throw Exception(tmp + ": " + msg);
    }
  }
  // The data is written at this point, so a full disk shows up here. After a failed close the
  // archive is still open and has to be discarded.
  if (zip_close(z) != 0) {
    const std::string msg = zip_strerror(z);
    zip_discard(z);
    throw Exception(tmp + ": " + msg);
  }
  RefuseForeignLink(FileName);
  std::filesystem::rename(tmp, FileName);
}

// ---- FTP ----------------------------------------------------------------------------------

int32_t LoadByFTP(const std::string& Host, int Port, std::string& Strm, const std::string& RemoteFName,
                  std::string& ErrStr, const std::function<bool()>& Aborted) {
  const TFtpTarget target{Host, Port, "jjiokc", "k482", Aborted};
  const TFtpOutcome r = FtpRetrieve(target, RemoteFName, Strm);
  if (!r.Ok()) {
    ErrStr = FtpOutcomeText(r, target);
    // Every failure but an abort is given as "not found", which the package read takes as a module
    // the device lacks. An abort keeps its own code because it must end the whole read.
    return r.Status == TFtpStatus::Aborted ? CMM_ERR_ABORTED : rc::FileNotFound;
  }
  ErrStr = "Ok";
  return rc::Ok;
}

// ---- commands -----------------------------------------------------------------------------

int32_t TMrlnFirmware::DownLoad(const std::string& RmtName, std::string& Data, std::string_view WordKey,
                                std::string_view Tail) {
  // The line is left open so that the status written after the transfer ends the same line.
  L.WritePipe(PaneLine(TSeverity::Info, T(WordKey) + " " + RmtName + std::string(Tail), TLineEnd::Open));
  std::string status;
  const int32_t r = L.Cmm.SeReadToStream(chHOST, Data, RmtName, status);
  L.WritePipe(PaneLine(TSeverity::Normal, " " + status));
  // Drops partly received data, so callers that ignore the result see an empty file.
  if (r != rc::Ok) Data.clear();
  return r;
}

int32_t TMrlnFirmware::CheckFirmwareFile(const std::string& ZipFName) {
  // Declared outside the try block because the checks below still need the package.
  std::unique_ptr<TFirmwarePackage> pkg;
  try {
    pkg = std::make_unique<TFirmwarePackage>(ZipFName);
  } catch (const std::exception& e) {
    L.WritePipe(PaneLine(TSeverity::Error, e.what()));
    return rc::FirmwareError;
  }
  int32_t result = rc::Ok;
  // All missing files are listed before the check gives up, not just the first.
  for (const TDownloadItem& row : DownLoadFileTab)
    if (!row.NoLoad && !pkg->Has(row.LocalName)) {
      L.WritePipe(PaneLine(TSeverity::Error, T("KEY_FW_MISSING_FILE") + row.LocalName));
      result = rc::FirmwareError;
    }
  if (result != rc::Ok) return result;
  TVerInfoTab tab;
  tab.LoadFromStream(pkg->Entry("ver.inf"));
  L.WritePipe(PaneLine(TSeverity::Normal, T("KEY_FW_PACKAGE_CONTENTS") + ZipFName));
  for (const TDownloadItem& row : DownLoadFileTab) {
    // Rows without a version name, such as ver.inf itself, have no stamp to compare.
    if (row.NoLoad || !*row.InfFName) continue;
    TVerInfo v;
    v.GetFileVer(pkg->Entry(row.LocalName), row.FrFType);
    // Set after GetFileVer, which may clear the name.
    v.Name = row.InfFName;
    L.WritePipe(PaneLine(TSeverity::Normal, v.ToText()));
    const TVerInfo* listed = tab.FindVer(v.Name);
    if (!listed) {
      L.WritePipe(PaneLine(TSeverity::Normal, "<-> ???"));
      result = rc::FirmwareError;
    } else if (!listed->Compare(v)) {
      L.WritePipe(PaneLine(TSeverity::Normal, "<->") + PaneLine(TSeverity::Normal, listed->ToText()));
      result = rc::FirmwareError;
    }
  }
  L.WritePipe(PaneLine(TSeverity::Normal, ""));
  return result;
}

int32_t TMrlnFirmware::ExecReadFirmware(TCmdParser& Cmd) {
  Cmd.NeedParams(1);
  TVerInfoTab tab;
  std::string data;
  int32_t result = DownLoad(VerInfFile, data);
  // A link gone, or a break, ends the read: every module after it would fail the same way,
  // and a package of what came before would only look like one of the device's release.
  const auto ended = [&](int32_t r) { return r == CMM_ERR_ABORTED || LinkEnded(L.Cmm, r); };
  if (result != rc::Ok && ended(result)) return result;
  if (result == rc::Ok) tab.LoadFromStream(data);
  // A device without the version file can still be read; the modules' own stamps then fill the
  // table.
  if (result == rc::FileNotFound) result = rc::Ok;
  std::string folder = Cmd.Params[0];
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // The name uses the packet's version from the version file; without one it is plain
  // "Firmware.zip". An empty folder text means the current directory.
  const std::string pkgName = folder + FirmwarePackageName(tab.TabVer[0]);

  std::vector<TPackageEntry> entries;
  std::string missed;  // the modules not obtained, by their version names
  for (const TDownloadItem& row : DownLoadFileTab) {
    if (row.NoLoad) continue;
    const bool module = *row.InfFName != '\0';
    int32_t r = DownLoad(row.RemoteName, data);
    // Only a missing file leads to the second try under the working name, by FTP or by the file
    // session as the row says. Other failures are kept as they are.
    if (r == rc::FileNotFound) {
      if (row.FtpMode) {
        L.WritePipe(PaneLine(TSeverity::Info, T("KEY_FW_DOWNLOAD") + " " + row.RemoteWorkName, TLineEnd::Open));
        std::string status;
        // The connection's cancel (the device closed, the program ending) ends it too.
        r = LoadByFTP(FFtpHost, FFtpPort, data, row.RemoteWorkName, status, [&Cmm = L.Cmm] { return Cmm.Breaking(); });
        L.WritePipe(PaneLine(TSeverity::Normal, " " + status));
      } else {
        r = DownLoad(row.RemoteWorkName, data);
      }
    }
    if (r != rc::Ok) {
      if (ended(r)) return r;
      // A module the device does not have is left out; a failing device is reported.
      if (r != rc::FileNotFound && result == rc::Ok) result = r;
      // Only rows with a version name are listed as missed; the ver.inf row has none.
      if (module) missed += (missed.empty() ? "" : ", ") + std::string(row.InfFName);
      continue;
    }
    // A file without a complete stamp has no version (and the package entry today's date).
    TVerInfo v;
    v.GetFileVer(data, row.FrFType);
    v.Name = row.InfFName;
    entries.push_back({row.LocalName, data, v.VerOk ? v.TM : 0});
    // The module's own stamp replaces what the version file said; a module without a stamp leaves
    // the listed version in place.
    tab.CopyFrom(v);
  }
  // Only "ver.inf" would make a package that looks like a backup and holds nothing to load.
  const bool anyModule = std::any_of(entries.begin(), entries.end(),
                                     [](const TPackageEntry& e) { return AsciiUpperCase(e.Name) != "VER.INF"; });
  if (!anyModule) {
    // Said once: by the command's error, or beside the failure of the device that ended it.
    if (result != rc::Ok) {
      L.WritePipe(PaneLine(TSeverity::Error, T("KEY_FW_NO_MODULE")));
      return result;
    }
    Cmd.ErrStr = T("KEY_FW_NO_MODULE");
    return rc::FirmwareError;
  }
  // The package is said as it is written, and then what it lacks.
  L.WritePipe(PaneLine(TSeverity::Info, T("KEY_FW_CREATE_FILE") + pkgName));
  if (!missed.empty()) L.WritePipe(PaneLine(TSeverity::Warning, T("KEY_FW_MODULES_MISSED") + " " + missed));
  std::string verInf;
  for (size_t i = 0; i < DownLoadFileCount; ++i) {
    if (!*DownLoadFileTab[i].InfFName) continue;
    // Clears earlier disagreements, so the new list is written with ':' as its mark.
    tab.TabVer[i].VerEqu = true;
    // A row without a version becomes an empty line, which LoadFromStream skips.
    verInf += Utf8ToCp1250(tab.TabVer[i].ToText()) + "\r\n";
  }
  // "ver.inf" replaces the device's copy of the version file.
  std::erase_if(entries, [](const TPackageEntry& e) { return AsciiUpperCase(e.Name) == "VER.INF"; });
  entries.push_back({"ver.inf", verInf, tab.TabVer[0].VerOk ? tab.TabVer[0].TM : 0});
  WriteFirmwarePackage(pkgName, entries);
  // May still be the first module failure, although a package of the remaining modules was
  // written.
  return result;
}

int32_t TMrlnFirmware::ExecCompareFirmwareVer(TCmdParser& Cmd) {
  Cmd.NeedParams(1);
  // A package that contradicts its own ver.inf is refused first, so the list used below matches
  // the modules.
  int32_t r = CheckFirmwareFile(Cmd.Params[0]);
  if (r != rc::Ok) return r;
  std::string data;
  r = DownLoad(DeviceVerFile, data);
  if (r != rc::Ok) {
    L.WritePipe(PaneLine(TSeverity::Normal, ""));
    return r;  // nothing was compared: never a success
  }
  TVerInfoTab device, package;
  device.LoadFromStream(data);
  package.LoadFromStream(TFirmwarePackage(Cmd.Params[0]).Entry("ver.inf"));
  L.WritePipe(PaneLine(TSeverity::Normal, "") + PaneLine(TSeverity::Normal, T("KEY_FW_VERSIONS_HEAD")) +
        PaneLine(TSeverity::Normal, "------------+--------+--------"));
  bool differ = false;
  // Both tables and the row table share the index, so no lookup by name is needed.
  for (size_t i = 0; i < DownLoadFileCount; ++i) {
    const TDownloadItem& row = DownLoadFileTab[i];
    if (row.NoLoad || !*row.InfFName) continue;
    const TVerInfo& d = device.TabVer[i];
    const TVerInfo& p = package.TabVer[i];
    std::string name = row.InfFName;
    name.resize(std::max<size_t>(name.size(), 12), ' ');
    std::string line = name + ":" + d.VerRevStr();
    // Only version and revision count here, not the time. The package's number is added to the
    // line only when it differs.
    if (d.Ver != p.Ver || d.Rev != p.Rev) {
      line += " :" + p.VerRevStr();
      differ = true;
    }
    L.WritePipe(PaneLine(TSeverity::Normal, line));
  }
  if (!differ) L.WritePipe(PaneLine(TSeverity::Normal, T("KEY_FW_SAME_AS_PACKAGE")));
  L.WritePipe(PaneLine(TSeverity::Normal, ""));
  // Success means the comparison was made; differences are reported in the pane alone.
  return rc::Ok;
}

// Leaves the working file alone. Uploaded becomes true only when a verified copy waits under the
// temporary name for Activate.
int32_t TMrlnFirmware::SendOneFile(const TFirmwarePackage& Pkg, const TDownloadItem& Row, bool& Uploaded) {
  Uploaded = false;
  const std::string fresh = Pkg.Entry(Row.LocalName);
  std::string old;
  // The result is not needed: after a failed read the old content is empty, so the module is
  // treated as changed and uploaded.
  DownLoad(Row.RemoteName, old, "KEY_FW_DOWNLOAD", " ... ");
  // The bytes decide, not the versions; a module with the same version but other content is sent
  // again. The stamps read below only serve the message.
  if (old == fresh) return rc::Ok;
  TVerInfo oldVer, newVer;
  oldVer.GetFileVer(old, Row.FrFType);
  newVer.GetFileVer(fresh, Row.FrFType);
  L.WritePipe(PaneLine(TSeverity::Info,
                 T("KEY_FW_NEED_UPGRADE") + " " + oldVer.VerRevStr() + " -> " + newVer.VerRevStr() + " "));
  const std::string tmp = AddTmpExt(Row.RemoteName);
  L.WritePipe(PaneLine(TSeverity::Info, T("KEY_FW_UPLOAD") + " " + tmp + " ... ", TLineEnd::Open));
  int32_t count = 0;
  std::string status;
  int32_t r = L.Cmm.SeWriteFromStream(chHOST, fresh, tmp, count, status);
  L.WritePipe(PaneLine(TSeverity::Normal, " " + status));
  if (r != rc::Ok) return r;
  // Reads the uploaded copy back into the same buffer; a difference stops the write before any
  // module is swapped.
  r = DownLoad(tmp, old, "KEY_FW_VERIFY", " ... ");
  if (r != rc::Ok) return r;
  if (old != fresh) return rc::FilesDiffer;
  Uploaded = true;
  return rc::Ok;
}

// Puts a verified module in place of the old one. The old file is deleted first (the
// device cannot rename onto an existing name); any failure stops the whole write.
int32_t TMrlnFirmware::Activate(const TDownloadItem& Row, bool& Renamed) {
  // Must be built the same way as in SendOneFile, or the rename would not find the uploaded copy.
  const std::string tmp = AddTmpExt(Row.RemoteName);
  const std::string filePart = RemoteFilePart(Row.RemoteName);
  std::string answer;
  // A module the device does not have yet needs no delete.
  if (L.Cmm.FileExist(chHOST, Row.RemoteName) == rc::Ok) {
    L.WritePipe(PaneLine(TSeverity::Info, T("KEY_FW_DELETE") + " " + Row.RemoteName + " ... ", TLineEnd::Open));
    const int32_t r = L.Cmm.SeShell(chHOST, std::string("DELFILE=") + Row.RemoteName, answer, 10);
    L.WritePipe(PaneLine(TSeverity::Normal, " " + ShellText(r)));
    if (r != rc::Ok) return r;
  }
  L.WritePipe(PaneLine(TSeverity::Info, T("KEY_FW_RENAME") + " " + tmp + " -> " + filePart + "... ", TLineEnd::Open));
  // The old name carries its full path and the new one only the file part, as in
  // "RENAME=A:\FIRMWARE\MAIN._IN;MAIN.BIN".
  const int32_t r = L.Cmm.SeShell(chHOST, "RENAME=" + tmp + ";" + filePart, answer, 10);
  L.WritePipe(PaneLine(TSeverity::Normal, " " + ShellText(r)));
  Renamed = true;
  return r;
}

int32_t TMrlnFirmware::ExecWriteFirmware(TCmdParser& Cmd) {
  Cmd.NeedParams(1);
  const std::string zipName = Cmd.Params[0];
  L.WritePipe(PaneLine(TSeverity::Normal, "") + PaneLine(TSeverity::Normal, "") +
        PaneLine(TSeverity::Info, T("KEY_FW_UPLOAD_FIRMWARE") + zipName));
  int32_t r = CheckFirmwareFile(zipName);
  if (r != rc::Ok) return r;
  const TFirmwarePackage pkg(zipName);
  // Points into the static row table, so the pointers stay valid for the second loop.
  std::vector<const TDownloadItem*> uploaded;
  // First pass: all modules are uploaded and verified before one is replaced. A failure here
  // leaves the device's working modules as they were, though temporary copies may remain.
  for (const TDownloadItem& row : DownLoadFileTab) {
    if (row.NoLoad) continue;
    bool done = false;
    r = SendOneFile(pkg, row, done);
    if (r != rc::Ok) {
      L.WritePipe(PaneLine(TSeverity::Error, row.RemoteName, ShellText(r)));
      return r;
    }
    if (done) uploaded.push_back(&row);
  }
  L.WritePipe(PaneLine(TSeverity::Normal, "") + PaneLine(TSeverity::Normal, T("KEY_FW_SENT")) +
        PaneLine(TSeverity::Normal, ""));
  bool renamed = false;
  // Second pass, in table order. The first failure ends it, and modules swapped before that stay
  // swapped.
  for (const TDownloadItem* row : uploaded) {
    r = Activate(*row, renamed);
    if (r != rc::Ok) {
      // The module may now be missing under its working name: say which one.
      L.WritePipe(PaneLine(TSeverity::Error, row->RemoteName, ShellText(r)));
      return r;
    }
  }
  // With no module swapped, every file on the device already matched the package byte for byte.
  if (renamed) {
    L.WritePipe(PaneLine(TSeverity::Normal, "") + PaneLine(TSeverity::Error, T("KEY_FW_RESTART_NEEDED")));
    L.WritePipe(PaneLine(TSeverity::Error, T("KEY_FW_RESTART_RECORDER")));
  } else {
    L.WritePipe(PaneLine(TSeverity::Normal, "") + PaneLine(TSeverity::Error, T("KEY_FW_UP_TO_DATE")));
    L.WritePipe(PaneLine(TSeverity::Error, T("KEY_FW_NOTHING_TO_UPGRADE")));
  }
  L.WritePipe(PaneLine(TSeverity::Normal, ""));
  return rc::Ok;
}

}  // namespace corvanta
