// The recorders' own files (Trvk of three generations, portable recorders,
// HIOKI text exports, relay event files), written here field by field, and
// detection among all registered formats.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>

#include "AllocationMeter.h"
#include "CommaLocale.h"
#include "ComtradeLang.h"
#include "ComtradeTestUtil.h"
#include "FileFormats.h"
#include "HiokiFile.h"
#include "Plx1File.h"
#include "RecorderWriters.h"
#include "SvoFile.h"
#include "TvkFile.h"

namespace corvanta {
namespace {

using test::Bytes;
using test::Messages;
using test::TempDir;
using test::WriteFile;

// ---------------------------------------------------------------- writers

void PutH8Date(Bytes& b, size_t off, int y, int mo, int d, int h, int mi, int s, int ms) {
  // The date takes ten bytes: a 16-bit year, then month, day, hour, minute and second as single
  // bytes, byte 7 left as it is, and 16-bit milliseconds at offset 8. The two words follow the
  // byte order of b.
  b.U16(off, uint16_t(y)).U8(off + 2, uint8_t(mo)).U8(off + 3, uint8_t(d)).U8(off + 4, uint8_t(h));
  b.U8(off + 5, uint8_t(mi)).U8(off + 6, uint8_t(s)).U16(off + 8, uint16_t(ms));
}

// The buffer starts empty and grows with the write, so the result is exactly four bytes in the
// chosen order. The writers below use it for the sign that opens each channel block.
std::string U32Bytes(uint32_t v, bool big) { return Bytes(0, big).U32(0, v).S; }

// Analog words i * 16 (word 16 is 0x0100), status samples true at 0, 3 and 16.
std::string AnalogSamples(int n, bool big) {
  // Word 16 is 0x0100, which reads as 1 when its bytes are swapped, so a reader that takes the
  // wrong byte order gives visibly different values.
  Bytes b(0, big);
  for (int i = 0; i < n; ++i) b.I16(2 * i, int16_t(i * 16));
  return b.S;
}
// Sample i is bit 0x8000 >> (i % 16) of word i / 16, so the earliest sample sits in the highest
// bit. Twenty samples need (20 + 15) / 16 = 2 words, which come out as 0x9000 and 0x8000.
std::string StatusSamples(int n, bool big) {
  Bytes b(0, big);
  int words = (n + 15) / 16;
  for (int w = 0; w < words; ++w) b.U16(2 * w, 0);
  for (int i : {0, 3, 16})
    if (i < n) {
      size_t off = 2 * (i / 16);
      // The word is read back in the buffer's own byte order so that a new bit joins those already
      // set: after sample 0 it holds 0x8000, and sample 3 turns it into 0x9000.
      uint16_t cur = uint16_t(uint8_t(b.S[off + (big ? 0 : 1)]) << 8 | uint8_t(b.S[off + (big ? 1 : 0)]));
      b.U16(off, uint16_t(cur | (0x8000 >> (i % 16))));
    }
  return b.S;
}

// First-generation file: configuration block, header, an analog channel KanNr 9
// (card 2, line 1) and a status channel KanNr 2 (card 0), 20 samples at 8000 Hz.
std::string TvkV1(bool withSignature, bool intRatios = false) {
  // Only the file with the 20-byte signature is big-endian; the one without it is little-endian
  // and starts straight with the configuration block. Tests that patch bytes by offset therefore
  // count 20 + kTrvkCfgV1Size to reach the header.
  const bool big = withSignature;
  Bytes cfg(kTrvkCfgV1Size, big);
  cfg.Text(4, "Stacja A").U32(100, 1234);
  const size_t card2 = kTrvkCardsAt + 2 * kTrvkCardSize, card0 = kTrvkCardsAt;
  cfg.U32(card2, ktU4).U32(card0, ktCY8);
  const size_t l1 = card2 + 4 + 1 * kTrvkLineSize, l0 = card2 + 4;
  if (intRatios) {
    // The same four bytes hold the ratio either as an integer or as a float. With a secondary
    // range of 200, the integer 100 is expected to give a primary of 20000 and the float 1100 to
    // give 220000.
    cfg.U32(l1 + 4, 100).U32(l0 + 4, 1);
  } else {
    cfg.F32(l1 + 4, 1100.0f);
  }
  cfg.Text(l1 + 8, "Napiecie L1").Text(l1 + 32, "U1").Text(l1 + 38, "kV").U16(l1 + 48, 10000);
  cfg.Text(card0 + 4 + 2 * kTrvkLineSize + 32, "D3");
  Bytes head(kTrvkHeadV1Size, big);
  head.U32(4, kTrvkSignV1).U32(8, kTrvkSignWriteAll).U32(20, 77);
  PutH8Date(head, 24, 2024, 3, 7, 12, 30, 15, 500);
  // Offsets 60 and 64 hold the samples before and after the trigger, 16 + 4 = 20. At 8000 Hz,
  // which is speed code 6 at offset 68, the 16 samples last 2 ms, so the recording starts at
  // 15.498 s for a trigger at 15.500 s.
  head.U32(52, 1).U32(56, 1).U32(60, 16).U32(64, 4).U32(68, 6);
  std::string f = withSignature ? "[Trvk FORMAT 1.0   ]" : "";
  f += cfg.S + head.S;
  // A block is its sign, the 16-bit channel number, the 16-bit zero level and the samples. The
  // reader doubles the sample words, so the level 10 is expected back as an offset of -20 *
  // Multipl.
  f += U32Bytes(kTrvkAnalogV1, big) + Bytes(0, big).U16(0, 9).I16(2, 10).S + AnalogSamples(20, big);
  f += U32Bytes(kTrvkStatusV1, big) + Bytes(0, big).U16(0, 2).I16(2, 0).S + StatusSamples(20, big);
  // Eight zero bytes follow the last block, and tests that shorten the file have to count them.
  // Cutting 30 bytes removes these 8, the 12-byte status block and the last 5 analog words.
  return f + std::string(8, '\0');
}

// Second-generation file ("1.1" big-endian, "2.0" little-endian), 1000 Hz.
std::string TvkV2(bool big, uint32_t sign = kTrvkSignV2) {
  // There is no configuration block in this generation: the header follows the signature at byte
  // 20 and each channel block carries its own description. The sign parameter lets a test put
  // another generation's sign under this signature.
  Bytes head(kTrvkHeadV2Size, big);
  head.U32(4, sign).U32(8, kTrvkSignWriteAll);
  PutH8Date(head, 24, 2024, 3, 7, 12, 30, 15, 500);
  // Here the rate is stored in hertz rather than as a code. Five samples before the trigger at
  // 1000 Hz put the start 5 ms earlier, at 15.495 s.
  head.U32(52, 99).U16(56, 1).U16(58, 1).U32(60, 5).U32(64, 15).U32(68, 1000).Text(92, "Stacja B").Text(156, "DEV");
  Bytes an(kTrvkRLineSize, big);
  // The secondary range 50 and the ratio 40 give a primary of 50 * 40 = 2000. The zero level is
  // negative, so the expected offset is positive: -3 doubled and negated is 6 * Multipl.
  an.U16(4, 0x0002).U16(6, ktI4_50).F32(8, 50).F32(12, 40).I16(24, -3).U16(26, 10000);
  an.Text(28, "I1").Text(34, "Prad L1").Text(58, "A");
  Bytes st(kTrvkRLineSize, big);
  st.U16(4, 0x0203).U16(6, ktCY16).Text(28, "W1");
  std::string f = big ? "[Trvk FORMAT 1.1   ]" : "[Trvk FORMAT 2.0   ]";
  f += head.S;
  f += U32Bytes(kTrvkAnalogV2, big) + an.S + AnalogSamples(20, big);
  f += U32Bytes(kTrvkStatusV2, big) + st.S + StatusSamples(20, big);
  return f + std::string(8, '\0');
}

// Third generation: an analog channel with primary ranges and a status channel.
std::string TvkV3() {
  Bytes head(kTrvkHeadV3Size, true);
  head.U32(4, kTrvkSignV3).U32(8, kTrvkSignWriteAll).U32(20, 7);
  PutH8Date(head, 24, 2024, 3, 7, 12, 30, 15, 500);
  // Ten samples before the trigger at 2000 Hz last 5 ms, so this file starts at 15.495 s as well,
  // although its counts and rate differ from the second generation's.
  head.U32(52, 555).U32(60, 10).U32(64, 10).U32(68, 2000).Text(80, "Stacja V3");
  Bytes an(kTrvkRLineV3Size, true);
  // The four floats from offset 16 are the secondary range -100 to 100 and the primary range -1000
  // to 1000. The loaded channel is expected in primary values, with the unit kV from offset 120
  // and not the V from offset 114.
  an.U32(0, 0x80).I16(6, 0).F32(8, 100).F32(12, 1).F32(16, -100).F32(20, 100).F32(24, -1000).F32(28, 1000);
  an.F32(40, 1).Text(44, "U3").Text(50, "Napiecie").Text(114, "V").Text(120, "kV");
  Bytes st(kTrvkRLineV3Size, true);
  st.Text(44, "S3");
  std::string f = "[Trvk FORMAT 1.3S  ]" + head.S;
  f += U32Bytes(kTrvkAnalogV3, true) + an.S + AnalogSamples(20, true);
  f += U32Bytes(kTrvkStatusV3, true) + st.S + StatusSamples(20, true);
  return f + std::string(8, '\0');
}

// A file of one generation (1, 2 or 3) with a single channel block of `words`
// sample words whose header announces as many samples as the size check lets
// through (8 for every byte behind the header), far more than the block holds.
std::string TvkShortBlock(int generation, bool analog, size_t words) {
  // Each branch takes a complete file of its generation, remembers where the header starts and
  // cuts off everything behind the header, so one new block can be put in place of the original
  // ones.
  std::string f, block;
  size_t head = 0;
  const bool big = generation != 2;
  if (generation == 1) {
    f = TvkV1(true);
    head = 20 + kTrvkCfgV1Size;
    block = U32Bytes(analog ? kTrvkAnalogV1 : kTrvkStatusV1, big) + Bytes(0, big).U16(0, analog ? 9 : 2).I16(2, 0).S;
    // Only the first generation has the configuration block between signature and header, so its
    // header starts at 20 + kTrvkCfgV1Size; in the other two it starts at 20.
    f.resize(head + kTrvkHeadV1Size);
  } else if (generation == 2) {
    f = TvkV2(false);
    head = 20;
    block = U32Bytes(analog ? kTrvkAnalogV2 : kTrvkStatusV2, big) + std::string(kTrvkRLineSize, '\0');
    f.resize(head + kTrvkHeadV2Size);
  } else {
    f = TvkV3();
    head = 20;
    block = U32Bytes(analog ? kTrvkAnalogV3 : kTrvkStatusV3, big) + std::string(kTrvkRLineV3Size, '\0');
    f.resize(head + kTrvkHeadV3Size);
  }
  // The fill byte gives the word 0x5555 in either byte order. Its lowest bit is set and the one
  // above it clear, so the last two status samples differ and a copied last sample would show.
  block += std::string(2 * words, '\x55');
  // Eight samples a byte is the densest packing, one status bit a sample. The count covers the
  // block's sign and description too, so it stays above what the samples alone can hold, even for
  // a status channel.
  const uint32_t count = static_cast<uint32_t>(8 * block.size());
  Bytes counts(0, big);
  counts.U32(0, 0).U32(4, count);
  // The two counts go over header offsets 60 and 64, the same in all three generations: none
  // before the trigger and all of them after it. The copy overwrites the bytes in place, so the
  // file keeps its length.
  counts.S.copy(&f[head + 60], 8);
  return f + block;
}

// Portable recorder: slots 1, 2, 7 and status slot 17, ten 4-word records.
std::string Svo(bool v32, int extraWords = 0, int samples = 10) {
  Bytes cfg(v32 ? 317 : 117);
  // The step of 0.5 ms at offset 4 means 2000 Hz, and the sample count at offset 8 stays 10
  // whatever the samples argument is. A smaller argument therefore makes a file that ends before
  // its announced data does.
  cfg.U16(0, 3).U16(2, 1).F32(4, 0.5f).U32(8, 10).U32(20, 4).F64(28, 45000.5).Short(36, "Pomiar SVO");
  std::string f = (v32 ? "[Dane w formacie Svo.2]" : "[Dane w formacie Svo.1]") + cfg.S;
  const size_t rs = v32 ? 180 : 122;
  struct Slot {
    int pos, typ;
  } slots[] = {{0, 14}, {1, 14}, {6, 15}, {16, 16}};
  for (const Slot& s : slots) {
    Bytes r(rs);
    // The zero level 2 at offset 10 is expected as an offset of -4 * Multipl, and the range 100
    // times the ratio 10 at offset 106 as a primary of 1000. Only the longer slot record of the
    // second version has room for the calibration factor at offset 122.
    r.U8(0, 1).I32(1, s.pos).U8(5, uint8_t(s.typ)).I32(10, 2).F64(40, 100).Short(56, "Tor " + std::to_string(s.pos));
    r.Short(97, "V").F64(106, 10).U32(114, 0x00FF00).U32(118, 0xFFFFFF);
    if (v32) r.F64(122, 1.5);
    f += r.S;
  }
  Bytes d;
  // The extra words are even, like every word of a record but its first, so they cannot pass for
  // the start of a record.
  for (int k = 0; k < extraWords; ++k) d.U16(2 * k, 0x0002);
  for (int i = 0; i < samples; ++i) {
    size_t o = 2 * (extraWords + 4 * i);
    // The record words do not follow slot order: slot 1 comes first, then 7, then 2, then the
    // status word. The first word, 2 * i + 1, is odd in every record. The status word has bit 1
    // set in the odd samples.
    d.U16(o, uint16_t(2 * i + 1)).U16(o + 2, uint16_t(10 * i)).I16(o + 4, int16_t(-2 * i));
    d.U16(o + 6, uint16_t(i % 2 ? 2 : 0));
  }
  return f + d.S;
}

// Older portable recorder: channels 2..5, 30 samples at 1000 Hz a channel.
std::string Wzq(int records = 30) {
  Bytes h(1828);
  // Channels 2 to 5 share a total rate of 4000, which leaves 1000 Hz for each. The time is in Unix
  // seconds. The announced 30 samples a channel do not follow the records argument, so a smaller
  // argument gives an incomplete file.
  h.U16(0, 2).U16(2, 5).I32(4, 4000).I32(8, 30).U32(16, 1700000000).Text(1728, "Opis WZQ");
  for (int c = 2; c <= 5; ++c) {
    // Descriptions are found by the channel's own number, so the entries for channels 0 and 1 stay
    // in the table as zeros. Channel 3 starts at 28 + 3 * 106 = 346.
    size_t cv = 28 + c * 106;
    h.F32(cv, float(10 * c)).Text(cv + 20, c == 2 ? "[V]" : c == 3 ? "A" : "Hz").Text(cv + 60, "Kanal");
  }
  Bytes d;
  for (int i = 0; i < records; ++i)
    for (int k = 0; k < 4; ++k) d.U16(2 * (4 * i + k), uint16_t(0x8000 + (k - 1) * i));
  return h.S + d.S;
}

std::string Hioki(const std::string& eu = "\tEU") {
  std::string s = "\"MEMORY HiCORDER\"\t\"Proba\"\r\n";
  s += "Shot\t(Data Num)\tTrig Date\tTrig Time\n";
  // The second field is the sample count, and tests replace the text "1\t4\t" to announce another
  // number. The first data time of 0.010 s puts the start of the recording 10 ms after this
  // trigger time.
  s += "1\t4\t2024-03-07\t12:30:15\n\n";
  s += "CH\tUnit\tMode\tRange\tComment\tScaling\tRatio\tOffset" + eu + "\n";
  s += "CH1\tU\tAC\t100V\tNapiecie\tOFF\t-\t0\tV\n";
  s += "CH2\tI\tDC\t10A\tPrad\tON\t2,5\t0\tA\n\n\n";
  s += "Time[s]\tCH1\tCH2\n";
  s += "0,010\t1,5\t-2\n0.011\t2,5\t-1,25\n0,012\t3\t0\n0,013\t-4,5\t1\n";
  return s;
}

// One relay record; bi0 is the first BI sample, the others step by 10.
std::string Plx1Record(int minute) {
  Bytes r(kPlx1RecordSize);
  // Date and time are packed in bits: years from 1980 above month and day, hour above a 6-bit
  // minute, second above 10 bits of milliseconds. The minute field has room for 61, which a test
  // uses to make a time that cannot be encoded.
  r.U16(2, uint16_t((2023 - 1980) << 9 | 5 << 5 | 17)).U16(4, uint16_t(14 << 6 | minute)).U16(6, uint16_t(33 << 10 | 250));
  // The name field has 16 bytes. The blank, the 0x01 and the three zero bytes behind it are all
  // expected as dots in the loaded station name.
  r.Text(8, "PLX-1 Stacja\x01");
  // The factor 16384 is half of 32768 and gives the 0.5 in the Io multiplier. Word 21 is the
  // serial number, and the 100 at offset 88 puts the trigger 100 ms after the start.
  r.U16(24 + 2 * 16, 32768).U16(24 + 2 * 17, 16384).U16(24 + 2 * 21, 4321).U16(88, 100);
  for (int i = 0; i < 1000; ++i) {
    // The low 12 bits carry the sample around a midpoint of 2048 and the upper four carry status
    // channels: bits 12 to 15 of bu are channels 0 to 3, those of bi channels 4 to 7. At most 2048
    // + 99 is added up here, so samples never spill into the status bits.
    uint16_t bu = uint16_t((2048 + i % 100) | (i == 5 ? 1 << 12 : 0) | (i >= 500 ? 1 << 15 : 0));
    uint16_t bi = uint16_t((2048 + 10 * (i % 3)) | (i % 2 ? 1 << 14 : 0));
    r.U16(90 + 4 * i, bu).U16(92 + 4 * i, bi);
  }
  uint16_t sum = 0;
  // The checksum is the sum of the bytes before it, kept to 16 bits. The last sample word ends at
  // byte 4090, exactly where the sum is stored, so it has to be computed after all the fields are
  // in place.
  for (size_t i = 0; i < 4090; ++i) sum = uint16_t(sum + uint8_t(r.S[i]));
  r.U16(4090, sum);
  return r.S;
}

// ---------------------------------------------------------------- fixture

class ForeignFormats : public ::testing::Test {
protected:
  void SetUp() override {
    // Registration order is detection order, so the registries are renewed before the recorder
    // formats are added. The tests rely on COMTRADE being at index 0 and the five recorder formats
    // behind it.
    test::FreshRegistries();
    InitRecorderFormats();
  }

