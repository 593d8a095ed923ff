/*
 * Reads recordings of several layout generations, told apart by a signature or, without one, by
 * the header behind a configuration block. LoadFromStream takes the kind from GetFileVersion and
 * hands the third generation to TTrvkV3Loader and the others to TTrvkLoader. Both read a header,
 * set the file parameters and then walk the channel blocks, making a channel for each block they
 * know. The header has to come first, since its sample counts decide how many bytes a block takes,
 * while the buffers are sized only at the first channel block. TTrvkLoader raises when samples are
 * missing; TTrvkV3Loader keeps what it could read and sends a message.
 */
#include "TvkFile.h"

#include <cmath>
#include <cstring>

#include "ComtradeLang.h"
#include "PaneMarkup.h"
#include "RecorderCommon.h"
#include "Round.h"
#include "TvkBlocks.h"

namespace corvanta {

// Indexed by TTrvkFileType, so the order must follow that enum.
const char* const TrvkDevIdTab[7] = {"TrvkV1", "TrvkV1BK", "TrvkV11BK", "TrvkV2", "TrvkV2BK", "TrvkV3BK", "TrvkUNKNOWN"};
// Sampling frequencies by the speed code of the first-generation header; code 6 means 8000 Hz. The
// later headers hold the frequency itself.
const int32_t TabCzestProb[14] = {64000, 32000, 21333, 16000, 12800, 10666, 8000,
                                  6400,  5333,  4000,  3200,  2666,  2000,  1600};

namespace {

// This table and the two below are indexed by TTrvkKardType as KardIndex returns it; the last
// entry serves ktUnknown.
const int TabMaxCntWej[8] = {0, 8, 12, 16, 4, 4, 4, 0};
const double TabZakres[8] = {0, 0, 0, 0, 200.0, 50.0, 100.0, 0};
const uint32_t TabDefColor[8] = {0, 0, 0, 0, 0xFF0000, 0x0000FF, 0x0000FF, 0};

const char* const kSignatures[] = {"[Trvk FORMAT 1.0   ]", "[Trvk FORMAT 1.1   ]", "[Trvk FORMAT 2.0   ]",
                                   "[Trvk FORMAT 1.3S  ]"};
// Runs parallel to kSignatures: an entry added to one needs its partner at the same position in
// the other.
const TTrvkFileType kSignatureKinds[] = {rzFTPVER1, rzFTPVER11, rzFTPVER2, rzFTPVER3};

// Folds codes above the enum into ktUnknown, so that a damaged card type, say 9, becomes 7 and
// stays inside the eight-entry tables.
int KardIndex(uint32_t type) { return type <= ktUnknown ? int(type) : int(ktUnknown); }
size_t LineAt(int card, int line) { return kTrvkCardsAt + card * kTrvkCardSize + 4 + line * kTrvkLineSize; }

// The header fields the loader uses, in the second-generation form.
struct THeadV2 {
  uint32_t Handle = 0, SignWriteAll = 0, SerNr = 0, ProbkiBefore = 0, ProbkiAfter = 0, FProb = 0;
  uint16_t CyfCnt = 0, AnCnt = 0;
  TUsTime Wzw;
  // False when the header's stamp is no calendar time; SetFileParams then sets both times to zero.
  bool WzwValid = false;
  std::string Lokalizacja, DevName;
};

// Number of samples of every channel, checked so that it stays within what a
// file could still hold after its header (one status block of N samples takes
// N / 8 bytes).
int32_t SampleCount(uint32_t before, uint32_t after, size_t dataLeft) {
  // Added in 64 bits, because two 32-bit counts could wrap to a small sum and pass the check. For
  // 1000 samples the least a block can take is 63 words, 126 bytes.
  uint64_t n = uint64_t(before) + after;
  if (n > uint64_t(INT32_MAX) || (n + 15) / 16 * 2 > dataLeft) RaiseText(DfpText("KEY_INCOMPLETE_DATA"));
  return static_cast<int32_t>(n);
}

using tvk::SampleBytes;
using tvk::SamplesHeld;

// The recording's length and buffers, made when the first channel block shows
// how many samples the file really holds: a damaged header never makes the
// model larger than the data behind it.
void SizeRecording(TComtrade& c, int32_t n) {
  c.RateList().SetSegmentEnd(0, n);
  c.FSetBufSize(n);
}

// Samples of one channel block; false when the data ended first (the rest of the
// channel is marked missing). The recorder's last sample is a copy of the one
// before it, unless the recording was cut to what the file holds.
bool ReadAnalogSamples(TBinCursor& in, TAnalogDescr* a, bool big, int32_t n, bool lastIsCopy = true) {
  std::string_view b;
  size_t avail = std::min<size_t>(in.Remaining() / 2, size_t(n));
  in.Read(avail * 2, b);
  int32_t* out = a->SDATA.data();
  // Samples are stored doubled, so a word of -5 becomes -10; the 32-bit target has room for that.
  // The -2.0 factor in the channel offsets belongs to the same scale.
  tvk::ForAnalogWords(b, big, avail, [out](size_t i, int16_t s) { out[i] = 2 * int32_t(s); });
  for (int32_t i = int32_t(avail); i < n; ++i) a->SDATA[i] = I_MISSING_VAL;
  if (lastIsCopy && n >= 2 && int32_t(avail) == n) a->SDATA[n - 1] = a->SDATA[n - 2];
  return int32_t(avail) == n;
}

// Works like ReadAnalogSamples, but on words of 16 samples each. NomState must be set before the
// call, because it fills the samples that the data lacks.
bool ReadStatusSamples(TBinCursor& in, TCyfrDescr* d, bool big, int32_t n, bool lastIsCopy = true) {
  size_t words = (size_t(n) + 15) / 16;
  std::string_view b;
  size_t avail = std::min(in.Remaining() / 2, words);
  in.Read(avail * 2, b);
  // The last word may be only partly used: 20 samples need two words, and if just one is left, 16
  // samples are read and four are filled in.
  int32_t got = std::min<int32_t>(n, int32_t(avail * 16));
  auto& out = d->BData;
  tvk::ForStatusBits(b, big, size_t(got), [&out](size_t i, bool v) { out[i] = v; });
  for (int32_t i = got; i < n; ++i) d->BData[i] = d->NomState ? 1 : 0;
  if (lastIsCopy && n >= 2 && got == n) d->BData[n - 1] = d->BData[n - 2];
  return got == n;
}

// FProb must not be zero here, as it divides twice; Load checks it before the call.
void SetFileParams(TComtrade& c, const THeadV2& h, TTrvkFileType kind) {
  SetRecorderFileParams(c, h.Lokalizacja, TrvkDevIdTab[kind]);
  TObFileParam& fp = c.FileParam;
  if (h.WzwValid) {
    fp.UsWzwTime = h.Wzw;
    fp.UsStartPomTime = h.Wzw;
    // The recording starts ProbkiBefore samples ahead of the trigger: 800 samples at 8000 Hz are
    // 100 ms, so the start moves back by 100000 microseconds.
    fp.UsStartPomTime.IncMikro(-1000 * RoundToInt64(double(h.ProbkiBefore) * 1000.0 / h.FProb));
  } else {
    fp.SetWzwTime(0);
    fp.SetStartPomTime(0);
  }
  // Microseconds per sample: 125 at 8000 Hz.
  fp.TimeMultiplier = 1000000.0 / h.FProb;
}

// Loads the first two generations. Big and N must be set before ReadBlocks runs. First-generation
// blocks carry just a channel number and an offset, so Cfg and Mnoznik have to be filled by then
// too; second-generation blocks describe themselves and leave both unused.
class TTrvkLoader {
public:
  // hasMsgOut is passed apart because msgOut arrives already replaced by a callback that does
  // nothing when the caller gave none, and can no longer be tested for that.
  TTrvkLoader(TComtrade& c, std::string_view data, std::string fileName, const TMsgOut& msgOut, bool hasMsgOut)
      : C(c), In(data), FileName(std::move(fileName)), MsgOut(msgOut), HasMsgOut(hasMsgOut) {}

