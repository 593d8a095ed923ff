#pragma once
// The translation editor's window: the groups of a language file in a tree, the phrases
// of the chosen group in a grid whose translation column is edited, the message pane
// below, recent files, three modes, import, search and safe saving.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QMainWindow>

#include "ExtIniFile.h"
#include "GroupTree.h"
#include "LangEdit.h"
#include "PhraseGrid.h"
#include "ReopenList.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QResizeEvent;
class QRadioButton;
class QSplitter;
class QStatusBar;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;

namespace corvanta {

class TExtMemo;

// "Import fraz": by source text alone, or by source text and group name.
class TImportModeForm : public QDialog {
public:
  explicit TImportModeForm(QWidget* Parent = nullptr);
  QRadioButton* TextOnly;
  QRadioButton* GroupCheckBox;
  QPushButton* OkButton;
  QPushButton* CancelButton;
};

// Window placement in an ini section: WinState always, the normal placement only in
// the normal state (so a maximised window keeps its last normal placement).
void WriteFormPos(QWidget& Form, TMemIniFile& Ini, const std::string& Section);
void ReadFormPos(QWidget& Form, const TMemIniFile& Ini, const std::string& Section);

class TMainForm : public QMainWindow {
public:
  // FirstStartLanguage: the language while the settings store none (the built-in one
  // unless the program's start says otherwise).
  explicit TMainForm(QWidget* Parent = nullptr, std::string FirstStartLanguage = {});
  ~TMainForm() override;

  TGroupTree* TreeView;
  TPhraseGrid* Grid;
  TExtMemo* ExtMemo;
  QSplitter* MainSpliter;
  QSplitter* BottomSpliter;
  QStatusBar* StatusBar1;
  QLabel* CountsLabel;  // the shown group's counts: kept when a menu's tips pass by
  QAction *ExMemoBtn, *FileOpenAct, *SaveAct, *FileSaveAs, *ImportFrazAct, *ChangeModeAct, *AutoReplaceModeAct,
      *ForceChgAct, *FindAct, *FindAgainAct, *ExitItem, *AboutItem;
  QMenu* ReOpenMenu;
  QMenu *FileMenu, *OptionsMenu, *HelpMenu, *LanguageMenu;

  // The settings file: $XDG_CONFIG_HOME/Vorntek/VkTranslator.ini, seeded from the one
  // beside the program.
  static std::string SettingsFileName();
  // The command line's file, else the newest recent one (what showing the form does).
  void OpenAtStart(const std::vector<std::string>& Args);

  // Asks to save a modified file first; false when the user cancelled or the save failed.
  bool AskSave();
  // False (the error shown, everything as it was) when the file could not be loaded.
  bool LoadFile(const std::string& Name);
  // False when the save failed (the error shown, the file still modified).
  bool SaveFile(const std::string& Name);
  // The program is being ended without a question (a logout): unsaved edits go into
  // the recovery copy beside the file, which the next opening of the file names.
  // Nothing when nothing is modified.
  void SaveRecovery();
  static std::string RecoveryFileName(const std::string& FileName) { return FileName + ".recovery"; }
  // The phrases of the tree row Node: a group's, or every group's for the root.
  void ShowGroup(const QModelIndex& Node);
  void ShowCounts();
  // An item's translated state may have flipped from Was: the counts follow it.
  void CountTranslated(const TXLangItem& Item, bool Was);
  void AddMessage(const std::string& Text);
  void ItemChanged(TXLangItem& Item, const std::string& OldText);
  void SetModified(bool Value);
  bool Modified() const { return FModified; }
  const std::string& FileName() const { return FFileName; }
  TXLangCfg* Cfg() const { return FCfg.get(); }
  void FindNext();
  void Import();
  void Find();
  void FindAgain();
  void SaveAs();
  void ShowAbout();
  // The grid row's item (nullptr for none).
  TXLangItem* RowItem(int Row) const;
  int Shown() const { return FShown; }
  int Total() const { return FTotal; }
  bool FilterOn() const { return FFilterOn; }
  bool AutoReplace() const { return FAutoReplace; }
  bool ForceChg() const { return FForceChg; }
  // Every caption, hint and header from the language ("VkTranslatorMain").
  void Retranslate();

protected:
  void closeEvent(QCloseEvent* Event) override;

private:
  void BuildActions();
  void BuildMenus();
  void InitColumns();
  void AddRow(TXLangItem& Item, const std::string& GroupName);
  void GridSetEditText(int Row, const QString& Text);
  void UpdateActions();
  void UpdateCaption();
  void ShowError(const std::string& Text);
  // The pane names a recovery copy of the file when there is one.
  void SayRecovery(const std::string& Name);
  void ReadSettings();
  void WriteSettings();
  void FillReopenMenu();
  void FillLanguageMenu();
  // The grid's columns to their texts' widths, the original's narrowed so that the
  // translation column stays in view.
  void FitColumns();
  void resizeEvent(QResizeEvent* Event) override;

  std::unique_ptr<TXLangCfg> FCfg;
  TReopenList FReopen{10};
  std::string FFileName;
  bool FModified = false;
  std::vector<int> FColWidths = std::vector<int>(5, 0);
  std::vector<TXLangItem*> FRows;                        // the rows ShowGroup gathers
  std::vector<std::vector<std::string>> FLongest{5};     // each column's longest texts
  int FShown = 0;
  int FTotal = 0;
  int FTranslated = 0;  // of FTotal; the status line counts these, shown or filtered out
  bool FFilterOn = false;
  bool FAutoReplace = false;
  bool FForceChg = false;
  std::string FSearchText;
  int FSearchRow = 0;
  bool FFilling = false;
  bool FSettingsWritten = false;
  std::string FLanguage;
  std::string FFirstStartLanguage;
  // The texts of each action: caption and hint keys.
  struct TActionText {
    QAction* Action;
    const char* Caption;
    const char* Hint;
  };
  std::vector<TActionText> FActionTexts;
};

// Start-up of the program: the node classes, the version lines, the fixed texts of the
// pane and the about box in this program, and the window's language group.
void InitTranslator();

// SIGTERM, SIGHUP and SIGINT end the program through Form's SaveRecovery and the end
// of the event loop, instead of ending it on the spot.
void SaveRecoveryOnTermination(TMainForm& Form);

// The program's run: Form shown, the file of Args (or the newest recent one) opened,
// the event loop until its end. The opening runs inside the loop, so a box it shows
// (a file that is no language file) ends with the loop on SIGTERM, as the window does.
int RunTranslator(TMainForm& Form, const std::vector<std::string>& Args);

}  // namespace corvanta