  // Detects and loads name (written with bytes); the error text or "".
  std::string Load(const std::string& name, const std::string& bytes, int* format = nullptr) {
    WriteFile(Dir / name, bytes);
    // A test loads many files through the same model and message list, so both are emptied first;
    // otherwise a check could be met by what an earlier file left behind.
    C.Clear();
    Msgs.Lines.clear();
    int idx = -1;
    try {
      bool ok = C.LoadFromFileDetectFormat(Dir / name, idx, Msgs.Out());
      // This is reached only when detection returns. If the load throws, the caller's format index
      // keeps the value it had.
      if (format) *format = idx;
      return ok ? "" : "unrecognised";
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  // Loads through one format without detection; allocated receives what the
  // load asked of operator new.
  std::string LoadAs(const std::string& format, const std::string& bytes, const std::string& params = "",
                     bool messages = true, size_t* allocated = nullptr) {
    TStreamArray streams;
    streams.push_back(std::make_unique<TDataStream>(bytes));
    C.Clear();
    Msgs.Lines.clear();
    // The meter starts after the stream has been filled and the model cleared, so the test's own
    // copy of the file does not count towards the figure.
    test::AllocationMeter meter;
    try {
      FindParser(format)->LoadFromStream(C, {"/x/rec.bin"}, params, streams, messages ? Msgs.Out() : nullptr);
      if (allocated) *allocated = meter.Total();
      return "";
    } catch (const std::exception& e) {
      // The figure is stored on failure as well, because the tests that limit allocation mostly
      // look at files that are refused.
      if (allocated) *allocated = meter.Total();
      return e.what();
    }
  }

  TempDir Dir;
  TComtrade C;
  Messages Msgs;
};

TEST_F(ForeignFormats, RegisteredInDetectionOrder) {
  std::vector<std::string> names;
  for (int i = 0; i < GetFileParserCount(); ++i) names.push_back(GetFileParser(i)->FileFormatName());
  EXPECT_EQ(names, (std::vector<std::string>{"COMTRADE", "Trvk", "SVO", "WZQ", "HIOKI", "PLX1"}));
  EXPECT_EQ(GetFileParserFilter(),
            "Plik comtrade|*.cfg;*.zip|Rejestrator zakłóceń Trvk i TrvkEV|*.tvk|Rejestrator przenośny SVO|*.svo|"
            "Rejestrator przenośny WZQ|*.bin|Rejestrator firmy HIOKI|*.txt|Plik PLX-1|*zkl.dat|Wszystkie pliki|*.*");
  EXPECT_NE(FindComtradeDataFileParser("RZK_RAW"), nullptr);
  EXPECT_NE(FindComtradeDataFileParser("SLOW_RAW"), nullptr);
}

TEST_F(ForeignFormats, TrvkFirstGeneration) {
  struct Case {
    bool signature;
    const char* devId;
  } cases[] = {{false, "TrvkV1"}, {true, "TrvkV1BK"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.devId);
    std::string f = TvkV1(k.signature);
    TDataStream s(f);
    EXPECT_EQ(TTrvkInterface::GetFileVersion(s), k.signature ? rzFTPVER1 : rzVER1);
    ASSERT_EQ(Load("rec.tvk", f), "");
    EXPECT_EQ(C.FileParam.Station_Name, "Stacja A");
    EXPECT_EQ(C.FileParam.Rec_Dev_Id, k.devId);
    EXPECT_EQ(C.RateList().Items(0)->Freq, 8000);
    // The time unit is the sample step in microseconds: 1000000 / 8000 = 125.
    EXPECT_EQ(C.FileParam.TimeMultiplier, 125);
    EXPECT_EQ(C.FileParam.UsWzwTime.GetComtradeStr(), "07/03/2024,12:30:15.500000");
    EXPECT_EQ(C.FileParam.UsStartPomTime.GetComtradeStr(), "07/03/2024,12:30:15.498000");
    ASSERT_EQ(C.GetProbCnt(), 20);
    ASSERT_EQ(C.AnList().Count(), 1);
    TAnalogDescr* a = C.AnList()[0];
    EXPECT_EQ(a->Index, 10);
    EXPECT_EQ(a->Name(), "U1");
    EXPECT_EQ(a->Opis(), "Napiecie L1");
    EXPECT_EQ(a->Units(), "kV");
    EXPECT_EQ(a->Secondary, 200);
    EXPECT_EQ(a->Primary, 220000);
    EXPECT_DOUBLE_EQ(a->Multipl, 200.0 / 32768);
    EXPECT_DOUBLE_EQ(a->Offset, -20 * a->Multipl);
    EXPECT_EQ(a->PenColor, 0xFF0000u);
    EXPECT_EQ(a->BinValue(16), 512);  // word 0x0100 stored doubled
    // Word 19 is 304 and would double to 608, but in a complete file the last sample is expected
    // to repeat the one before it, 18 * 16 * 2 = 576.
    EXPECT_EQ(a->BinValue(19), a->BinValue(18));
    ASSERT_EQ(C.CyfList().Count(), 1);
    TCyfrDescr* d = C.CyfList()[0];
    EXPECT_EQ(d->Index, 3);
    EXPECT_EQ(d->Name(), "D3");
    for (int i = 0; i < 20; ++i) EXPECT_EQ(d->FGetValue(i), i == 0 || i == 3 || i == 16) << i;
  }
  // Ratios stored as integers.
  ASSERT_EQ(Load("int.tvk", TvkV1(false, true)), "");
  EXPECT_EQ(C.AnList()[0]->Primary, 20000);
}

TEST_F(ForeignFormats, TrvkSecondGeneration) {
  for (bool big : {true, false}) {
    SCOPED_TRACE(big);
    ASSERT_EQ(Load("rec.tvk", TvkV2(big)), "");
    EXPECT_EQ(C.FileParam.Rec_Dev_Id, big ? "TrvkV11BK" : "TrvkV2BK");
    EXPECT_EQ(C.FileParam.Station_Name, "Stacja B");
    EXPECT_EQ(C.RateList().Items(0)->Freq, 1000);
    EXPECT_EQ(C.FileParam.UsStartPomTime.GetComtradeStr(), "07/03/2024,12:30:15.495000");
    TAnalogDescr* a = C.AnList()[0];
    EXPECT_EQ(a->Index, 3);
    EXPECT_EQ(a->Name(), "I1");
    EXPECT_EQ(a->Units(), "A");
    EXPECT_EQ(a->Secondary, 50);
    EXPECT_EQ(a->Primary, 2000);
    EXPECT_DOUBLE_EQ(a->Offset, 6 * a->Multipl);
    EXPECT_EQ(a->PenColor, 0x0000FFu);
    // Word 5 is 5 * 16 = 80, doubled to 160. Both byte orders must give this same value.
    EXPECT_EQ(a->BinValue(5), 160);
    EXPECT_EQ(C.CyfList()[0]->Index, 304);
    EXPECT_TRUE(C.CyfList()[0]->FGetValue(16));
  }
}

TEST_F(ForeignFormats, TrvkThirdGenerationLoadsWhatItCan) {
  ASSERT_EQ(Load("v3.tvk", TvkV3()), "");
  EXPECT_TRUE(Msgs.Contains("jest typu Trvk"));
  EXPECT_EQ(C.FileParam.Station_Name, "ID=7 Stacja V3");
  EXPECT_EQ(C.FileParam.Rec_Dev_Id, "TR-VKEV NS=555");
  EXPECT_EQ(C.FileParam.UsStartPomTime.GetComtradeStr(), "07/03/2024,12:30:15.495000");
  ASSERT_EQ(C.AnList().Count(), 1);
  TAnalogDescr* a = C.AnList()[0];
  EXPECT_EQ(a->Units(), "kV");
  EXPECT_EQ(a->PS, svPrimary);
  EXPECT_DOUBLE_EQ(a->Primary, 1000);
  EXPECT_DOUBLE_EQ(a->Multipl, 1000.0 / 32768);
  EXPECT_EQ(a->BinValue(3), 96);
  ASSERT_EQ(C.CyfList().Count(), 1);

  // Cut inside the status channel's samples: the analog channel is whole, the
  // warning says the data is incomplete.
  std::string f = TvkV3();
  // The cut removes the 8 closing zero bytes and one byte of the second status word. Samples 0 to
  // 15 lie in the first word and survive; sample 16 was the first bit of the broken word.
  f.resize(f.size() - 8 - 1);  // the second status word is cut
  ASSERT_EQ(Load("cut.tvk", f), "");
  // The operator / binds tighter than +, so the full path is built before it is joined to the
  // message text. The other message checks depend on the same order.
  EXPECT_TRUE(Msgs.Contains("Nie kompletne dane " + Dir / "cut.tvk" + "\\w\\n"));
  ASSERT_EQ(C.CyfList().Count(), 1);
  EXPECT_EQ(C.AnList()[0]->BinValue(18), 576);
  EXPECT_TRUE(C.CyfList()[0]->FGetValue(3));
  EXPECT_FALSE(C.CyfList()[0]->FGetValue(16));  // in the part that was cut
}

TEST_F(ForeignFormats, TrvkDamagedFiles) {
  std::string v1 = TvkV1(true);
  std::string noWriteAll = v1;
  // This clears the mark at header offset 8 that says the file was written to its end; the test
  // expects the file to be refused without it.
  Bytes(0, true).U32(0, 0).S.copy(&noWriteAll[20 + kTrvkCfgV1Size + 8], 4);
  std::string badSpeed = v1;
  // The header is big-endian, so byte 71 is the low byte of the speed code at offset 68, and the
  // code changes from 6 to 20.
  badSpeed[20 + kTrvkCfgV1Size + 71] = 20;
  std::string badBlock = v1;
  badBlock[20 + kTrvkCfgV1Size + kTrvkHeadV1Size] = 0x11;
  std::string huge = TvkV2(false);
  // With the 5 samples before the trigger the total is 0x7FFFFFF5, still within a signed 32-bit
  // number. The file is thus refused for its missing data and not because the sum overflowed.
  Bytes(0, false).U32(0, 0x7FFFFFF0).S.copy(&huge[20 + 64], 4);
  struct Case {
    std::string name, bytes, error;
  } cases[] = {
      {"wrong sign", TvkV2(true, kTrvkSignV1), DfpText("KEY_UNRECOG_SIGNATURE_II")},
      {"short cfg", v1.substr(0, 5000), DfpText("KEY_CFG_READ_ERROR")},
      {"short header", v1.substr(0, 20 + kTrvkCfgV1Size + 40), DfpText("KEY_HDR_READ_ERROR")},
      {"not stored", noWriteAll, DfpText("KEY_DAT_STORED_INCORRECTLY")},
      {"speed", badSpeed, DfpText("KEY_INVALID_HDRSPEED")},
      {"short samples", v1.substr(0, v1.size() - 30), DfpText("KEY_INCOMPLETE_DATA")},
      {"huge count", huge, DfpText("KEY_INCOMPLETE_DATA")},
  };
  for (const Case& k : cases) EXPECT_EQ(Load("bad.tvk", k.bytes), k.error) << k.name;
  // An unknown block sign: the channels before it stay, with one message.
  ASSERT_EQ(Load("sign.tvk", badBlock), "");
  EXPECT_EQ(C.AnList().Count(), 0);
  EXPECT_TRUE(Msgs.Contains(DfpText("KEY_DATA_CORRUPTED_IN") + " " + Dir / "sign.tvk" + "\\e"));
  EXPECT_EQ(LoadAs("Trvk", "junk that is no file at all"), DfpText("KEY_DAT_STORED_INCORRECTLY"));
  // A channel number beyond the 16 cards of the configuration is corrupt data.
  std::string farCard = v1;
  // Byte 5 of the block is the low byte of the big-endian channel number. Number 70 means card 70
  // / 4 = 17, while the configuration has cards 0 to 15.
  farCard[20 + kTrvkCfgV1Size + kTrvkHeadV1Size + 5] = 70;
  ASSERT_EQ(Load("far.tvk", farCard), "");
  EXPECT_EQ(C.AnList().Count(), 0);
  EXPECT_TRUE(Msgs.Contains(DfpText("KEY_DATA_CORRUPTED_IN")));
  // Damage that is reported as a message when there is somewhere to send it becomes an exception
  // when there is not, so it never passes unnoticed.
  EXPECT_EQ(LoadAs("Trvk", farCard, "", false), DfpText("KEY_DATA_CORRUPTED"));  // no one to tell
}

// A header that announces more samples than the channel block holds makes the
// reader allocate no more than the block's samples need: the first and second
// generations refuse the file before making any buffer, the third loads the
// samples the block holds and says the data is incomplete.
TEST_F(ForeignFormats, TrvkShortBlockAllocatesWhatTheFileHolds) {
  constexpr size_t kWords = 32768;  // 64 KiB of samples
  for (int generation : {1, 2, 3}) {
    for (bool analog : {false, true}) {
      SCOPED_TRACE(std::to_string(generation) + (analog ? " analog" : " status"));
      const std::string f = TvkShortBlock(generation, analog, kWords);
      TStreamArray streams;
      streams.push_back(std::make_unique<TDataStream>(f));
      TComtrade c;  // a fresh model: one that loaded before keeps its arrays' room
      Msgs.Lines.clear();
      std::string error;
      test::AllocationMeter meter;
      try {
        FindParser("Trvk")->LoadFromStream(c, {"/x/rec.tvk"}, "", streams, Msgs.Out());
      } catch (const std::exception& e) {
        error = e.what();
      }
      const size_t allocated = meter.Total();
      if (generation < 3) {
        EXPECT_EQ(error, DfpText("KEY_INCOMPLETE_DATA"));
        EXPECT_LT(allocated, f.size());
        EXPECT_EQ(c.BufSize(), 0);
        continue;
      }
      ASSERT_EQ(error, "");
      // An analog word holds one sample and a status word sixteen, so the same 64 KiB make 32768
      // analog or 524288 status samples.
      const int32_t held = analog ? int32_t(kWords) : int32_t(16 * kWords);
      EXPECT_EQ(c.GetProbCnt(), held);
      EXPECT_EQ(c.BufSize(), held);
      EXPECT_TRUE(Msgs.Contains(DfpText("KEY_INCOMPLETE_DATA") + " /x/rec.tvk\\w\\n"));
      // Time arrays and the channel's buffer for the samples held, and little else.
      const size_t model = held * (sizeof(double) + sizeof(int64_t) + (analog ? sizeof(int32_t) : 1));
      // Each sample takes 16 bytes in the two time arrays plus 4 for an analog value or 1 for a
      // status value: 32768 * 20 = 655360 bytes or 524288 * 17 = 8912896. The file's size is the
      // allowance for everything else.
      EXPECT_LT(allocated, model + f.size());
      // The last sample held is read as it is, not copied from the one before it.
      if (analog) {
        EXPECT_EQ(c.AnList()[0]->BinValue(held - 1), 2 * 0x5555);
      } else {
        EXPECT_EQ(c.CyfList()[0]->FGetValue(held - 1), true);
        EXPECT_EQ(c.CyfList()[0]->FGetValue(held - 2), false);
      }
    }
  }
}

TEST_F(ForeignFormats, SvoBothVersions) {
  for (bool v32 : {false, true}) {
    SCOPED_TRACE(v32);
    ASSERT_EQ(Load("rec.svo", Svo(v32)), "");
    EXPECT_EQ(C.FileParam.Station_Name, "Pomiar SVO");
    EXPECT_EQ(C.FileParam.Rec_Dev_Id, "SVO");
    EXPECT_EQ(C.RateList().Items(0)->Freq, 2000);
    EXPECT_EQ(C.FileParam.TimeMultiplier, 500);
    // Times are in days, so the tolerance of 1e-9 is about 0.09 ms, well below the 2 ms being
    // checked.
    EXPECT_NEAR(C.FileParam.WzwTime() - C.FileParam.StartPomTime(), 2 * MSecAsDateTime, 1e-9);
    ASSERT_EQ(C.AnList().Count(), 3);
    EXPECT_EQ(C.AnList()[0]->Name(), "AI4U_1");
    EXPECT_EQ(C.AnList()[1]->Name(), "AI4U_2");
    EXPECT_EQ(C.AnList()[2]->Name(), "AI4I_7");
    // Slot 1 is word 0, slot 7 word 1, slot 2 word 2, the status word 3.
    EXPECT_EQ(C.AnList()[0]->Tag(), 0);
    EXPECT_EQ(C.AnList()[2]->Tag(), 1);
    EXPECT_EQ(C.AnList()[1]->Tag(), 2);
    const double kalib = v32 ? 1.5 : 1.0;
    EXPECT_DOUBLE_EQ(C.AnList()[0]->Multipl, 100 * kalib / 32768);
    EXPECT_DOUBLE_EQ(C.AnList()[0]->Primary, 1000);
    EXPECT_DOUBLE_EQ(C.AnList()[0]->Offset, -4 * C.AnList()[0]->Multipl);
    // Unlike the Trvk words these are not doubled: in record 4 the first word is 2 * 4 + 1 = 9,
    // the second 10 * 4 = 40 and the third -2 * 4 = -8.
    EXPECT_EQ(C.AnList()[0]->BinValue(4), 9);
    EXPECT_EQ(C.AnList()[2]->BinValue(4), 40);
    EXPECT_EQ(C.AnList()[1]->BinValue(4), -8);
    ASSERT_EQ(C.CyfList().Count(), 1);
    EXPECT_EQ(C.CyfList()[0]->Name(), "D_17");
    EXPECT_TRUE(C.CyfList()[0]->FGetValue(3));
    EXPECT_FALSE(C.CyfList()[0]->FGetValue(4));
  }
  // One word too many in front: found again after one repair.
  ASSERT_EQ(Load("late.svo", Svo(true, 1)), "");
  EXPECT_EQ(C.AnList()[0]->BinValue(9), 19);
  EXPECT_EQ(Load("late2.svo", Svo(true, 2)), "Dane uszkodzone. Licznik napraw = 2");
  EXPECT_EQ(Load("short.svo", Svo(true, 0, 7)), DfpText("KEY_UNEXPECTED_EOD"));
  std::string badSlot = Svo(true);
  // The first slot record follows the 23-byte signature and the 317-byte configuration, and its
  // position field starts at its byte 1. Position 30 is refused.
  Bytes(0, false).I32(0, 30).S.copy(&badSlot[23 + 317 + 1], 4);
  EXPECT_EQ(Load("slot.svo", badSlot), DfpText("KEY_UNKNOWN_FILE_HEADER"));
  EXPECT_EQ(Load("cut.svo", Svo(true).substr(0, 200)), "Stream read error");
}

TEST_F(ForeignFormats, Wzq) {
  int format = -1;
  ASSERT_EQ(Load("rec.bin", Wzq(), &format), "");
  EXPECT_EQ(GetFileParser(format)->FileFormatName(), "WZQ");
  EXPECT_EQ(C.FileParam.Station_Name, "Opis WZQ");
  EXPECT_EQ(C.FileParam.Rec_Dev_Id, "WZQ");
  // Unix seconds become days by dividing by 86400, and 25569 is the day number of 1 January 1970
  // in the TDateTime count.
  EXPECT_DOUBLE_EQ(C.FileParam.WzwTime(), 25569 + 1700000000 / 86400.0);
  EXPECT_EQ(C.RateList().Items(0)->Freq, 1000);
  EXPECT_EQ(C.FileParam.TimeMultiplier, 1000);
  ASSERT_EQ(C.AnList().Count(), 4);
  EXPECT_EQ(C.AnList()[0]->Name(), "WE_3");
  EXPECT_EQ(C.AnList()[3]->Name(), "WE_6");
  EXPECT_EQ(C.AnList()[0]->PenColor, 0xFF0000u);
  EXPECT_EQ(C.AnList()[1]->PenColor, 0x0000FFu);
  EXPECT_DOUBLE_EQ(C.AnList()[1]->Multipl, 30.0 / 32768);
  EXPECT_EQ(C.AnList()[1]->BinValue(7), 0);  // word 0x8000
  EXPECT_EQ(C.AnList()[3]->BinValue(7), 14);
  EXPECT_EQ(C.AnList()[0]->BinValue(7), -7);

  EXPECT_EQ(Load("short.bin", Wzq(10)), DfpText("KEY_INCOMPLETE_DATA"));
  std::string bad = Wzq();
  // The header is little-endian, so byte 2 is the low byte of the last channel number. It becomes
  // 1 while the first channel stays 2. Detection then just passes the file over, and only a direct
  // load gives the error text.
  bad[2] = 1;  // last channel before the first
  EXPECT_EQ(Load("bad.bin", bad), "unrecognised");
  EXPECT_EQ(LoadAs("WZQ", bad), "Incorrect header.");
  EXPECT_EQ(LoadAs("WZQ", bad.substr(0, 100)), "Error reading header");
}

TEST_F(ForeignFormats, Hioki) {
  ASSERT_EQ(Load("rec.txt", Hioki()), "");
  EXPECT_EQ(C.FileParam.Station_Name, "MEMORY HiCORDER, Proba");
  EXPECT_EQ(C.FileParam.Rec_Dev_Id, "HIOKI");
  EXPECT_EQ(C.FileParam.UsWzwTime.GetComtradeStr(), "07/03/2024,12:30:15.000000");
  EXPECT_EQ(C.FileParam.UsStartPomTime.GetComtradeStr(), "07/03/2024,12:30:15.010000");
  // The file states no rate; it follows from the 0.001 s step of the time column, hence the
  // tolerance.
  EXPECT_NEAR(C.RateList().Items(0)->Freq, 1000, 1e-6);
  ASSERT_EQ(C.AnList().Count(), 2);
  TAnalogDescr* u = C.AnList()[0];
  TAnalogDescr* i = C.AnList()[1];
  EXPECT_EQ(u->Name(), "Napiecie");
  EXPECT_EQ(u->Opis(), "CH1. U. AC. 100V. OFF");  // the model keeps no commas in descriptions
  EXPECT_EQ(u->Units(), "V");
  EXPECT_EQ(u->PenColor, 0xFF0000u);
  EXPECT_EQ(i->Primary, 2.5);
  EXPECT_EQ(i->PenColor, 0x0000FFu);
  const double us[] = {1.5, 2.5, 3, -4.5}, is[] = {-2, -1.25, 0, 1};
  for (int k = 0; k < 4; ++k) {
    EXPECT_DOUBLE_EQ(u->RData[k], us[k]);
    EXPECT_DOUBLE_EQ(i->RData[k], is[k]);
  }

  // The numbers read the same whatever the process locale says.
  std::string locale = UseCommaLocale();
  std::string err = LoadAs("HIOKI", Hioki());
  // The classic locale comes back before the assertion, because a failed ASSERT_EQ leaves the test
  // at once and the comma locale would stay on for the tests that follow.
  UseClassicLocale();
  ASSERT_EQ(err, "") << locale;
  EXPECT_DOUBLE_EQ(C.AnList()[1]->RData[1], -1.25);
  EXPECT_EQ(C.AnList()[1]->Primary, 2.5);

  TDataStream noEu(Hioki(""));
  EXPECT_FALSE(THiokiInterface().CheckFile(noEu).IsMine());
  EXPECT_EQ(LoadAs("HIOKI", Hioki("")), "Błąd w linii 5 pliku Hioki");
  std::string cut = Hioki();
  cut.resize(cut.size() - 9);
  EXPECT_EQ(Load("cut.txt", cut), "Błąd w linii 14 pliku Hioki");
  // A sample count the data lines cannot hold fails after the header, before any
  // buffer is made for it.
  std::string many = Hioki();
  many.replace(many.find("1\t4\t"), 4, "1\t40\t");
  EXPECT_EQ(Load("many.txt", many), "Błąd w linii 10 pliku Hioki");
  // Lines of one character a field would hold more samples than lines of real
  // numbers can: such a count is refused as well, and nothing is made for it.
  // The same bytes as lines of three one-digit fields load whole.
  auto withData = [](const std::string& count, const std::string& data) {
    std::string f = Hioki();
    f.replace(f.find("0,010"), std::string::npos, data);
    return f.replace(f.find("1\t4\t"), 4, "1\t" + count + "\t");
  };
  std::string fit;
  // A line of three one-digit fields takes 6 bytes, and the last one has no line feed: 33333 * 6 +
  // 5 = 200003 bytes for 33334 lines. That count must load and 33335 must fail. The count 66667
  // would fit only if 3 bytes were enough for a line.
  for (int k = 0; k < 33333; ++k) fit += "1\t2\t3\n";
  fit += "1\t2\t3";
  size_t allocated = 0;
  EXPECT_EQ(LoadAs("HIOKI", withData("66667", std::string(fit.size(), '\n')), "", true, &allocated),
            "Błąd w linii 10 pliku Hioki");
  EXPECT_LT(allocated, fit.size());
  EXPECT_EQ(LoadAs("HIOKI", withData("33335", fit)), "Błąd w linii 10 pliku Hioki");
  ASSERT_EQ(LoadAs("HIOKI", withData("33334", fit)), "");
  EXPECT_EQ(C.GetProbCnt(), 33334);

  TDateTime t;
  struct Case {
    const char* text;
    bool ok;
    double seconds;
  } times[] = {{"12:30:15", true, 45015}, {"12:30:15.25", true, 45015.25}, {"12:30:15,25", true, 45015.25},
               {"25:00:00", false, 0},    {"12:30", true, 45000},          {"x", false, 0}};
  for (const Case& k : times) {
    EXPECT_EQ(HiokiStrToTime(k.text, t), k.ok) << k.text;
    if (k.ok) {
      EXPECT_NEAR(t * 86400, k.seconds, 1e-6) << k.text;
    }
  }
  // The three texts are one day written year first, day first and with a two-digit year. February
  // 30 has the right form but is no date, so the check has to go beyond the pattern.
  TDateTime d1, d2, d3;
  ASSERT_TRUE(HiokiStrToDate("2024/03/07", d1));
  ASSERT_TRUE(HiokiStrToDate("07.03.2024", d2));
  ASSERT_TRUE(HiokiStrToDate("24-03-07", d3));
  EXPECT_EQ(d1, d2);
  EXPECT_EQ(d1, d3);
  EXPECT_FALSE(HiokiStrToDate("2024/02/30", d1));
}

TEST_F(ForeignFormats, Plx1Relay) {
  ASSERT_EQ(Load("ezkl.dat", Plx1Record(25)), "");
  EXPECT_EQ(C.FileParam.Station_Name, "Nazwa= PLX-1.Stacja...., Ns=4321");
  EXPECT_EQ(C.FileParam.Rec_Dev_Id, "Plx1");
  EXPECT_EQ(C.FileParam.UsStartPomTime.GetComtradeStr(), "17/05/2023,14:25:33.250000");
  EXPECT_EQ(C.FileParam.UsWzwTime.GetComtradeStr(), "17/05/2023,14:25:33.350000");
  EXPECT_EQ(C.GetProbCnt(), 1000);
  ASSERT_EQ(C.AnList().Count(), 3);
  TAnalogDescr* uo = C.AnList()[0];
  TAnalogDescr* sio = C.AnList()[1];
  TAnalogDescr* io = C.AnList()[2];
  EXPECT_DOUBLE_EQ(uo->Multipl, 0.08537109375);
  EXPECT_EQ(sio->Opis(), "Całka Io");
  // The half comes from the factor 16384 / 32768 in the record; the other factors are the reader's
  // constants.
  EXPECT_DOUBLE_EQ(io->Multipl, 0.5 * 0.419970703125);
  EXPECT_EQ(uo->BinValue(7), 7);
  EXPECT_EQ(sio->BinValue(2), 20);
  EXPECT_EQ(io->BinValue(0), 0);
  EXPECT_EQ(io->BinValue(1), 0);
  EXPECT_EQ(io->BinValue(2), -26);
  ASSERT_EQ(C.CyfList().Count(), 8);
  EXPECT_EQ(C.CyfList()[0]->Name(), "Wyl");
  EXPECT_EQ(C.CyfList()[0]->Opis(), "Wyłączenie");
  EXPECT_TRUE(C.CyfList()[0]->FGetValue(5));
  EXPECT_FALSE(C.CyfList()[0]->FGetValue(6));
  EXPECT_TRUE(C.CyfList()[3]->FGetValue(500));
  EXPECT_TRUE(C.CyfList()[6]->FGetValue(1));
  EXPECT_EQ(C.CyfList()[5]->Opis(), "Pobudzenie w torze kierunkowo-prądowym");

  // Three records: the load parameter chooses, or the injected question does.
  std::string three = Plx1Record(1) + Plx1Record(2) + Plx1Record(3);
  ASSERT_EQ(LoadAs("PLX1", three, "2"), "");
  EXPECT_EQ(C.FileParam.UsStartPomTime.GetComtradeStr(), "17/05/2023,14:02:33.250000");
  std::string asked;
  // The handler stays set after this call and writes to the local variable asked, so it must not
  // outlive the test. It is replaced further down and finally cleared with nullptr, which also
  // serves the check that nobody answers.
  SetPlx1RecordQuery([&](const std::string& caption, const std::string& prompt, std::string& answer) {
    asked = caption + ": " + prompt;
    answer = "3";
    return true;
  });
  ASSERT_EQ(Load("threezkl.dat", three), "");
  EXPECT_EQ(asked, "Plx1: W pliku jest 3 rejestracji. podaj numer wybranej:");
  EXPECT_EQ(C.FileParam.UsStartPomTime.GetComtradeStr(), "17/05/2023,14:03:33.250000");
  // The comma expression stores "x" as the answer and then returns true, as if the user had
  // confirmed it, so the load fails on the text and not on a refusal.
  SetPlx1RecordQuery([](const std::string&, const std::string&, std::string& a) { return (a = "x"), true; });
  EXPECT_EQ(LoadAs("PLX1", three), "'x' nie jest liczbą całkowitą");
  SetPlx1RecordQuery(nullptr);
  EXPECT_EQ(LoadAs("PLX1", three), "Operation aborted");
  EXPECT_EQ(LoadAs("PLX1", three, "4"), DfpText("KEY_INCOMPLETE_DATA"));

  std::string damaged = Plx1Record(25);
  // One flipped bit changes the byte sum by 64, so the stored checksum no longer matches.
  // Detection passes the file over, while a direct load reports corrupted data.
  damaged[1000] ^= 0x40;
  EXPECT_EQ(Load("dzkl.dat", damaged), "unrecognised");
  EXPECT_EQ(LoadAs("PLX1", damaged), DfpText("KEY_DATA_CORRUPTED"));
  std::string badTime = Plx1Record(61);
  EXPECT_EQ(LoadAs("PLX1", badTime), "Invalid argument to date encode");
}

TEST_F(ForeignFormats, DetectionNamesEveryFileInAFolder) {
  TComtrade comtrade;
  test::BuildFixture(comtrade);
  comtrade.SaveToFile(Dir / "a.cfg");
  struct Case {
    std::string name, bytes, format;
  } cases[] = {
      {"a.cfg", "", "COMTRADE"},
      {"b.tvk", TvkV1(false), "Trvk"},
      {"c.tvk", TvkV2(true), "Trvk"},
      {"d.tvk", TvkV3(), "Trvk"},
      {"e.svo", Svo(false), "SVO"},
      {"f.bin", Wzq(), "WZQ"},
      {"g.txt", Hioki(), "HIOKI"},
      {"hzkl.dat", Plx1Record(10), "PLX1"},
      {"junk.bin", "hello, world", "unrecognised"},
      {"zeros.dat", std::string(100, '\0'), "unrecognised"},
      {"empty.tvk", "", "unrecognised"},
      {"long.txt", std::string(5000, 'x'), "unrecognised"},
  };
  for (const Case& k : cases) {
    // The COMTRADE case has no bytes because SaveToFile has already written it, and writing here
    // would empty it. The other case with no bytes is meant to be an empty file and is written.
    if (!k.bytes.empty() || k.format != "COMTRADE") WriteFile(Dir / k.name, k.bytes);
  }
  for (const Case& k : cases) {
    C.Clear();
    Messages m;
    int idx = -1;
    bool ok = C.LoadFromFileDetectFormat(Dir / k.name, idx, m.Out());
    EXPECT_EQ(ok ? GetFileParser(idx)->FileFormatName() : "unrecognised", k.format) << k.name;
    if (!ok) {
      EXPECT_TRUE(m.Contains("Nierozpoznany format pliku: " + Dir / k.name + "\\n")) << k.name;
    }
    if (ok) {
      EXPECT_GT(C.AnList().Count() + C.CyfList().Count(), 0) << k.name;
    }
  }
}

// Every format claims its own kind of file and refuses the others; of the refusals only
// the COMTRADE reader's says why (the .cfg line it stopped at). A stream that cannot be
// read is no format's refusal but a read error, with the failure's text.
TEST_F(ForeignFormats, EachFormatAnswersForItsOwnKindOfFile) {
  TComtrade comtrade;
  test::BuildFixture(comtrade);
  comtrade.SaveToFile(Dir / "a.cfg");
  const struct {
    std::string kind, bytes, owners;  // the formats that claim the file
  } files[] = {
      {"cfg", test::ReadFile(Dir / "a.cfg"), "COMTRADE"},
      // The first generation's file meets WZQ's plausible values too: Trvk is tried first.
      {"tvk1", TvkV1(false), "Trvk WZQ"},
      {"tvk2", TvkV2(true), "Trvk"},
      {"tvk3", TvkV3(), "Trvk"},
      {"svo", Svo(true), "SVO"},
      {"wzq", Wzq(), "WZQ"},
      {"hioki", Hioki(), "HIOKI"},
      {"plx1", Plx1Record(10), "PLX1"},
      {"junk", "hello, world", ""},
      {"empty", "", ""},
  };
  // The table lists owners by name, so a newly registered format stops the test here until its
  // claims have been added.
  ASSERT_EQ(GetFileParserCount(), 6);
  for (const auto& f : files) {
    for (int i = 0; i < GetFileParserCount(); ++i) {
      const auto format = GetFileParser(i);
      const std::string name = format->FileFormatName();
      // Each check gets a stream of its own, so no format starts where the one before it stopped
      // reading.
      TDataStream data(f.bytes);
      const TCheckResult check = format->CheckFile(data);
      // The blanks around both strings make this a match of whole names, so a format whose name is
      // part of another's is not taken for an owner.
      const bool owner = (" " + f.owners + " ").find(" " + name + " ") != std::string::npos;
      EXPECT_EQ(check.Verdict(), owner ? TCheckResult::Mine : TCheckResult::NotMine) << f.kind << " " << name;
      // The reason must be empty for every owner and for every refusal but COMTRADE's, so this one
      // comparison also demands that COMTRADE does give a reason when it refuses.
      EXPECT_EQ(check.Reason().empty(), owner || name != "COMTRADE") << f.kind << " " << name;
    }
  }
  TDataStream junk(std::string("hello, world"));
  EXPECT_EQ(FindParser("COMTRADE")->CheckFile(junk).Reason().rfind("Błąd w ", 0), 0u);

  for (int i = 0; i < GetFileParserCount(); ++i) {
    // A folder opened as a file: every read of it fails.
    const int fd = ::open(Dir.Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The stream is told of 1 MiB of data, so the checks do try to read. A read from a folder's
    // descriptor fails, which is an error and not an end of file.
    auto unreadable = TDataStream::OverDescriptor(fd, Dir / "r.bin", 1 << 20);
    const TCheckResult check = GetFileParser(i)->CheckFile(*unreadable);
    EXPECT_EQ(check.Verdict(), TCheckResult::ReadError) << GetFileParser(i)->FileFormatName();
    EXPECT_EQ(check.Reason().rfind("Read error in \"" + Dir / "r.bin" + "\"", 0), 0u) << check.Reason();
  }
}

}  // namespace
}  // namespace corvanta

namespace corvanta {
namespace {

// This runs the start-up the program uses instead of the fixture's two steps, from empty
// registries, so the order it checks comes from InitRecordingSubsystem alone.
TEST(RecordingStartUp, ComtradeFirstThenTheRecorderFormats) {
  ClearComtradeRegistries();
  InitRecordingSubsystem();
  ASSERT_EQ(GetFileParserCount(), 6);
  EXPECT_EQ(GetFileParser(0)->FileFormatName(), "COMTRADE");
  for (int i = 1; i < 6; ++i) EXPECT_NE(GetFileParser(i)->FileFormatName(), "COMTRADE") << i;
}

}  // namespace
}  // namespace corvanta