  void Load(TTrvkFileType kind) {
    std::string_view sig;
    if (!In.Read(kTrvkSignatureSize, sig)) RaiseText("Error reading header");
    THeadV2 h;
    if (kind == rzFTPVER1 || kind == rzVER1) {
      ReadV1(kind, h);
    } else if (kind == rzFTPVER11 || kind == rzFTPVER2) {
      // The two signed kinds share one layout and differ in byte order alone.
      Big = kind == rzFTPVER11;
      std::string_view b;
      if (!In.Read(kTrvkHeadV2Size, b)) RaiseText(DfpText("KEY_HDR_READ_ERROR"));
      TBinRecord r(b, Big);
      if (r.U32(4) != kTrvkSignV2) RaiseText(DfpText("KEY_UNRECOG_SIGNATURE_II"));
      ReadCommonHead(r, h);
      h.SerNr = r.U32(52);
      h.CyfCnt = r.U16(56);
      h.AnCnt = r.U16(58);
      h.FProb = r.U32(68);
      h.Lokalizacja = r.Text(92, 64);
      h.DevName = r.Text(156, 16);
    } else {
      RaiseText(DfpText("KEY_DAT_STORED_INCORRECTLY"));
    }
    // Checked before anything is written to the recording, so a refused header leaves its
    // parameters untouched.
    if (h.SignWriteAll != kTrvkSignWriteAll) RaiseText(DfpText("KEY_DAT_STORED_INCORRECTLY"));
    if (h.FProb == 0) RaiseText(DfpText("KEY_INVALID_HDRSPEED"));
    SetFileParams(C, h, kind);
    // Runs once the header is consumed, so Remaining() covers the channel blocks alone.
    N = SampleCount(h.ProbkiBefore, h.ProbkiAfter, In.Remaining());
    C.RateList().AddRate()->Freq = h.FProb;
    ReadBlocks();
  }

private:
  void ReadV1(TTrvkFileType kind, THeadV2& h) {
    std::string_view cfgBytes, head;
    // Without a signature the configuration begins at byte 0, so the 20 bytes that Load has taken
    // as a signature must be read again.
    if (kind == rzVER1) In.Seek(0);
    if (!In.Read(kTrvkCfgV1Size, cfgBytes)) RaiseText(DfpText("KEY_CFG_READ_ERROR"));
    Big = kind == rzFTPVER1;
    Cfg = TBinRecord(cfgBytes, Big);
    if (!TTrvkInterface::CheckCfgV1(Cfg))
      RaiseText(kind == rzFTPVER1 ? "This is not CFG in first version. Error." : DfpText("KEY_CFG_CHKSUM_ERROR"));
    // The ratios come from the configuration block, and AddV1Channel looks them up when its blocks
    // arrive.
    TTrvkInterface::Adjust_Mnoznik(Cfg, Mnoznik);
    if (!In.Read(kTrvkHeadV1Size, head)) RaiseText(DfpText("KEY_HDR_READ_ERROR"));
    TBinRecord r(head, Big);
    if (r.U32(4) != kTrvkSignV1)
      RaiseText(DfpText(kind == rzFTPVER1 ? "KEY_UNRECOG_SIGNATURE_IS" : "KEY_UNRECOG_SIGNATURE_I"));
    ReadCommonHead(r, h);
    h.CyfCnt = static_cast<uint16_t>(r.U32(52));
    h.AnCnt = static_cast<uint16_t>(r.U32(56));
    uint32_t speed = r.U32(68);
    // Guards the 14 entries of TabCzestProb.
    if (speed > 13) RaiseText(DfpText("KEY_INVALID_HDRSPEED"));
    h.FProb = TabCzestProb[speed];
    h.SerNr = Cfg.U32(100);
    h.Lokalizacja = Cfg.Text(4, 64);
    h.DevName = "TrvkV1";
  }

