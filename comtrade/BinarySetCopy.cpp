// A BINARY set saved again as BINARY, its records passed through one fixed buffer.

#include "BinarySetCopy.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <typeinfo>
#include <vector>

#include "AsciiText.h"
#include "ComtradeCfg.h"
#include "ComtradeFiles.h"
#include "ComtradeLang.h"
#include "ComtradeText.h"
#include "DataFileParsers.h"
#include "FileNames.h"
#include "FolderWalk.h"
#include "PaneMarkup.h"
#include "SafeFile.h"

namespace corvanta {

namespace {

// Bytes of whole records read, changed in place and written at once.
constexpr size_t kBlock = size_t(1) << 20;

uint16_t Le16(const unsigned char* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }

uint32_t Le32(const unsigned char* P) {
  uint32_t v;
  std::memcpy(&v, P, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

void PutLe16(unsigned char* P, uint16_t V) {
  P[0] = static_cast<unsigned char>(V & 0xFF);
  P[1] = static_cast<unsigned char>(V >> 8);
}

void PutLe32(unsigned char* P, uint32_t V) {
  if constexpr (std::endian::native == std::endian::big) V = __builtin_bswap32(V);
  std::memcpy(P, &V, 4);
}

size_t RecordLength(const TComtrade& C) {
  return 8 + 2 * size_t(C.AnList().Count()) + 2 * size_t((C.CyfList().Count() + 15) / 16);
}

// Channels whose samples a save writes exactly as the BINARY reader took them.
bool WrittenAsRead(const TComtrade& C) {
  return std::all_of(C.AnList().begin(), C.AnList().end(),
                     [](const TAnalogDescr* A) { return A->MemMode() == mmINT16 && !A->AutoScale; });
}

// Member Ext of the set FileName, in the letter case of FileName's extension.
std::string MemberOf(const std::string& FileName, const std::string& Ext) {
  const std::string own = ExtractFileExt(FileName);
  const bool lower = std::any_of(own.begin(), own.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  return ResolveFileCase(ChangeFileExt(FileName, lower ? AsciiLowerCase(Ext) : Ext));
}

// Writes a member whole, or removes an old one when there is nothing to write.
void WriteMember(const std::string& Target, const std::string& Bytes) {
  if (Bytes.empty()) {
    RemoveRegularFile(Target);
    return;
  }
  TSafeFileWriter w(Target);
  w.Write(Bytes);
  w.Commit();
}

// The time of each sample of a recording of fixed rates, in ascending order of samples,
// computed as the rate list fills its time array.
class TRateTimes {
public:
  explicit TRateTimes(const TRateList& Rates) : FRates(Rates) { Enter(); }
  double At(int32_t I) {
    while (I >= FRates.Items(FSeg)->EndSamplNumber()) {
      const int32_t end = FRates.Items(FSeg)->EndSamplNumber();
      FT0 += FDt * (end - FK0);
      FK0 = end;
      ++FSeg;
      Enter();
    }
    return FT0 + FDt * (I - FK0);
  }

private:
  void Enter() {
    if (FSeg >= FRates.Count()) RaiseComtrade("Sample beyond the last rate segment");
    FDt = 1 / FRates.Items(FSeg)->Freq;
  }
  const TRateList& FRates;
  int FSeg = 0;
  int32_t FK0 = 0;
  double FT0 = 0, FDt = 0;
};

// Extremes of the raw samples of every channel, the missing-sample marker (the lowest
// 16-bit value) taking no part: the highest of r, and the lowest of r - 1 (the marker
// wraps to the top) plus one, give both without a branch, eight channels at a time.
class TChannelExtremes {
public:
  explicit TChannelExtremes(size_t Channels)
      : FChannels(Channels), FLanes((Channels + 7) / 8), FLow(FLanes, TLanes{} + INT16_MAX),
        FHigh(FLanes, TLanes{} + INT16_MIN) {}
  void Take(const unsigned char* Raw) {
    const size_t whole = FChannels / 8;
    for (size_t g = 0; g < whole; ++g) {
      TLanes v;
      std::memcpy(&v, Raw + 16 * g, sizeof v);
      TakeLanes(g, v);
    }
    if (whole < FLanes) {
      TLanes v{};
      std::memcpy(&v, Raw + 16 * whole, 2 * (FChannels - 8 * whole));
      TakeLanes(whole, v);
    }
  }
  // Widens the channels' ranges as a whole load does; a channel of missing samples only
  // (lowest above highest) keeps its range.
  void Apply(const TComtrade& C, const TMsgOut& MsgOut) const {
    size_t c = 0;
    for (TAnalogDescr* a : C.AnList()) {
      a->KorrektRanges(MsgOut, int32_t(FLow[c / 8][c % 8]) + 1, int32_t(FHigh[c / 8][c % 8]));
      ++c;
    }
  }

private:
  using TLanes = int16_t __attribute__((vector_size(16)));
  using TBits = uint16_t __attribute__((vector_size(16)));
  void TakeLanes(size_t G, TLanes V) {
    if constexpr (std::endian::native == std::endian::big) V = TLanes((TBits(V) << 8) | (TBits(V) >> 8));
    const TLanes below = TLanes(TBits(V) - 1);
    FLow[G] = below < FLow[G] ? below : FLow[G];
    FHigh[G] = V > FHigh[G] ? V : FHigh[G];
  }
  size_t FChannels, FLanes;
  std::vector<TLanes> FLow, FHigh;
};

// ComputeStamp, with the common case (a stamp that fits 32 bits) rounded without the
// library's floor; anything else goes to ComputeStamp itself.
bool Stamp(double Dt, double Tm, uint32_t& Value, bool& Wrapped) {
  if (Tm != 0 && std::isfinite(Tm)) {
    const double x = Dt / Tm * 1000000.0;
    if (x >= 0 && x < 4294967295.0) {
      const int64_t whole = static_cast<int64_t>(x);  // floor, x being positive
      const double rest = x - static_cast<double>(whole);
      const int64_t v = rest > 0.5 || (rest == 0.5 && (whole & 1)) ? whole + 1 : whole;
      Value = static_cast<uint32_t>(v);
      return true;
    }
  }
  return ComputeStamp(Dt, Tm, Value, Wrapped);
}

}  // namespace

bool TBinarySetCopy::Load(TComtrade& Rec, const std::string& FileName, TDataFileFormat Mode, const TMsgOut& MsgOut) {
  const auto format = FindParser("COMTRADE");
  const auto parser = FindComtradeDataFileParser("BINARY");
  if (!format || !parser) return false;
  const TFileInterface& formatClass = *format;
  const TComtradeDataFileParser& parserClass = *parser;
  if (typeid(formatClass) != typeid(TComtradeInterface) || typeid(parserClass) != typeid(TBinaryDataFileParser) ||
      IsZipFileName(FileName))
    return false;
  TStringArray names;
  TStreamArray streams;
  const auto streamAt = [&](int I) -> TDataStream* {
    if (I < 0 || I >= static_cast<int>(streams.size()) || !streams[I] || streams[I]->IsMissing()) return nullptr;
    return streams[I].get();
  };
  TDataStream *cfg = nullptr, *dat = nullptr;
  // Whatever does not fit, or is wrong, is left to the whole load, which says what it is.
  try {
    format->GetFilesNeeded(FileName, names, true);
    for (const std::string& n : names) streams.push_back(TDataStream::OverFile(n));
    cfg = streamAt(FindExtIndex(".CFG", names));
    dat = streamAt(FindExtIndex(".DAT", names));
    if (!cfg || (!dat && !FArriving)) return false;
    TComtrade probe;
    if (LoadCfg(probe, cfg->Bytes(), nullptr) != "BINARY" || !WrittenAsRead(probe)) return false;
    const int32_t count = probe.RateList().LastSampNo();
    if (count <= 0) return false;
    if (FArriving ? FArrivingSize != RecordLength(probe) * uint64_t(count)
                  : dat->Size() / RecordLength(probe) < uint64_t(count))
      return false;
  } catch (const std::exception&) {
    return false;
  }
  // The steps of the whole load, but for the samples.
  const TMsgOut out = MsgOut ? MsgOut : [](const std::string&) {};
  Rec.Clear();
  Rec.FWorkDir = ExtractFilePath(std::filesystem::absolute(FileName).string());
  Rec.FileName = FileName;
  TComtradeInterface::LoadHdrFile(Rec, streamAt(FindExtIndex(".HDR", names)));
  LoadCfg(Rec, cfg->Bytes(), out);
  if (const int def = FindFileIndex("DEFAULT.INF", names); def > 0)
    TComtradeInterface::ParseDefaultInfFile(Rec, streamAt(def), out);
  TComtradeInterface::LoadInfFile(Rec, streamAt(FindExtIndex(".INF", names)));
  FDat = names[FindExtIndex(".DAT", names)];
  FCount = Rec.RateList().LastSampNo();
  FReadMultiplier = Rec.FileParam.TimeMultiplier;
  FMode = Mode;
  return true;
}

namespace {

// Where the records go: the new ".dat", BINARY or ASCII, written as they pass.
class TRecordSink {
public:
  TRecordSink(const TComtrade& C, const std::string& Dat, TDataFileFormat Mode)
      : FAscii(Mode == fmASCII),
        FAnalog(C.AnList().Count()),
        FStatus(C.CyfList().Count()),
        // A long text goes out through a writer thread of its own while the next lines
        // are made; the BINARY records leave in the blocks they came in.
        FDat(Dat, false, FAscii ? TSafeFileWriter::Streamed : TSafeFileWriter::Buffered) {
    if (!FAscii) return;
    // The line numbers and stamps up to 20 characters each, the values up to 12.
    FMaxLine = 48 + 12 * FAnalog + 2 * FStatus;
    FText.reset(new char[std::max(kTextPiece, 2 * FMaxLine)]);  // written before it is read
    FTextSize = std::max(kTextPiece, 2 * FMaxLine);
  }

  // One record of the new set (its number and stamp in place); Nr and Stamp are what
  // its ASCII line shows.
  void Line(const unsigned char* Rec, int64_t Nr, uint32_t Stamp) {
    if (FTextSize - FUsed < FMaxLine) Flush();
    const unsigned char* v = Rec + 8;
    const unsigned char* bits = v + 2 * FAnalog;
    char* p = PutAsciiRecord(
        FText.get() + FUsed, FTexts, FBitTexts, Nr, Stamp, FAnalog,
        [v](size_t c) { return static_cast<int16_t>(Le16(v + 2 * c)); }, FStatus, [bits](size_t k) { return bits[k]; });
    FUsed = static_cast<size_t>(p - FText.get());
  }
  bool Ascii() const { return FAscii; }
  void Block(const char* Bytes, size_t Size) { FDat.Write(std::string_view(Bytes, Size)); }
  void Commit() {
    Flush();
    FDat.Commit();
  }

private:
  static constexpr size_t kTextPiece = size_t(1) << 20;
  void Flush() {
    FDat.Write(std::string_view(FText.get(), FUsed));
    FUsed = 0;
  }
  bool FAscii;
  size_t FAnalog, FStatus;
  TSafeFileWriter FDat;
  const TInt16Texts& FTexts = TInt16Texts::Get();
  const TBitTexts& FBitTexts = TBitTexts::Get();
  std::unique_ptr<char[]> FText;
  size_t FTextSize = 0, FMaxLine = 0, FUsed = 0;
};

}  // namespace

void TBinarySetCopy::SaveToFile(TComtrade& Rec, const std::string& FileName, const TMsgOut& MsgOut) {
  const TDataFileFormat Mode = FMode;
  if (FDat.empty() || !WrittenAsRead(Rec) || Rec.RateList().LastSampNo() != FCount)
    RaiseComtrade("The recording cannot be copied without its samples: " + FileName);
  const TMsgOut out = MsgOut ? MsgOut : [](const std::string&) {};
  // The settings of a whole save of all channels.
  Rec.FileParam.Rev_Year = Rec.IsaStandard() ? 1 : 1997;
  Rec.SetDataFileFormat(Mode);
  TAnalogList an(nullptr);
  TCyfrList cy(nullptr);
  Rec.GetVisList(false, an, cy);
  if (Rec.FileParam.Rev_Year < 2) Rec.FileParam.TimeMultiplier = DefaultTimeMultiplier(Rec.RateList());
  // A loaded set never has a zero multiplier (its reader replaces one), so the text's
  // stamps need nothing of the whole save's repair of it.
  if (Rec.FileParam.TimeMultiplier == 0) RaiseComtrade("The recording has no time multiplier: " + FileName);

  // Each record keeps its raw values; its stamp is the time the whole load gives it,
  // counted from the first sample in the multiplier written. A BINARY record is numbered
  // from 1 and the unused high bits of its last status word are cleared; an ASCII line
  // keeps the device's numbering, counted from the first record's number.
  const size_t recLen = RecordLength(Rec);
  const int words = (Rec.CyfList().Count() + 15) / 16;
  const int spare = Rec.CyfList().Count() % 16;
  const uint16_t lastMask = spare ? static_cast<uint16_t>((1u << spare) - 1) : 0xFFFF;
  const size_t lastWordAt = recLen - 2;
  const bool varPeriod = Rec.RateList().IsVarPeriod();
  const double tmWrite = Rec.FileParam.TimeMultiplier;
  std::unique_ptr<TRateTimes> times;
  if (!varPeriod) times = std::make_unique<TRateTimes>(Rec.RateList());
  TChannelExtremes extremes(size_t(Rec.AnList().Count()));
  bool wrapped = false;
  double t0 = 0;
  int64_t nr0 = 0;

  const auto source = FArriving ? TDataStream::Missing() : TDataStream::OverFile(FDat);
  if (!FArriving && source->IsMissing()) RaiseComtrade(FDat + ": " + DfpText("KEY_DAT_NOT_FOUND"));
  TRecordSink sink(Rec, MemberOf(FileName, ".DAT"), Mode);
  const int32_t perBlock = static_cast<int32_t>(std::max<size_t>(1, kBlock / recLen));
  const size_t blockSize = size_t(std::min(perBlock, FCount)) * recLen;
  const std::unique_ptr<char[]> block(new char[blockSize]);  // every byte is read into before use
  auto* base = reinterpret_cast<unsigned char*>(block.get());
  for (int32_t i = 0; i < FCount;) {
    const int32_t chunk = std::min(perBlock, FCount - i);
    const size_t bytes = size_t(chunk) * recLen;
    if (FArriving)
      FArriving(block.get(), bytes);
    else if (source->ReadAt(uint64_t(i) * recLen, block.get(), bytes) != bytes)
      RaiseComtrade(FDat + ": " + DfpText("KEY_INCORRECT_DAT_FILE"));
    for (int32_t k = 0; k < chunk; ++k) {
      unsigned char* rec = base + size_t(k) * recLen;
      const int32_t idx = i + k;
      const double t = varPeriod ? Le32(rec + 4) * FReadMultiplier / 1000000.0 : times->At(idx);
      const uint32_t nr = Le32(rec);
      const int64_t number = nr != 0 ? int64_t(nr) : int64_t(idx) + 1;
      if (idx == 0) {
        t0 = t;
        nr0 = number;
      }
      uint32_t stamp;
      if (!Stamp(t - t0, tmWrite, stamp, wrapped)) stamp = 0xFFFFFFFFu;
      extremes.Take(rec + 8);
      if (sink.Ascii()) {
        sink.Line(rec, number - nr0 + 1, stamp);
        continue;
      }
      PutLe32(rec, static_cast<uint32_t>(idx + 1));
      PutLe32(rec + 4, stamp);
      if (words > 0) PutLe16(rec + lastWordAt, Le16(rec + lastWordAt) & lastMask);
    }
    if (!sink.Ascii()) sink.Block(block.get(), bytes);
    i += chunk;
  }
  extremes.Apply(Rec, out);
  if (wrapped) out(PaneLine(TSeverity::Warning, DfpText("KEY_STAMP_WRAPPED")));

  // The .cfg goes to its file as its lines are made: of many channels it is the largest
  // member but the data.
  TSafeFileWriter cfg(MemberOf(FileName, ".CFG"));
  StoreCfg(Rec, Mode, 0, FCount, an, cy, [&cfg](std::string_view Piece) { cfg.Write(Piece); });
  const std::string hdr = TComtradeInterface::HdrText(Rec);
  cfg.Commit();
  sink.Commit();
  WriteMember(MemberOf(FileName, ".HDR"), hdr);
  // The .inf goes to its file a section at a time: a recording of many channels never
  // holds it whole (its text is about as long as the .cfg's, its settings model five
  // times that).
  TSafeFileWriter inf(MemberOf(FileName, ".INF"), false, TSafeFileWriter::Streamed);
  TComtradeInterface::WriteInfText(
      Rec, DataFileModeName(Mode), [&inf](std::string_view Piece) { inf.Write(Piece); }, &an, &cy);
  inf.Commit();
}

}  // namespace corvanta
