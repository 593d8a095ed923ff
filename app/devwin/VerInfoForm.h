#pragma once
// The version window of a device: one row per software module with its version, its
// build time and whether it agrees with the rest of the installation; the rows go to
// the clipboard as fixed-width lines.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "DateTime.h"
#include "TrvkParent.h"

class QAction;
class QTreeWidget;

namespace corvanta {

struct TDevWindowKindDef;

// The window kind of a device window that Make creates: bound to the device at
// creation, asked again for its data when opened once more, left without its device
// when the device goes.
TDevWindowKindDef DeviceWindowKind(std::function<TTrvkParentForm*()> Make);

// One module of a "VER_INFO_LIST" reply.
struct TVerInfoRow {
  std::string Name;
  std::string Version;  // "%u.%.03u" of version and revision
  TDateTime Time = 0;   // 0: the module gave none
  int Image = -1;       // -1 no agreement known, 0 agrees, 1 does not
};

// The rows of a "VER_INFO_LIST" text; throws Exception when it is not one.
std::vector<TVerInfoRow> ParseVerInfoList(const std::string& Xml);
// One clipboard line: "%-16s: %-10s %s" and CR LF.
std::string VerInfoClipboardLine(const std::string& Name, const std::string& Version, const std::string& Time);

class TVerInfoForm : public TTrvkParentForm {
public:
  explicit TVerInfoForm(QWidget* Parent = nullptr);
  // The size a new window opens with, before its class has a remembered one.
  QSize sizeHint() const override { return {480, 260}; }

  void RefreshData() override;
  void GetCaption(std::string& Caption) override;
  std::string_view LayoutClassName() const override { return "TVerInfoForm"; }
  void AfterShow() override;
  void ApplyAppFont(const TAppFont& AppFont) override;

  // Clears the list and shows the modules of Xml; throws when Xml is no version list
  // (the list then stays empty).
  void ShowVersions(const std::string& Xml);
  // The rows as the clipboard lines.
  std::string ClipboardText() const;
  void CopyClipboardBtnClick();

  QAction* CopyClipboardBtn;
  QTreeWidget* ItemView;

protected:
  void WndProc(TGuiMessage& Message) override;
};

// Start-up: the language group "VerInfoUnit" and the window kind of the device actions.
void InitVerInfoForm();

}  // namespace corvanta
