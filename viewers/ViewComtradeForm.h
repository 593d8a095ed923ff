#pragma once
// The older recording viewer: an MDI child that shows exactly one recording on the older
// chart panel (TWykres), one band per channel, and offers saving, the recording editor's
// four modes, printing and the display-settings files. What it decides lives in
// TViewComtradeModel (ViewComtradeFormModel.h); this window shows and asks.
#include <string>

#include <QToolBar>  // complete for the base's ChildToolBar()

#include "SmartMDIChildForm.h"
#include "ViewComtradeFormModel.h"

class QAction;
class QMenu;
class QToolButton;

namespace corvanta {

class TComtradeEx;
class TLoadProgress;
class TWykres;

class TViewComtradeForm : public TSmartMDIChildForm {
 public:
  explicit TViewComtradeForm(QWidget* Parent = nullptr);
  ~TViewComtradeForm() override;

  // Loads FileName (trying format FileFormat first, -1: none) and shows it. When no
  // format accepts the file the viewer says so and closes (deleted by the event loop).
  bool OpenFileAs(const std::string& FileName, int FileFormat);
  bool OpenFile(const std::string& FileName) { return OpenFileAs(FileName, -1); }
  std::string GetFileName() const;
  // The program's chart settings onto the panel.
  void ApplyGraphCfg();
  // Refills the panel from the recording (also when the recording announces a change).
  void RefreshView();

  TViewComtradeModel& Model() { return *FModel; }
  TComtradeEx& Recording() { return FModel->Recording(); }

  // Actions and handlers, named as the form names them.
  void OpenActExecute();
  void SaveToFileActExecute();
  void SaveSettActExecute();
  void SaveDefaultSettActExecute();
  void EditCannelActExecute();
  void MathActExecute();
  void HarmonActExecute();
  void ReSampleActExecute();
  void PrintActExecute();
  void SwColorBtnClick();
  void ToolButton1Click();  // zoom in around the middle
  void ToolButton2Click();  // zoom out
  void ToolButton3Click();  // whole recording
  // Both settings actions only while the recording holds valid data.
  void SaveDefaultSettActUpdate();
  void AfterShow() override;

  TWykres* Wykres1;
  QMenu* WykresItem;
  QToolButton* WykresBtn;
  QAction* OpenAct;
  QAction* SaveToFileAct;
  QAction* SaveSettAct;
  QAction* SaveDefaultSettAct;
  QAction* EditCannelAct;
  QAction* MathAct;
  QAction* HarmonAct;
  QAction* ReSampleAct;
  QAction* PrintAct;
  QToolButton* SwColorBtn;
  QToolButton* ToolButton1;
  QToolButton* ToolButton2;
  QToolButton* ToolButton3;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  // Closes the window once the caller is done with it.
  void CloseLater();
  void Wykres1SetPomiarBlok(int StartVal, int EndVal);
  // The recording editor on this recording in one of its modal modes.
  template <class Mode>
  void RunEditor(Mode Show);

  std::unique_ptr<TViewComtradeModel> FModel;
  TLoadProgress* FLoadProgress = nullptr;  // while a load runs (TLoadGuard)
};

}  // namespace corvanta
