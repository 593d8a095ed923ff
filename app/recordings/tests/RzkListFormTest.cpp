// The recordings window against a fake recorder that answers with fixture lists:
// rows, details, sorting, clipboard, archive days, permissions and status panels.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QTabBar>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include "CommaLocale.h"
#include "ReadableColour.h"
#include "FakeDeviceInterf.h"
#include "GuiImages.h"
#include "Language.h"
#include "MessageBoxAnswers.h"
#include "PaneText.h"
#include "ProgCfg.h"
#include "RzkListForm.h"
#include "ScriptedDialogService.h"
#include "TempFolder.h"
#include "ToolUnit.h"
#include "XmlTools.h"
#include "dlgSelectClrMode.h"

using namespace corvanta;

namespace {

// A recorder whose every job the test answers by hand.
class TFakeRecorder : public apptest::TFakeDevice, public ICRV3RecorderInterf {
public:
  TDoObject* AckRecording(TDoTarget T, const std::string& C, const std::string& N) override {
    return Job(T, "REC_ACK " + C + " " + N);
  }
  TDoObject* MoveToArchive(TDoTarget T, const std::string& C, const std::string& N) override {
    return Job(T, "REC_SHIFTTOARCHIW " + C + " " + N);
  }
  TDoObject* AckAll(TDoTarget T, const std::string& C) override { return Job(T, "REC_ACK " + C + " *"); }
  TDoObject* DeleteRecording(TDoTarget T, const std::string& C, const std::string& N) override {
    return Job(T, "REC_DELFILE " + C + " " + N);
  }
  TDoObject* ClearRecorder(TDoTarget T, const std::string& C, char Mode) override {
    return Job(T, "REC_CLR " + C + " " + Mode);
  }
  TDoObject* ReadRecordingList(TDoTarget T, const std::string& C) override { return Job(T, "REC_READLIST " + C); }
  TDoObject* ReadArchiveFolders(TDoTarget T, const std::string& C) override {
    return Job(T, "REC_READARCHIWFOLDERS " + C);
  }
  TDoObject* ReadArchiveList(TDoTarget T, const std::string& C, const std::string& F) override {
    return Job(T, "REC_READARCHIWLIST " + C + " " + F);
  }
  TDoObject* DeleteArchiveDay(TDoTarget T, const std::string& C, const std::string& D) override {
    return Job(T, "REC_DELARCHIWDAY " + C + " " + D);
  }
  TDoObject* BuildArchiveDayIndex(TDoTarget T, const std::string& C, const std::string& D) override {
    TDoObject* job = Job(T, "REC_BUILDONEARCHIWSPS " + C + " " + D);
    job->SetCommand("REC_BUILDONEARCHIWSPS=" + C + "," + D);
    return job;
  }
  TDoObject* ReadRecording(TDoTarget T, const std::string& C, const std::string& Dest, const std::string& N) override {
    return Job(T, "REC_READ " + C + " " + Dest + " " + N);
  }
  TDoObject* SetTestMode(TDoTarget T, bool V) override { return Job(T, std::string("REC_TESTMODE ") + (V ? "1" : "0")); }
  TDoObject* DisableRecorder(TDoTarget T, bool V) override {
    return Job(T, std::string("REC_DISABLE ") + (V ? "1" : "0"));
  }
  bool GetContenerCaps(const std::string&, TContenerCaps& C) override {
    C = Caps;
    return true;
  }
  void ShowStartRecorder(const std::string& C, QWidget*) override { Commands.push_back("START " + C); }
  bool HasRecordFile(const std::string&, const std::string& Name) override { return OnDisk.count(Name) > 0; }

