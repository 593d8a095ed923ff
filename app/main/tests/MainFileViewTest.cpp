// The main window's file view over the real file lists: rows brought in step once per
// scan, their texts, colours and icons, and rows leaving the view.
#include <gtest/gtest.h>

#include <QTest>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QToolBar>

#include <filesystem>

#include "ReadableColour.h"
#include "FileManager.h"
#include "GuiImages.h"
#include "Language.h"
#include "MainFileView.h"
#include "MessageBoxAnswers.h"
#include "ScriptedDialogService.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "TestMainForm.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

class MainFileViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitFileManager();
    InitMainFileView();
    View = std::make_unique<TMainFileView>(Main, [this](const std::string& t) { Pane.push_back(t); });
    View->resize(500, 200);
    View->Bind();
  }
  void TearDown() override {
    View.reset();  // its rows go before their nodes
    Lists.clear();
  }
  // A recording set in Folder/Contener; an ".inf" with ID and comment when Id >= 0.
  static void Recording(const std::string& Folder, const std::string& Name, int Id = -1,
                        const std::string& Comment = "") {
    fs::create_directories(Folder + "FAULT");
    WriteAll(Folder + "FAULT/" + Name + ".cfg", "cfg\r\n");
    WriteAll(Folder + "FAULT/" + Name + ".dat", "dat");
    if (Id >= 0)
      WriteAll(Folder + "FAULT/" + Name + ".inf", "[Vorntek RecAttribs]\r\nID=" + std::to_string(Id) +
                                                      "\r\nKomment=" + Comment + "\r\nTrigSrcDescr=U1>\r\n");
  }
  // A device's list of the container "FAULT" in Folder, scanned at its first look.
  TCRV3FileList& NewList(const std::string& Folder) {
    auto list = std::make_unique<TCRV3FileList>();
    list->SetRootDir(Folder);
    list->AddContener("FAULT", ctComtrade);
    TCRV3FileList* l = list.get();
    list->OnNeedLoad = [l] { l->ScanContener("FAULT"); };
    list->OnChange = [this] { ++Changes; };
    Lists.push_back(std::move(list));
    return *l;
  }
  std::vector<std::string> RowTexts(int Row) const {
    std::vector<std::string> t;
    for (int c = 0; c < 4; ++c) t.push_back(Cell(Row, c).data().toString().toStdString());
    return t;
  }
  QModelIndex Cell(int Row, int Column = 0) const { return View->model()->index(Row, Column); }
  TFileNode* NodeAt(int Row) const { return View->NodeOf(Cell(Row)); }
  std::vector<std::string> ShownNames() const {
    std::vector<std::string> names;
    for (int r = 0; r < View->RowCount(); ++r) names.push_back(Cell(r, 1).data().toString().toStdString());
    return names;
  }
  // Pixels of the rendered row in red (the text of an unseen file).
  int RedPixels(int Row, const std::string& ImageName) {
    View->show();
    QApplication::processEvents();
    const QImage image = View->viewport()->grab().toImage();
    SaveTestImage(image, ImageName);
    const QRect r = View->visualRect(Cell(Row, 0)).united(View->visualRect(Cell(Row, 3)));
    int red = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right() && x < image.width(); ++x)
        if (const QColor p = image.pixelColor(x, y); p.red() > 160 && p.green() < 90 && p.blue() < 90) ++red;
    return red;
  }

  TempFolder Dir;
  TScopedRegNodeList Registry;
  TScopedDictionary Dict;
  TTestMainForm Main;
  std::vector<std::string> Pane;
  std::unique_ptr<TMainFileView> View;
  std::vector<std::unique_ptr<TCRV3FileList>> Lists;
  int Changes = 0;
};

TEST_F(MainFileViewTest, AFirstLookScansOnceAndFillsEveryRowWithItsTextsAndColour) {
  const std::string a = Dir.Path + "/a/";
  Recording(a, "r2");
  Recording(a, "r1", 7, "uwaga");
  Recording(a, "r3");
  TCRV3FileList& list = NewList(a);
  FileListManager().SetFileList(&list);
  ASSERT_EQ(View->RowCount(), 3);
  EXPECT_EQ(RowTexts(0), (std::vector<std::string>{"7", "r1", "U1>", "uwaga"}));
  EXPECT_EQ(RowTexts(1), (std::vector<std::string>{"-1", "r2", "", ""}));
  EXPECT_EQ(RowTexts(2), (std::vector<std::string>{"-1", "r3", "", ""}));
  // The device's windows hear of the new files once.
  EXPECT_EQ(Changes, 1);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(NodeAt(r), list.GetNode(size_t(r)));
    EXPECT_FALSE(Cell(r).data(Qt::DecorationRole).value<QIcon>().isNull());
  }
  EXPECT_EQ(RedPixels(0, "FileViewSeen"), 0);

  // A downloaded file comes in unseen: its row alone is drawn red.
  Recording(a, "r4");
  list.AddFile("FAULT", a + "FAULT/r4.cfg");
  ASSERT_EQ(View->RowCount(), 4);
  EXPECT_EQ(RowTexts(3)[1], "r4");
  EXPECT_EQ(Cell(3, 1).data(Qt::ForegroundRole).value<QBrush>().color(), ReadableOn(Qt::red, Qt::white));
  EXPECT_GT(RedPixels(3, "FileViewUnseen"), 10);
  EXPECT_EQ(RedPixels(2, "FileViewUnseen"), 0);
  // Opened once, it is seen and drawn as the others.
  list.FindNode("FAULT", "r4")->Seen = true;
  View->Repaint();
  EXPECT_EQ(RedPixels(3, "FileViewSeenAgain"), 0);
}

