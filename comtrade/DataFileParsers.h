#pragma once
// The two standard COMTRADE data-file layouts, BINARY and ASCII, and the unit's
// start-up (its language group).

#include <cstdint>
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

// The unit's start-up: adds the language group and the unit's version line (the
// parsers are registered from the table of FileFormats.cpp).
void InitDataFileParsers();

}  // namespace corvanta
