// A version-2 recording image (header and channel blocks) into a COMTRADE set, and the
// reading of a recording from memory or disk that ends in it.

#include <algorithm>
#include <cmath>
#include <functional>

#include "ComtradeText.h"
#include "DeviceV2Func.h"
#include "FileConwert.h"
#include "FileNames.h"
#include "HxStrUtils.h"
#include "ImageCheck.h"
#include "PublicDef.h"
#include "TrvkFtp.h"
#include "TvkBlocks.h"
#include "TvkFile.h"

namespace corvanta {

namespace {

constexpr std::string_view kFormatTexts[] = {"[Trvk FORMAT 1.1   ]", "[Trvk FORMAT 2.0   ]"};
constexpr size_t kFormatTextSize = 20;
constexpr size_t kBlockHeadSize = 4 + kTrvkRLineSize;  // marker and descriptor

// The descriptor's fields (offsets within its 84 bytes).
namespace bd {
constexpr size_t Range = 8, Multip = 12, Offset = 24, Gain = 26, Name = 28, Descr = 34, Unit = 58;
}

std::string Printf(const char* Fmt, unsigned N, const std::string& S = {}) {
  char b[128];
  std::snprintf(b, sizeof b, Fmt, N, S.c_str());
  return b;
}

void AddAnalog(TComtrade& Rec, const TBinRecord& D, std::string_view S, bool Big, size_t N) {
  TAnalogDescr* a = Rec.AnList().AddSyg(mmINT16);
  a->PrepareBuffer(int32_t(N));  // written whole below
  a->SetName(D.Text(bd::Name, 6));
  a->SetOpis(D.Text(bd::Descr, 24));
  a->SetUnits(D.Text(bd::Unit, 6));
  const double range = D.F32(bd::Range), multip = D.F32(bd::Multip), g = D.U16(bd::Gain) / 10000.0;
  a->RangMin = -32768;
  a->RangMax = 32767;
  a->Primary = range * multip;
  a->Secondary = range;
  a->PS = svPrimary;
  a->Multipl = range * multip * g / 32768.0;
  a->Offset = -multip * (D.I16(bd::Offset) * 2 / 32768.0 * g * range);
  // Clipped to what doubles into a 16-bit sample: 16384 and above would turn a positive
  // full-scale peak negative.
  int32_t* out = a->SDATA.data();
  tvk::ForAnalogWords(S, Big, N, [out](size_t i, int16_t s) { out[i] = 2 * std::clamp<int32_t>(s, -16383, 16383); });
}

void AddStatus(TComtrade& Rec, const TBinRecord& D, std::string_view S, bool Big, size_t N) {
  TCyfrDescr* d = Rec.CyfList().AddSyg();
  d->PrepareBuffer(int32_t(N));  // written whole below
  d->SetName(D.Text(bd::Name, 6));
  d->SetOpis(D.Text(bd::Descr, 24));
  d->NomState = false;
  uint8_t* out = d->BData.data();
  tvk::ForStatusBits(S, Big, N, [out](size_t i, bool b) { out[i] = b; });
}

// The channel blocks while more than a marker's worth of bytes remains; -609 at a
// foreign marker or a block cut short (what was read before stays).
int32_t ReadBlocks(TBinCursor& In, bool Big, size_t N, TComtrade& Rec) {
  while (In.Remaining() > 8) {
    std::string_view head, samples;
    if (!In.Read(kBlockHeadSize, head)) return trc::DataFormat;
    const uint32_t marker = TBinRecord(head, Big).U32(0);
    const bool analog = marker == kTrvkAnalogV2;
    if (!analog && marker != kTrvkStatusV2) return trc::DataFormat;
    if (!In.Read(tvk::SampleBytes(analog, N), samples)) return trc::DataFormat;
    const TBinRecord d(head.substr(4), Big);
    if (analog)
      AddAnalog(Rec, d, samples, Big, N);
    else
      AddStatus(Rec, d, samples, Big, N);
  }
  return 0;
}

}  // namespace

int32_t TDeviceV2Func::ConvertImage(std::string_view Strm, std::string& LocalPath, bool HasText, bool Binary,
                                    const std::function<bool()>& Confirm) {
  TDamageVerdict damaged(Confirm);
  TBinCursor in(Strm);
  std::string_view b;
  if (HasText && (!in.Read(kFormatTextSize, b) ||
                  std::find(std::begin(kFormatTexts), std::end(kFormatTexts), b) == std::end(kFormatTexts)))
    return damaged(trc::DataFormat);
  if (!in.Read(TPcRejHead::Size, b)) return damaged(trc::DataFormat);
  // Images read from memory are big-endian; files written by older software may be
  // little-endian: the first marker tells.
  bool big = true;
  if (TBinRecord(b, true).U32(4) != RecMarker1) {
    big = false;
    if (TBinRecord(b, false).U32(4) != RecMarker1) return damaged(trc::DataFormat);
  }
  const TPcRejHead h = TPcRejHead::FromBytes(reinterpret_cast<const uint8_t*>(b.data()), big);
  const uint64_t n = uint64_t(std::max<int32_t>(h.Pre, 0)) + h.Post;
  // Nothing is made for a recording that its own bytes cannot hold, a header alone among
  // them: not one channel of its samples follows it.
  if (h.Rate == 0 || h.Pre < 0 || n > uint64_t(INT32_MAX) || in.Remaining() < kBlockHeadSize + tvk::SampleBytes(false, n))
    return damaged(trc::DataFormat);
  // The whole image against its own structure before anything is made of it: blocks that
  // do not fit together were spoilt on the way, unless the device gives the same bytes
  // again (then its own damage, converted as far as it reads).
  if (!ChannelBlocksWhole(Strm.substr(in.Pos()), kBlockHeadSize, kTrvkAnalogV2, kTrvkStatusV2, big, n))
    if (const int32_t c = damaged(trc::DataFormat); c != trc::DataFormat) return c;

  TComtrade rec;
  TObFileParam& fp = rec.FileParam;
  fp.Station_Name = CutChars(Printf("ID=%u %s", h.Number, h.Station), 64);
  fp.Rec_Dev_Id = CutChars(Printf("TR-VKEV NS=%u", h.Serial), 64);
  fp.Rev_Year = 1997;
  fp.NominalLineFreq = 50;
  // A trigger time that is no date counts as the time 0, as the device time does, so
  // the set gets a name and dates that read back.
  TUsTime wzw;
  if (!TTrvkInterface::KonwerH8Time(TBinRecord(b, big), 24, wzw)) wzw.SetTime(0);
  fp.UsWzwTime = wzw;
  fp.UsStartPomTime = wzw;
  fp.UsStartPomTime.IncMikro(-1000 * std::llround(double(h.Pre) * 1000.0 / h.Rate));
  fp.TimeMultiplier = 1000000.0 / h.Rate;
  rec.RateList().AddRate()->Freq = h.Rate;
  rec.RateList().SetSegmentEnd(0, int32_t(n));

  const int32_t result = ReadBlocks(in, big, size_t(n), rec);
  if (result != 0 && damaged(result) != result) return rc::BadCrc;
  tvk::MakeSampleArrays(rec, int32_t(n));
  return StoreConverted(rec, LocalPath, Binary, result);
}

int32_t TDeviceV2Func::ConvertRecord(std::string& Strm, std::string& FileName, bool Binary) {
  return ConvertImage(Strm, FileName, true, Binary);
}

int32_t TDeviceV2Func::ReadRecordFile(const std::string& RmtName, std::string& LocalPath, bool Binary,
                                      std::string& ErrStr) {
  if (RmtName.size() < 2 || (RmtName[0] != 'B' && RmtName[0] != 'H')) return trc::UnknownFile;
  const bool disk = RmtName[0] == 'B';
  return ReadAndConvert(
      [&](std::string& Image) { return disk ? Ftp().GetSized(RmtName, Image) : ReadHostRecord(RmtName, Image); },
      [&](std::string& Image, const std::function<bool()>& Confirm) {
        return ConvertImage(Image, LocalPath, disk, Binary, Confirm);
      },
      LocalPath, ErrStr);
}

}  // namespace corvanta