// Enter on a row opens it as a double click does: the file counts as seen afterwards.
TEST_F(MainFileViewTest, EnterOnARowOpensItAsADoubleClickDoes) {
  // Whatever the opening asks (no viewer here to open the recording) is answered.
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  const std::string a = Dir.Path + "/a/";
  Recording(a, "r1");
  TCRV3FileList& list = NewList(a);
  FileListManager().SetFileList(&list);
  Recording(a, "r2");
  TFileNode* fresh = list.AddFile("FAULT", a + "FAULT/r2.cfg");
  ASSERT_EQ(View->RowCount(), 2);
  ASSERT_TRUE(FileListManager().IsUnseen(fresh));
  View->show();
  View->setFocus();
  int row = 0;
  while (NodeAt(row) != fresh) ++row;
  // The row the keyboard is on, not selected (as after F6 into the list).
  View->selectionModel()->setCurrentIndex(Cell(row), QItemSelectionModel::NoUpdate);
  View->clearSelection();
  QTest::keyClick(View.get(), Qt::Key_Return);
  EXPECT_FALSE(FileListManager().IsUnseen(fresh));
}

TEST_F(MainFileViewTest, AnotherDeviceReplacesEveryRowAndARemovedFileTakesOnlyItsRow) {
  const std::string a = Dir.Path + "/a/", b = Dir.Path + "/b/";
  for (const char* n : {"a1", "a2", "a3"}) Recording(a, n);
  for (const char* n : {"b1", "b2"}) Recording(b, n);
  TCRV3FileList& first = NewList(a);
  TCRV3FileList& second = NewList(b);
  FileListManager().SetFileList(&first);
  ASSERT_EQ(View->RowCount(), 3);
  FileListManager().SetFileList(&second);
  ASSERT_EQ(View->RowCount(), 2);
  EXPECT_EQ(RowTexts(0)[1], "b1");
  EXPECT_EQ(RowTexts(1)[1], "b2");
  for (size_t i = 0; i < first.Count(); ++i) EXPECT_FALSE(first.GetNode(i)->HasRow);
  EXPECT_FALSE(View->IndexOf(*first.GetNode(0)).isValid());

  FileListManager().SetFileList(&first);
  ASSERT_EQ(View->RowCount(), 3);
  first.DeleteNode(first.FindNode("FAULT", "a2"));
  EXPECT_EQ(first.FindNode("FAULT", "a2"), nullptr);
  EXPECT_NE(first.FindNode("FAULT", "a3"), nullptr);
  EXPECT_EQ(first.FindNode("fault", "a3"), nullptr);  // names are exact here
  ASSERT_EQ(View->RowCount(), 2);
  EXPECT_EQ(RowTexts(0)[1], "a1");
  EXPECT_EQ(RowTexts(1)[1], "a3");

  FileListManager().ClearFileList();
  EXPECT_EQ(View->RowCount(), 0);
}

TEST_F(MainFileViewTest, RowsAddedAndRemovedInOneUpdateReachTheTreeAtItsEnd) {
  const std::string a = Dir.Path + "/a/";
  for (const char* n : {"x1", "x2", "x3", "x4"}) Recording(a, n);
  TCRV3FileList& list = NewList(a);
  list.EnsureLoaded();
  TFileNode& x1 = *list.GetNode(0);
  TFileNode& x2 = *list.GetNode(1);
  TFileNode& x3 = *list.GetNode(2);
  TFileNode& x4 = *list.GetNode(3);
  View->AddRow(x1);
  View->AddRow(x2);
  View->BeginUpdate();
  View->AddRow(x3);
  View->AddRow(x4);
  EXPECT_EQ(View->RowCount(), 2);  // not yet in the tree
  EXPECT_EQ(View->RowNodes(), (std::vector<TFileNode*>{&x1, &x2, &x3, &x4}));
  View->RemoveRow(x1);  // shown: leaves at the end
  View->RemoveRow(x4);  // never shown: gone at once
  EXPECT_EQ(View->RowNodes(), (std::vector<TFileNode*>{&x2, &x3}));
  View->EndUpdate();
  ASSERT_EQ(View->RowCount(), 2);
  EXPECT_EQ(NodeAt(0), &x2);
  EXPECT_EQ(NodeAt(1), &x3);
  EXPECT_FALSE(View->IndexOf(x1).isValid());
  EXPECT_FALSE(View->IndexOf(x4).isValid());
  EXPECT_EQ(View->IndexOf(x3).row(), 1);
}

