/*
 * Gives a simulated recorder its configuration, event logs, event texts and measurement block, as
 * files on the device plus the shell words that work on them. Counters and the working
 * configuration live in this object, while the record bytes and documents live in the device's
 * file system. An event goes from AddEvent through EventRecord into a log file, and EVENTSTATUS
 * and REGSTATUS report the counters that place the next record. A configuration change goes from
 * A:\CFG_WR.TXT through WRCFG and ApplyDifferences into both FConfig and A:\CFG.XML. Methods that
 * touch this state do so under the device's lock; the words capture this object, so none may run
 * after it is gone.
 */
#include "MrlnSimService.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Cp1250.h"
#include "MbusFrame.h"
#include "SettingsTools.h"
#include "SimClock.h"
#include "XObject.h"

namespace corvanta::sim {

namespace {

constexpr size_t kRecord = 16;
constexpr const char* kServiceLog = "F:\\SYS_REC";

// Reads a fixed-width number out of a time text. A field that reaches past the end of the text, or
// holds no number, gives 0, so "2026-01-01 10:00:00" simply gets 0 milliseconds.
int Field(std::string_view time, size_t at, size_t len) {
  int v = 0;
  if (at + len <= time.size()) std::from_chars(time.data() + at, time.data() + at + len, v);
  return v;
}

// Appends by writing at the file's current size. When M:\ST does not exist the text is dropped.
void AppendProgress(SimDevice& d, const std::string& text) {
  SimFileSystem::Entry* st = d.Files().Find("M:\\ST");
  if (st)
    d.Files().WriteAt("M:\\ST", static_cast<uint32_t>(st->Data.size()), reinterpret_cast<const uint8_t*>(text.data()),
                      text.size());
}

}  // namespace

MrlnSimService::MrlnSimService(SimDevice& device) : FDevice(device) {
  auto lock = FDevice.Lock();
  FDevice.Files().MakeFolder("A:\\EVENTS");
  FDevice.Files().MakeFolder("A:\\FIRMWARE");
  Register();
}

// Packs an event into 16 bytes, high byte first: number (4), year since 2000, month, day, hour,
// minute, second (1 each), milliseconds (2), code (2), then the CRC. For "2026-01-02 03:04:05.678"
// the time bytes are 26, 1, 2, 3, 4, 5 and 0x02 0xA6 for 678. The offsets passed to Field rely on
// the exact column layout of the time text.
std::string MrlnSimService::EventRecord(uint32_t nr, uint16_t code, std::string_view time) {
  const int ms = Field(time, 20, 3);
  uint8_t b[kRecord] = {static_cast<uint8_t>(nr >> 24),
                        static_cast<uint8_t>(nr >> 16),
                        static_cast<uint8_t>(nr >> 8),
                        static_cast<uint8_t>(nr),
                        static_cast<uint8_t>(Field(time, 0, 4) - 2000),
                        static_cast<uint8_t>(Field(time, 5, 2)),
                        static_cast<uint8_t>(Field(time, 8, 2)),
                        static_cast<uint8_t>(Field(time, 11, 2)),
                        static_cast<uint8_t>(Field(time, 14, 2)),
                        static_cast<uint8_t>(Field(time, 17, 2)),
                        static_cast<uint8_t>(ms >> 8),
                        static_cast<uint8_t>(ms),
                        static_cast<uint8_t>(code >> 8),
                        static_cast<uint8_t>(code),
                        0,
                        0};
  // The CRC covers the 14 bytes before it and, unlike the other fields, is stored low byte first.
  const uint16_t crc = mbus::Crc16(b, 14);
  b[14] = static_cast<uint8_t>(crc);
  b[15] = static_cast<uint8_t>(crc >> 8);
  // The length is passed because a record usually contains zero bytes, at which a plain C string
  // would end.
  return std::string(reinterpret_cast<const char*>(b), kRecord);
}

// ---- configuration -----------------------------------------------------------------------

void MrlnSimService::SetConfiguration(std::string xml) {
  auto lock = FDevice.Lock();
  // Only the working copy changes. A:\CFG.XML takes the new text at the next BILD_CF_XML; a WRCFG
  // before that still starts from the file if there is one.
  FConfig = std::move(xml);
}

std::string MrlnSimService::Configuration() const {
  auto lock = FDevice.Lock();
  return FConfig;
}

std::string MrlnSimService::ApplySettingsDifferences(const std::string& config, const std::string& differences) {
  auto tree = NewNode<TSettGroup>();
  if (!tree->LoadFromStr(config)) return config;
  const std::string text = Cp1250ToUtf8(differences);
  std::string msg;
  // Lines may end in LF or CRLF, and the last one may have no line end: end then becomes the text
  // size and the next start lies past it, which stops the loop.
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A difference line starts with a backslash and leaves out the root, so the root's name is put
    // in front to make the full item path.
    if (!line.empty()) tree->UpDateItemFromTxt(tree->XName() + line, msg);
    at = end + 1;
  }
  std::string out;
  // The last argument keeps the byte-order mark exactly when the input had one, because readers
  // choose the encoding by it.
  tree->SaveToStr(out, true, 0, config.starts_with("\xEF\xBB\xBF"));
  return out;
}