  TContenerCaps Caps{true, true, true, true, true};
  std::set<std::string> OnDisk;
};

class RzkListFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitProgCfg();
    for (auto reg : {&XmlRegister<TRecorderInfoList>, &XmlRegister<TRecorderInfoItem>,
                     &XmlRegister<TRecorderArchiwFolderList>, &XmlRegister<TRecorderArchiwFolderItem>})
      reg(raERROR);
    InitRzkList();
    InitDlgSelectClrMode();
    Form = new TRzkListForm;
    Form->resize(900, 420);
    Form->SetContenerName("FAULT");
    Form->SetContenerCaption("Zakłócenia");
    Form->SetRecorder(&Rec);
    Form->SetDevice(&Rec);
    Form->show();
    QApplication::processEvents();  // AfterShow: texts and permissions
  }
  void TearDown() override { delete Form; }

  // The last job of a command, answered with Xml and Code and delivered to the window.
  void Answer(const std::string& Command, const std::string& Xml, int32_t Code = 0) {
    TDoObject* job = nullptr;
    for (size_t i = Rec.Jobs.size(); i-- > 0;)
      if (Rec.Commands[i].rfind(Command, 0) == 0) {
        job = Rec.Jobs[i];
        break;
      }
    ASSERT_NE(job, nullptr) << Command;
    job->SetOutStr(Xml);
    job->ResultCode = Code;
    TGuiMessage m{job->Target.Msg, reinterpret_cast<uintptr_t>(job), static_cast<uintptr_t>(Code), job};
    Form->Perform(m);
    EXPECT_TRUE(job->Delivered) << Command;
  }
  // An RZK_INFO_LIST with items "ID|RMT_NAME|extra attributes".
  static std::string List(const std::vector<std::string>& Items, const std::string& Day = "") {
    std::string xml = "<RZK_INFO_LIST" + (Day.empty() ? std::string() : " ARCHIW=\"1\" ARCHIWPATH=\"" + Day + "\"") + ">";
    for (const std::string& i : Items) {
      const size_t bar = i.find('|'), bar2 = i.find('|', bar + 1);
      xml += "<RZK_INFO_ITEM ID=\"" + i.substr(0, bar) + "\" RMT_NAME=\"" + i.substr(bar + 1, bar2 - bar - 1) + "\" " +
             (bar2 == std::string::npos ? "" : i.substr(bar2 + 1)) + "/>";
    }
    return xml + "</RZK_INFO_LIST>";
  }
  std::vector<std::string> Column(int C) const {
    std::vector<std::string> out;
    for (int i = 0; i < Form->List->topLevelItemCount(); ++i)
      out.push_back(Form->List->topLevelItem(i)->text(C).toStdString());
    return out;
  }
  int Count(const std::string& Command) const {
    return int(std::count_if(Rec.Commands.begin(), Rec.Commands.end(),
                             [&](const std::string& c) { return c.rfind(Command, 0) == 0; }));
  }
  void Select(int Row) {
    Form->List->clearSelection();
    Form->List->setCurrentItem(Form->List->topLevelItem(Row));
  }

  TScopedRegNodeList Registry;
  TScopedDictionary Dict;
  TempConfigHome Home;
  TFakeRecorder Rec;
  TRzkListForm* Form = nullptr;
};

using Strings = std::vector<std::string>;

TEST_F(RzkListFormTest, ListAnswersFillRowsDetailsAndRemoveWhatTheDeviceDropped) {
  EXPECT_EQ(Form->windowTitle().toStdString(), "Zakłócenia: Rec1");
  ASSERT_EQ(Count("REC_READLIST FAULT"), 1);
  Answer("REC_READLIST",
         List({"1|\\FAULT\\a.cfg|WZW_TIME=\"2023.03.15 12:00:00.000\" LENGTH=\"1.25\" FILE_SIZE=\"2048\" PRIORITY=\"3\"",
               "5|\\fault\\TeSt\\b.cfg|REASONCODE=\"5\"", "7|\\FAULT\\c.cfg|REASON=\"Zwarcie\" ACK=\"1\""}));
  // Sorted by ID, descending; positions counted from 1.
  EXPECT_EQ(Column(1), (Strings{"7", "5T", "1"}));
  EXPECT_EQ(Column(0), (Strings{"1", "2", "3"}));
  EXPECT_EQ(Column(2), (Strings{"", "TAK", ""}));
  EXPECT_EQ(Column(5), (Strings{"Zwarcie", "Kod=5", ""}));
  EXPECT_EQ(Column(9)[2], LocaleDecimals("2.00 kB"));
  EXPECT_EQ(Column(4)[2], LocaleDecimals("1.25"));  // shown as the size is: the user's separator
  EXPECT_EQ(Column(3)[2], "2023.03.15 12:00:00.000");
  EXPECT_GT(Form->List->columnWidth(3), Form->List->fontMetrics().horizontalAdvance("2023.03.15 12:00:00.000"));
  // The first row came selected, its details shown.
  EXPECT_EQ(Form->IdLabel->text().toStdString(), "7");
  EXPECT_EQ(Form->ReasonEdit->text().toStdString(), "Zwarcie");
  Select(2);
  // The detail shows the trigger time as the list does, whole and from its start.
  EXPECT_EQ(Form->TriggerEdit->text().toStdString(), "2023.03.15 12:00:00.000");
  EXPECT_EQ(Form->TriggerEdit->cursorPosition(), 0);
  EXPECT_GT(Form->TriggerEdit->minimumWidth(),
            Form->TriggerEdit->fontMetrics().horizontalAdvance(Form->TriggerEdit->text()));
  EXPECT_EQ(Form->FileNameEdit->text().toStdString(), "\\FAULT\\a.cfg");
  // A recorder's usual file name fits the field; a longer one is in its tip.
  EXPECT_GT(Form->FileNameEdit->minimumWidth(), Form->FileNameEdit->fontMetrics().horizontalAdvance("A:\\R_FAULT\\R00002.cfg"));
  EXPECT_EQ(Form->FileNameEdit->toolTip(), Form->FileNameEdit->text());
  EXPECT_EQ(Form->SizeEdit->text().toStdString(), LocaleDecimals("2.00 kB"));
  EXPECT_EQ(Form->PriorityEdit->text().toStdString(), "3");

  // The next answer lacks 5T: its row goes, the others keep their rows and selection.
  QTreeWidgetItem* kept = Form->List->topLevelItem(2);
  Answer("REC_READLIST", List({"1|\\FAULT\\a.cfg|ACK=\"1\"", "7|\\FAULT\\c.cfg"}));
  EXPECT_EQ(Column(1), (Strings{"7", "1"}));
  EXPECT_EQ(Form->List->topLevelItem(1), kept);
  EXPECT_TRUE(kept->isSelected());
  EXPECT_EQ(kept->text(7).toStdString(), TakNieLang(true));
  // A failed answer changes nothing.
  Form->RefreshData();
  Answer("REC_READLIST", List({}), 5);
  EXPECT_EQ(Column(1), (Strings{"7", "1"}));
}