  // Takes the fields that sit at the same offsets in the first- and second-generation headers. The
  // counts around the trigger are what SampleCount and SetFileParams work from.
  static void ReadCommonHead(const TBinRecord& r, THeadV2& h) {
    h.SignWriteAll = r.U32(8);
    h.Handle = r.U32(20);
    h.WzwValid = TTrvkInterface::KonwerH8Time(r, 24, h.Wzw);
    h.ProbkiBefore = r.U32(60);
    h.ProbkiAfter = r.U32(64);
  }

  void ReadBlocks() {
    // A rest of eight bytes or fewer is ignored: a first-generation block head alone takes eight,
    // which would leave no room for samples.
    while (In.Remaining() > 8) {
      std::string_view b;
      if (!In.Read(4, b)) return;
      uint32_t sign = TBinRecord(b, Big).U32(0);
      if (sign == kTrvkAnalogV1 || sign == kTrvkStatusV1) {
        if (!In.Read(4, b)) RaiseText(DfpText("KEY_INCOMPLETE_DATA"));
        TBinRecord r(b, Big);
        uint16_t kanNr = r.U16(0);
        // The configuration block describes 16 cards of 4 channels each.
        if (kanNr >= 64) return Corrupted();
        AddV1Channel(sign == kTrvkAnalogV1, kanNr, r.I16(2));
      } else if (sign == kTrvkAnalogV2 || sign == kTrvkStatusV2) {
        if (!In.Read(kTrvkRLineSize, b)) RaiseText(DfpText("KEY_INCOMPLETE_DATA"));
        AddV2Channel(sign == kTrvkAnalogV2, TBinRecord(b, Big));
      } else {
        // Nothing here gives the length of an unknown block, so the walk cannot skip it and go on.
        // If Corrupted returns, the channels read so far stay in the recording.
        return Corrupted();
      }
    }
  }

