// The folder-choice dialog on a temporary folder, answered through the scripted
// dialog service.
#include <gtest/gtest.h>

#include <filesystem>

#include <QPushButton>
#include <QTreeView>

#include "Language.h"
#include "ScriptedDialogService.h"
#include "TempFolder.h"
#include "WrDir.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

// Checks folder naming and the folder dialog against real directories in a temporary folder. A
// test hands Service a handler first and then calls the dialog function, whose handler works the
// dialog's own controls and closes it. Use refers to Service, so it must stay declared after it.
class WrDirTest : public ::testing::Test {
protected:
  void SetUp() override { InitWrDir(); }
  TScopedDictionary Dict;
  TempFolder Dir;
  TScriptedDialogService Service;
  TScopedDialogService Use{Service};
};

TEST_F(WrDirTest, NewFolderTakesTheFirstFreeNumberedName) {
  EXPECT_EQ(NextFreeFolderName(Dir.Path, "Nowy folder"), Dir / "Nowy folder");
  fs::create_directories(Dir / "Nowy folder");
  fs::create_directories(Dir / "Nowy folder1");
  // The plain name and number 1 are taken, so 2 is next; the trailing slash must not change the
  // result.
  EXPECT_EQ(NextFreeFolderName(Dir.Path + "/", "Nowy folder"), Dir / "Nowy folder2");
}

TEST_F(WrDirTest, CreateFolderButtonMakesNowyFolder2AndOkReturnsIt) {
  fs::create_directories(Dir / "Nowy folder");
  fs::create_directories(Dir / "Nowy folder1");
  Service.AnswerModal([&](QDialog& d) {
    // The cast is unchecked: the handler relies on this call opening a TWrDirNameDlg.
    auto& dlg = static_cast<TWrDirNameDlg&>(d);
    dlg.SelectPath(Dir.Path);
    dlg.CreateFolder->trigger();
    dlg.OkButton->click();
  });
  std::string chosen = SelectFolderDlg("Katalog", Dir.Path, Dir.Path);
  EXPECT_TRUE(fs::is_directory(Dir / "Nowy folder2"));
  EXPECT_EQ(chosen, Dir / "Nowy folder2");
  // Errors the service collected during the dialog fail the test.
  for (auto& e : Service.Errors()) ADD_FAILURE() << e;
}

TEST_F(WrDirTest, CancelReturnsTheFolderPassedIn) {
  fs::create_directories(Dir / "a");
  Service.AnswerModal([&](QDialog& d) {
    auto& dlg = static_cast<TWrDirNameDlg&>(d);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Katalog do zapisu");
    // Selects a folder other than the one passed in, so the result proves that Cancel drops the
    // selection.
    dlg.SelectPath(Dir / "a");
    dlg.CancelButton->click();
  });
  EXPECT_EQ(SelectWriteFolder(Dir.Path), Dir.Path);
}

}  // namespace