// A long answer goes into the list a step at a time, the program answering between the
// steps; a later answer while one is taken is the one the list shows.
TEST_F(RzkListFormTest, ALongAnswerFillsTheListInStepsAndTheProgramAnswersBetween) {
  struct TStep {
    int Was = TRzkListForm::FillStep;
    ~TStep() { TRzkListForm::FillStep = Was; }
  } restore;
  TRzkListForm::FillStep = 3;
  auto items = [](int From, int To) {
    Strings out;
    for (int i = From; i <= To; ++i) out.push_back(std::to_string(i) + "|\\FAULT\\r" + std::to_string(i) + ".cfg");
    return out;
  };
  auto ids = [](int From, int To) {
    Strings out;
    for (int i = To; i >= From; --i) out.push_back(std::to_string(i));
    return out;
  };
  bool between = false;
  int rowsThen = -1;
  QTimer::singleShot(0, [&] {
    between = Form->Filling();
    rowsThen = Form->List->topLevelItemCount();
  });
  Answer("REC_READLIST", List(items(1, 10)));
  EXPECT_TRUE(Form->Filling());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Filling(); }, 10000));
  EXPECT_TRUE(between);
  EXPECT_LT(rowsThen, 10);
  EXPECT_EQ(Column(1), ids(1, 10));
  Strings positions;
  for (int i = 1; i <= 10; ++i) positions.push_back(std::to_string(i));
  EXPECT_EQ(Column(0), positions);
  EXPECT_EQ(Form->IdLabel->text().toStdString(), "10");

  // The next answer is given up for a later one before its steps are done.
  Form->RefreshData();
  Answer("REC_READLIST", List(items(1, 8)));
  ASSERT_TRUE(Form->Filling());
  Form->RefreshData();
  Answer("REC_READLIST", List(items(5, 12)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Filling(); }, 10000));
  EXPECT_EQ(Column(1), ids(5, 12));
  // Into an empty view, its order turned by a click on the ID column while its rows are
  // made: every row in the new order.
  Form->RefreshData();
  Answer("REC_READLIST", List({}));
  ASSERT_EQ(Form->List->topLevelItemCount(), 0);
  Form->RefreshData();
  Answer("REC_READLIST", List(items(20, 29)));
  // One step at a time (a wait that takes every event would take every step at once).
  QElapsedTimer waited;
  waited.start();
  while (Form->List->topLevelItemCount() == 0 && waited.elapsed() < 10000) QCoreApplication::processEvents();
  ASSERT_GT(Form->List->topLevelItemCount(), 0);
  ASSERT_TRUE(Form->Filling());
  QHeaderView* header = Form->List->header();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Filling(); }, 10000));
  Strings ascending = ids(20, 29);
  std::reverse(ascending.begin(), ascending.end());
  EXPECT_EQ(Column(1), ascending);
  EXPECT_EQ(Column(0), positions);
}

