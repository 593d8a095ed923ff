#pragma once
// What the fuzz targets of the Mrln and OP recorders' self-reports share (mrlnself_fuzz,
// opself_fuzz): the simulated recorder of the kind, serving on 127.0.0.1 the files and
// shell answers the input gives over its own, reached by the driver's device object
// through the real TCP module (OrxTcp.cmm beside the target, where a driver looks for
// its modules); the commands the program sends about the recorder itself, each of
// whose answers must be one the program reads. A command that raises is answered as
// the export layer answers it; a crash, a hang or an answer the program cannot read is
// a finding.
//
// The input: a byte of options (bit 0: the event records' sums mended once the files
// are in, as the recorder keeps them), the event number the events are read from (4
// bytes, big-endian), the count of events read from it (1 byte, signed), then pieces,
// each a kind byte, a name's length (1 byte) and the name, a length (2 bytes,
// big-endian) and as many bytes (the last cut where the input ends):
//   kind 0: the file of that name on the recorder ("M:\VER", "A:\CFG.XML" ...);
//   kind 1: the shell's answer to the word of that name ("STATUS", "EVENTSTATUS" ...).
//
// Its seeds are the model's own files and answers in this form (README, "Fuzzing"):
// with CORVANTA_FUZZ_WRITE_SEEDS naming a folder, the target writes them there and ends.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFolder.h"
#include "OrxSimulator.h"
#include "PublicCommands.h"
#include "RecorderDevice.h"
#include "RecorderEvents.h"
#include "PublicDef.h"
#include "SettingsTools.h"
#include "SimDevice.h"
#include "XmlTools.h"

namespace corvanta::fuzz {

namespace recorder_self {

enum : uint8_t { kFile = 0, kAnswer = 1 };
enum : uint8_t { cMend = 1 };

inline void Check(bool Holds) {
  if (!Holds) __builtin_trap();
}

inline std::string UpperWord(std::string_view Line) {
  std::string w(Line.substr(0, Line.find_first_of("= ")));
  for (char& c : w) c = char(std::toupper(static_cast<unsigned char>(c)));
  return w;
}

// A model whose shell answers what the input gives for a word, before its own words.
template <class TModel>
class TAnswering : public TModel {
public:
  using typename TModel::ShellAnswer;
  std::map<std::string, std::string> Answers;  // by the word in capitals

