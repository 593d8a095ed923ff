// Event logs, event definitions and measurements of a recorder.

#include "RecorderEvents.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "DeviceText.h"
#include "MbusFrame.h"
#include "PaneMarkup.h"
#include "RecorderTexts.h"
#include "PublicDef.h"
#include "SettingsTools.h"
#include "ToolUnit.h"
#include "XmlLightFormat.h"

namespace corvanta {

const char* const RmtEventFiles[3] = {"A:\\EVENTS\\EVENTS1.DAT", "A:\\EVENTS\\EVENTS2.DAT",
                                      "A:\\EVENTS\\EVENTS3.DAT"};

namespace {

bool ToInt64(std::string_view S, int64_t& V) {
  auto [p, ec] = std::from_chars(S.data(), S.data() + S.size(), V);
  return !S.empty() && ec == std::errc() && p == S.data() + S.size();
}

bool ReadCounter(const TValueList& VL, std::string_view Name, int64_t& V) {
  std::string s;
  return VL.GetAsStr(Name, s) && ToInt64(s, V);
}

uint16_t Be16(const uint8_t* P) { return static_cast<uint16_t>(P[0] << 8 | P[1]); }

// A parameter of the command, or "" when the command has fewer.
std::string Param(const TCmdParser& Cmd, size_t I) { return I < Cmd.Params.size() ? Cmd.Params[I] : std::string(); }

}  // namespace

// The records carry the CRC of Modbus RTU.
uint16_t MakeCRC(const uint8_t* P, size_t Count) { return mbus::Crc16(P, Count); }

bool CheckCRC(const uint8_t* P, size_t Count) { return MakeCRC(P, Count) == 0; }

THDEVENT RzSwap(const uint8_t* P) {
  THDEVENT ev;
  ev.EvNr = static_cast<uint32_t>(P[0]) << 24 | static_cast<uint32_t>(P[1]) << 16 |
            static_cast<uint32_t>(P[2]) << 8 | P[3];
  ev.rk = P[4];
  ev.ms = P[5];
  ev.dz = P[6];
  ev.gd = P[7];
  ev.mn = P[8];
  ev.sc = P[9];
  ev.ml = Be16(P + 10);
  ev.Code = Be16(P + 12);
  ev.Suma = Be16(P + 14);
  return ev;
}

std::string MakeEventRecord(uint32_t EvNr, const TDateTimeParts& T, uint16_t Code) {
  uint8_t b[EventRecordSize] = {
      static_cast<uint8_t>(EvNr >> 24), static_cast<uint8_t>(EvNr >> 16), static_cast<uint8_t>(EvNr >> 8),
      static_cast<uint8_t>(EvNr), static_cast<uint8_t>(T.Year - 2000), static_cast<uint8_t>(T.Month),
      static_cast<uint8_t>(T.Day), static_cast<uint8_t>(T.Hour), static_cast<uint8_t>(T.Minute),
      static_cast<uint8_t>(T.Second), static_cast<uint8_t>(T.MilliSecond >> 8),
      static_cast<uint8_t>(T.MilliSecond), static_cast<uint8_t>(Code >> 8), static_cast<uint8_t>(Code), 0, 0};
  const uint16_t crc = MakeCRC(b, 14);
  b[14] = static_cast<uint8_t>(crc & 0xFF);
  b[15] = static_cast<uint8_t>(crc >> 8);
  return std::string(reinterpret_cast<const char*>(b), EventRecordSize);
}

size_t BinEventToXml(TXEventList& XEV, std::string_view Strm, size_t MaxEvCnt, const TEvRange& Range) {
  const size_t count = Strm.size() / EventRecordSize;
  size_t added = 0, bad = 0;
  for (size_t i = count; i-- > 0;) {
    const auto* p = reinterpret_cast<const uint8_t*>(Strm.data()) + i * EventRecordSize;
    if (!CheckCRC(p, EventRecordSize)) {
      ++bad;
      continue;
    }
    const THDEVENT ev = RzSwap(p);
    if (!Range.Holds(ev.EvNr)) continue;
    TXEvent* x = XEV.AddItem();
    x->FSetID(static_cast<int32_t>(ev.EvNr));
    x->Code = ev.Code;
    TDateTime t = 0;
    if (TryEncodeDateTime({2000 + ev.rk, ev.ms, ev.dz, ev.gd, ev.mn, ev.sc, ev.ml}, t)) x->Time = t;
    if (++added == MaxEvCnt) break;
  }
  return bad;
}

bool TEventStatus::LoadMain(std::string_view Answer) {
  TValueList vl;
  vl.LoadFromStr(Answer, "=", "");
  if (!ReadCounter(vl, "NR", NR) || !ReadCounter(vl, "FILENR", FILENR) || !ReadCounter(vl, "POS", POS) ||
      !ReadCounter(vl, "EVPERFILE", EVPERFILE) || !ReadCounter(vl, "MAXFILENR", MAXFILENR))
    return false;
  // The ring has three file names; counts outside it would index past them or, with
  // no records per file, step back through the ring for ever.
  return FILENR >= 0 && FILENR <= 2 && MAXFILENR >= 1 && MAXFILENR <= 3 && FILENR < MAXFILENR &&
         EVPERFILE > 0 && NR >= 0 && POS >= 0;
}

bool TEventStatus::LoadService(std::string_view Answer) {
  TValueList vl;
  vl.LoadFromStr(Answer, "=", "");
  return ReadCounter(vl, "NR", NR) && ReadCounter(vl, "POS", POS) && NR >= 0 && POS >= 0;
}

namespace {

// The run of records in the coordinates of the file being written (Start may be
// negative); Range from the record positions: the record before POS holds NR - 1.
TEvWindow WindowInCurrentFile(const TEventStatus& St, int64_t Start, int64_t Count) {
  TEvWindow w;
  w.File = St.FILENR < 0 ? 0 : St.FILENR;
  w.Start = Start;
  w.Count = std::max<int64_t>(Count, 0);
  w.Range.First = St.NR - St.POS + Start;
  w.Range.Last = w.Range.First + w.Count - 1;
  return w;
}

int64_t NormalID(const TEventStatus& St, int64_t ID) { return ID < 0 || ID > St.NR - 1 ? St.NR - 1 : ID; }

}  // namespace

TEvWindow MainEventWindow(const TEventStatus& St, int64_t ID, int64_t Cx) {
  if (St.NR <= 0) return {};
  ID = NormalID(St, ID);
  const int64_t N = Cx < 0 ? -Cx : Cx;
  int64_t start = 0, K = 0;
  if (Cx > 0) {
    const int64_t L = St.NR - 1 - ID;
    start = St.POS - L;
    K = std::min(L, N);
  } else {
    // Back from the next event's place to the first of the N events up to ID, but not
    // before event 0: a log that holds N events or fewer is read whole.
    const int64_t L = std::min(St.NR, St.NR - 1 - ID + N);
    start = St.POS - L;
    // Only the events up to ID itself: when the window was cut at the oldest event it
    // holds fewer than N.
    K = L - (St.NR - 1 - ID);
  }
  TEvWindow w = WindowInCurrentFile(St, start, K);
  if (w.Count == 0) return w;
  while (w.Start < 0) {
    w.Start += St.EVPERFILE;
    w.File = (w.File == 0 ? St.MAXFILENR : w.File) - 1;
    if (w.File == St.FILENR) return {};  // older than the ring
  }
  return w;
}

TEvWindow ServiceEventWindow(const TEventStatus& St, int64_t ID, int64_t Cx) {
  if (St.NR <= 0) return {};
  ID = NormalID(St, ID);
  const int64_t N = Cx < 0 ? -Cx : Cx;
  int64_t start = 0, K = 0;
  if (Cx > 0) {
    K = St.NR - ID - 1;
    start = St.POS - K;
    K = std::min(K, N);
  } else {
    start = St.POS - (St.NR - ID - 1) - N;
    K = N;
  }
  if (start < 0) {
    K += start;
    start = 0;
  }
  TEvWindow w = WindowInCurrentFile(St, start, K);
  w.File = 0;
  return w;
}

bool StrToEvent(TXEvDefList& XL, std::string_view S) {
  std::vector<std::string> p;
  StringToStrings(S, p, '|');
  int64_t code = 0, prio = 0;
  if (p.size() < 3 || !ToInt64(p[0], code) || !ToInt64(p[1], prio) || code < INT32_MIN || code > INT32_MAX ||
      prio < INT32_MIN || prio > INT32_MAX)
    return false;
  TXEvDef* d = XL.AddItem();
  d->FSetCode(static_cast<int32_t>(code));
  d->Priority = static_cast<int32_t>(prio);
  d->Txt = p[2];
  if (p.size() > 3) d->Status = p[3];
  return true;
}

// ---- the commands ------------------------------------------------------------------------

void TRecorderEvents::ReportBadRecords(size_t Bad) {
  if (Bad > 0) L.WritePipe(PaneLine(TSeverity::Warning, "CRC: " + std::to_string(Bad)));
}

bool TRecorderEvents::ReadRun(TXEventList& XEV, const std::string& File, int64_t Start, int64_t Count, size_t N,
                          const TEvRange& Range, int32_t& R) {
  std::string data, status;
  constexpr int64_t MaxRecords = INT32_MAX / static_cast<int64_t>(EventRecordSize);
  if (Start > MaxRecords || Count > MaxRecords) return true;  // beyond any file the session can hold
  R = L.Cmm.SeReadPartToStream(chHOST, data, File, status, 0, static_cast<int32_t>(Start * EventRecordSize),
                               static_cast<int32_t>(Count * EventRecordSize));
  if (R != rc::Ok) return false;
  // A read from beyond the end of the file starts at its beginning; the range keeps
  // such records out of the reply.
  ReportBadRecords(BinEventToXml(XEV, data, N, Range));
  return true;
}

int32_t TRecorderEvents::GetEvents_SERVICE(TXEventList& XEV, int64_t ID, int64_t Cx) {
  std::string answer;
  int32_t r = L.Cmm.SeShell(chHOST, "REGSTATUS", answer, 200);
  if (r != rc::Ok) return r;
  TEventStatus st;
  if (!st.LoadService(answer)) return rc::Ok;  // no usable counters: an empty list
  const size_t N = static_cast<size_t>(Cx < 0 ? -Cx : Cx);
  if (ID == -1 && Cx == 0) {
    std::string data, status;
    r = L.Cmm.SeReadToStream(chHOST, data, SrvEventFile, status);
    if (r == rc::Ok) ReportBadRecords(BinEventToXml(XEV, data, 0));
    return r;
  }
  const TEvWindow w = ServiceEventWindow(st, ID, Cx);
  if (w.Count > 0) ReadRun(XEV, SrvEventFile, w.Start, w.Count, N, w.Range, r);
  return r;
}

int32_t TRecorderEvents::GetEvents_MAIN(TXEventList& XEV, int64_t ID, int64_t Cx) {
  std::string answer;
  int32_t r = L.Cmm.SeShell(chHOST, "EVENTSTATUS", answer, 200);
  if (r != rc::Ok) return r;
  TEventStatus st;
  if (!st.LoadMain(answer)) return rc::Ok;
  const size_t N = static_cast<size_t>(Cx < 0 ? -Cx : Cx);
  if (ID == -1 && Cx == 0) {
    // The file being written first, then back through the ring: newest first. A file
    // the device has not written yet (a young ring) is no error.
    int64_t f = st.FILENR;
    int32_t result = rc::Ok;
    for (int64_t i = 0; i < st.MAXFILENR; ++i) {
      std::string data, status;
      const int32_t rr = L.Cmm.SeReadToStream(chHOST, data, RmtEventFiles[f], status);
      if (rr == rc::Ok) {
        ReportBadRecords(BinEventToXml(XEV, data, 0));
      } else if (rr != rc::FileNotFound && result == rc::Ok) {
        result = rr;
      }
      f = (f == 0 ? st.MAXFILENR : f) - 1;
    }
    return result;
  }
  const TEvWindow w = MainEventWindow(st, ID, Cx);
  if (w.Count == 0) return rc::Ok;
  // A window that runs past the end of its file goes on at the start of the next
  // one; that newer part comes first.
  const int64_t inFirst = std::min(w.Count, st.EVPERFILE - w.Start);
  if (inFirst < w.Count && w.File != st.FILENR) {
    const int64_t next = (w.File + 1) % st.MAXFILENR;
    if (!ReadRun(XEV, RmtEventFiles[next], 0, w.Count - inFirst, N, w.Range, r)) return r;
  }
  ReadRun(XEV, RmtEventFiles[w.File], w.Start, inFirst > 0 ? inFirst : w.Count, N, w.Range, r);
  return r;
}

int32_t TRecorderEvents::GetEvents(TCmdParser& Cmd) {
  const std::string name = Param(Cmd, 0);
  int64_t id = -1, cx = 0;
  if (!ToInt64(Param(Cmd, 1), id)) id = -1;
  if (!ToInt64(Param(Cmd, 2), cx)) cx = 0;
  cx = std::clamp<int64_t>(cx, -INT32_MAX, INT32_MAX);
  auto list = NewNode<TXEventList>();
  L.FillStdInfo(*list);
  int32_t r;
  if (name == "EVENTS") {
    r = GetEvents_MAIN(*list, id, cx);
  } else if (name == "SRV_EVENTS") {
    r = GetEvents_SERVICE(*list, id, cx);
  } else {
    return rc::BadEventName;
  }
  if (r == rc::Ok) {
    NameUnknownCodes(*list);
    Cmd.SetOutStr(*list);
  }
  return r;
}

void TRecorderEvents::NameUnknownCodes(TXEventList& XEV) {
  if (XEV.ChildCount() == 0) return;
  std::string data, status;
  if (SeReadText(L.Cmm, chHOST, "A:\\EVENT.TXT", data, status) != rc::Ok) return;  // nothing to tell by
  auto defs = NewNode<TXEvDefList>();
  std::istringstream in(data);
  std::string line;
  while (StreamReadLn(in, line)) StrToEvent(*defs, line);
  for (size_t i = 0; i < XEV.ChildCount(); ++i)
    if (TXEvent* e = XEV.GetItem(i); e && e->Text.empty() && !defs->FindEv(e->Code))
      e->Text = ThreadText("KEY_UNKNOWN_EVENT") + " (" + ThreadText("KEY_EVENT_CODE") + " " + std::to_string(e->Code) + ")";
}

int32_t TRecorderEvents::GetEvDef(TCmdParser& Cmd) {
  std::string data, status;
  const int32_t r = SeReadText(L.Cmm, chHOST, "A:\\EVENT.TXT", data, status);
  if (r != rc::Ok) {
    Cmd.ErrStr = status;
    return r;
  }
  auto list = NewNode<TXEvDefList>();
  L.FillStdInfo(*list);
  std::istringstream in(data);
  std::string line;
  while (StreamReadLn(in, line)) StrToEvent(*list, line);
  Cmd.SetOutStr(*list);
  return rc::Ok;
}

int32_t TRecorderEvents::GetMeasureDef(TCmdParser& Cmd) {
  M.FirstTimeData = true;
  std::string data, status;
  const int32_t r = L.Cmm.SeReadToStream(chHOST, data, "A:\\MEAS.XML", status);
  if (r != rc::Ok) {
    L.WritePipe(PaneLine(TSeverity::Error, ThreadText("KEY_ERROR") + ": " + L.CodeText(r)));
    return r;
  }
  auto tree = NewNode<TSettGroup>(nullptr, "GROUP", L.WritePipe);
  std::istringstream in(data);
  // The loader reports what it refused through the tree's message output; a
  // definition that does not load is an error, never an empty success.
  if (!tree->LoadFromStream(in)) {
    L.WritePipe(PaneLine(TSeverity::Error, ThreadText("KEY_ERROR") + ": " + L.ErrText(rc::BadCfgFile, 300)));
    return rc::BadCfgFile;
  }
  Cmd.SetOutStr(*tree);
  return rc::Ok;
}

int32_t TRecorderEvents::GetMeasureData(TCmdParser& Cmd) {
  std::string data, status;
  if (!M.WatchDefinition) {
    const int32_t r = L.Cmm.SeReadToStream(chHOST, data, "M:MEAS", status);
    if (r == rc::Ok) {
      std::istringstream in(data);
      Cmd.SetOutStrFromBin(in);
    }
    return r;
  }
  // The stamp stays at this mark when the file could not even be opened.
  const TSeGuid none{0xFFFFFFFFu, 0xFFFFFFFFu};
  TSeGuid guid = none;
  int32_t r = L.Cmm.SeReadToStream(chHOST, data, "M:MEAS", guid, status);
  if (CompareSeGuid(guid, none)) return r;  // nothing to compare; the stamp is kept
  if (M.FirstTimeData) {
    M.FirstTimeData = false;
  } else if (!CompareSeGuid(guid, M.MeasGuid)) {
    r = rc::MeasureDefChanged;
  }
  M.MeasGuid = guid;
  if (r == rc::Ok) {
    std::istringstream in(data);
    Cmd.SetOutStrFromBin(in);
  }
  return r;
}

}  // namespace corvanta