std::string MrlnSimService::BuiltInConfiguration() {
  return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
         "<GROUP DESCR=\"Konfiguracja rejestratora\">\r\n"
         "  <GROUP NAME=\"MAIN\" DESCR=\"Ogólne\">\r\n"
         "    <ITEM NAME=\"STATION\" DESCR=\"Nazwa stacji\" MAX=\"31\" TYPE=\"STR\" VALUE=\"Stacja 1\" "
         "DEFVALUE=\"Stacja\"/>\r\n"
         "    <ITEM NAME=\"FREQ\" DESCR=\"Częstotliwość sieci [Hz]\" ITEMS=\"50|60\" TYPE=\"SELECT\" VALUE=\"50\" "
         "DEFVALUE=\"50\"/>\r\n"
         "    <ITEM NAME=\"IP\" DESCR=\"Adres IP\" TYPE=\"IP\" VALUE=\"127.0.0.1\" DEFVALUE=\"192.168.1.10\"/>\r\n"
         "  </GROUP>\r\n"
         "  <GROUP NAME=\"FAULT\" DESCR=\"Rejestrator zakłóceń\">\r\n"
         "    <ITEM NAME=\"ON\" DESCR=\"Załączony\" TYPE=\"BOOL\" VALUE=\"1\" DEFVALUE=\"1\"/>\r\n"
         "    <ITEM NAME=\"PRETIME\" DESCR=\"Czas przed wyzwoleniem [ms]\" MIN=\"0\" MAX=\"5000\" TYPE=\"INT\" "
         "VALUE=\"200\" DEFVALUE=\"200\"/>\r\n"
         "    <ITEM NAME=\"POSTTIME\" DESCR=\"Czas po wyzwoleniu [ms]\" MIN=\"0\" MAX=\"10000\" TYPE=\"INT\" "
         "VALUE=\"1000\" DEFVALUE=\"1000\"/>\r\n"
         "    <ITEM NAME=\"LEVEL\" DESCR=\"Próg wyzwolenia U [%]\" MIN=\"50\" MAX=\"150\" TYPE=\"FLOAT\" "
         "VALUE=\"110\" DEFVALUE=\"110\"/>\r\n"
         "  </GROUP>\r\n"
         "  <GROUP NAME=\"TRENDS\" DESCR=\"Rejestrator trendów\">\r\n"
         "    <ITEM NAME=\"ON\" DESCR=\"Załączony\" TYPE=\"BOOL\" VALUE=\"1\" DEFVALUE=\"1\"/>\r\n"
         "    <ITEM NAME=\"PERIOD\" DESCR=\"Okres uśredniania [s]\" MIN=\"1\" MAX=\"3600\" TYPE=\"INT\" "
         "VALUE=\"60\" DEFVALUE=\"60\"/>\r\n"
         "  </GROUP>\r\n"
         "</GROUP>\r\n";
}

void MrlnSimService::SetWriteCfgFails(bool fails) {
  auto lock = FDevice.Lock();
  FWriteFails = fails;
}

int MrlnSimService::Rebuilds() const {
  auto lock = FDevice.Lock();
  return FRebuilds;
}

