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

// The unit's start-up: adds the language group and the unit's version line (the
// parsers are registered from the table of FileFormats.cpp).
void InitDataFileParsers();

}  // namespace corvanta