  // A channel's samples must all be in the file before the channel is made;
  // the first one sizes the recording.
  void ReserveChannel(bool analog) {
    // SampleCount only made sure of one status block. An analog block needs far more, 2000 bytes
    // against 126 for 1000 samples, so each block is checked for its own kind.
    if (In.Remaining() < SampleBytes(analog, uint64_t(N))) RaiseText(DfpText("KEY_INCOMPLETE_DATA"));
    if (Sized) return;
    SizeRecording(C, N);
    Sized = true;
  }

  // With no callback to tell, the damage is raised; otherwise it is reported and the caller simply
  // stops reading.
  void Corrupted() {
    if (!HasMsgOut) RaiseText(DfpText("KEY_DATA_CORRUPTED"));
    MsgOut(PaneLine(TSeverity::Error, DfpText("KEY_DATA_CORRUPTED_IN") + " " + FileName, TLineEnd::Open));
  }

  void AddAnalog(int32_t index, const std::string& name, const std::string& opis, const std::string& units,
                 double secondary, double mnoznik, double kalibr, int16_t offset, int type) {
    ReserveChannel(true);
    TAnalogDescr* a = C.AnList().AddSygNumbered(mmINT16, index);
    a->SetName(name);
    a->SetOpis(opis);
    a->SetUnits(units);
    a->Secondary = secondary;
    a->Primary = secondary * mnoznik;
    a->RangMin = -32768;
    a->RangMax = 32767;
    // kalibr is in ten-thousandths, so 10000 leaves the scale alone: a secondary range of 200 then
    // gives 200 / 32768, about 0.0061 per unit. The ratio goes into Primary alone, since the
    // channel is marked as holding secondary values.
    a->Multipl = secondary * (kalibr / 10000.0) / 32768.0;
    // Twice the offset, because the samples are doubled: a word of 105 with offset 5 stands for
    // 210 - 10 = 200 units of Multipl.
    a->Offset = -2.0 * offset * a->Multipl;
    a->PS = svSecoundary;
    a->PenColor = TabDefColor[type];
    a->SetBkColor(0xFFFFFF);
    a->SetTag(0);
    if (!ReadAnalogSamples(In, a, Big, N)) RaiseText(DfpText("KEY_INCOMPLETE_DATA"));
  }

  void AddStatus(int32_t index, const std::string& name, const std::string& opis, int type) {
    ReserveChannel(false);
    TCyfrDescr* d = C.CyfList().AddSygNumbered(index);
    d->SetName(name);
    d->SetOpis(opis);
    d->NomState = false;
    d->PenColor = TabDefColor[type];
    d->SetBkColor(0xFFFFFF);
    if (!ReadStatusSamples(In, d, Big, N)) RaiseText(DfpText("KEY_INCOMPLETE_DATA"));
  }

  void AddV1Channel(bool analog, uint16_t kanNr, int16_t offset) {
    int card = kanNr / 4, line = kanNr % 4;
    int type = KardIndex(Cfg.U32(kTrvkCardsAt + card * kTrvkCardSize) & 0xFF);
    size_t l = LineAt(card, line);
    std::string name = Cfg.Text(l + 32, 6), opis = Cfg.Text(l + 8, 24);
    if (analog) {
      AddAnalog(kanNr + 1, name, opis, Cfg.Text(l + 38, 6), TabZakres[type], Mnoznik[card][line], Cfg.U16(l + 48),
                offset, type);
    } else {
      AddStatus(kanNr + 1, name, opis, type);
    }
  }

