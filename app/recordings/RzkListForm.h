#pragma once
// The recordings window of one container of a recorder: the current recordings and,
// for a container with an archive, the recordings of its archive days. Every device
// operation is a job of the device object whose reply comes back here.
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "DialogService.h"
#include "RzkList.h"
#include "StatusPanel.h"
#include "TreeActDevice.h"
#include "TrvkParent.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QSplitter;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvanta {

class TGuiTimer;
class TRecorderInfoList;

// Reply messages of the window's jobs.
constexpr uint32_t WM_RZK_READ = 0x539;
constexpr uint32_t WM_RZK_LIST = 0x53A;
constexpr uint32_t WM_RZK_ACK = 0x53B;
constexpr uint32_t WM_RZK_DELFILE = 0x53C;
constexpr uint32_t WM_RZK_CLEAR = 0x53D;
constexpr uint32_t WM_RZK_FOLDERS = 0x544;
constexpr uint32_t WM_RZK_SHIFT = 0x546;
constexpr uint32_t WM_RZK_REBUILD = 0x547;
constexpr uint32_t WM_RZK_DELDAY = 0x548;

class TRzkListForm : public TTrvkParentForm {
public:
  explicit TRzkListForm(QWidget* Parent = nullptr);
  ~TRzkListForm() override;

  void SetContenerName(const std::string& Name);
  void SetContenerCaption(const std::string& Caption);
  // The container's caption as its device gives it now (asked again when the language
  // changes); empty: the caption stays as set.
  std::function<std::string()> ContenerCaptionSource;
  // The recorder interface: capabilities, tabs, then the list is read once the base's
  // device interface is bound.
  void SetRecorder(ICRV3RecorderInterf* Recorder);
  void SetDevice(IDeviceInterf* ADevice) override;
  void ClearDevice() override;
  void GetCaption(std::string& Caption) override;
  void RefreshData() override;
  void AfterShow() override;
  void ApplyAppFont(const TAppFont& Fonts) override;
  void LoadLayout(TExtIniFile& Ini, const std::string& Section) override;
  void SaveLayout(TExtIniFile& Ini, const std::string& Section) override;
  std::string_view LayoutClassName() const override { return "TRzkListForm"; }

  // The actions, in toolbar order, and those of the day list.
  QAction *OnOffBtmPanel, *ReadRzkAct, *AckRzkAct, *AckAllAct, *ShiftToArchiwAct, *DelFileAct, *DelAllAct,
      *RdRzkListOneAct, *RdRzkListAct, *StartRzkAct, *BlokadaAct, *TestModeAct, *CopyToClbAct;
  QAction *ArchiwReadOneAct, *ArchiwReadAllAct, *ArchiwShowAllAct, *ArchiwHideAllAct, *ArchiwDelDayAct,
      *ArchiwRebuildAct;
  QTabBar* Tabs;
  QTreeWidget* List;
  QListWidget* DayList;
  QSplitter* Splitter;
  QWidget* BottomPanel;
  TStatusPanel* StatePanels[3];  // status panels 1 to 3
  QLabel* ProgressPanel;   // status panel 4 (the plain one)
  TStateLamp *AckLamp, *TestLamp;
  QLabel* IdLabel;
  QLineEdit *FileNameEdit, *AckTimeEdit, *SizeEdit, *LengthEdit, *ReasonEdit, *TriggerEdit, *PriorityEdit;
  TGuiTimer* RdTimer;

  TRzkItemList CurrentItems{nullptr, ""};
  TRzkItemList ArchiveItems{nullptr, ""};
  TArchiwFolderList Folders;
  TContenerCaps Caps;
  TRzkState State;
  bool FStateConnected = false;  // the connection the status bar was last shown for
  int SortColumn = 1;  // the ID column
  bool SortDescending = true;
  bool FoldersNotRead = true;
  bool MayDeleteDay = false, MayRebuild = false, MayAckMove = false;

  bool ArchiveTab() const;
  // The item a row shows (nullptr for none).
  TRzkItem* ItemOf(QTreeWidgetItem* Row) const;
  TRzkItem* SelectedItem() const;
  std::vector<TRzkItem*> SelectedItems() const;
  // The row texts of every row, without the position, as the clipboard gets them.
  std::string ClipboardText() const;
  void UpdateActions();
  // The progress text of a download this window ordered (empty while none runs).
  std::string ProgressText();
  // An answer of more recordings than this is taken into the list in steps of so many,
  // the program answering between them (a list of tens of thousands would stop it).
  static int FillStep;
  // An answer is being taken into the list, or its rows made.
  bool Filling() const { return FFill != nullptr; }

protected:
  void WndProc(TGuiMessage& Message) override;

private:
  QAction* NewAction(const char* Name, bool Checkable, int Icon);
  void BuildToolBar();
  void BuildMenus();
  void Retranslate();
  ICRV3RecorderInterf* Recorder() const { return Device ? FRecorder : nullptr; }
  bool Connected() const;
  TDoTarget Reply(uint32_t Msg) { return MakeDoTarget(Handle(), Msg); }
  void Queue(TDoObject* Job) { Track(Job); }
  std::string DestinationFolder() const;
  // A Yes/No question captioned with the device's name; Default: the button Enter presses.
  bool Ask(const std::string& Text, TModalResult Default = mrYes);

  void ListReply(TDoObject& Job);
  // The answer List goes into its items a step at a time (the first now), then to the
  // view; one still being taken is given up for it.
  void StartFill(std::shared_ptr<const TRecorderInfoList> List);
  void FillSteps();
  void EndFill();
  // The rows of an empty view for Items, a step at a time (the first now).
  void StartRows(const std::vector<TRzkItem*>& Items);
  void AddRows();
  void FoldersReply(TDoObject& Job);
  void RestartTimer();
  void FillView(const std::vector<TRzkItem*>& Items);
  void FillCurrent();
  void ShowInNewLanguage();
  void RebuildArchiveView();
  void RebuildDayList();
  void SortRows();
  // The trigger and acknowledge fields as wide as a time stamp of their font, the file
  // name field as a recorder's file name.
  void FitDetailFields();
  void ShowDetails();
  void UpdateStatePanels();
  void UpdateProgress();
  void TabChanged(int Index);
  void DayChanged(QListWidgetItem* Day);
  void ShowAllDays(bool Shown);
  std::string SelectedDay() const;
  void ForEachSelected(TDoObject* (ICRV3RecorderInterf::*Op)(TDoTarget, const std::string&, const std::string&),
                       uint32_t Msg);
  void Download();
  void DeleteFiles();
  void DeleteAll();
  void ToggleTestMode();
  void ToggleBlock();
  void ReadNow();
  void ReadDay(const std::string& Path);
  void DeleteDay();
  void RebuildDay();
  void CopyToClipboard();

  ICRV3RecorderInterf* FRecorder = nullptr;
  std::string FContener, FContenerCaption;
  std::unordered_map<const TRzkItem*, QTreeWidgetItem*> FRows;
  std::set<const TDoObject*> FDownloads;  // compared only, never followed
  struct TFill;
  std::unique_ptr<TFill> FFill;  // the answer being taken
  TGuiTimer* FFillTimer;         // its next step
  bool FFillingDays = false;
  bool FShownOnce = false;
  std::string FLanguage;  // the language the rows were drawn and the lists read in
  QMenu *FRowMenu, *FDayMenu;
};

// Makes the recordings window the device window of the container list actions.
void InitRzkListForm();

}  // namespace corvanta