TEST_F(RzkListFormTest, ColumnsSortAndTheClipboardGetsTheRowsAsDelimitedText) {
  Answer("REC_READLIST", List({"2|\\F\\b x|LENGTH=\"9\" FILE_SIZE=\"100\" REASON=\"a;b\"",
                               "3|\\F\\c|LENGTH=\"1\" FILE_SIZE=\"900\" REASON=\"q&quot;\"",
                               "1|\\F\\a|LENGTH=\"5\" FILE_SIZE=\"500\""}));
  QHeaderView* header = Form->List->header();
  struct {
    int Column;
    Strings Ids;
  } clicks[] = {
      {0, {"3", "2", "1"}},   // "lp." keeps the order
      {4, {"3", "1", "2"}},   // length, ascending
      {4, {"2", "1", "3"}},   // the same column again: descending
      {9, {"2", "1", "3"}},   // size, ascending
      {10, {"1", "2", "3"}},  // remote name
      {1, {"1", "2", "3"}},   // ID
  };
  for (const auto& c : clicks) {
    header->sectionClicked(c.Column);
    EXPECT_EQ(Column(1), c.Ids) << c.Column;
    EXPECT_EQ(Column(0), (Strings{"1", "2", "3"}));
  }
  const std::string no = TakNieLang(false);
  // The size holds a blank, so it is quoted as the remote name with one.
  EXPECT_EQ(Form->ClipboardText(),
            LocaleDecimals("1;;;5;;0;" + no + ";;\"0.49 kB\";\\F\\a\r\n"  // 500 / 1024
                           "2;;;9;\"a;b\";0;" + no + ";;\"0.10 kB\";\"\\F\\b x\"\r\n"
                           "3;;;1;\"q\"\"\";0;" + no + ";;\"0.88 kB\";\\F\\c\r\n"));
  Form->CopyToClbAct->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), Form->ClipboardText());
}

// The window opens with the keyboard in its list, and Enter on a row downloads it as a
// double click does.
TEST_F(RzkListFormTest, TheKeyboardStartsInTheListAndEnterDownloadsARow) {
  EXPECT_EQ(Form->focusWidget(), Form->List);
  Answer("REC_READLIST", List({"4|\\F\\d", "3|\\F\\c"}));
  // The row the keyboard is on, not selected.
  Form->List->clearSelection();
  Form->List->setCurrentItem(Form->List->topLevelItem(1), 0, QItemSelectionModel::NoUpdate);
  const size_t before = Rec.Commands.size();
  QTest::keyClick(Form->List, Qt::Key_Return);
  ASSERT_EQ(Rec.Commands.size(), before + 1);
  EXPECT_EQ(Rec.Commands.back(), "REC_READ FAULT /tmp/FAULT/* \\F\\c");
}

TEST_F(RzkListFormTest, JobsOfTheActionsAndTheirRepliesWithPermissions) {
  Rec.OnDisk = {"x.cfg"};
  Answer("REC_READLIST", List({"4|\\F\\d|PC_FNAME=\"x.cfg\"", "3|\\F\\c"}));
  EXPECT_EQ(Form->List->topLevelItem(0)->foreground(1).color(), QColor(0, 0, 255));  // on disk: blue
  EXPECT_EQ(Form->List->topLevelItem(1)->foreground(1).color(), QColor(0, 0, 0));
  Select(1);
  Form->ReadRzkAct->trigger();
  EXPECT_EQ(Rec.Commands.back(), "REC_READ FAULT /tmp/FAULT/* \\F\\c");
  Form->AckRzkAct->trigger();
  EXPECT_EQ(Rec.Commands.back(), "REC_ACK FAULT \\F\\c");
  Answer("REC_ACK", "");
  EXPECT_EQ(Count("REC_READLIST"), 2);  // acknowledged: the list is read again
  // A move the device does not implement takes acknowledge and move away for good.
  Form->ShiftToArchiwAct->trigger();
  Answer("REC_SHIFTTOARCHIW", "", 201);
  EXPECT_FALSE(Form->AckRzkAct->isEnabled());
  EXPECT_FALSE(Form->ShiftToArchiwAct->isEnabled());
  Answer("REC_READLIST", List({"4|\\F\\d", "3|\\F\\c"}));
  Select(0);
  EXPECT_FALSE(Form->AckRzkAct->isEnabled());
  EXPECT_TRUE(Form->ReadRzkAct->isEnabled());

  // Questions answered through the dialog service.
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  dialogs.AnswerMessage(mrNo);
  Form->AckAllAct->trigger();
  EXPECT_EQ(Count("REC_ACK FAULT *"), 0);
  dialogs.AnswerMessage(mrYes);
  Form->AckAllAct->trigger();
  EXPECT_EQ(Count("REC_ACK FAULT *"), 1);
  // Test mode and block switch on unless the state says they are on.
  Rec.State.AddParam("TESTMODE", "1");
  Rec.State.AddParam("BLOCKED", "0");
  TGuiMessage state{WM_DEV_STATE, 0, 0, {}, 0};
  Form->Perform(state);
  dialogs.AnswerMessage(mrYes);
  Form->TestModeAct->trigger();
  dialogs.AnswerMessage(mrYes);
  Form->BlokadaAct->trigger();
  EXPECT_EQ(Count("REC_TESTMODE 0"), 1);
  EXPECT_EQ(Count("REC_DISABLE 1"), 1);
  // Delete all sends the mode chosen in the clear-mode dialog.
  dialogs.AnswerModal([](QDialog& d) {
    static_cast<TdlgSelectClrModeForm&>(d).Items[2]->setChecked(true);
    d.accept();
  });
  Form->DelAllAct->trigger();
  EXPECT_EQ(Rec.Commands.back(), "REC_CLR FAULT A");
  dialogs.AnswerMessage(mrOk);
  Answer("REC_CLR", "");
  EXPECT_TRUE(dialogs.Done());
  Form->StartRzkAct->trigger();
  EXPECT_EQ(Rec.Commands.back(), "START FAULT");
}

