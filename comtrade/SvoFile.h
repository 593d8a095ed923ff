#pragma once
// The maker's portable recorder's "*.svo" files, of versions 3.1 and 3.2.

#include <string>

#include "ComtradeFiles.h"
#include "RecorderCommon.h"

namespace corvanta {

// Card type names by card type number.
extern const char* const KardInfo[20];
// Order in which the analog slots (numbered from 1) take their place in a record.
extern const int TabKolej[16];

class TSvoInterface : public TRecorderFileInterface {
public:
  std::string FileFormatName() const override { return "SVO"; }
  std::string FileTypeDscr() const override;
  std::string FileTypeExt() const override { return "*.svo"; }
  TCheckResult CheckFile(TDataStream& data) const override;
  void LoadFromStream(TComtrade& comtrade, const TStringArray& fileNames, const std::string& loadParams,
                      TStreamArray& streams, const TMsgOut& msgOut) const override;
};

}  // namespace corvanta
