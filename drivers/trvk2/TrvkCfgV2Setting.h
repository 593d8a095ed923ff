#pragma once
// The version-2 recorder's configuration as settings trees: the main tree (the record
// and, when the device has one, its CHIP.INI network settings) and the service tree
// (calibration and hardware fields), both built from and stored back into a record in
// host order.

#include <cstdint>
#include <string>

#include "CfgRecordV2.h"
#include "SettingsTools.h"
#include "StreamIni.h"

namespace corvanta {

class TTrvkCfgV2Setting : public TSettGroup {
public:
  using TSettGroup::TSettGroup;

  // Ini: CHIP.INI; its groups appear only when it has the section [IP].
  void LoadMainTree(const v2::TCfgRecordV2& Rec, const TStreamIniFile& Ini);
  void LoadServiceTree(const v2::TCfgRecordV2& Rec);
  // 1, or -604 when a value does not fit its field (reported, naming the setting);
  // Rec and Ini are then partly written and must be dropped.
  int32_t StoreMainTree(v2::TCfgRecordV2& Rec, TStreamIniFile& Ini, bool WithRange);
  int32_t StoreServiceTree(v2::TCfgRecordV2& Rec);
};

// The configuration test of a record in host order; messages go to Out. The data flow,
// the record size and the RAM buffer are checked also when not Verbose.
bool TestCfgRecordV2(const v2::TCfgRecordV2& Rec, bool Verbose, const TMsgOutEvent& Out);

// Start-up: the language groups "DeviceV2DefSetting" and the test's texts.
void InitCfgV2Texts();
std::string CfgV2Text(std::string_view Key);
// A text of the group "DeviceV2DefUnit" (the version-2 device functions' messages).
std::string V2UnitText(std::string_view Key);

}  // namespace corvanta