// Deleting in the device asks first, naming every recording chosen; Enter and Esc on the
// real box keep them, only Yes sends the deletes.
TEST_F(RzkListFormTest, DeletingInTheDeviceAsksNamingTheRecordingsAndEnterOrEscKeepsThem) {
  Answer("REC_READLIST", List({"4|\\F\\d", "3|\\F\\c", "2|\\F\\TEST\\b"}));
  Form->List->clearSelection();
  Form->List->topLevelItem(0)->setSelected(true);
  Form->List->topLevelItem(2)->setSelected(true);
  ASSERT_TRUE(Form->DelFileAct->isEnabled());
  TQtDialogService real;
  TScopedDialogService use(real);
  TMessageBoxAnswers boxes;
  boxes.Key(Qt::Key_Return);
  boxes.Key(Qt::Key_Escape);
  for (int i = 0; i < 2; ++i) Form->DelFileAct->trigger();
  ASSERT_EQ(boxes.Asked(), 2u);
  EXPECT_EQ(boxes.Texts()[0],
            "Czy na pewno skasować w urządzeniu rejestracje (pliki nie pobrane przepadną)?\n"
            "4  \\F\\d\n2T  \\F\\TEST\\b");
  EXPECT_EQ(boxes.Defaults()[0], QMessageBox::No);
  EXPECT_EQ(Count("REC_DELFILE"), 0);
  boxes.Button(QMessageBox::Yes);
  Form->DelFileAct->trigger();
  EXPECT_EQ(boxes.Pending(), 0u);
  EXPECT_EQ(Count("REC_DELFILE FAULT \\F\\d"), 1);
  EXPECT_EQ(Count("REC_DELFILE FAULT \\F\\TEST\\b"), 1);
  EXPECT_EQ(Count("REC_DELFILE FAULT \\F\\c"), 0);
}

// The pane's line of a delete names the device, as every other line does, says the
// outcome in words and keeps the recording's device path whole.
TEST_F(RzkListFormTest, ADeleteOnTheDeviceIsSaidWithTheDevicesName) {
  const struct {
    int32_t Code;
    const char* Said;
    const char* Line;
  } cases[] = {{0, "OK", "Rec1: Skasowano w urządzeniu plik A:\\R_FAULT\\new.cfg"},
               {201, "Brak pliku", "Rec1: Nie skasowano w urządzeniu pliku A:\\R_FAULT\\new.cfg: Brak pliku"}};
  for (const auto& c : cases) {
    std::vector<std::string> said;
    Form->OnMsgOut = [&](const std::string& Text) { said.push_back(Text); };
    Answer("REC_READLIST", List({"6|A:\\R_FAULT\\new.cfg"}));
    Select(0);
    TScriptedDialogService dialogs;
    TScopedDialogService use(dialogs);
    dialogs.AnswerMessage(mrYes);
    Form->DelFileAct->trigger();
    ASSERT_FALSE(Rec.Jobs.empty());
    TDoObject* job = Rec.Jobs.back();
    job->SetCommand("REC_DELFILE=FAULT,A:\\R_FAULT\\new.cfg");
    job->SetErrStr(c.Said);
    Answer("REC_DELFILE", "", c.Code);
    ASSERT_EQ(said.size(), 1u) << c.Line;
    EXPECT_EQ(PanePlainText(said[0]), c.Line);
    EXPECT_EQ(PaneDriverMessage(said[0]).Severity, c.Code == 0 ? TSeverity::Normal : TSeverity::Error) << c.Line;
  }
}

