#pragma once
// The about box: the program file's name, date, length and version, the program-wide
// version lines, and a page with the installation's modules compared with the maker's
// release list, from which changed modules are downloaded. Also the start-up splash.
#include <functional>
#include <memory>
#include <string>

#include <QDialog>

#include "SoftVer.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace corvanta {

// Where the about box finds the modules and the release.
struct TSoftConfig {
  std::string ProgramFile;   // the program's full file name
  std::string Masks;         // ";"-separated masks in the program's folder
  std::string ReleaseList;   // the release's ".ver" file
  std::string Image;         // the release's installation image folder
  std::string ProductName = "Corvanta";
};

// Grid cell marks.
enum { vmNormal = 0, vmMissing = 1, vmDiffers = 2 };

class TVkAboutForm : public QDialog {
public:
  explicit TVkAboutForm(TSoftConfig Config, QWidget* Parent = nullptr);
  ~TVkAboutForm() override;

  bool Producer = false;
  void SetModuleMode(bool Value);
  // The memo's lines and the version label (on every activation).
  void FillInfo();
  void ShowVersionList();
  void FillVerGrid();
  // Fills the module grid once the module page is shown (or compared) after
  // SetModuleMode(true).
  void EnsureVerGrid();
  // Marks the grid against FileName; with ShowMessage the result goes to a box.
  // False when the file does not exist.
  bool CompareFile(const std::string& FileName, bool ShowMessage);
  // The update from the release: true when files were fetched and the script saved
  // (the caller then ends the program).
  bool Download();
  // The upload in producer mode; false when nothing was copied or a copy failed.
  bool Upload();
  // Called after a download wrote its script: closes the program.
  std::function<void()> OnQuit;

  int Mark(int Row, int Column) const;
  QPlainTextEdit* Memo() const { return FMemo; }
  QLabel* VersionLabel() const { return FVersion; }
  QTableWidget* Grid() const { return FGrid; }
  QTabWidget* Pages() const { return FPages; }
  QPushButton* VerInfoButton() const { return FVerInfoBtn; }
  QPushButton* CloseButton() const { return FCloseBtn; }
  QToolButton* DownloadButton() const { return FDownloadBtn; }
  bool UploadShown() const;

private:
  std::string Caption() const;

  TSoftConfig FConfig;
  QLabel* FProduct;
  QLabel* FVersion;
  QWidget* FInfoPanel;
  QTabWidget* FPages;
  QWidget* FModuleSheet;
  QPlainTextEdit* FMemo;
  QPushButton* FVerInfoBtn;
  QPushButton* FCloseBtn;
  QTableWidget* FGrid;
  QToolButton* FSaveBtn;
  QToolButton* FCompareBtn;
  QToolButton* FCompareServerBtn;
  QToolButton* FDownloadBtn;
  QToolButton* FUploadBtn;
  QAction* FUploadAction;
  bool FGridFilled = false;
};

// The about command: modal, modules shown.
void ShowAboutBox(const TSoftConfig& Config, bool Producer, QWidget* Parent, std::function<void()> OnQuit);
// The start-up check: when the release list exists and differs, asks and shows the box.
void CheckSoftVersion(const TSoftConfig& Config, QWidget* Parent, std::function<void()> OnQuit);
bool IsSoftUpToDate(const TSoftConfig& Config, const std::string& FileName);

// Start-up of the unit: the language group "VkAbout" and the XML classes.
void InitAboutForm();

}  // namespace corvanta