  void AddV2Channel(bool analog, const TBinRecord& r) {
    uint16_t nr = r.U16(4);
    // The low byte is the input and the high byte the card: 0x0203 is input 3 of card 2. As a
    // status channel it gets the number 304, as an analog one 4, since only status numbers take in
    // the card.
    int input = nr & 0xFF, card = nr >> 8;
    int type = KardIndex(r.U16(6) & 0xFF);
    if (analog) {
      AddAnalog(input + 1, r.Text(28, 6), r.Text(34, 24), r.Text(58, 6), r.F32(8), r.F32(12), r.U16(26), r.I16(24),
                type);
    } else {
      AddStatus((card + 1) * 100 + input + 1, r.Text(28, 6), r.Text(34, 24), type);
    }
  }

  TComtrade& C;
  TBinCursor In;
  std::string FileName;
  TMsgOut MsgOut;
  bool HasMsgOut;
  bool Big = false;
  TBinRecord Cfg{{}, false};
  float Mnoznik[16][16] = {};
  int32_t N = 0;
  // Set once the first channel block has sized the buffers; later blocks then rely on the same N.
  bool Sized = false;
};

// The third generation: loaded as far as it can be read; what is missing is said
// through the message output.
class TTrvkV3Loader {
public:
  TTrvkV3Loader(TComtrade& c, std::string_view data, std::string fileName, const TMsgOut& msgOut)
      : C(c), In(data), FileName(std::move(fileName)), MsgOut(msgOut) {}

  void Load() {
    std::string_view sig, head;
    if (!In.Read(kTrvkSignatureSize, sig) || !In.Read(kTrvkHeadV3Size, head))
      RaiseText(DfpText("KEY_HDR_READ_ERROR"));
    TBinRecord r(head, true);
    if (sig != "[Trvk FORMAT 1.3S  ]" || r.U32(4) != kTrvkSignV3) RaiseText(DfpText("KEY_DATA_CORRUPTED"));
    // Unlike in the first generation this is the frequency itself, not a code; zero is refused
    // because it divides below.
    uint32_t speed = r.U32(68);
    if (speed == 0) RaiseText(DfpText("KEY_INVALID_HDRSPEED"));
    uint32_t before = r.U32(60);
    SetRecorderFileParams(C, "ID=" + std::to_string(r.U32(20)) + " " + r.Text(80, 64),
                          "TR-VKEV NS=" + std::to_string(r.U32(52)));
    TObFileParam& fp = C.FileParam;
    TUsTime wzw;
    if (TTrvkInterface::KonwerH8Time(r, 24, wzw)) {
      fp.UsWzwTime = wzw;
      fp.UsStartPomTime = wzw;
      fp.UsStartPomTime.IncMikro(1000 * RoundToInt64(-1000.0 / speed * before));
    } else {
      fp.SetWzwTime(0);
      fp.SetStartPomTime(0);
    }
    fp.TimeMultiplier = 1000000.0 / speed;
    // Kept in 64 bits and not checked here; SizeToFirstBlock brings it down to what the file
    // holds.
    Announced = uint64_t(before) + r.U32(64);
    C.RateList().AddRate()->Freq = speed;
    ReadBlocks();
    // A cut recording has N lowered to fit, so its first block reads as complete and would pass
    // without a word; the message is sent here instead.
    if (Cut) Incomplete();
  }

private:
  // The first channel block sizes the recording: to the samples announced, or
  // to those the rest of the file holds when it was cut short.
  void SizeToFirstBlock(bool analog) {
    if (Sized) return;
    // With 3000 bytes left an analog block holds 1500 samples; if 2000 were announced, N becomes
    // 1500 and Cut is set. The cap keeps N within 32 bits.
    const uint64_t held = std::min<uint64_t>(SamplesHeld(analog, In.Remaining()), INT32_MAX);
    Cut = held < Announced;
    N = static_cast<int32_t>(Cut ? held : Announced);
    SizeRecording(C, N);
    Sized = true;
  }