// A long choice names its first recordings and how many more.
TEST(RzkDeleteQuestion, NamesTheFirstRecordingsAndCountsTheRest) {
  std::vector<std::unique_ptr<TRzkItem>> owned;
  std::vector<TRzkItem*> items;
  for (int id : {1, 2, 3, 4}) {
    owned.push_back(std::make_unique<TRzkItem>());
    owned.back()->ID = id;
    owned.back()->RemoteName = "r" + std::to_string(id);
    items.push_back(owned.back().get());
  }
  EXPECT_EQ(RzkDeleteQuestion("Q ?", items, 2), "Q ?\n1  r1\n2  r2\n... (+2)");
  EXPECT_EQ(RzkDeleteQuestion("Q ?", items, 4), "Q ?\n1  r1\n2  r2\n3  r3\n4  r4");
}

TEST_F(RzkListFormTest, StatusPanelsFollowTheDeviceState) {
  struct {
    std::vector<std::pair<const char*, const char*>> State;
    Strings Texts;
    QColor First;
  } cases[] = {
      {{}, {"", "", ""}, QColor(128, 128, 128)},
      // A recorder whose status never says whether it writes (a version-2 Trvk): nothing
      // is shown for it rather than "???".
      {{{"AWARIA", "0"}, {"PICKUP", "0"}, {"NEW_DATA", "1"}}, {"", "", ""}, QColor(128, 128, 128)},
      {{{"FAULT_WR", "0"}, {"BLOCKED", "0"}, {"TESTMODE", "0"}}, {"Gotowy", "Nie zablokowany", "Tryb NORMAL"}, QColor(0, 128, 0)},
      {{{"FAULT_WR", "1"}, {"TESTMODE", "1"}}, {"Trwa zapis...", "", "Tryb TEST"}, QColor(0, 255, 0)},
      {{{"FAULT_WR", "1"}, {"BLOCKED", "1"}}, {"Zablokowany", "Zablokowany", ""}, QColor(255, 0, 0)},
  };
  for (const auto& c : cases) {
    Rec.State.Clear();
    for (const auto& [n, v] : c.State) Rec.State.AddParam(n, v);
    TGuiMessage m{WM_DEV_STATE, 0, 0, {}, 0};
    Form->Perform(m);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(Form->StatePanels[i]->text().toStdString(), c.Texts[i]) << i;
      // Bold and centred, every text fits its panel.
      EXPECT_GT(Form->StatePanels[i]->width(),
                Form->StatePanels[i]->fontMetrics().horizontalAdvance(Form->StatePanels[i]->text()))
          << c.Texts[i];
    }
    // The state's colour, as dark as it must be to read on the status bar.
    const QColor bar = Form->StatusBar->palette().color(QPalette::Window);
    EXPECT_EQ(Form->StatePanels[0]->palette().color(QPalette::WindowText), ReadableOn(c.First, bar));
    EXPECT_GE(ContrastRatio(Form->StatePanels[0]->palette().color(QPalette::WindowText), bar), kReadableContrast);
  }
}

// A device without a connection: what it said last no longer stands; back, it shows again.
TEST_F(RzkListFormTest, StatusPanelsOfALostDeviceAreUnknown) {
  for (const auto& [n, v] : {std::pair{"FAULT_WR", "1"}, {"BLOCKED", "0"}, {"TESTMODE", "0"}}) Rec.State.AddParam(n, v);
  TGuiMessage state{WM_DEV_STATE, 0, 0, {}, 0};
  Form->Perform(state);
  ASSERT_EQ(Form->StatePanels[0]->text().toStdString(), "Trwa zapis...");
  Rec.Connected = false;
  TGuiMessage thread{WM_DEVTHREAD_STATE, 0, 0, {}, 0};
  Form->Perform(thread);
  EXPECT_EQ(Form->StatePanels[0]->text().toStdString(), "???");
  EXPECT_EQ(Form->StatePanels[0]->palette().color(QPalette::WindowText),
            ReadableOn(QColor(128, 128, 128), Form->StatusBar->palette().color(QPalette::Window)));
  EXPECT_EQ(Form->StatePanels[1]->text().toStdString(), "");
  EXPECT_EQ(Form->StatePanels[2]->text().toStdString(), "");
  Form->Perform(state);  // a state message of the lost device changes nothing
  EXPECT_EQ(Form->StatePanels[0]->text().toStdString(), "???");
  Rec.Connected = true;
  Form->Perform(thread);
  EXPECT_EQ(Form->StatePanels[0]->text().toStdString(), "Trwa zapis...");
  EXPECT_EQ(Form->StatePanels[1]->text().toStdString(), "Nie zablokowany");
}

