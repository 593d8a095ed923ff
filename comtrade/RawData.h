#pragma once
// The OP recorder's raw memory images as COMTRADE data files: fault recordings
// ("RZK_RAW") and slow trend recordings ("SLOW_RAW"). Read only; damaged data is
// resynchronised on the record frame and a recording that ends early is cut.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ComtradeFiles.h"

namespace corvanta {

// Order of the analog channel numbers in a fault record.
extern const int TabAnaKolej[18];

// One raw record: PackLen words in host order, viewed inside its record list.
class TDatRec {
public:
  TDatRec(uint16_t* buf, int32_t len) : Buf(buf), Len(len) {}
  // Reads Len big-endian words from data at pos (advancing it); false when fewer
  // bytes were left (the unread words stay 0).
  bool LoadFromStream(std::string_view data, size_t& pos);
  // Word 0 carries the frame bit and no other word does.
  bool Check() const;
  // A damage marker: the analog words -30000 or +30000, the others 0 or 0xFFFF.
  void MakeSign(bool value, int32_t anCnt);

  uint8_t Mode = 0;
  uint16_t* Buf;
  int32_t Len;
};

class TDatBuf {
public:
  explicit TDatBuf(int32_t packLen) : PackLen(packLen) {}
  TDatRec AddRec();
  TDatRec FGetItem(int32_t i) { return TDatRec(FWords.data() + size_t(i) * PackLen, PackLen); }
  int32_t Count() const { return static_cast<int32_t>(FWords.size() / PackLen); }
  void Truncate(int32_t n);

  int32_t PackLen;

private:
  std::vector<uint16_t> FWords;
};

class TTrvkOPFaultDataFileParser : public TComtradeDataFileParser {
public:
  std::string ClassName() const override { return "TTrvkOPFaultDataFileParser"; }
  std::string DataFormatName() const override { return "RZK_RAW"; }
  TParserInfo GetParserInfo() const override { return prsREAD; }
  void LoadDataFromStream(TComtrade& comtrade, const TStringArray& fileNames, TStreamArray& streams,
                          const TMsgOut& msgOut) const override;
  void SaveDataToStream(TComtrade&, const TStringArray&, bool, bool, TStreamArray&, const TMsgOut&) const override;

  // The integer registry value "CmtrDebug" of the program's key; 0 when absent.
  static int32_t GetDebugMode();
  static std::array<bool, 12> GetRzkCyfrOnCannelTab(const TComtrade& c);
  static int32_t GetRzkCardCnt(const TComtrade& c);
  static std::vector<int> GetRzkCyfrCannelTab(const TComtrade& c);
  static std::array<std::array<int, 15>, 12> GetTabCyfrIndex(const TComtrade& c);
  // For each record word 0..A-1 the analog channel's list index.
  static std::vector<int> GetRzkAnalogCannelTab(const TComtrade& c);
};

class TTrvkOPTrendDataFileParser : public TComtradeDataFileParser {
public:
  std::string ClassName() const override { return "TTrvkOPTrendDataFileParser"; }
  std::string DataFormatName() const override { return "SLOW_RAW"; }
  TParserInfo GetParserInfo() const override { return prsREAD; }
  void LoadDataFromStream(TComtrade& comtrade, const TStringArray& fileNames, TStreamArray& streams,
                          const TMsgOut& msgOut) const override;
  void SaveDataToStream(TComtrade&, const TStringArray&, bool, bool, TStreamArray&, const TMsgOut&) const override;
};

}  // namespace corvanta