  void ReadBlocks() {
    while (In.Remaining() > 8) {
      std::string_view b;
      // A rest too short for a block head is reported, and the channels before it are kept.
      if (!In.Read(4 + kTrvkRLineV3Size, b)) return Incomplete();
      TBinRecord sign(b.substr(0, 4), true), r(b.substr(4), true);
      bool ok;
      if (sign.U32(0) == kTrvkAnalogV3) {
        // Must come before AddAnalog, because ReadAnalogSamples writes N entries into the new
        // channel's buffer.
        SizeToFirstBlock(true);
        ok = ReadAnalogSamples(In, AddAnalog(r), true, N, !Cut);
      } else if (sign.U32(0) == kTrvkStatusV3) {
        SizeToFirstBlock(false);
        // The third-generation channels are numbered in the order of their blocks, starting at 1.
        TCyfrDescr* d = C.CyfList().AddSygNumbered(C.CyfList().Count() + 1);
        d->SetName(r.Text(44, 6));
        d->SetOpis(r.Text(50, 64));
        d->NomState = false;
        ok = ReadStatusSamples(In, d, true, N, !Cut);
      } else {
        MsgOut(PaneLine(TSeverity::Error, DfpText("KEY_DATA_CORRUPTED_IN") + " " + FileName, TLineEnd::Open));
        return;
      }
      // A short block has used up the data, so there is nothing left to walk.
      if (!ok) return Incomplete();
    }
  }

  void Incomplete() { MsgOut(PaneLine(TSeverity::Warning, DfpText("KEY_INCOMPLETE_DATA") + " " + FileName)); }

  // Fills in one of three scales, chosen by bit 0x80 of the first field and by whether the
  // secondary range has a width. The caller reads the samples afterwards.
  TAnalogDescr* AddAnalog(const TBinRecord& r) {
    TAnalogDescr* a = C.AnList().AddSygNumbered(mmINT16, C.AnList().Count() + 1);
    a->SetName(r.Text(44, 6));
    a->SetOpis(r.Text(50, 64));
    std::string s = r.Text(114, 6), p = r.Text(120, 6);
    // Without primary units of its own, the channel shows its secondary ones.
    if (p.empty()) p = s;
    a->RangMin = -32768;
    a->RangMax = 32767;
    const double zakres = r.F32(8), mnoznik = r.F32(12), k = r.F32(40);
    const double secL = r.F32(16), secH = r.F32(20), priL = r.F32(24), priH = r.F32(28);
    // The offset in secondary units, with the factor 2 for the doubled samples; each branch below
    // subtracts it in its own scale.
    const double o = r.I16(6) * 2.0 / 32768.0 * zakres * k;
    a->Secondary = zakres;
    // Equal secondary limits would make the slope divide by zero, so such a channel falls to the
    // next branch and stays in secondary values.
    if ((r.U32(0) & 0x80) && secH != secL) {
      double g = (priH - priL) / (secH - secL);
      a->Primary = zakres * g * k;
      a->Multipl = zakres * g / 32768.0 * k;
      // Maps the secondary range onto the primary one. For 4..20 onto 0..100 the slope g is 6.25
      // and, with o at zero, the offset is 0 - 4 * 6.25 = -25: a secondary 4 gives 0 and 20 gives
      // 100.
      a->Offset = priL - secL * g - g * o;
      a->SetUnits(p);
      a->PS = svPrimary;
    } else if (r.U32(0) & 0x80) {
      a->Primary = zakres;
      a->Multipl = zakres * k / 32768.0;
      a->Offset = -o;
      a->SetUnits(s);
      a->PS = svSecoundary;
    } else {
      // Without the bit, the plain ratio mnoznik takes the place of the slope, in the offset as
      // well.
      a->Primary = zakres * mnoznik;
      a->Multipl = zakres * mnoznik * k / 32768.0;
      a->Offset = -mnoznik * o;
      a->SetUnits(p);
      a->PS = svPrimary;
    }
    return a;
  }