int MrlnSimService::ConfigWrites() const {
  auto lock = FDevice.Lock();
  return FConfigWrites;
}

// ---- events ------------------------------------------------------------------------------

std::string MrlnSimService::RingFile(uint32_t file) const {
  return "A:\\EVENTS\\EVENTS" + std::to_string(file + 1) + ".DAT";
}

void MrlnSimService::SetRing(uint32_t perFile, uint32_t files) {
  auto lock = FDevice.Lock();
  // Zero is raised to 1 in both values: AddEvent takes the file number modulo FFiles, and with no
  // records per file the position would step past the limit without matching it. SetRing(0, 5)
  // therefore gives one record per file in three files.
  FPerFile = perFile == 0 ? 1 : perFile;
  FFiles = files == 0 ? 1 : (files > 3 ? 3 : files);
  FMain = {};
  FService = {};
  // All three possible files go, not just those of the new shape, so a smaller ring leaves no old
  // records behind.
  for (uint32_t f = 0; f < 3; ++f) FDevice.Files().Remove(RingFile(f));
  FDevice.Files().Remove(kServiceLog);
}

// The main log is a ring. With 100 records in each of 3 files, event 0 opens EVENTS1.DAT, event
// 100 opens EVENTS2.DAT and event 300 overwrites the first record of EVENTS1.DAT. The maintenance
// log is one file that keeps growing.
void MrlnSimService::AddEvent(uint16_t code, std::string_view time, bool service) {
  auto lock = FDevice.Lock();
  Log& log = service ? FService : FMain;
  const std::string path = service ? kServiceLog : RingFile(log.FileNr);
  if (!FDevice.Files().Find(path)) FDevice.Files().PutFile(path, std::string_view());
  const std::string rec = EventRecord(log.Nr, code, time);
  FDevice.Files().WriteAt(path, log.Pos * kRecord, reinterpret_cast<const uint8_t*>(rec.data()), rec.size());
  ++log.Nr;
  ++log.Pos;
  // A full file moves the ring on at once, so Pos stays below FPerFile between calls. The next
  // file keeps its old records until they are overwritten one by one.
  if (!service && log.Pos == FPerFile) {
    log.Pos = 0;
    log.FileNr = (log.FileNr + 1) % FFiles;
  }
}

void MrlnSimService::AddPastEvents(const std::vector<uint16_t>& codes, TDateTime now, bool service) {
  // The two logs keep different paces, so that their events do not fall together.
  const std::vector<TDateTimeParts> moments = PastMoments(now, codes.size(), service ? 20477 : 11231);
  for (size_t i = 0; i < codes.size(); ++i) {
    const TDateTimeParts& t = moments[i];
    char text[32];
    // Zero padding gives each field the fixed column at which EventRecord looks for it.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                  t.Second, t.MilliSecond);
    // AddEvent locks for each event, so the lock is not held over the whole batch.
    AddEvent(codes[i], text, service);
  }
}

// Finds the event by the number stored in its record, not by position, since the ring may have
// wrapped. Returns false for a number already overwritten or not written yet.
bool MrlnSimService::DamageEvent(uint32_t nr, bool service) {
  auto lock = FDevice.Lock();
  const uint32_t files = service ? 1 : FFiles;
  for (uint32_t f = 0; f < files; ++f) {
    const std::string path = service ? kServiceLog : RingFile(f);
    SimFileSystem::Entry* e = FDevice.Files().Find(path);
    if (!e) continue;
    for (size_t at = 0; at + kRecord <= e->Data.size(); at += kRecord) {
      const uint8_t* p = e->Data.data() + at;
      const uint32_t n = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                         static_cast<uint32_t>(p[2]) << 8 | p[3];
      if (n != nr) continue;
      // XOR with a nonzero value is sure to change the low CRC byte while number, time and code
      // stay readable. A second call on the same event restores the byte.
      const uint8_t spoiled = static_cast<uint8_t>(p[14] ^ 0x5A);
      return FDevice.Files().WriteAt(path, static_cast<uint32_t>(at + 14), &spoiled, 1);
    }
  }
  return false;
}

void MrlnSimService::SetEventStatusAnswer(std::string text) {
  auto lock = FDevice.Lock();
  FStatusAnswer = std::move(text);
}