// In a dark scheme every row reads (black rows on a dark list read at 1.9:1): a row not
// on disk has the scheme's text, one on disk a blue light enough for the list, and a row of
// an archive day the text that reads on the day's colour.
TEST_F(RzkListFormTest, EveryRowReadsInADarkScheme) {
  QPalette dark = Form->List->palette();
  dark.setColor(QPalette::Base, QColor(0x3D, 0x3D, 0x3D));
  dark.setColor(QPalette::Text, Qt::white);
  Form->List->setPalette(dark);
  auto checkRows = [&](const char* What) {
    ASSERT_GT(Form->List->topLevelItemCount(), 0) << What;
    for (int i = 0; i < Form->List->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* row = Form->List->topLevelItem(i);
      const QVariant fg = row->data(1, Qt::ForegroundRole), bg = row->data(1, Qt::BackgroundRole);
      const QColor text = fg.isValid() ? fg.value<QBrush>().color() : dark.color(QPalette::Text);
      const QColor back = bg.isValid() ? bg.value<QBrush>().color() : dark.color(QPalette::Base);
      EXPECT_GE(ContrastRatio(text, back), kReadableContrast) << What << " row " << i;
    }
  };
  Rec.OnDisk = {"x.cfg"};
  Answer("REC_READLIST", List({"4|\\F\\d|PC_FNAME=\"x.cfg\"", "3|\\F\\c"}));
  checkRows("current");
  Form->Tabs->setCurrentIndex(1);
  Answer("REC_READARCHIWFOLDERS", "<RZK_ARCH_FOLDER_LIST><RZK_ARCH_FOLDER_ITEM PATH=\"D1\" CAPTION=\"2026-01-01\"/>"
                                  "</RZK_ARCH_FOLDER_LIST>");
  Form->DayList->setCurrentRow(0);
  Answer("REC_READARCHIWLIST FAULT D1", List({"11|\\A\\x|PC_FNAME=\"x.cfg\"", "12|\\A\\y"}, "D1"));
  checkRows("archive");
}

TEST_F(RzkListFormTest, ArchiveDaysAreReadShownInTheirColoursAndNeverTouchCurrentRows) {
  Answer("REC_READLIST", List({"1|\\F\\a", "2|\\F\\b"}));
  ASSERT_EQ(Form->Tabs->count(), 2);
  Form->Tabs->setCurrentIndex(1);
  ASSERT_EQ(Count("REC_READARCHIWFOLDERS FAULT"), 1);
  Answer("REC_READARCHIWFOLDERS", "<RZK_ARCH_FOLDER_LIST><RZK_ARCH_FOLDER_ITEM PATH=\"D1\" CAPTION=\"2026-01-01\"/>"
                                  "<RZK_ARCH_FOLDER_ITEM PATH=\"D2\" CAPTION=\"2026-01-02\"/></RZK_ARCH_FOLDER_LIST>");
  ASSERT_EQ(Form->DayList->count(), 2);
  EXPECT_TRUE(Form->DayList->isVisible());
  // A day not read yet cannot be ticked.
  QListWidgetItem* d2 = Form->DayList->item(1);
  d2->setCheckState(Qt::Checked);
  EXPECT_EQ(d2->checkState(), Qt::Unchecked);

  // Choosing a day not read yet reads it, without a double click.
  Form->DayList->setCurrentRow(0);
  EXPECT_EQ(Count("REC_READARCHIWLIST FAULT D1"), 1);
  Answer("REC_READARCHIWLIST FAULT D1", List({"11|\\A\\x", "12|\\A\\y"}, "D1"));
  Form->ArchiwReadAllAct->trigger();
  EXPECT_EQ(Count("REC_READARCHIWLIST FAULT D2"), 1);
  EXPECT_EQ(Count("REC_READARCHIWLIST FAULT D1"), 1);  // already read
  Answer("REC_READARCHIWLIST FAULT D2", List({"21|\\A\\z"}, "D2"));
  EXPECT_EQ(Column(1), (Strings{"21", "12", "11"}));
  // Two answers for one day replace only that day; Enter on a day reads it again.
  Form->DayList->setCurrentRow(0);
  QTest::keyClick(Form->DayList, Qt::Key_Return);
  EXPECT_EQ(Count("REC_READARCHIWLIST FAULT D1"), 2);
  Answer("REC_READARCHIWLIST FAULT D1", List({"13|\\A\\w"}, "D1"));
  EXPECT_EQ(Column(1), (Strings{"21", "13"}));
  // Shown days alternate their colours; a read day is bold blue.
  auto rowOf = [&](const char* id) {
    return Form->List->findItems(id, Qt::MatchExactly, 1).value(0);
  };
  EXPECT_EQ(rowOf("13")->background(1).color(), QColor(0xFF, 0xF0, 0xFF));
  EXPECT_EQ(rowOf("21")->background(1).color(), QColor(0xFF, 0xFF, 0xF0));
  EXPECT_TRUE(Form->DayList->item(0)->font().bold());
  EXPECT_EQ(Form->DayList->item(0)->foreground().color(), QColor(0, 0, 255));
  QImage shot = Form->grab().toImage();
  SaveTestImage(shot, "RzkListArchive");
  // The unselected row of the first day, drawn on that day's colour.
  const QRect r = Form->List->visualItemRect(rowOf("13"));
  const int x = Form->List->header()->sectionViewportPosition(5) + 3;  // the empty reason cell
  const QPoint p = Form->List->viewport()->mapTo(Form, QPoint(x, r.center().y()));
  EXPECT_EQ(shot.pixelColor(p), QColor(0xFF, 0xF0, 0xFF)) << p.x() << "," << p.y() << " " << shot.width() << "x" << shot.height();
  // Hide all, show all.
  Form->ArchiwHideAllAct->trigger();
  EXPECT_TRUE(Column(1).empty());
  Form->ArchiwShowAllAct->trigger();
  EXPECT_EQ(Column(1).size(), 2u);

  // Delete day and rebuild: after the question, then read again.
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  Form->DayList->setCurrentRow(1);
  Form->ArchiwRebuildAct->trigger();
  Answer("REC_BUILDONEARCHIWSPS FAULT D2", "");
  EXPECT_EQ(Count("REC_READARCHIWLIST FAULT D2"), 2);
  dialogs.AnswerMessage(mrYes);
  Form->ArchiwDelDayAct->trigger();
  EXPECT_NE(dialogs.Calls().back().Text.find("Czy chcesz usunąć katalog z Archiwum: D2?"), std::string::npos);
  EXPECT_EQ(dialogs.Calls().back().Default, mrNo);
  Answer("REC_DELARCHIWDAY FAULT D2", "");
  EXPECT_EQ(Count("REC_READARCHIWFOLDERS"), 2);
  Answer("REC_DELARCHIWDAY FAULT D2", "", 201);
  EXPECT_FALSE(Form->ArchiwDelDayAct->isEnabled());

  // Back to the current tab: the current rows, untouched by the archive answers.
  Form->Tabs->setCurrentIndex(0);
  EXPECT_EQ(Column(1), (Strings{"2", "1"}));
}

