/*
 * Lets the user pick a folder in a tree over the live file system and make new ones there.
 * SelectFolderDlg builds the dialog, sets the tree's root before selecting the start folder, and
 * runs it modally. The member Folder carries the choice both ways: showEvent selects it, and done
 * replaces it only when the dialog is accepted.
 */
#include "WrDir.h"

#include <filesystem>
#include <system_error>

#include <QAction>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "DialogService.h"
#include "GuiConvert.h"
#include "Language.h"

namespace corvanta {
namespace fs = std::filesystem;

namespace {
constexpr std::string_view kWrDirGroup = "WrDirUnit";
}

std::string NextFreeFolderName(const std::string& Parent, const std::string& Base) {
  std::string stem = Parent;
  if (stem.empty() || stem.back() != '/') stem += '/';
  stem += Base;
  std::error_code ec;
  std::string name = stem;
  // The symlink test matters for a broken link: exists follows it and reports false, yet the name
  // is taken. With "Nowy folder" and "Nowy folder1" present, the loop stops at n = 2 and gives
  // "Nowy folder2".
  for (int n = 1; fs::exists(name, ec) || fs::is_symlink(name, ec); ++n) name = stem + std::to_string(n);
  return name;
}

TWrDirNameDlg::TWrDirNameDlg(QWidget* Parent) : TdlgCRV3Form(Parent) {
  setObjectName("WrDirNameDlg");
  setWindowTitle(ToQ(LangText(kWrDirGroup, "TXT_KatalogZapis")));
  auto* bar = new QToolBar(this);
  CreateFolder = bar->addAction("+");
  CreateFolder->setObjectName("CreateFolder");
  connect(CreateFolder, &QAction::triggered, this, [this] { CreateNewFolder(); });
  Model = new QFileSystemModel(this);
  Model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  Model->setReadOnly(false);  // a new folder's name can be edited in place
  Model->setRootPath(QDir::rootPath());
  Tree = new QTreeView(this);
  Tree->setObjectName("Tree");
  Tree->setModel(Model);
  for (int c = 1; c < Model->columnCount(); ++c) Tree->hideColumn(c);
  Tree->header()->hide();
  // Leaves only the edit key to start renaming, so a double click does not; CreateNewFolder opens
  // the editor itself through edit().
  Tree->setEditTriggers(QAbstractItemView::EditKeyPressed);
  Body()->addWidget(bar);
  Body()->addWidget(Tree);
  resize(360, 420);
}

void TWrDirNameDlg::SetRoot(const std::string& Root) {
  QString root = Root.empty() ? QDir::rootPath() : ToQ(Root);
  Model->setRootPath(root);
  // The model's root path alone does not change what the view shows, so the tree gets the matching
  // index too.
  Tree->setRootIndex(Model->index(root));
}

std::string TWrDirNameDlg::SelectedPath() const {
  QModelIndex i = Tree->currentIndex();
  return i.isValid() ? FromQ(Model->filePath(i)) : std::string();
}

void TWrDirNameDlg::SelectPath(const std::string& Path) {
  QModelIndex i = Model->index(ToQ(Path));
  if (!i.isValid()) return;
  Tree->setCurrentIndex(i);
  Tree->scrollTo(i);
}

std::string TWrDirNameDlg::CreateNewFolder() {
  // With nothing selected the new folder goes into the tree's root.
  QModelIndex parentIndex = Tree->currentIndex().isValid() ? Tree->currentIndex() : Tree->rootIndex();
  std::string parent = FromQ(Model->filePath(parentIndex));
  std::string name = NextFreeFolderName(parent, LangText(kWrDirGroup, "TXT_NowyFolder"));
  // Made through the model, so the tree knows the folder at once.
  QModelIndex made = Model->mkdir(parentIndex, ToQ(fs::path(name).filename().string()));
  // mkdir reports failure with an invalid index; selecting or editing it would be pointless, so
  // the user is told and the selection stays.
  if (!made.isValid()) {
    DialogService().MessageDlg(name + ": " + LangText(kWrDirGroup, "TXT_NowyFolder") + "?", "CorvantaV3", mtError, mbOK,
                               mrOk);
    return {};
  }
  Tree->setCurrentIndex(made);
  Tree->scrollTo(made);
  Tree->edit(made);
  return name;
}

void TWrDirNameDlg::showEvent(QShowEvent* Event) {
  CreateFolder->setToolTip(ToQ(LangText(kWrDirGroup, "TXT_NowyFolder")));
  std::error_code ec;
  if (!Folder.empty() && fs::is_directory(Folder, ec)) SelectPath(Folder);
  TdlgCRV3Form::showEvent(Event);
}

// Stores the choice before the base class closes the dialog. Cancel, or OK with nothing selected,
// leaves Folder as it was.
void TWrDirNameDlg::done(int Result) {
  if (Result == mrOk || Result == QDialog::Accepted) {
    std::string path = SelectedPath();
    if (!path.empty()) Folder = path;
  }
  TdlgCRV3Form::done(Result);
}

std::string SelectFolderDlg(const std::string& Caption, const std::string& Folder, const std::string& Root,
                            QWidget* Owner) {
  TWrDirNameDlg dlg(Owner);
  dlg.Folder = Folder;
  dlg.setWindowTitle(ToQ(Caption));
  dlg.SetRoot(Root.empty() ? FromQ(QDir::homePath()) : Root);
  std::error_code ec;
  if (!Folder.empty() && fs::is_directory(Folder, ec)) dlg.SelectPath(Folder);
  // Any result but mrOk hands back the caller's own folder, so the return value can be stored
  // without checking for a cancel.
  if (DialogService().ShowModal(dlg) != mrOk) return Folder;
  return dlg.Folder;
}

std::string SelectWriteFolder(const std::string& Folder, QWidget* Owner) {
  return SelectFolderDlg(LangText(kWrDirGroup, "TXT_KatalogZapis"), Folder, "", Owner);
}

void InitWrDir() {
  RegisterLangGroup(kWrDirGroup, {
      {"TXT_NowyFolder", "Nowy folder"},
      {"TXT_KatalogZapis", "Katalog do zapisu"},
  });
}

}  // namespace corvanta