// ---- event definitions and measurements -------------------------------------------------

std::string MrlnSimService::BuiltInEventDefinitions() {
  return "1|0|Załączenie zasilania|ON\r\n"
         "2|1|Zadziałanie zabezpieczenia|ON\r\n"
         "3|0|Start rejestracji|\r\n"
         "4|2|Błąd karty pamięci|ERR\r\n"
         "5|0|Synchronizacja czasu|OK\r\n";
}

std::string MrlnSimService::BuiltInMeasureDefinition() {
  // The order and types of the items fix the layout of BuiltInMeasureData, so the two have to
  // change together. There is no XML header, which lets a caller put its own in front.
  return "<GROUP NAME=\"MEAS\" DESCR=\"Pomiary\" BYTE_ORDER=\"Motorola\">\r\n"
         " <GROUP NAME=\"U\" DESCR=\"Napięcia\">\r\n"
         "  <ITEM NAME=\"U1\" DESCR=\"Napięcie L1\" TYPE=\"FLOAT\" STT_TYPE=\"ppFLOAT\" UNITS=\"V\" "
         "MIN=\"-400\" MAX=\"400\" VALUE=\"0\"/>\r\n"
         "  <ITEM NAME=\"U2\" DESCR=\"Napięcie L2\" TYPE=\"FLOAT\" STT_TYPE=\"ppFLOAT\" UNITS=\"V\" "
         "MIN=\"-400\" MAX=\"400\" VALUE=\"0\"/>\r\n"
         " </GROUP>\r\n"
         " <GROUP NAME=\"STAN\" DESCR=\"Stan\">\r\n"
         "  <ITEM NAME=\"TEMP\" DESCR=\"Temperatura\" TYPE=\"INT\" STT_TYPE=\"ppINT\" UNITS=\"C\" "
         "MIN=\"-50\" MAX=\"150\" VALUE=\"0\"/>\r\n"
         "  <ITEM NAME=\"REL1\" DESCR=\"Przekaźnik 1\" TYPE=\"BOOL\" STT_TYPE=\"ppBITWORD\" BIT_MASK=\"4\" "
         "VALUE=\"0\"/>\r\n"
         "  <ITEM NAME=\"FLAGS\" DESCR=\"Flagi\" TYPE=\"INT\" STT_TYPE=\"ppWORD\" MIN=\"0\" MAX=\"65535\" "
         "VALUE=\"0\"/>\r\n"
         "  <ITEM NAME=\"ID\" DESCR=\"Nazwa\" TYPE=\"STR\" STT_TYPE=\"ppSTR\" MAX=\"8\" VALUE=\"\"/>\r\n"
         " </GROUP>\r\n"
         "</GROUP>\r\n";
}

