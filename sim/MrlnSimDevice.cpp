/*
 * Simulates a disturbance recorder that a client drives through shell words and a simulated file
 * system. The state lives in memory: FLists holds the main and test lists of each container, FDays
 * the archive days. Seeding calls and shell words change a list first, then write the recording's
 * files, then rebuild LIST.TXT and, where main lists change, the counters in the info files, which
 * a client reads through OpenFile and ReadFile. Long commands answer at once and report their end
 * in M:\ST, sometimes from a thread kept in FFinishers. Lock() guards this state and is taken
 * again by code that already holds it, so it must stay re-entrant.
 */
#include "MrlnSimDevice.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Cp1250.h"

namespace corvanta::sim {

namespace {

// Path ends in a backslash, so names are appended to it directly. Letter starts the file names of
// the main list and TestLetter those in TEST: number 7 of FAULT is A:\R_FAULT\R00007.cfg or
// A:\R_FAULT\TEST\P00007.cfg.
struct ContainerDef {
  const char* Name;
  const char* Path;
  const char* InfoFile;
  char Letter;
  char TestLetter;
  const char* StatusName;  // its piece of the status answer: bit 0 running, bit 1 writing
};

// STATE belongs to the PLC variant alone; HasContainer, the constructor and WriteInfoFiles each
// filter it out for the other. Its status piece is RSTATE, so the container name cannot stand in
// for StatusName.
constexpr ContainerDef Containers[] = {
    {"FAULT", "A:\\R_FAULT\\", "M:\\I_FAULT", 'R', 'P', "FAULT"},
    {"TRENDS", "A:\\R_TRENDS\\", "M:\\I_TRENDS", 'L', 'M', "TRENDS"},
    {"STATE", "A:\\R_STATE\\", "M:\\I_STATE", 'T', 'S', "RSTATE"},
};

// The match is exact and case-sensitive. The pointer goes into the constant table and stays valid;
// callers that build paths use it without a null test, so their key must hold a name that passed
// HasContainer.
const ContainerDef* FindContainer(std::string_view name) {
  for (const ContainerDef& c : Containers)
    if (name == c.Name) return &c;
  return nullptr;
}

// Pads but never cuts: 42 in width 5 gives "00042", 123456 stays "123456", and a negative value
// counts as 0.
std::string Digits(int value, int width) {
  std::string s = std::to_string(value < 0 ? 0 : value);
  return s.size() < static_cast<size_t>(width) ? std::string(width - s.size(), '0') + s : s;
}

// "YYYY-MM-DD HH:MM:SS.mmm" -> "YYYYMMDD" and "HH_MM_SS".
std::string DayOf(const std::string& trigger) {
  // Cuts by position without checking the digits. A short trigger gives "00000000", which still
  // has the eight characters AddArchiveRecording asks of a day.
  return trigger.size() >= 10 ? trigger.substr(0, 4) + trigger.substr(5, 2) + trigger.substr(8, 2) : "00000000";
}
// Milliseconds take no part in the name: "2026-03-07 12:34:56.789" gives "12_34_56".
std::string ArchiveNameOf(const std::string& trigger) {
  return trigger.size() >= 19 ? trigger.substr(11, 2) + "_" + trigger.substr(14, 2) + "_" + trigger.substr(17, 2)
                              : "00_00_00";
}

// Accepts a full path or a bare name: "A:\R_FAULT\ARCHIW\20260307" and "20260307" both give
// "20260307". A trailing separator gives an empty string.
std::string LastPart(std::string_view path) {
  size_t p = path.find_last_of("\\/:");
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

// Changes ASCII letters only, whatever the locale; other bytes pass through.
std::string UpperCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// False means the file could not be opened, and out then keeps its old content. An empty file is a
// success with empty text.
bool ReadWhole(const std::filesystem::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The trigger time of a COMTRADE configuration: the second "dd/mm/yyyy,hh:mm:ss.ffffff"
// line, as "YYYY-MM-DD HH:MM:SS.mmm"; empty when there is none.
std::string CfgTrigger(const std::string& cfg) {
  int found = 0;
  size_t pos = 0;
  while (pos < cfg.size()) {
    size_t end = cfg.find_first_of("\r\n", pos);
    std::string line = cfg.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    // Steps over one character, so a CR LF pair yields an extra empty line, which the length test
    // below rejects.
    pos = end == std::string::npos ? cfg.size() : end + 1;
    // The counter stands last in the condition, so only lines shaped like a date and time raise
    // it, and the first of them is passed over.
    if (line.size() >= 19 && line[2] == '/' && line[5] == '/' && line[10] == ',' && line[13] == ':' &&
        ++found == 2) {
      // The fraction starts after the point at position 19. It is cut or filled to three digits:
      // ".789000" gives "789", ".5" gives "500".
      std::string frac = line.size() > 20 ? line.substr(20, 3) : "";
      while (frac.size() < 3) frac += '0';
      // Turns day/month/year round: "07/03/2026,12:34:56.789000" becomes "2026-03-07
      // 12:34:56.789".
      return line.substr(6, 4) + "-" + line.substr(3, 2) + "-" + line.substr(0, 2) + " " + line.substr(11, 8) + "." +
             frac;
    }
  }
  return {};
}

// The seconds a COMTRADE ".cfg" text's sampling-rate segments cover, as "." decimal
// text; "0" when it gives no rates (a set of time stamps only) or cannot be read.
std::string CfgLength(const std::string& cfg) {
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < cfg.size();) {
    const size_t end = cfg.find_first_of("\r\n", pos);
    lines.push_back(cfg.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    // Skips the whole run of line ends, so CR LF counts once and blank lines between others get no
    // index. The fixed line positions used below depend on that. At the end of the text npos ends
    // the loop.
    pos = end == std::string::npos ? cfg.size() : cfg.find_first_not_of("\r\n", end);
  }
  // Succeeds only when the whole text, apart from spaces around it, is a number, so "1A" is
  // refused. from_chars takes "." as the decimal point in every locale.
  const auto number = [](const std::string& text, double& value) {
    size_t from = text.find_first_not_of(' '), to = text.find_last_not_of(' ');
    if (from == std::string::npos) return false;
    auto [ptr, ec] = std::from_chars(text.data() + from, text.data() + to + 1, value);
    return ec == std::errc() && ptr == text.data() + to + 1;
  };
  // Returns the i-th comma-separated field, counted from 0. A missing field comes back empty,
  // which number() then refuses.
  const auto field = [](const std::string& line, size_t i) {
    size_t from = 0;
    for (; i > 0; --i) {
      const size_t comma = line.find(',', from);
      if (comma == std::string::npos) return std::string();
      from = comma + 1;
    }
    const size_t comma = line.find(',', from);
    return line.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
  };
  double channels = 0, rates = 0;
  if (lines.size() < 2 || !number(field(lines[1], 0), channels) || channels < 0) return "0";
  // Two header lines come first, then one line per channel, then the line frequency. With 2
  // channels the count of rates is therefore at index 2 + 2 + 1 = 5.
  const size_t ratesLine = 2 + size_t(channels) + 1;
  // Also checks that the last announced rate line exists, so the loop below can index lines
  // without a test of its own.
  if (ratesLine >= lines.size() || !number(field(lines[ratesLine], 0), rates) || rates < 1 ||
      ratesLine + size_t(rates) >= lines.size())
    return "0";
  double seconds = 0, previous = 0;
  for (size_t i = 1; i <= size_t(rates); ++i) {
    double rate = 0, end = 0;
    const std::string& line = lines[ratesLine + i];
    if (!number(field(line, 0), rate) || !number(field(line, 1), end) || rate <= 0 || end < previous) return "0";
    // The second field is the number of the segment's last sample, counted from the start of the
    // recording, so each segment covers the difference. "1000,500" followed by "200,700" gives 0.5
    // + 1 = 1.5 seconds.
    seconds += (end - previous) / rate;
    previous = end;
  }
  char text[32];
  // to_chars writes a point in every locale, with at most six significant digits and no trailing
  // zeros: a tenth of a second is "0.1".
  auto [ptr, ec] = std::to_chars(text, text + sizeof text, seconds, std::chars_format::general, 6);
  return ec == std::errc() ? std::string(text, ptr) : "0";
}

// "YYYY-MM-DD HH:MM:SS.mmm" of a moment, in local time as the recorder's clock shows it.
std::string TimeText(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
  std::tm tm{};
  // Fills the local tm instead of the shared one std::localtime returns, so finisher threads and
  // callers cannot disturb each other.
  localtime_r(&secs, &tm);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

}  // namespace

// Builds the state a client finds on first contact: folders, empty indexes, identity files and
// info files, and last the shell words. The plc flag decides whether STATE exists and which TYP is
// reported.
MrlnSimDevice::MrlnSimDevice(bool plc) : FPlc(plc) {
  SetInfo("VK0065", 0xC0000, 0x40000, 0x80000, 0x40000);
  for (const ContainerDef& c : Containers) {
    if (!plc && std::string_view(c.Name) == "STATE") continue;
    Files().MakeFolder(std::string(c.Path) + "ARCHIW");
    Files().MakeFolder(std::string(c.Path) + "TEST");
    // With no recordings yet this puts an empty LIST.TXT in place, so the index can be opened
    // before anything is recorded.
    WriteIndex({c.Name, "", false});
    WriteIndex({c.Name, "", true});
  }
  // The progress file must exist from the start, because AppendProgress writes nothing when it
  // cannot find it.
  Files().PutFile("M:\\ST", std::string_view());
  Files().PutFile("M:\\I_DEVICE",
                  "ID=SIM01\r\nTYP=" + std::string(plc ? "PLC" : "Mrln") +
                      "\r\nSN=12345\r\nSTATION=Stacja testowa\r\nIP=127.0.0.1\r\nALGORYTM=STD\r\nTEMP=35\r\n"
                      "BLOKADA=0\r\nTEST=0\r\nDSP_WORK=1\r\nDSP_STS=0001\r\nDSP_ERR=0000\r\nDSP_CALLC=35\r\n"
                      "CF_NAME=SIMCF\r\nCF_SN=CF001\r\nCF_REV=1.0\r\n");
  Files().PutFile("M:\\I_SNTP", "ON=1\r\nSTATUS=0 - synchronizacja OK\r\nSVR_IP=127.0.0.1\r\nFRM_CNT=12\r\n"
                              "TIME=2026.01.01 00:00:00\r\n");
  Files().PutFile("M:\\I_GPS", "ON=0\r\n");
  Files().PutFile("M:\\VER", "H:BOOT      =  1.002  2009.01.15 12:00:00\r\n"
                           "H:MRLN      =  2.010  2010.03.01 08:30:00\r\n");
  WriteInfoFiles();
  RegisterWords();
}

// The finisher threads use this object, so they have to end before its members go. Destruction can
// take as long as the longest delay still running, and the lock must not be held here, since the
// finishers need it to end.
MrlnSimDevice::~MrlnSimDevice() {
  for (std::thread& t : FFinishers) t.join();
}

// An unknown container gives an empty string, not an error.
std::string MrlnSimDevice::ContainerPath(std::string_view container) {
  const ContainerDef* c = FindContainer(container);
  return c ? c->Path : std::string();
}

// Ten fields split by semicolons; the size is the sum of the three parts in bytes. Reason is the
// one field converted to code page 1250, and it stands last.
std::string MrlnSimDevice::IndexLine(const Recording& r) {
  size_t size = r.Cfg.size() + r.Dat.size() + r.Inf.size();
  // An empty field would move the fields after it, so an unacknowledged recording
  // carries the zero time.
  return std::to_string(r.Number) + ";" + (r.Ack ? "1" : "0") + ";" + (r.Valid ? "1" : "0") + ";" + r.Trigger + ";" +
         std::to_string(size) + ";" + r.Length + ";" + (r.AckTime.empty() ? "0000-00-00 00:00:00.000" : r.AckTime) +
         ";" + std::to_string(r.Priority) + ";" + std::to_string(r.ReasonCode) + ";" + Utf8ToCp1250(r.Reason);
}

// A day in the key wins over the test flag. Archive names come from the trigger time and list
// names from the number, so a recording gets a new name when it moves to the archive. The
// container must be a known one.
std::string MrlnSimDevice::RecordingBase(const ListKey& key, const Recording& r) const {
  const ContainerDef* c = FindContainer(key.Container);
  if (!key.Day.empty()) return std::string(c->Path) + "ARCHIW\\" + key.Day + "\\" + ArchiveNameOf(r.Trigger);
  if (key.Test) return std::string(c->Path) + "TEST\\" + c->TestLetter + Digits(r.Number, 5);
  return std::string(c->Path) + c->Letter + Digits(r.Number, 5);
}

void MrlnSimDevice::WriteRecordingFiles(const ListKey& key, const Recording& r) {
  std::string base = RecordingBase(key, r);
  Files().PutFile(base + ".cfg", r.Cfg);
  Files().PutFile(base + ".dat", r.Dat);
  // Without information text no .inf is written at all, so a client finds the file missing instead
  // of empty.
  if (!r.Inf.empty()) Files().PutFile(base + ".inf", r.Inf);
}

// The names are worked out again from Number or Trigger, so r must still hold the values its files
// were written under.
void MrlnSimDevice::RemoveRecordingFiles(const ListKey& key, const Recording& r) {
  std::string base = RecordingBase(key, r);
  for (const char* ext : {".cfg", ".dat", ".inf"}) Files().Remove(base + ext);
}

// Rebuilds the whole index from memory, so it has to run after the list has changed. A list or day
// not yet present is created empty by the lookup.
void MrlnSimDevice::WriteIndex(const ListKey& key) {
  const ContainerDef* c = FindContainer(key.Container);
  std::string text;
  std::string name;
  if (key.Day.empty()) {
    for (const Recording& r : FLists[key]) text += IndexLine(r) + "\r\n";
    name = std::string(c->Path) + (key.Test ? "TEST\\" : "") + "LIST.TXT";
  } else {
    for (const Recording& r : FDays[key].Items) text += IndexLine(r) + "\r\n";
    name = std::string(c->Path) + "ARCHIW\\" + key.Day + "\\LIST.TXT";
  }
  Files().PutFile(name, text);
}

// Counts the main lists only; test and archive recordings do not show here. CURR_NR is the highest
// number in the list, 0 when it is empty, and so can differ from FILE_CNT after deletions.
void MrlnSimDevice::WriteInfoFiles() {
  for (const ContainerDef& c : Containers) {
    if (!FPlc && std::string_view(c.Name) == "STATE") continue;
    const std::vector<Recording>& list = FLists[{c.Name, "", false}];
    size_t unack = 0, total = 0;
    int last = 0;
    for (const Recording& r : list) {
      unack += r.Ack ? 0 : 1;
      total += r.Cfg.size() + r.Dat.size() + r.Inf.size();
      last = std::max(last, r.Number);
    }
    std::string text = "FILE_CNT=" + std::to_string(list.size()) + "\r\nUNACK_CNT=" + std::to_string(unack) +
                       "\r\nTOTAL_SIZ=" + std::to_string(total) + "\r\nPERCENT=1\r\nCURR_NR=" + std::to_string(last) +
                       "\r\n";
    if (std::string_view(c.Name) == "FAULT") text += "DISK_SIZE=1000000\r\nDISK_FREE=990000\r\nPER_FREE=99\r\n";
    Files().PutFile(c.InfoFile, text);
  }
}

// The gate for container names from outside. Code behind it may use the result of FindContainer
// without a null test.
bool MrlnSimDevice::HasContainer(std::string_view container) const {
  return FindContainer(container) && (FPlc || container != "STATE");
}

// A number already in the list is replaced in place; a new one goes to the end. The main and test
// lists number their recordings independently.
bool MrlnSimDevice::AddRecording(std::string_view container, Recording r, bool test) {
  auto lock = Lock();
  if (!HasContainer(container)) return false;
  ListKey key{std::string(container), "", test};
  std::vector<Recording>& list = FLists[key];
  for (Recording& old : list)
    if (old.Number == r.Number) {
      // The old files go first because the new recording may have no .inf, and WriteRecordingFiles
      // would then leave the old one standing.
      RemoveRecordingFiles(key, old);
      old = r;
      WriteRecordingFiles(key, r);
      WriteIndex(key);
      return true;
    }
  list.push_back(r);
  WriteRecordingFiles(key, r);
  WriteIndex(key);
  WriteInfoFiles();
  return true;
}

// Appends without looking for equal numbers, unlike AddRecording, and writes the index and info
// files once, after the whole batch.
bool MrlnSimDevice::AddRecordings(std::string_view container, std::vector<Recording> rs) {
  auto lock = Lock();
  if (!HasContainer(container)) return false;
  ListKey key{std::string(container), "", false};
  std::vector<Recording>& list = FLists[key];
  for (Recording& r : rs) {
    // Files are written before the move, which leaves r without its content.
    WriteRecordingFiles(key, r);
    list.push_back(std::move(r));
  }
  WriteIndex(key);
  WriteInfoFiles();
  return true;
}

bool MrlnSimDevice::AddArchiveRecording(std::string_view container, std::string_view day, Recording r,
                                        bool withIndex) {
  auto lock = Lock();
  if (!HasContainer(container) || day.size() != 8) return false;
  ListKey key{std::string(container), std::string(day), false};
  DayState& d = FDays[key];
  d.Items.push_back(r);
  WriteRecordingFiles(key, r);
  // Once a day has an index, each later recording refreshes it, even when withIndex is false.
  // Until then the day has its files but no LIST.TXT, the state a build command can end.
  if (withIndex || d.Indexed) {
    d.Indexed = true;
    WriteIndex(key);
  } else {
    Files().MakeFolder(ContainerPath(container) + "ARCHIW\\" + std::string(day));
  }
  return true;
}

std::vector<MrlnSimDevice::Recording> MrlnSimDevice::LoadSets(const std::string& folder) const {
  namespace fs = std::filesystem;
  std::vector<fs::path> cfgs;
  std::error_code ec;
  // The error code form makes a missing or unreadable folder give no entries instead of an
  // exception.
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file() && UpperCopy(e.path().extension().string()) == ".CFG") cfgs.push_back(e.path());
  // Directory order is unspecified; sorting makes the numbers given below the same on each run.
  std::sort(cfgs.begin(), cfgs.end());
  std::vector<Recording> sets;
  for (const fs::path& cfg : cfgs) {
    Recording r;
    if (!ReadWhole(cfg, r.Cfg)) continue;
    bool haveDat = false;
    // Both spellings are tried because the host's file system may tell upper from lower case.
    for (const char* ext : {".dat", ".DAT"}) {
      fs::path p = cfg;
      if (!haveDat && ReadWhole(p.replace_extension(ext), r.Dat)) haveDat = true;
    }
    // A configuration without data is dropped before it takes a number, so the numbers run 1, 2, 3
    // without gaps.
    if (!haveDat) continue;
    for (const char* ext : {".inf", ".INF"}) {
      fs::path p = cfg;
      if (r.Inf.empty()) ReadWhole(p.replace_extension(ext), r.Inf);
    }
    r.Number = static_cast<int>(sets.size()) + 1;
    r.Trigger = CfgTrigger(r.Cfg);
    if (r.Trigger.empty()) r.Trigger = TimeNow();
    r.Length = CfgLength(r.Cfg);
    r.Reason = cfg.stem().string();
    sets.push_back(std::move(r));
  }
  return sets;
}

int MrlnSimDevice::SeedFromFolder(const std::string& folder, std::string_view container) {
  std::vector<Recording> sets = LoadSets(folder);
  // Taken now, because the sets are moved away below.
  const int count = static_cast<int>(sets.size());
  // The index written once: a folder of tens of thousands of sets loads in linear time.
  AddRecordings(container, std::move(sets));
  return count;
}

// Files each set under the day of its own trigger and numbers it from 1 within that day. The first
// refusal ends the work with 0.
int MrlnSimDevice::SeedArchiveFromFolder(const std::string& folder, std::string_view container) {
  std::vector<Recording> sets = LoadSets(folder);
  for (Recording& r : sets) {
    // Copied out before r is moved into the call that needs it.
    const std::string day = DayOf(r.Trigger);
    r.Number = static_cast<int>(ArchiveRecordings(container, day).size()) + 1;
    if (!AddArchiveRecording(container, day, std::move(r))) return 0;
  }
  return static_cast<int>(sets.size());
}

// Makes a recording with one analog and one digital channel at 1000 samples a second, as ASCII
// data. Its number is left for the caller to set. A trigger shorter than 23 characters is kept as
// given, while the configuration gets a fixed date.
MrlnSimDevice::Recording MrlnSimDevice::MakeRecording(const std::string& Trigger, double Seconds, std::string Reason) {
  // "YYYY-MM-DD HH:MM:SS.mmm" -> "DD/MM/YYYY,HH:MM:SS.mmm000", the COMTRADE form.
  const std::string when = Trigger.size() >= 23 ? Trigger.substr(8, 2) + "/" + Trigger.substr(5, 2) + "/" +
                                                      Trigger.substr(0, 4) + "," + Trigger.substr(11, 12) + "000"
                                                : "01/01/2026,00:00:00.000000";
  // One sample per millisecond, kept between 10 and 60000: 0.1 s gives 100 samples, 0 s gives 10,
  // and 90 s is cut to 60 s. Length is derived from the sample count, so it agrees with the data.
  const int samples = std::clamp(static_cast<int>(Seconds * 1000), 10, 60000);
  Recording r;
  r.Trigger = Trigger;
  char length[32];
  std::snprintf(length, sizeof length, "%.3f", samples / 1000.0);
  r.Length = length;
  r.Reason = std::move(Reason);
  r.Cfg = "SIM01,REC,1999\r\n2,1A,1D\r\n1,IA,,L1,A,0.1,0,0,-32768,32767,1,1,S\r\n1,START,,,0\r\n50\r\n1\r\n1000," +
          std::to_string(samples) + "\r\n" + when + "\r\n" + when + "\r\nASCII\r\n1\r\n";
  // Each line holds the sample number, the time in microseconds, a sawtooth between -1000 and 999,
  // and the digital channel, set in the first sample alone. The first line is "1,0,-963,1".
  for (int i = 1; i <= samples; ++i)
    r.Dat += std::to_string(i) + "," + std::to_string((i - 1) * 1000) + "," + std::to_string((i * 37) % 2000 - 1000) +
             (i == 1 ? ",1\r\n" : ",0\r\n");
  return r;
}

// Hands out a copy, so the caller can go through it without the lock while commands change the
// list.
std::vector<MrlnSimDevice::Recording> MrlnSimDevice::Recordings(std::string_view container, bool test) const {
  auto lock = Lock();
  auto it = FLists.find({std::string(container), "", test});
  return it == FLists.end() ? std::vector<Recording>() : it->second;
}

std::vector<MrlnSimDevice::Recording> MrlnSimDevice::ArchiveRecordings(std::string_view container,
                                                                       std::string_view day) const {
  auto lock = Lock();
  auto it = FDays.find({std::string(container), std::string(day), false});
  return it == FDays.end() ? std::vector<Recording>() : it->second.Items;
}

// Takes "NAME=value" pieces split by semicolons. Commands change just the pieces present here, so
// this text also decides which flags can move. NEW_DATA is added when STATUS is answered.
void MrlnSimDevice::SetStatusAnswer(std::string text) {
  auto lock = Lock();
  FStatusExtra = std::move(text);
}

void MrlnSimDevice::SetOnlineAnswer(std::string text) {
  auto lock = Lock();
  FOnlineAnswer = std::move(text);
}

// finishAfterMs of 0 ends a command at once, a negative value never ends it, and a positive one
// writes the marker after that delay. A command already waiting keeps the delay and marker it
// started with.
void MrlnSimDevice::SetLongCommandResult(bool fail, std::string progress, int finishAfterMs) {
  auto lock = Lock();
  FLongFails = fail;
  FLongProgress = std::move(progress);
  FLongDelayMs = finishAfterMs;
}

void MrlnSimDevice::AppendProgress(std::string_view text) {
  auto lock = Lock();
  if (SimFileSystem::Entry* st = Files().Find("M:\\ST"))
    Files().WriteAt("M:\\ST", static_cast<uint32_t>(st->Data.size()), reinterpret_cast<const uint8_t*>(text.data()),
                    text.size());
}

void MrlnSimDevice::SetListRewriteDelay(int ms) {
  auto lock = Lock();
  FListRewriteMs = ms;
}

// Stands in for WriteIndex where the index may lag behind the command. During the delay a client
// still reads the old LIST.TXT although the list in memory has changed.
void MrlnSimDevice::RewriteIndex(const ListKey& key) {
  if (FListRewriteMs <= 0) {
    WriteIndex(key);
    return;
  }
  // The key is copied because the caller's is gone by the time the thread wakes. The index is
  // built from the list as it is then, not as it was when the command ran.
  FFinishers.emplace_back([this, key, delay = FListRewriteMs] {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    auto lock = Lock();
    WriteIndex(key);
  });
}

// Counts successful opens other than for writing, not ReadFile calls; a file read in many pieces
// counts once.
int MrlnSimDevice::ReadCount(std::string_view path) const {
  auto lock = Lock();
  auto it = FReads.find(SimFileSystem::Key(path));
  return it == FReads.end() ? 0 : it->second;
}

int MrlnSimDevice::TotalReads() const {
  auto lock = Lock();
  return FTotalReads;
}

uint64_t MrlnSimDevice::BytesRead() const {
  auto lock = Lock();
  return FBytesRead;
}

void MrlnSimDevice::ClearCounters() {
  auto lock = Lock();
  FReads.clear();
  FTotalReads = 0;
  FBytesRead = 0;
}

void MrlnSimDevice::ForgetSessions() {
  auto lock = Lock();
  // Session ids are handed out in ascending order from 0x1001; closing every id up to
  // a fresh one forgets all of them.
  uint32_t probe = 0;
  if (SimDevice::OpenSession("probe", probe) != stOk) return;
  // The range includes probe itself, so the session opened just to learn the latest id is closed
  // too.
  for (uint32_t id = 0x1001; id <= probe; ++id) SimDevice::CloseSession(id);
}

// Makes "M:I_FAULT" into "M:\I_FAULT". A bare "M:" and paths that already have a slash stay as
// they are.
std::string MrlnSimDevice::DevicePath(std::string_view name) {
  std::string path(name);
  if (path.size() > 2 && path[1] == ':' && path[2] != '\\' && path[2] != '/') path.insert(2, "\\");
  return path;
}

int16_t MrlnSimDevice::GuidByName(uint32_t session, std::string_view name, TSeGuid& guid) {
  return SimDevice::GuidByName(session, DevicePath(name), guid);
}

int16_t MrlnSimDevice::OpenFile(uint32_t session, std::string_view rawName, char mode, uint8_t& fileNr) {
  auto lock = Lock();
  const std::string name = DevicePath(rawName);
  int16_t st = SimDevice::OpenFile(session, name, mode, fileNr);
  if (st == stOk && mode != 'W') {
    ++FReads[SimFileSystem::Key(name)];
    ++FTotalReads;
  }
  return st;
}

int16_t MrlnSimDevice::ReadFile(uint32_t session, uint8_t fileNr, uint32_t count, std::vector<uint8_t>& out) {
  auto lock = Lock();
  int16_t st = SimDevice::ReadFile(session, fileNr, count, out);
  // Adds the bytes delivered in out, not the count asked for, so a short read at the end of a file
  // counts for what it gave.
  if (st == stOk) FBytesRead += out.size();
  return st;
}

// Accepts the full .cfg path for either list, or the plain number for the main list alone, which
// is searched first. key and index are set only on success, and index holds until that list next
// changes.
bool MrlnSimDevice::FindRecording(std::string_view container, std::string_view name, ListKey& key, size_t& index) {
  if (!HasContainer(container)) return false;
  std::string wanted = SimFileSystem::Key(name);
  for (bool test : {false, true}) {
    ListKey k{std::string(container), "", test};
    std::vector<Recording>& list = FLists[k];
    for (size_t i = 0; i < list.size(); ++i) {
      bool byName = SimFileSystem::Key(RecordingBase(k, list[i]) + ".cfg") == wanted;
      // Compared as text, so "7" finds number 7 and "007" does not.
      bool byNumber = !test && name == std::to_string(list[i].Number);
      if (byName || byNumber) {
        key = k;
        index = i;
        return true;
      }
    }
  }
  return false;
}

// Does the work at once and returns the status, while the progress text and end marker go to M:\ST
// for the client to poll. SetLongCommandResult decides when the marker comes and whether it
// reports an error.
MrlnSimDevice::ShellAnswer MrlnSimDevice::LongCommand(std::string_view word, std::vector<std::string> args) {
  // A new long command starts a new progress file, so an old end marker never ends
  // the driver's wait for this one.
  Files().Truncate("M:\\ST");
  // Numbers the commands, so a finisher thread can tell whether its own command is still the
  // latest.
  ++FLongGeneration;
  ShellAnswer answer{stOk, {}};
  std::string container = args.empty() ? std::string() : args[0];
  // GENER is the one word here that needs no container.
  if (word != "GENER" && !HasContainer(container)) {
    answer.Status = stError;
  } else if (word == "REC_BUILDMAINSPS") {
    WriteIndex({container, "", false});
    WriteIndex({container, "", true});
  } else if (word == "REC_BUILDARCHIWSPS" || word == "REC_CLEARARCHIWSPS" || word == "REC_BUILDONEARCHIWSPS") {
    // The day may come as a folder path or a bare name. Left out, it means every day of the
    // container, which REC_BUILDONEARCHIWSPS does not accept.
    std::string only = args.size() > 1 ? LastPart(args[1]) : std::string();
    if (word == "REC_BUILDONEARCHIWSPS" && only.empty()) answer.Status = stError;
    for (auto& [key, day] : FDays) {
      if (key.Container != container || (!only.empty() && key.Day != only)) continue;
      if (word == "REC_CLEARARCHIWSPS") {
        // Clearing the flag along with the file keeps a later AddArchiveRecording without index
        // from bringing LIST.TXT back.
        day.Indexed = false;
        Files().Remove(ContainerPath(container) + "ARCHIW\\" + key.Day + "\\LIST.TXT");
      } else {
        day.Indexed = true;
        WriteIndex(key);
      }
    }
  }
  // A forced failure changes the marker only: the indexes above have been written and the returned
  // status stays as it was.
  const std::string marker = FLongFails || answer.Status != stOk ? "*ERROR*\r\n" : "*DONE*\r\n";
  auto append = [this](const std::string& text) { AppendProgress(text); };
  if (FLongDelayMs == 0) {
    append(FLongProgress + marker);
  } else if (FLongDelayMs < 0) {
    append(FLongProgress);  // a command that hangs: no end marker ever
  } else {
    append(FLongProgress);
    // A command started meanwhile owns the progress file; this one's marker is then lost.
    FFinishers.emplace_back([this, append, marker, delay = FLongDelayMs, generation = FLongGeneration] {
      // Sleeps before taking the lock, so reads and other commands go on during the delay.
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      auto lock = Lock();
      if (generation == FLongGeneration) append(marker);
    });
  }
  return answer;
}

// Serves REC_ACK, REC_DELFILE and REC_SHIFTTOARCHIW, which share the lookup and the refresh at the
// end. The "*" form exists for acknowledging alone.
MrlnSimDevice::ShellAnswer MrlnSimDevice::ArchiveCommand(std::string_view word, const std::vector<std::string>& args) {
  if (args.size() < 2) return {stError, {}};
  if (word == "REC_ACK" && args[1] == "*") return AcknowledgeAll(args[0]);
  ListKey key;
  size_t index = 0;
  if (!FindRecording(args[0], args[1], key, index)) return {stNotFound, {}};
  std::vector<Recording>& list = FLists[key];
  // A copy, because the erase below destroys the element while the archive step still needs it.
  Recording r = list[index];
  if (word == "REC_ACK") {
    list[index].Ack = true;
    list[index].AckTime = TimeNow();
  } else {
    RemoveRecordingFiles(key, r);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    if (word == "REC_SHIFTTOARCHIW") {
      // The day comes from the trigger time, and the test flag is dropped, so a shifted test
      // recording lands in the same day folder as the main ones.
      ListKey dayKey{key.Container, DayOf(r.Trigger), false};
      DayState& d = FDays[dayKey];
      d.Items.push_back(r);
      d.Indexed = true;
      WriteRecordingFiles(dayKey, r);
      WriteIndex(dayKey);
    }
  }
  // Acknowledging goes through the delay of SetListRewriteDelay; deleting and shifting update the
  // index before the answer.
  if (word == "REC_ACK") {
    RewriteIndex(key);
  } else {
    WriteIndex(key);
  }
  WriteInfoFiles();
  return {stOk, {}};
}

std::string MrlnSimDevice::StatusValue(const std::string& name) const {
  // The added semicolon lets the first piece match like the others and keeps "STATE" from matching
  // inside "RSTATE=".
  const std::string text = ";" + FStatusExtra;
  const size_t at = text.find(";" + name + "=");
  if (at == std::string::npos) return {};
  // Skips the semicolon, the name and the "=". In "FAULT=2;TEST=0" the value of FAULT starts at 0
  // + 5 + 2 = 7 of the extended text. When no semicolon follows, the length is larger than the
  // rest and substr stops at the end.
  const size_t from = at + name.size() + 2;
  return text.substr(from, text.find(';', from) - from);
}

void MrlnSimDevice::SetStatusValue(const std::string& name, const std::string& value) {
  const std::string text = ";" + FStatusExtra;
  const size_t at = text.find(";" + name + "=");
  if (at == std::string::npos) return;  // a status answer set without it keeps it out
  // One less than in StatusValue, since FStatusExtra lacks the added semicolon: 0 + 5 + 1 = 6 for
  // the same example.
  const size_t from = at + name.size() + 1;  // in FStatusExtra, past the "="
  const size_t end = FStatusExtra.find(';', from);
  FStatusExtra.replace(from, end == std::string::npos ? std::string::npos : end - from, value);
}

// "P" stores a short recording at once, "1" starts a recording that lasts until "0", and "0"
// stores what ran in between. More than two arguments leave the mode empty, which is refused.
MrlnSimDevice::ShellAnswer MrlnSimDevice::StartCommand(const std::vector<std::string>& args) {
  // Without a mode the recorder starts by an impulse.
  const std::string mode = args.size() == 1 ? "P" : args.size() == 2 ? args[1] : "";
  if (args.empty() || !HasContainer(args[0]) || (mode != "P" && mode != "0" && mode != "1")) return {stError, {}};
  const std::string& container = args[0];
  const std::string piece = FindContainer(container)->StatusName;
  // Stays 0 when the status answer lacks the piece or it holds no number.
  int bits = 0;
  const std::string old = StatusValue(piece);
  std::from_chars(old.data(), old.data() + old.size(), bits);
  // Read from the system clock rather than TimeNow, so the length of a level start is the time
  // that really passed and SETTIME does not alter it.
  const auto now = std::chrono::system_clock::now();
  // Appends to the main list with one more than the highest number present, 1 for an empty list,
  // then refreshes files, index and counters in that order.
  auto store = [&](std::chrono::system_clock::time_point trigger, double seconds, const char* reason) {
    ListKey key{container, "", false};
    int number = 0;
    for (const Recording& r : FLists[key]) number = std::max(number, r.Number);
    Recording r = MakeRecording(TimeText(trigger), seconds, reason);
    r.Number = number + 1;
    FLists[key].push_back(r);
    WriteRecordingFiles(key, r);
    WriteIndex(key);
    WriteInfoFiles();
  };
  if (mode == "P") {
    store(now, 0.1, "Start impulsem");
  } else if (mode == "1") {
    // try_emplace keeps the first moment when "1" is repeated, so the recording runs from the
    // original start.
    FLevelStart.try_emplace(container, now);
    bits |= 3;
  } else {
    auto running = FLevelStart.find(container);
    // A stop without a start stores nothing, yet the running and writing bits are still cleared
    // below.
    if (running != FLevelStart.end()) {
      store(running->second, std::chrono::duration<double>(now - running->second).count(), "Start stanem");
      FLevelStart.erase(running);
    }
    bits &= ~3;
  }
  SetStatusValue(piece, std::to_string(bits));
  if (mode != "0") SetStatusValue("PICK_UP", "1");
  return {stOk, {}};
}

// Covers both the main and the test list. Recordings acknowledged earlier keep their first
// AckTime.
MrlnSimDevice::ShellAnswer MrlnSimDevice::AcknowledgeAll(const std::string& container) {
  if (!HasContainer(container)) return {stNotFound, {}};
  for (bool test : {false, true}) {
    ListKey key{container, "", test};
    for (Recording& r : FLists[key])
      if (!r.Ack) {
        r.Ack = true;
        r.AckTime = TimeNow();
      }
    RewriteIndex(key);
  }
  WriteInfoFiles();
  return {stOk, {}};
}

// Until this is called the device's time stands still at FTime; afterwards TimeNow follows FClock.
void MrlnSimDevice::RunClock() {
  auto lock = Lock();
  FClock.emplace();
}

std::string MrlnSimDevice::TimeNow() const {
  if (!FClock) return FTime;
  const TDateTimeParts t = FClock->Now();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                t.Second, t.MilliSecond);
  return text;
}

void MrlnSimDevice::RegisterWords() {
  OnShell("CHECKONLINE", [this](SimDevice&, std::string_view) { return ShellAnswer{stOk, FOnlineAnswer}; });
  OnShell("STATUS", [this](SimDevice&, std::string_view) {
    // Recordings in any main or test list count, across containers; archived ones do not.
    bool fresh = false;
    for (const auto& [key, list] : FLists)
      for (const Recording& r : list) fresh = fresh || !r.Ack;
    std::string text = FStatusExtra;
    // NEW_DATA goes in as the second piece: "A=1;B=2" is answered as "A=1;NEW_DATA=1;B=2" while
    // something is unacknowledged. An empty text gives NEW_DATA alone.
    size_t after = text.find(';');
    text.insert(after == std::string::npos ? text.size() : after + 1,
                std::string("NEW_DATA=") + (fresh ? "1" : "0") + (after == std::string::npos ? "" : ";"));
    return ShellAnswer{stOk, text};
  });
  OnShell("GETTIME", [this](SimDevice&, std::string_view) { return ShellAnswer{stOk, TimeNow()}; });
  OnShell("SETTIME", [this](SimDevice&, std::string_view args) {
    auto a = SplitShellArgs(args);
    if (a.size() != 1 || a[0].size() < 19) return ShellAnswer{stError, {}};
    // Kept as the client sent it, so without a running clock GETTIME returns the same text and new
    // acknowledgements carry it.
    FTime = a[0];
    if (FClock) {
      // "YYYY.MM.DD HH:NN:SS.zzz" (any separators): the clock goes on from there.
      const auto field = [&](size_t at, size_t len) {
        int v = 0;
        // A part beyond the end of the text counts as 0, so a time without milliseconds is
        // accepted.
        if (at + len <= FTime.size()) std::from_chars(FTime.data() + at, FTime.data() + at + len, v);
        return v;
      };
      FClock->Set({field(0, 4), field(5, 2), field(8, 2), field(11, 2), field(14, 2), field(17, 2), field(20, 3)});
    }
    return ShellAnswer{stOk, {}};
  });
  OnShell("UPDATE_BECK", [this](SimDevice&, std::string_view) {
    WriteInfoFiles();
    return ShellAnswer{stOk, {}};
  });
  OnShell("DSPSTATUS", [](SimDevice&, std::string_view) {
    return ShellAnswer{stOk, "STS:0001;ERR:0000:bez bledow;CALLC:35"};
  });
  // word is captured by value, since the loop variable is gone when the handler runs; the literal
  // it points to lives as long as the program.
  for (const char* word : {"REC_ACK", "REC_DELFILE", "REC_SHIFTTOARCHIW"})
    OnShell(word, [this, word](SimDevice&, std::string_view args) { return ArchiveCommand(word, SplitShellArgs(args)); });
  OnShell("REC_CLR", [this](SimDevice&, std::string_view args) {
    // The mode chooses the lists: "T" the test list, "N" the main list, "A" (or none) both.
    auto a = SplitShellArgs(args);
    const std::string mode = a.size() > 1 ? UpperCopy(a[1]) : "A";
    if (a.empty() || !HasContainer(a[0]) || (mode != "T" && mode != "N" && mode != "A"))
      return ShellAnswer{stError, {}};
    for (bool test : {false, true}) {
      if ((test && mode == "N") || (!test && mode == "T")) continue;
      ListKey key{a[0], "", test};
      // The file names come from the list entries, so this has to precede the clear.
      for (const Recording& r : FLists[key]) RemoveRecordingFiles(key, r);
      FLists[key].clear();
      RewriteIndex(key);
    }
    WriteInfoFiles();
    return ShellAnswer{stOk, {}};
  });
  OnShell("REC_DELARCHIWDAY", [this](SimDevice&, std::string_view args) {
    auto a = SplitShellArgs(args);
    if (a.size() < 2 || !HasContainer(a[0])) return ShellAnswer{stError, {}};
    ListKey key{a[0], LastPart(a[1]), false};
    auto it = FDays.find(key);
    if (it == FDays.end()) return ShellAnswer{stNotFound, {}};
    for (const Recording& r : it->second.Items) RemoveRecordingFiles(key, r);
    Files().Remove(ContainerPath(a[0]) + "ARCHIW\\" + key.Day + "\\LIST.TXT");
    Files().Remove(ContainerPath(a[0]) + "ARCHIW\\" + key.Day);
    // Erased last, because the entry's Items name the files removed above.
    FDays.erase(it);
    return ShellAnswer{stOk, {}};
  });
  OnShell("REC_START", [this](SimDevice&, std::string_view args) { return StartCommand(SplitShellArgs(args)); });
  OnShell("REC_CLRPICKUP", [this](SimDevice&, std::string_view) {
    SetStatusValue("PICK_UP", "0");
    return ShellAnswer{stOk, {}};
  });
  for (const char* word : {"REC_DISABLE", "REC_TESTMODE"})
    OnShell(word, [this, word](SimDevice&, std::string_view args) {
      // The status pieces these words switch: the blocking and the test flags.
      auto a = SplitShellArgs(args);
      // Anything but "1" or "TRUE" in any letter case, a missing argument included, switches the
      // flag off.
      const bool on = !a.empty() && (a[0] == "1" || UpperCopy(a[0]) == "TRUE");
      SetStatusValue(std::string_view(word) == "REC_DISABLE" ? "BLOKED" : "TEST", on ? "1" : "0");
      return ShellAnswer{stOk, {}};
    });
  for (const char* word : {"REC_BUILDMAINSPS", "REC_BUILDARCHIWSPS", "REC_BUILDONEARCHIWSPS", "REC_CLEARARCHIWSPS",
                           "GENER"})
    OnShell(word, [this, word](SimDevice&, std::string_view args) { return LongCommand(word, SplitShellArgs(args)); });
}

}  // namespace corvanta::sim