  TComtrade& C;
  TBinCursor In;
  std::string FileName;
  TMsgOut MsgOut;
  uint64_t Announced = 0;
  int32_t N = 0;
  bool Sized = false, Cut = false;
};

}  // namespace

std::string TTrvkInterface::FileTypeDscr() const { return DfpText("KEY_TRVKI_DESC"); }

bool TTrvkInterface::CheckCfgV1(const TBinRecord& cfg) { return cfg.U32(8) != kTrvkCfgV2Sign; }

// Reads the ratios as floats first and looks for signs that they were stored as integers. The
// decision holds for the whole block: a single sign makes the second pass take all 256 entries as
// integers.
void TTrvkInterface::Adjust_Mnoznik(const TBinRecord& cfg, float (&mnoznik)[16][16]) {
  bool integers = false;
  for (int card = 0; card < 16; ++card) {
    int type = KardIndex(cfg.U32(kTrvkCardsAt + card * kTrvkCardSize) & 0xFF);
    for (int line = 0; line < 16; ++line) {
      float m = cfg.F32(LineAt(card, line) + 4);
      mnoznik[card][line] = m;
      // A small integer read as a float is nonzero but minute: 100 comes out near 1.4e-43. Only
      // lines that a measuring card really has are judged, so leftovers in unused entries cannot
      // tip the choice.
      if (type >= ktU4 && type <= ktI4_100 && line < TabMaxCntWej[type] && m != 0 && std::fabs(m) < 1e-30f)
        integers = true;
    }
  }
  if (!integers) return;
  for (int card = 0; card < 16; ++card)
    for (int line = 0; line < 16; ++line)
      mnoznik[card][line] = static_cast<float>(cfg.U32(LineAt(card, line) + 4));
}

// Reads a 16-bit year, one byte each for month to second, and 16-bit milliseconds at off + 8; the
// byte at off + 7 is passed over. On failure value keeps what it held.
bool TTrvkInterface::KonwerH8Time(const TBinRecord& rec, size_t off, TUsTime& value) {
  int y = rec.U16(off), mo = rec.U8(off + 2), d = rec.U8(off + 3);
  int h = rec.U8(off + 4), mi = rec.U8(off + 5), s = rec.U8(off + 6), ms = rec.U16(off + 8);
  TDateTimeParts parts{y, mo, d, h, mi, s, ms};
  TDateTime ignored;
  // The encoded result is dropped: the call serves to reject dates such as 30 February before the
  // microseconds are worked out.
  if (!TryEncodeDateTime(parts, ignored)) return false;
  value.FromMicroseconds(((DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s) * 1000 + ms) * int64_t(1000));
  return true;
}

// Tries the signatures first and the unsigned layout last. A file too short for either, or an
// exception on the way, gives rzUNKNOWN instead of an error.
TTrvkFileType TTrvkInterface::GetFileVersion(TDataStream& data) {
  std::string_view all = data.Bytes();
  try {
    if (all.size() < kTrvkSignatureSize) return rzUNKNOWN;
    for (size_t i = 0; i < std::size(kSignatures); ++i)
      if (all.substr(0, kTrvkSignatureSize) == kSignatures[i]) return kSignatureKinds[i];
    if (all.size() < kTrvkCfgV1Size + kTrvkHeadV1Size) return rzUNKNOWN;
    // Recognition reads the configuration check with swapped bytes.
    if (!CheckCfgV1(TBinRecord(all.substr(0, kTrvkCfgV1Size), true))) return rzUNKNOWN;
    // In the unsigned layout the header follows the configuration block directly and is read with
    // unswapped bytes, as ReadV1 does for rzVER1.
    TBinRecord head(all.substr(kTrvkCfgV1Size, kTrvkHeadV1Size), false);
    return head.U32(4) == kTrvkSignV1 ? rzVER1 : rzUNKNOWN;
  } catch (const std::exception&) {
    return rzUNKNOWN;
  }
}

TCheckResult TTrvkInterface::CheckFile(TDataStream& data) const {
  return CheckReading([&] { return TCheckResult::Of(GetFileVersion(data) != rzUNKNOWN); });
}

void TTrvkInterface::LoadFromStream(TComtrade& c, const TStringArray& fileNames, const std::string&,
                                    TStreamArray& streams, const TMsgOut& msgOut) const {
  TDataStream& data = MainStream(streams);
  // Used in messages only; with no file names given it stays empty.
  const std::string name = fileNames.empty() ? std::string() : fileNames[0];
  TTrvkFileType kind = GetFileVersion(data);
  if (kind == rzFTPVER3) {
    TTrvkV3Loader(c, data.Bytes(), name, OrNothingOut(msgOut)).Load();
    return;
  }
  TTrvkLoader(c, data.Bytes(), name, OrNothingOut(msgOut), bool(msgOut)).Load(kind);
}

}  // namespace corvanta
