#pragma once
// The version-3 recorder's configuration as settings trees: the normal tree and the
// service tree ("SVCFG"), both built from and written back into a record in host
// order.

#include "CfgRecordV3.h"
#include "SettingsTools.h"

namespace corvanta {

class TTrvkCfgV3Setting : public TSettGroup {
public:
  using TSettGroup::TSettGroup;

  // Fills the empty tree from Rec: the normal tree, or the service tree.
  void RecordToTree(const v3::TCfgRecordV3& Rec, bool Service);
  // Writes the tree's values into Rec (which holds the device's record: fields of
  // missing groups keep their values). False after a password repetition that differs,
  // a value that does not fit its field, or a missing item (each reported); Rec is then
  // partly written and must be dropped.
  bool TreeToRecord(v3::TCfgRecordV3& Rec, bool Service);

private:
  void MainToTree(const v3::TCfgRecordV3& Rec);
  void ServiceToTree(const v3::TCfgRecordV3& Rec);
  bool TreeToMain(v3::TCfgRecordV3& Rec);
  bool TreeToService(v3::TCfgRecordV3& Rec);
};

// Start-up: the language group "SettingV3Group".
void InitCfgV3Texts();
std::string CfgV3Text(std::string_view Key);

}  // namespace corvanta