  ShellAnswer Shell(uint32_t Session, std::string_view Line) override {
    const auto it = Answers.find(UpperWord(Line));
    if (it != Answers.end()) return ShellAnswer{sim::stOk, it->second};
    return TModel::Shell(Session, Line);
  }
};

// The event files, whose 16-byte records carry a sum.
inline const char* const kEventFiles[] = {"A:\\EVENTS\\EVENTS1.DAT", "A:\\EVENTS\\EVENTS2.DAT",
                                          "A:\\EVENTS\\EVENTS3.DAT", "F:\\SYS_REC"};

// Every record of the event files with its sum put right.
inline void MendEvents(sim::SimDevice& Dev) {
  for (const char* name : kEventFiles) {
    const std::optional<std::string> text = Dev.FileText(name);
    if (!text) continue;
    std::string b = *text;
    for (size_t at = 0; at + EventRecordSize <= b.size(); at += EventRecordSize) {
      const uint16_t crc = MakeCRC(reinterpret_cast<const uint8_t*>(b.data() + at), EventRecordSize - 2);
      b[at + 14] = char(crc);
      b[at + 15] = char(crc >> 8);
    }
    Dev.PutFile(name, b);
  }
}

struct TInput {
  uint8_t Options = 0;
  int32_t From = -1;
  int32_t Count = 0;
};

// The options and the pieces of the input into the model.
template <class TModel>
TInput Place(TAnswering<TModel>& Dev, const uint8_t* Data, size_t Size) {
  TInput in;
  if (Size < 6) return in;
  in.Options = Data[0];
  in.From = int32_t((uint32_t(Data[1]) << 24) | (uint32_t(Data[2]) << 16) | (uint32_t(Data[3]) << 8) | Data[4]);
  in.Count = int8_t(Data[5]);
  for (size_t at = 6; at + 2 <= Size;) {
    const uint8_t kind = Data[at];
    const size_t nameLen = std::min<size_t>(Data[at + 1], Size - at - 2);
    const std::string name(reinterpret_cast<const char*>(Data + at + 2), nameLen);
    at += 2 + nameLen;
    if (at + 2 > Size) break;
    const size_t len = std::min<size_t>((size_t(Data[at]) << 8) | Data[at + 1], Size - at - 2);
    const std::string bytes(reinterpret_cast<const char*>(Data + at + 2), len);
    at += 2 + len;
    if (kind == kFile) Dev.PutFile(name, bytes);
    else if (kind == kAnswer) Dev.Answers[UpperWord(name)] = bytes;
  }
  if (in.Options & cMend) MendEvents(Dev);
  return in;
}

// ---- the answers as the program reads them ----------------------------------------------

template <class TList>
void CheckReadable(const std::string& Strm) {
  if (Strm.empty()) return;
  auto list = NewNode<TList>();
  Check(list->LoadFromStr(Strm));
}

// A settings tree: the measurement window reads the definition as a stream, whatever
// its main element; the configuration window holds a configuration as a "GROUP".
inline void CheckSettings(const std::string& Strm, bool AnyMainElement) {
  if (Strm.empty()) return;
  auto tree = NewNode<TSettGroup>(nullptr, "GROUP", TMsgOutEvent{});
  std::istringstream in(Strm);
  Check(AnyMainElement ? tree->LoadFromStream(in) : tree->LoadFromStr(Strm));
}

// A block of values: hexadecimal digits, two a byte.
inline void CheckHex(const std::string& Strm) {
  Check(Strm.size() % 2 == 0);
  Check(std::all_of(Strm.begin(), Strm.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }));
}

// One command as the export layer runs it: an exception that escapes is its code.
inline int32_t Run(TRecorderDevice& Dev, TCmdParser& Cmd, const std::string& Text) {
  Cmd = TCmdParser();
  Cmd.LoadFromCommand(Text);
  try {
    return Dev.CommandSS(Cmd);
  } catch (const std::exception&) {
    Cmd.OutStr.clear();
    return rc::AppException;
  }
}

// Everything the program asks a recorder about itself. Extra: the driver's own commands
// besides (the Mrln recorder's firmware), on the open device.
inline void Ask(TRecorderDevice& Dev, const TInput& In, const std::function<void(TCmdParser&)>& Extra = {}) {
  TCmdParser cmd;
  if (Run(Dev, cmd, TCmdBldr::CommandText(cmOPEN)) != rc::Ok) return;
  if (Run(Dev, cmd, TCmdBldr::CommandText(cmDEVICESTATUS)) == rc::Ok) CheckReadable<TXNameValueList>(cmd.OutStr);
  if (Run(Dev, cmd, TCmdBldr::CommandText(cmGETVER)) == rc::Ok) CheckReadable<TXVerInfoList>(cmd.OutStr);
  if (Run(Dev, cmd, TCmdBldr::CommandText(cmGETDEVINFO)) == rc::Ok) CheckReadable<TXStatusItemList>(cmd.OutStr);
  if (Run(Dev, cmd, "DSPSTATUS") == rc::Ok) CheckReadable<TXNameValueList>(cmd.OutStr);
  for (const char* log : {"EVENTS", "SRV_EVENTS"})
    for (const auto& [from, count] : {std::pair<int32_t, int32_t>{-1, 0}, {-1, -20}, {In.From, In.Count}}) {
      if (Run(Dev, cmd, TCmdBldr::CommandText(cmEVENTS_GET, log, std::to_string(from), std::to_string(count))) != rc::Ok)
        continue;
      CheckReadable<TXEventList>(cmd.OutStr);
      if (count != 0 && !cmd.OutStr.empty()) {
        auto list = NewNode<TXEventList>();
        list->LoadFromStr(cmd.OutStr);
        Check(list->ChildCount() <= size_t(count < 0 ? -count : count));
      }
    }
  if (Run(Dev, cmd, TCmdBldr::CommandText(cmEVENTS_GETDEF)) == rc::Ok) CheckReadable<TXEvDefList>(cmd.OutStr);
  if (Run(Dev, cmd, TCmdBldr::CommandText(cmMEASURE_GETDEF)) == rc::Ok) CheckSettings(cmd.OutStr, true);
  for (int i = 0; i < 2; ++i)
    if (Run(Dev, cmd, TCmdBldr::CommandText(cmMEASURE_GETDATA)) == rc::Ok) CheckHex(cmd.OutStr);
  for (const char* name : {"CFG", "SVCFG"})
    if (Run(Dev, cmd, TCmdBldr::CommandText(cmCFG_READ, name)) == rc::Ok) CheckSettings(cmd.OutStr, false);
  if (Extra) Extra(cmd);
  Run(Dev, cmd, TCmdBldr::CommandText(cmCLOSE));
}

// A device of the driver on the simulated recorder, without waits longer than a test's:
// the pauses of the long commands' and of the configuration's rebuilt file short.
template <class TDevice>
std::unique_ptr<TDevice> NewDevice(const std::string& Type, const sim::OrxSimulator& Sim) {
  auto dev = std::make_unique<TDevice>(Type, 0, -1, Sim.ConnStr());
  dev->Pace.TimeoutMs = 2000;
  dev->Pace.PauseMs = 10;
  dev->RebuildTries = 2;
  dev->RebuildPauseMs = 10;
  return dev;
}

// ---- seeds ------------------------------------------------------------------------------

class TSeed {
public:
  explicit TSeed(uint8_t Options, int32_t From, int8_t Count) {
    Bytes += char(Options);
    for (int s = 24; s >= 0; s -= 8) Bytes += char(uint32_t(From) >> s);
    Bytes += char(Count);
  }
  void Piece(uint8_t Kind, const std::string& Name, const std::string& B) {
    Bytes += char(Kind);
    Bytes += char(Name.size());
    Bytes += Name;
    Bytes += char(B.size() >> 8);
    Bytes += char(B.size());
    Bytes += B;
  }
  // The model's file, when it has one.
  void File(sim::SimDevice& Dev, const std::string& Name) {
    if (const std::optional<std::string> t = Dev.FileText(Name)) Piece(kFile, Name, t->substr(0, 65535));
  }
  // The model's answer to a shell word.
  void Answer(sim::SimDevice& Dev, const std::string& Word) {
    uint32_t session = 0;
    Dev.OpenSession("seed", session);
    Piece(kAnswer, Word, Dev.Shell(session, Word).Text);
  }
  void Write(const std::string& Folder, const char* Name) const {
    std::ofstream(Folder + "/" + Name, std::ios::binary) << Bytes;
  }
  std::string Bytes;
};

// The files both recorders' self-reports are read from.
inline const char* const kReportFiles[] = {
    "M:\\VER",        "M:\\I_DEVICE",     "M:\\I_FAULT", "M:\\I_TRENDS", "M:\\I_STATE",
    "M:\\I_SNTP",     "M:\\I_GPS",        "A:\\EVENT.TXT", "A:\\MEAS.XML", "M:\\MEAS",
    "A:\\CFG.XML",    "A:\\ENV.KEY",      "A:\\PROC.KEY", "A:\\DIGI.KEY", "A:\\EVENTS\\EVENTS1.DAT",
    "A:\\EVENTS\\EVENTS2.DAT", "A:\\EVENTS\\EVENTS3.DAT", "F:\\SYS_REC"};
inline const char* const kReportWords[] = {"STATUS", "DSPSTATUS", "EVENTSTATUS", "REGSTATUS"};

inline void ReportPieces(TSeed& S, sim::SimDevice& Dev) {
  for (const char* f : kReportFiles) S.File(Dev, f);
  for (const char* w : kReportWords) S.Answer(Dev, w);
}

}  // namespace recorder_self

}  // namespace corvanta::fuzz