TEST_F(MainFileViewTest, RowsGoneInSeveralRunsLeaveTogetherAndTheRestKeepTheirTexts) {
  const std::string a = Dir.Path + "/a/";
  for (int i = 1; i <= 7; ++i) Recording(a, "y" + std::to_string(i), i);
  TCRV3FileList& list = NewList(a);
  FileListManager().SetFileList(&list);
  ASSERT_EQ(View->RowCount(), 7);
  View->BeginUpdate();
  for (int i : {0, 2, 3, 6}) View->RemoveRow(*NodeAt(i));
  EXPECT_EQ(View->RowCount(), 7);  // still drawn until the update ends
  View->EndUpdate();
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"y2", "y5", "y6"}));
  EXPECT_EQ(RowTexts(1), (std::vector<std::string>{"5", "y5", "U1>", ""}));
  for (int r = 0; r < 3; ++r) EXPECT_EQ(View->IndexOf(*NodeAt(r)).row(), r);
}

TEST_F(MainFileViewTest, SortingByAHeaderKeepsTheSelectedFilesSelected) {
  const std::string a = Dir.Path + "/a/";
  Recording(a, "b", 1, "zeta");
  Recording(a, "c", 2, "alfa");
  Recording(a, "a", 3, "mi");
  TCRV3FileList& list = NewList(a);
  FileListManager().SetFileList(&list);
  View->model()->setHeaderData(3, Qt::Horizontal, "Komentarz");
  EXPECT_EQ(View->model()->headerData(3, Qt::Horizontal).toString().toStdString(), "Komentarz");
  ASSERT_EQ(ShownNames(), (std::vector<std::string>{"a", "b", "c"}));
  View->selectionModel()->select(Cell(1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  View->setCurrentIndex(Cell(1));
  TFileNode* b = NodeAt(1);

  View->SortBy(3, false);  // comment
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(View->SelectedNodes(), (std::vector<TFileNode*>{b}));
  EXPECT_EQ(View->currentIndex().row(), 2);
  View->SortBy(1, true);  // file name, descending
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(View->SelectedNodes(), (std::vector<TFileNode*>{b}));
  EXPECT_EQ(RowTexts(1), (std::vector<std::string>{"1", "b", "U1>", "zeta"}));

  // A file downloaded now comes in at the end; the selection stays on its file.
  Recording(a, "0");
  list.AddFile("FAULT", a + "FAULT/0.cfg");
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"c", "b", "a", "0"}));
  EXPECT_EQ(View->SelectedNodes(), (std::vector<TFileNode*>{b}));
}

// The delete question ("Czy przenieść zbiór do kosza" as the setting is at first) opens
// on No: Enter and Esc on the real box keep the set, for one file and for several (the
// box with the "to all" buttons); Yes deletes.
TEST_F(MainFileViewTest, DeletingASetAsksAndEnterOrEscKeepsIt) {
  const std::string a = Dir.Path + "/a/";
  Recording(a, "x", 1);
  Recording(a, "y", 2);
  TCRV3FileList& list = NewList(a);
  FileListManager().SetFileList(&list);
  ASSERT_EQ(ShownNames(), (std::vector<std::string>{"x", "y"}));
  TQtDialogService real;
  TScopedDialogService use(real);
  TMessageBoxAnswers boxes;
  auto select = [&](std::vector<int> Rows) {
    View->selectionModel()->clearSelection();
    for (int r : Rows) View->selectionModel()->select(Cell(r), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  select({0});
  boxes.Key(Qt::Key_Return);
  boxes.Key(Qt::Key_Escape);
  EXPECT_EQ(FileListManager().DeleteSelected(), 0);
  EXPECT_EQ(FileListManager().DeleteSelected(), 0);
  select({0, 1});
  for (int i = 0; i < 2; ++i) boxes.Key(Qt::Key_Return);
  EXPECT_EQ(FileListManager().DeleteSelected(), 0);
  for (int i = 0; i < 2; ++i) boxes.Key(Qt::Key_Escape);
  EXPECT_EQ(FileListManager().DeleteSelected(), 0);
  ASSERT_EQ(boxes.Asked(), 6u);
  EXPECT_EQ(boxes.Texts()[0], "Czy przenieść zbiór do kosza: " + a + "FAULT/x.cfg?");
  for (QMessageBox::StandardButton d : boxes.Defaults()) EXPECT_EQ(d, QMessageBox::No);
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(fs::exists(a + "FAULT/x.dat"));
  EXPECT_TRUE(fs::exists(a + "FAULT/y.cfg"));
  select({1});
  boxes.Button(QMessageBox::Yes);
  EXPECT_EQ(FileListManager().DeleteSelected(), 1);
  EXPECT_FALSE(fs::exists(a + "FAULT/y.cfg"));
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"x"}));
}

}  // namespace
