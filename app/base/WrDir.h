#pragma once
// Chooses a folder in the file system's folder tree, with a button that creates a new
// folder ("Nowy folder", "Nowy folder1", ...) below the selected one.
#include <string>

#include "dlgCRV3.h"

class QAction;
class QFileSystemModel;
class QTreeView;

namespace corvanta {

class TWrDirNameDlg : public TdlgCRV3Form {
public:
  explicit TWrDirNameDlg(QWidget* Parent = nullptr);

  // The folder shown selected when the dialog opens; after OK, the chosen one.
  std::string Folder;
  // The tree's top folder ("" = the file system's root).
  void SetRoot(const std::string& Root);
  std::string SelectedPath() const;
  void SelectPath(const std::string& Path);
  // Creates the next free "Nowy folder<n>" below the selected folder, selects it and
  // opens its name for editing; gives its path ("" when it could not be made).
  std::string CreateNewFolder();

  QTreeView* Tree;
  QFileSystemModel* Model;
  QAction* CreateFolder;

protected:
  void showEvent(QShowEvent* Event) override;
  void done(int Result) override;
};

// Parent + "/" + Base, then Base1, Base2 ... : the first name no file or folder has.
std::string NextFreeFolderName(const std::string& Parent, const std::string& Base);

// Runs the dialog modally; the chosen folder after OK, else Folder. An empty Root is
// the user's home folder.
std::string SelectFolderDlg(const std::string& Caption, const std::string& Folder, const std::string& Root,
                            QWidget* Owner = nullptr);
// The data-folder choice of the settings dialog.
std::string SelectWriteFolder(const std::string& Folder, QWidget* Owner = nullptr);

// Start-up of the unit: the language group "WrDirUnit".
void InitWrDir();

}  // namespace corvanta
