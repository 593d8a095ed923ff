/*
 * Turns the Mrln simulation into an OP device by laying its own information, version, measurement
 * and key files over it and registering its own shell words. Tests can steer how a configuration
 * write ends and how long a rebuild keeps A:\CFG.XML busy, and can read back the shell lines and
 * differences received. BILD_CF_XML and OpenFile work as a pair: the word starts the wait and the
 * opens count it down. Shell and OpenFile do their own part under the lock, then pass the request
 * to the base class.
 */
#include "OpSimDevice.h"

#include <chrono>
#include <thread>

#include "Cp1250.h"

namespace corvanta::sim {

namespace {

// What OpenFile answers for A:\CFG.XML while a rebuild is still pending.
constexpr int16_t kFileOpenedToWrite = -28;

// The OP's version file: name in columns 1 to 12, version 14 to 16, revision 18 to 20,
// time from column 23.
constexpr const char* kVersions =
    "BOOT           1   2  2009.01.15 12:00:00.000\r\n"
    "HOST           3  14  2011.05.20 08:30:00.000\r\n"
    "DSP            2   7\r\n";

}  // namespace

OpSimDevice::OpSimDevice() : MrlnSimDevice(true) {
  auto lock = Lock();
  Files().PutFile("M:\\I_DEVICE",
                  "ID=OP01\r\nTYP=TrvkOP\r\nSN=54321\r\nSTATION=Stacja OP\r\nIP=127.0.0.1\r\nALGORYTM=OP\r\nTEMP=31\r\n"
                  "BLOKADA=0\r\nTEST=1\r\nDSP_WORK=1\r\nDSP_STS=0001\r\nDSP_ERR=0000\r\nDSP_CALLC=20\r\n");
  Files().PutFile("M:\\I_GPS", "ON=1\r\nSTATUS=1\r\nFRM_ST=1\r\nIMP_ST=0\r\nTIME=2026.01.01 00:00:00\r\n"
                               "FRM_CNT=10\r\nIMP_CNT=9\r\nQUALITY=80\r\nSAT_CNT=6\r\n");
  // The DSP line ends after its revision, so one entry has no time.
  Files().PutFile("M:\\VER", kVersions);
  // The measurement definition in the code page its header names, and values laid out
  // as it says.
  Files().PutFile("M:\\MEAS", MrlnSimService::BuiltInMeasureData());
  Files().PutFile("A:\\MEAS.XML",
                  Utf8ToCp1250("<?xml version=\"1.0\" encoding=\"windows-1250\" standalone=\"yes\"?>\r\n" +
                               MrlnSimService::BuiltInMeasureDefinition()));
  // Texts on the device are code page 1250; every code its logs hold has its text.
  Files().PutFile("A:\\EVENT.TXT", Utf8ToCp1250("1|0|Załączenie zasilania|ON\r\n2|1|Pobudzenie\r\nzly wiersz\r\n"
                                                "3|1|Wyzwolenie|ON\r\n4|0|Zmiana nastaw\r\n5|0|Ustawienie czasu\r\n"));
  Files().PutFile("A:\\ENV.KEY", "\"Plik ENV\r\n\\SOFT\\FAULT=0\r\n\\SOFT\\DEVICE=TrvkOP\r\n");
  Files().PutFile("A:\\PROC.KEY", "\\CH1\\RANGE=250\r\n");
  // Called from the constructor body, when the base class and the members are already built, so
  // these words are registered last.
  RegisterOpWords();
}

bool OpSimDevice::AddOpRecording(std::string_view container, Recording r, const std::string& hdr, bool test) {
  auto lock = Lock();
  // Kept aside because r is moved away in the next step, and the number is needed for the file
  // name.
  const int number = r.Number;
  if (!AddRecording(container, std::move(r), test)) return false;
  if (hdr.empty()) return true;
  std::string base = ContainerPath(container) + (test ? "TEST\\" : "");
  const char letter = container == "FAULT" ? (test ? 'P' : 'R') : container == "TRENDS" ? (test ? 'M' : 'L')
                                                                                         : (test ? 'S' : 'T');
  // The number is padded to five digits: recording 7 of FAULT gets R00007.hdr, or TEST\P00007.hdr
  // as a test recording. Longer numbers are kept whole.
  std::string digits = std::to_string(number);
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  return Files().PutFile(base + letter + digits + ".hdr", hdr);
}

void OpSimDevice::SetWriteCfgEnd(WriteCfgEnd end) {
  auto lock = Lock();
  FWriteEnd = end;
}

void OpSimDevice::SetRebuildReads(int reads) {
  auto lock = Lock();
  // Takes effect at the next BILD_CF_XML, which copies it into FPendingReads; a wait already
  // running keeps its count.
  FRebuildReads = reads;
}

std::string OpSimDevice::LastDifferences() const {
  auto lock = Lock();
  return FLastDiff;
}

int OpSimDevice::WriteCfgCount() const {
  auto lock = Lock();
  return FWriteCount;
}

std::vector<std::string> OpSimDevice::ShellLines() const {
  auto lock = Lock();
  return FShellLines;
}

void OpSimDevice::ClearShellLines() {
  auto lock = Lock();
  FShellLines.clear();
}

SimDevice::ShellAnswer OpSimDevice::Shell(uint32_t session, std::string_view commandLine) {
  {
    auto lock = Lock();
    // Noted before it runs, so the list also holds lines that the device then refuses.
    FShellLines.emplace_back(commandLine);
  }
  return MrlnSimDevice::Shell(session, commandLine);
}

int16_t OpSimDevice::OpenFile(uint32_t session, std::string_view name, char mode, uint8_t& fileNr) {
  {
    auto lock = Lock();
    // A negative FPendingReads means that no rebuild is waiting. With SetRebuildReads(2), the
    // first two opens after BILD_CF_XML answer -28 and the third writes the file and opens it.
    // Opens in any mode count.
    if (FPendingReads >= 0 && DevicePath(name) == "A:\\CFG.XML") {
      if (FPendingReads > 0) {
        --FPendingReads;
        return kFileOpenedToWrite;
      }
      FPendingReads = -1;
      // The configuration is read only here, so a change made during the wait is already in the
      // file.
      PutFile("A:\\CFG.XML", FService.Configuration());
    }
  }
  return MrlnSimDevice::OpenFile(session, name, mode, fileNr);
}

void OpSimDevice::RegisterOpWords() {
  // "REC_ACK" is the Mrln's: the recording keeps its acknowledgement.
  for (const char* word : {"REC_START", "REC_CLRPICKUP", "REC_DELFILE", "REC_DISABLE", "REC_TESTMODE", "LOGIN",
                           "OFFSET_CALIBRATION", "RESET", "NEWPSKOD_X", "MONITOR", "BECK_RESET", "DEFAULT_CFG",
                           "ZERO_CFG", "DSPRESET", "SNTP_START"})
    OnShell(word, [](SimDevice&, std::string_view) { return ShellAnswer{stOk, "OK"}; });
  // The OP has no archive.
  OnShell("REC_SHIFTTOARCHIW", [](SimDevice&, std::string_view) { return ShellAnswer{stUnknownCommand, ""}; });
  OnShell("BILD_CF_XML", [this](SimDevice&, std::string_view) {
    if (FRebuildReads > 0) {
      // The old file stays in place and the word answers OK at once; OpenFile finishes the
      // rebuild.
      FPendingReads = FRebuildReads;
    } else {
      PutFile("A:\\CFG.XML", FService.Configuration());
    }
    return ShellAnswer{stOk, "OK"};
  });
  OnShell("WRCFG", [this](SimDevice& d, std::string_view) {
    ++FWriteCount;
    const auto diff = d.FileText("A:\\CFG_WR.TXT");
    // A missing file leaves an empty text, so LastDifferences does not show those of an earlier
    // write.
    FLastDiff = diff ? *diff : std::string();
    d.Files().Truncate("M:\\ST");
    // A device that reports its work done holds the changed values.
    const bool done = FWriteEnd == WriteCfgEnd::Done || FWriteEnd == WriteCfgEnd::Split;
    // With the Error and Silent endings the configuration stays as it was, even though the
    // differences were received.
    if (diff && done && FService.ApplyDifferences) {
      const auto cfg = d.FileText("A:\\CFG.XML");
      FService.SetConfiguration(FService.ApplyDifferences(cfg ? *cfg : FService.Configuration(), *diff));
      d.PutFile("A:\\CFG.XML", FService.Configuration());
    }
    const std::string head = "WRCFG\r\n";
    switch (FWriteEnd) {
      case WriteCfgEnd::Done: d.PutFile("M:\\ST", head + "*DONE*\r\n"); break;
      case WriteCfgEnd::Error: d.PutFile("M:\\ST", head + "*ERROR*\r\n"); break;
      // Places the end marker across byte 200: 7 bytes of head, 190 dots and "*DO" fill the first
      // 200 bytes, and "NE*" follows. A client that reads in blocks of that size has to join them
      // to find the marker.
      case WriteCfgEnd::Split: d.PutFile("M:\\ST", head + std::string(200 - head.size() - 3, '.') + "*DO" + "NE*\r\n"); break;
      // M:\ST stays without an end marker, like a command that does not finish.
      case WriteCfgEnd::Silent: break;
    }
    return ShellAnswer{stOk, "OK"};
  });
}

}  // namespace corvanta::sim
