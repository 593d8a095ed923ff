#pragma once
// The events window: the device's event log read in portions and merged into one list
// sorted by a chosen column, descriptions from the device's event definitions, polling
// for new events, saving as an events file (".evd", joined to the device's file list)
// or as text. Opened on a saved events file it shows that file without a device.
#include <cstdint>
#include <memory>
#include <string>

#include "EventsFormList.h"
#include "GuiTimer.h"
#include "TrvkParent.h"

class QAction;
class QToolButton;

namespace corvanta {

class ICRV3EventInterf;
class TQuickListView;
class TXEvDefList;

constexpr uint32_t WM_EVENTS_READ = 1347;
constexpr uint32_t WM_EVENTS_DEFS = 1349;

class TEventsForm : public TTrvkParentForm {
public:
  explicit TEventsForm(QWidget* Parent = nullptr);
  ~TEventsForm() override;

  void SetEventIntf(ICRV3EventInterf* Intf);
  void SetDevice(IDeviceInterf* ADevice) override;
  void RefreshData() override;
  void ReadEvents(int32_t Start, int32_t Count);
  // The definitions from FileName when it exists, else (with a device) from the device.
  void LoadEvDefs(const std::string& FileName);
  // Shows a saved events file; false (and a message) when it cannot be read.
  bool LoadEventsFile(const std::string& FileName);
  void SaveBtnClick();
  void SaveTxtBtnClick();
  // The proposed name for saving, with Ext (".evd" or ".txt").
  std::string DefaultFileName(const std::string& Ext) const;
  void HeaderClick(int Column);
  // Enables the read actions from the device's connection; a disabled read releases RdBtn.
  void UpdateActions();
  void RdTimerTimer();

  void GetCaption(std::string& Caption) override;
  std::string_view LayoutClassName() const override { return "TEventsForm"; }
  void LoadLayout(TExtIniFile& Ini, const std::string& Section) override;
  void SaveLayout(TExtIniFile& Ini, const std::string& Section) override;
  void ApplyAppFont(const TAppFont& AppFont) override;
  void AfterShow() override;

  TQuickListView* QuickListView;
  QToolButton* SaveBtn;
  QToolButton* SaveTxtBtn;
  QToolButton* RdBtn;
  QToolButton* ShowInfoBtn;
  QAction* RdEventsAct;
  QAction* RdEventsNextAct;
  QAction* RdEventsAllAct;
  TGuiTimer RdTimer;
  ICRV3EventInterf* EventIntf = nullptr;
  std::string Container;
  std::unique_ptr<TXEvDefList> EvDefs;
  TEventList Events;
  // The current time for a default name of an empty list (tests set it).
  std::function<TDateTime()> Now;

protected:
  void WndProc(TGuiMessage& Message) override;

private:
  // After a language switch the listed events are read again (with the definitions),
  // so the texts the driver gives them follow the switch.
  void RenewTextsOnLanguageSwitch();
  // The form's width that shows every column beside the list's scroll bar.
  int ColumnsWidth() const;
  // Widens the frame to show every column, within the area.
  void FitColumns();
  void EventsReply(TDoObject* Job, int32_t Code);
  void DefsReply(TDoObject* Job, int32_t Code);
  void ShowList();
  // The save dialog with the proposed name; false when cancelled.
  bool AskSaveName(const std::string& Ext, std::string& Name) const;

  std::string FTextsLanguage;  // the language the listed texts were read in
};

// Window kinds: the events window from the device's GETEVENT action and on a saved
// events file.
void InitEventsForm();

}  // namespace corvanta
