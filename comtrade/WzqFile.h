#pragma once
// The maker's older portable recorder's "*.bin" files: a fixed header describing up
// to 16 channels, then one record of words per sample.

#include <cstdint>
#include <string>

#include "ComtradeFiles.h"
#include "RecorderCommon.h"

namespace corvanta {

class TWzqInterface : public TRecorderFileInterface {
public:
  std::string FileFormatName() const override { return "WZQ"; }
  std::string FileTypeDscr() const override;
  std::string FileTypeExt() const override { return "*.bin"; }
  TCheckResult CheckFile(TDataStream& data) const override;
  void LoadFromStream(TComtrade& comtrade, const TStringArray& fileNames, const std::string& loadParams,
                      TStreamArray& streams, const TMsgOut& msgOut) const override;

  // Unix seconds as a date-time value.
  static TDateTime KonwertTime(uint32_t unixSeconds);
};

}  // namespace corvanta
