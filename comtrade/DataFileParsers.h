#pragma once
// The two standard COMTRADE data-file layouts, BINARY and ASCII, and the unit's
// start-up (its language group).

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "ComtradeFiles.h"

namespace corvanta {

class TBinaryDataFileParser : public TComtradeDataFileParser {
public:
  std::string ClassName() const override { return "TBinaryDataFileParser"; }
  std::string DataFormatName() const override { return "BINARY"; }
  TParserInfo GetParserInfo() const override { return prsREAD | prsWRITE; }
  void LoadDataFromStream(TComtrade& comtrade, const TStringArray& fileNames, TStreamArray& streams,
                          const TMsgOut& msgOut) const override;
  void SaveDataToStream(TComtrade& comtrade, const TStringArray& fileNames, bool onlyVisible, bool selectPart,
                        TStreamArray& streams, const TMsgOut& msgOut) const override;
  bool CorrectsRanges() const override { return true; }
};

class TAsciiDataFileParser : public TComtradeDataFileParser {
public:
  std::string ClassName() const override { return "TAsciiDataFileParser"; }
  std::string DataFormatName() const override { return "ASCII"; }
  TParserInfo GetParserInfo() const override { return prsREAD | prsWRITE; }
  void LoadDataFromStream(TComtrade& comtrade, const TStringArray& fileNames, TStreamArray& streams,
                          const TMsgOut& msgOut) const override;
  void SaveDataToStream(TComtrade& comtrade, const TStringArray& fileNames, bool onlyVisible, bool selectPart,
                        TStreamArray& streams, const TMsgOut& msgOut) const override;
  bool CorrectsRanges() const override { return true; }
};

// Replaces a zero TimeMultiplier (warning through msgOut) before anything is written.
void FixZeroTimeMultiplier(TComtrade& comtrade, const TMsgOut& msgOut);
// Time stamp of a sample written dt seconds after the first: the low 32 bits of
// round(dt / multiplier x 1e6), wrapped set when they are not all of it; false when it
// cannot be computed.
bool ComputeStamp(double dt, double tm, uint32_t& stamp, bool& wrapped);
// The sample range [first, last) that a save writes.
void GetSaveRange(const TComtrade& comtrade, bool selectPart, int32_t& first, int32_t& last);

// What a save writes of a recording, against all it holds: channels (analog and
// digital), samples and their time span in seconds. A slice that holds nothing (or
// none set) gives no samples.
struct TSaveContents {
  int Channels = 0, AllChannels = 0;
  int32_t Samples = 0, AllSamples = 0;
  double Seconds = 0, AllSeconds = 0;
};
TSaveContents SaveContentsOf(const TComtrade& comtrade, bool selectPart, bool onlyVisible);

// The texts of all 16-bit values, which nearly every raw value of an ASCII data
// file is: a cell is then one copy of 8 bytes instead of a conversion. Shared by the
// ASCII writers, so that every one of them writes a value alike.
class TInt16Texts {
public:
  static const TInt16Texts& Get() {
    static const TInt16Texts texts;
    return texts;
  }
  // Any integer; p has room for 24 bytes.
  static char* PutInt(char* p, int64_t v) { return std::to_chars(p, p + 24, v).ptr; }
  // Any 32-bit value; p has room for 12 bytes.
  char* Put(char* p, int32_t v) const {
    if (v < -32768 || v > 32767) return PutInt(p, v);
    const TText& t = FTexts[static_cast<size_t>(v + 32768)];
    std::memcpy(p, t.Text, sizeof t.Text);
    return p + t.Len;
  }

private:
  TInt16Texts() {
    for (int32_t v = -32768; v <= 32767; ++v) {
      TText& t = FTexts[static_cast<size_t>(v + 32768)];
      t.Len = static_cast<uint8_t>(std::to_chars(t.Text, t.Text + sizeof t.Text, v).ptr - t.Text);
    }
  }
  struct TText {
    char Text[7] = {};
    uint8_t Len = 0;
  };
  TText FTexts[65536];
};

// The ASCII fields of the eight status channels of a byte, lowest bit first: eight
// fields are one copy instead of eight made one at a time.
class TBitTexts {
public:
  static const TBitTexts& Get() {
    static const TBitTexts texts;
    return texts;
  }
  const char* Fields(uint8_t bits) const { return FByte[bits]; }

private:
  TBitTexts() {
    for (unsigned x = 0; x < 256; ++x)
      for (unsigned b = 0; b < 8; ++b) {
        FByte[x][2 * b] = ',';
        FByte[x][2 * b + 1] = static_cast<char>('0' + ((x >> b) & 1));
      }
  }
  char FByte[256][16];
};

// One ASCII data record, "nr,stamp,raw...,bit...\r\n", at p, which has room for 48
// bytes, 12 per analog and 2 per status channel; returns its end. raw(c) is analog
// channel c's raw value, bits(k) status channels 8k to 8k+7 as a byte, lowest first.
// Every ASCII writer makes its lines here, so that all of them write a record alike.
template <class TRawAt, class TBitsAt>
inline char* PutAsciiRecord(char* p, const TInt16Texts& texts, const TBitTexts& bitTexts, int64_t nr,
                            uint32_t stamp, size_t analogs, TRawAt raw, size_t statuses, TBitsAt bits) {
  p = TInt16Texts::PutInt(p, nr);
  *p++ = ',';
  p = TInt16Texts::PutInt(p, stamp);
  for (size_t c = 0; c < analogs; ++c) {
    *p++ = ',';
    p = texts.Put(p, raw(c));
  }
  size_t d = 0;
  for (; d + 8 <= statuses; d += 8, p += 16) std::memcpy(p, bitTexts.Fields(bits(d / 8)), 16);
  if (d < statuses) {
    std::memcpy(p, bitTexts.Fields(bits(d / 8)), 2 * (statuses - d));
    p += 2 * (statuses - d);
  }
  *p++ = '\r';
  *p++ = '\n';
  return p;
}

// The unit's start-up: adds the language group and the unit's version line (the
// parsers are registered from the table of FileFormats.cpp).
void InitDataFileParsers();

}  // namespace corvanta