TEST_F(RzkListFormTest, ARecorderWithoutArchiveHasOneTabAndAnUnboundWindowCallsNothing) {
  Rec.Caps = {};
  Form->SetRecorder(&Rec);
  EXPECT_EQ(Form->Tabs->count(), 1);
  EXPECT_FALSE(Form->AckAllAct->isEnabled());
  Answer("REC_READLIST", List({"1|\\F\\a"}));
  const size_t jobs = Rec.Commands.size();
  Form->ClearDevice();
  Form->List->setCurrentItem(Form->List->topLevelItem(0));
  for (QAction* a : {Form->ReadRzkAct, Form->AckRzkAct, Form->RdRzkListOneAct, Form->DelFileAct}) {
    EXPECT_FALSE(a->isEnabled());
    a->trigger();
  }
  Form->RefreshData();
  EXPECT_EQ(Rec.Commands.size(), jobs);
  EXPECT_EQ(Form->windowTitle().toStdString(), "Zakłócenia: Rec1");
}

}  // namespace

namespace {

TEST_F(RzkListFormTest, EveryColumnHeaderFollowsALanguageSwitchOfAnOpenWindow) {
  const int columns = Form->List->columnCount();
  std::vector<std::string> polish;
  for (int c = 0; c < columns; ++c) polish.push_back(Form->List->headerItem()->text(c).toStdString());
  InitLanguage();  // the language file's node classes
  ASSERT_TRUE(Dict.Dictionary().UpDateFromFile(std::string(CORVANTA_BIN_DIR) + "/LANG/CorvantaV3_EN.lng"));
  TGuiMessage refresh{WM_MDICHILD_REFRESH, 0, 0};
  Form->Perform(refresh);
  for (int c = 0; c < columns; ++c) {
    const std::string shown = Form->List->headerItem()->text(c).toStdString();
    // "ID" and "Test" read the same in both languages; every other header changes.
    if (polish[c] != "ID" && polish[c] != "Test") {
      EXPECT_NE(shown, polish[c]) << "column " << c;
    }
  }
  EXPECT_EQ(Form->List->headerItem()->text(0).toStdString(), "No.");
}

}  // namespace