std::string MrlnSimService::BuiltInMeasureData() {
  // U1 230.5 and U2 231.0 (IEEE, big-endian), TEMP 35, FLAGS 5 (bit 2: REL1 on), ID "SIM01".
  const uint8_t b[] = {0x43, 0x66, 0x80, 0x00, 0x43, 0x67, 0x00, 0x00, 0x00, 0x23,
                       0x00, 0x05, 'S',  'I',  'M',  '0',  '1',  0,    0,    0};
  // The block is 20 bytes: two 4-byte floats, two 2-byte words and 8 characters. It holds zeros,
  // hence the explicit size.
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

void MrlnSimService::SeedEventsAndMeasurements(const std::string& seedFolder) {
  auto seeded = [&seedFolder](const char* name, std::string& bytes) {
    // Without this check an empty folder would make the names relative to the current directory.
    if (seedFolder.empty()) return false;
    std::ifstream in(std::filesystem::path(seedFolder) / name, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    // The bytes are taken as they are, with no code page conversion; an empty file counts as found
    // and is seeded empty.
    bytes = s.str();
    return true;
  };
  std::string events, def, data;
  if (!seeded("EVENT.TXT", events)) events = corvanta::Utf8ToCp1250(BuiltInEventDefinitions());
  // Without a byte-order mark the device's XML is read as code page 1250.
  if (!seeded("MEAS.XML", def)) def = corvanta::Utf8ToCp1250(BuiltInMeasureDefinition());
  if (!seeded("MEAS", data)) data = BuiltInMeasureData();
  // Locked only now, so the device is not held up while the seed files are read from disk.
  auto lock = FDevice.Lock();
  FDevice.Files().PutFile("A:\\EVENT.TXT", events);
  FDevice.Files().PutFile("A:\\MEAS.XML", def);
  FDevice.Files().PutFile("M:\\MEAS", data);
}

// ---- shell words -------------------------------------------------------------------------

void MrlnSimService::Register() {
  FDevice.OnShell("BILD_CF_XML", [this](SimDevice& d, std::string_view) {
    // Until SetConfiguration is called FConfig is empty, and so is the file written here.
    ++FRebuilds;
    d.PutFile("A:\\CFG.XML", FConfig);
    return SimDevice::ShellAnswer{stOk, "OK"};
  });
  // Applies the differences and reports in "M:ST", as the device's long commands do.
  FDevice.OnShell("WRCFG", [this](SimDevice& d, std::string_view) {
    ++FConfigWrites;
    // Clears the output of the previous command, so that its end marker cannot be taken for this
    // one's.
    d.Files().Truncate("M:\\ST");
    const auto diff = d.FileText("A:\\CFG_WR.TXT");
    if (!diff) {
      // The shell still answers OK; the failure shows only in M:\ST, where a client has to look
      // for the end marker.
      AppendProgress(d, "CFG_WR.TXT ?\r\n*ERROR*\r\n");
      return SimDevice::ShellAnswer{stOk, "OK"};
    }
    if (ApplyDifferences && !FWriteFails) {
      const auto cfg = d.FileText("A:\\CFG.XML");
      // The file on the device goes before FConfig as the starting point. The result is stored in
      // both, so a later rebuild does not bring back the old values.
      FConfig = ApplyDifferences(cfg ? *cfg : FConfig, *diff);
      d.PutFile("A:\\CFG.XML", FConfig);
    }
    AppendProgress(d, "WRCFG\r\n" + std::string(FWriteFails ? "*ERROR*" : "*DONE*") + "\r\n");
    return SimDevice::ShellAnswer{stOk, "OK"};
  });
  FDevice.OnShell("EVENTSTATUS", [this](SimDevice&, std::string_view) {
    if (!FStatusAnswer.empty()) return SimDevice::ShellAnswer{stOk, FStatusAnswer};
    // NR is the number the next event gets, and FILENR counts from 0 while the file names count
    // from 1. After 250 events in the default ring the answer is
    // NR=250;FILENR=2;POS=50;EVPERFILE=100;MAXFILENR=3, so the next record goes into EVENTS3.DAT.
    return SimDevice::ShellAnswer{stOk, "NR=" + std::to_string(FMain.Nr) + ";FILENR=" + std::to_string(FMain.FileNr) +
                                            ";POS=" + std::to_string(FMain.Pos) + ";EVPERFILE=" +
                                            std::to_string(FPerFile) + ";MAXFILENR=" + std::to_string(FFiles)};
  });
  FDevice.OnShell("REGSTATUS", [this](SimDevice&, std::string_view) {
    // This log has one file and does not wrap, so both values stay equal.
    return SimDevice::ShellAnswer{stOk, "NR=" + std::to_string(FService.Nr) + ";POS=" + std::to_string(FService.Pos)};
  });
  FDevice.OnShell("RENAME", [](SimDevice& d, std::string_view args) {
    const size_t sep = args.find_first_of(";,");
    if (sep == std::string_view::npos) return SimDevice::ShellAnswer{stError, {}};
    // For "A:\FIRMWARE\NEW.TMP;FW.BIN" the target becomes A:\FIRMWARE\FW.BIN. A second name that
    // has a drive or folder of its own is used as given.
    const std::string from(args.substr(0, sep));
    std::string to(args.substr(sep + 1));
    // A bare file name stays in the folder of the first name.
    if (to.find_first_of("\\:") == std::string::npos) to = from.substr(0, from.find_last_of("\\:") + 1) + to;
    return SimDevice::ShellAnswer{d.Files().Rename(from, to) ? stOk : stNotFound, {}};
  });
}

}  // namespace corvanta::sim
