#pragma once
// The Trvk disturbance recorder's own recording file "*.tvk", in its three layout
// generations (with and without a signature, both byte orders).

#include <string>
#include <string_view>

#include "BinRecord.h"
#include "ComtradeFiles.h"
#include "RecorderCommon.h"

namespace corvanta {

enum TTrvkFileType { rzVER1 = 0, rzFTPVER1, rzFTPVER11, rzVER2, rzFTPVER2, rzFTPVER3, rzUNKNOWN };

enum TTrvkKardType { ktTrvkEMPTY = 0, ktCY8, ktCY12, ktCY16, ktU4, ktI4_50, ktI4_100, ktUnknown };

// Sizes of the fixed records of the file.
constexpr size_t kTrvkSignatureSize = 20;
constexpr size_t kTrvkCfgV1Size = 16384;
constexpr size_t kTrvkHeadV1Size = 92;
constexpr size_t kTrvkHeadV2Size = 196;
constexpr size_t kTrvkHeadV3Size = 184;
constexpr size_t kTrvkRLineSize = 84;
constexpr size_t kTrvkRLineV3Size = 128;
constexpr size_t kTrvkCardSize = 976;
constexpr size_t kTrvkLineSize = 60;
constexpr size_t kTrvkCardsAt = 300;

constexpr uint32_t kTrvkSignV1 = 0x2537AA22;
constexpr uint32_t kTrvkSignV2 = 0x2537AB22;
constexpr uint32_t kTrvkSignV3 = 0x2537AC22;
constexpr uint32_t kTrvkSignWriteAll = 0x2537AA66;
constexpr uint32_t kTrvkAnalogV1 = 0x2537AA55;
constexpr uint32_t kTrvkStatusV1 = 0x2537AA44;
constexpr uint32_t kTrvkAnalogV2 = 0x2537AB55;
constexpr uint32_t kTrvkStatusV2 = 0x2537AB44;
constexpr uint32_t kTrvkAnalogV3 = 0x2537AC56;
constexpr uint32_t kTrvkStatusV3 = 0x2537AC44;
constexpr uint32_t kTrvkCfgV2Sign = 0x22456733;

extern const char* const TrvkDevIdTab[7];
extern const int32_t TabCzestProb[14];

class TTrvkInterface : public TRecorderFileInterface {
public:
  std::string FileFormatName() const override { return "Trvk"; }
  std::string FileTypeDscr() const override;
  std::string FileTypeExt() const override { return "*.tvk"; }
  TCheckResult CheckFile(TDataStream& data) const override;
  void LoadFromStream(TComtrade& comtrade, const TStringArray& fileNames, const std::string& loadParams,
                      TStreamArray& streams, const TMsgOut& msgOut) const override;

  static TTrvkFileType GetFileVersion(TDataStream& data);
  // True unless the block carries the second-generation configuration signature.
  static bool CheckCfgV1(const TBinRecord& cfg);
  // The transformer ratio of every line, with the repair of blocks that hold
  // the ratios as integers.
  static void Adjust_Mnoznik(const TBinRecord& cfg, float (&mnoznik)[16][16]);
  // The time stamp at off of rec; false when it is no valid calendar time.
  static bool KonwerH8Time(const TBinRecord& rec, size_t off, TUsTime& value);
};

}  // namespace corvanta
