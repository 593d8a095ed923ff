// The add-device, connection-parameter and rename dialogs, driven as a user would:
// the type list from the real Mrln driver, module descriptions from the fixtures and
// from the driver's own modules, every message box answered by the scripted service.
#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include "SpokenName.h"
#include "AddDev.h"
#include "GuiImages.h"
#include "EditConnParam.h"
#include "HdDevice.h"
#include "Language.h"
#include "PublicCommands.h"
#include "Registry.h"
#include "SerialPorts.h"
#include "ScriptedDialogService.h"
#include "SettingsTools.h"
#include "TempFolder.h"
#include "VkBase.h"
#include "XCfgBox.h"
#include "XObject.h"
#include "XmlNode.h"
#include "XmlTools.h"
#include "dlgInputFolderName.h"
#include "dlgRename.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

std::string Fixture(const std::string& Name) {
  std::ifstream in(std::string(CORVANTA_TEST_DATA) + "/" + Name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Leaves a picture of the dialog beside the test program for a person to look at.
void SaveImage(QWidget& W, const std::string& Name) { SaveTestImage(W.grab().toImage(), Name); }

std::vector<std::string> Row(const QTreeWidget& List, int Index) {
  std::vector<std::string> texts;
  const QTreeWidgetItem* item = List.topLevelItem(Index);
  for (int c = 0; item && c < item->columnCount(); ++c) texts.push_back(item->text(c).toStdString());
  return texts;
}

class DeviceDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitVkBase();
    InitSettingsTools();
    InitPublicCommands();
    InitXmlTools();
    InitHdDevice();
    InitAddDev();
    InitEditConnParam();
    InitDlgRename();
    InitDlgInputFolderName();
  }
  void TearDown() override { Drivers.Clear(); }

  // The real Mrln driver; its modules lie beside the test program.
  void LoadMrln() {
    fs::create_symlink(MRLN_DRIVER_FILE, DriverDir / "MrlnDev.so");
    Drivers.LoadFromDir(DriverDir.Path);
    ASSERT_EQ(Drivers.Count(), 1u);
  }

  TScopedRegNodeList FNodes;
  TScopedDictionary FDict;
  TempConfigHome FConfig;
  TScriptedDialogService Dialogs;
  TScopedDialogService FUse{Dialogs};
  TempFolder DriverDir;
  TempFolder Data;
  TDevDllList Drivers;
};

// ---- add device ---------------------------------------------------------------------------------

TEST_F(DeviceDialogs, AddDeviceListsTheDriversTypesWithoutHiddenOnes) {
  LoadMrln();
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header;
  std::string title, label1, label2, current;
  bool idFocused = false;
  Dialogs.AnswerModal([&](QDialog& d) {
    auto& form = dynamic_cast<TAddDevForm&>(d);
    for (int i = 0; i < form.DevListView->topLevelItemCount(); ++i) rows.push_back(Row(*form.DevListView, i));
    for (int c = 0; c < 3; ++c) header.push_back(form.DevListView->headerItem()->text(c).toStdString());
    title = form.windowTitle().toStdString();
    label1 = form.Label1->text().toStdString();
    label2 = form.Label2->text().toStdString();
    current = form.DevType();
    idFocused = form.focusWidget() == form.DevIdTxt;
    SaveImage(form, "add-device");
    // The second type, then an identifier.
    QTest::keyClick(form.DevListView, Qt::Key_Down);
    QTest::keyClicks(form.DevIdTxt, "Bay_7");
    QTest::mouseClick(form.OkBtn, Qt::LeftButton);
  });
  std::string type, id;
  ASSERT_TRUE(ExecuteAddDevForm(Drivers, Data.Path + "/", {}, type, id));
  // The rows are what the driver list offers: TrvkOP is hidden.
  auto offered = NewNode<TXDevDefList>();
  Drivers.GetDevDefs(*offered);
  ASSERT_EQ(offered->ChildCount(), 2u);
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"1", "Mrln", offered->GetItem(0)->Descr()},
                                                         {"2", "PLC", "Sterownik programowalny."}}));
  EXPECT_EQ(header, (std::vector<std::string>{"Lp.", "ID", "Opis"}));
  EXPECT_EQ(title, "Dodaj urządzenie");
  EXPECT_EQ(label1, "Typ urządzenia");
  EXPECT_EQ(label2, "Identyfikator urządzenia");
  EXPECT_EQ(current, "Mrln");  // the first row comes selected
  EXPECT_TRUE(idFocused);  // the first type comes selected: the identifier is typed first
  EXPECT_EQ(type, "PLC");
  EXPECT_EQ(id, "Bay_7");
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(DeviceDialogs, AddDeviceOkOnlyForATypeAndAValidIdentifier) {
  LoadMrln();
  struct Case {
    const char* Typed;
    bool ClearSelection;
    const char* Shown;  // what the edit box holds afterwards
    bool Ok;
  };
  const Case cases[] = {
      {"Bay_7-a", false, "Bay_7-a", true},
      {"", false, "", false},
      {"a b.c/d", false, "abcd", true},           // blank, dot and slash cannot be typed
      {"ABCDEFGHIJKLMNOPQRST", false, "ABCDEFGHIJKLMNOP", true},  // at most 16 characters
      {"Ok1", true, "Ok1", false},                // no type selected
  };
  for (const Case& c : cases) {
    TAddDevForm form(Drivers, Data.Path + "/", {});
    form.show();
    form.FormActivate();
    if (c.ClearSelection) form.DevListView->clearSelection();
    QTest::keyClicks(form.DevIdTxt, c.Typed);
    EXPECT_EQ(form.DevIdTxt->text().toStdString(), c.Shown) << c.Typed;
    EXPECT_EQ(form.OkBtn->isEnabled(), c.Ok) << c.Typed;
  }
  // Backspace still edits; pasting an invalid name is refused as a whole.
  TAddDevForm form(Drivers, Data.Path + "/", {});
  form.show();
  form.FormActivate();
  QTest::keyClicks(form.DevIdTxt, "Ab");
  QTest::keyClick(form.DevIdTxt, Qt::Key_Backspace);
  EXPECT_EQ(form.DevIdTxt->text().toStdString(), "A");
  form.DevIdTxt->clear();
  form.DevIdTxt->insert("Zła nazwa");
  EXPECT_EQ(form.DevIdTxt->text().toStdString(), "");
  EXPECT_FALSE(form.OkBtn->isEnabled());
}

TEST_F(DeviceDialogs, AddDeviceWithoutDriversHasAnEmptyListAndNoOk) {
  TDevDllList none;
  bool enabled = true;
  int rows = -1;
  Dialogs.AnswerModal([&](QDialog& d) {
    auto& form = dynamic_cast<TAddDevForm&>(d);
    QTest::keyClicks(form.DevIdTxt, "Dev1");
    rows = form.DevListView->topLevelItemCount();
    enabled = form.OkBtn->isEnabled();
    QTest::keyClick(form.DevIdTxt, Qt::Key_Return);  // the disabled default button does nothing
    if (form.isVisible()) QTest::mouseClick(form.CancelBTn, Qt::LeftButton);
  });
  std::string type = "keep", id = "keep";
  EXPECT_FALSE(ExecuteAddDevForm(none, Data.Path + "/", {}, type, id));
  EXPECT_EQ(rows, 0);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(type, "keep");
  EXPECT_EQ(id, "keep");
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(DeviceDialogs, AddDeviceChecksThePlaceOfTheNewFolder) {
  LoadMrln();
  const std::string parent = Data.Path + "/Plant/";
  fs::create_directories(parent + "Used");
  fs::create_directories(parent + "Group");
  std::ofstream(parent + "Group/CorvantaV3.ini") << "[Folder]\nType=FACTORY\n";
  fs::create_directories(parent + "Old");
  std::ofstream(parent + "Old/CorvantaV3.ini") << "[Folder]\nType=DEVICE\n";
  std::ofstream(parent + "Plain") << "a file";
  // A device folder at the data root's top level does not stand in the way of one
  // of that name further down the tree.
  fs::create_directories(Data.Path + "/Fresh");

  struct Case {
    const char* Id;
    std::vector<TModalResult> Answers;  // of the message boxes, in order
    bool Closes;
    std::vector<std::string> Texts;     // their texts
    std::vector<TMsgDlgType> Types;
  };
  const std::string reuse = "Urządzenie o identyfikatorze Old było już kiedyś zarejestrowane w aktualnym "
                            "folderze roboczym.\nCzy chcesz użyć tego identyfikatora?";
  const Case cases[] = {
      {"Fresh", {}, true, {}, {}},
      {"Used", {mrOk}, false, {"W tym miejscu drzewa jest już węzeł o nazwie Used"}, {mtWarning}},
      {"Group", {mrOk}, false,
       {"Ten folder jest grupą urządzeń i nie może być urządzeniem:\n" + parent + "Group/"}, {mtWarning}},
      {"Plain", {mrOk}, false, {"W tym miejscu jest plik, a nie folder:\n" + parent + "Plain/"}, {mtWarning}},
      {"Old", {mrNo}, false, {reuse}, {mtConfirmation}},
      {"Old", {mrYes, mrOk}, true,
       {reuse, "Folder roboczy dla tego urządzenia to:\n" + parent + "Old/\nSprawdź jego zawartość."},
       {mtConfirmation, mtInformation}},
  };
  for (const Case& c : cases) {
    TScriptedDialogService dialogs;
    TScopedDialogService use(dialogs);
    bool stayed = false;
    dialogs.AnswerModal([&](QDialog& d) {
      auto& form = dynamic_cast<TAddDevForm&>(d);
      QTest::keyClicks(form.DevIdTxt, c.Id);
      QTest::mouseClick(form.OkBtn, Qt::LeftButton);
      stayed = form.isVisible();
      if (stayed) QTest::mouseClick(form.CancelBTn, Qt::LeftButton);
    });
    for (TModalResult a : c.Answers) dialogs.AnswerMessage(a);
    std::string type, id;
    EXPECT_EQ(ExecuteAddDevForm(Drivers, parent, {"Used", "Other"}, type, id), c.Closes) << c.Id;
    EXPECT_EQ(stayed, !c.Closes) << c.Id;
    if (c.Closes) {
      EXPECT_EQ(id, c.Id);
      EXPECT_EQ(type, "Mrln");
    }
    std::vector<std::string> texts;
    std::vector<TMsgDlgType> types;
    for (const auto& call : dialogs.Calls()) {
      if (call.Kind != TScriptedDialogService::kMessage) continue;
      texts.push_back(call.Text);
      types.push_back(call.Type);
      EXPECT_EQ(call.Caption, "Nowe urządzenie");
    }
    EXPECT_EQ(texts, c.Texts) << c.Id;
    EXPECT_EQ(types, c.Types) << c.Id;
    EXPECT_TRUE(dialogs.Done()) << c.Id;
  }
  // Nothing was made on disk by the dialog.
  EXPECT_FALSE(fs::exists(parent + "Fresh"));
}

// ---- connection parameters ----------------------------------------------------------------------

class ConnParams : public DeviceDialogs {
protected:
  // The dialog over the two fixture modules (and one without CMM_INFO), shown.
  std::unique_ptr<TEditConnParamForm> Form(const std::string& ConnStr) {
    auto form = std::make_unique<TEditConnParamForm>();
    form->SetModules({Fixture("cmm_tcp.xml"), Fixture("cmm_noinfo.xml"), "no xml", Fixture("cmm_serial.xml")});
    form->SetConnStr(ConnStr);
    form->show();
    form->FormActivate();
    return form;
  }
};

TEST_F(ConnParams, SelectsTheModuleWhoseSignMatches) {
  struct Case {
    std::string ConnStr;
    int Selected;
    std::string Result;
  };
  const Case cases[] = {
      {"MSER;7;19200;O", 1, "MSER;7;19200;O"},
      {"MSER;7;19200", 1, "MSER;7;19200;N"},  // the missing last field takes its default, not "E"
      {"OTCP;10.0.0.5;9000", 0, "OTCP;10.0.0.5;9000"},
      {"OTCP", 0, "OTCP;192.168.1.100;8040"},
      {"XCOM;1;2", 0, "OTCP;192.168.1.100;8040"},  // no match: the first module, its own values
      {"", 0, "OTCP;192.168.1.100;8040"},
  };
  for (const Case& c : cases) {
    auto form = Form(c.ConnStr);
    ASSERT_EQ(form->CmmTypeBox->count(), 2) << "a module without CMM_INFO or without a description is left out";
    EXPECT_EQ(form->CmmTypeBox->itemText(0).toStdString(), "Port TCP");
    EXPECT_EQ(form->CmmTypeBox->itemText(1).toStdString(), "Port RS");
    EXPECT_EQ(form->CmmTypeBox->currentIndex(), c.Selected) << c.ConnStr;
    EXPECT_EQ(form->GetConnStr(), c.Result) << c.ConnStr;
  }
}

TEST_F(ConnParams, TheBoxShowsTheSelectedModuleAndItsEditsMakeTheString) {
  auto form = Form("OTCP;10.0.0.5;9000");
  EXPECT_EQ(form->windowTitle().toStdString(), "Parametry połączenia");
  EXPECT_EQ(form->Label1->text().toStdString(), "&Typ połączenia");
  EXPECT_EQ(form->OnLineBox->text().toStdString(), "&Używaj w trybie online");
  // The type, the online box and the buttons each have an Alt key of their own.
  std::set<QKeySequence> keys;
  for (const QString& text : {form->Label1->text(), form->OnLineBox->text(), form->OkBtn->text(), form->CancelBtn->text()})
    EXPECT_TRUE(keys.insert(QKeySequence::mnemonic(text)).second && !QKeySequence::mnemonic(text).isEmpty())
        << text.toStdString();
  EXPECT_EQ(form->CfgBox->Ver, 2);
  TSettGroup* tcp = form->Modules().Item(0).GetCfgParams();
  auto* port = dynamic_cast<QLineEdit*>(form->CfgBox->ControlOf(tcp->FindItem("PORT")));
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->text().toStdString(), "9000");
  SaveImage(*form, "conn-params-tcp");
  port->selectAll();
  QTest::keyClicks(port, "804");
  EXPECT_EQ(form->GetConnStr(), "OTCP;10.0.0.5;9000") << "a keystroke is no value";
  QTest::keyClicks(port, "1");
  QTest::keyClick(port, Qt::Key_Return);
  EXPECT_EQ(form->GetConnStr(), "OTCP;10.0.0.5;8041");

  // Choosing the other module shows its parameters; its string is its own.
  form->CmmTypeBox->setCurrentIndex(1);
  TSettGroup* serial = form->Modules().Item(1).GetCfgParams();
  EXPECT_EQ(form->CfgBox->ControlOf(tcp->FindItem("PORT")), nullptr);
  auto* parity = dynamic_cast<QComboBox*>(form->CfgBox->ControlOf(serial->FindItem("PARITY")));
  ASSERT_NE(parity, nullptr);
  EXPECT_EQ(parity->currentText().toStdString(), "Even");
  SaveImage(*form, "conn-params-serial");
  EXPECT_EQ(form->GetConnStr(), "MSER;1;115200;E");
  // Back to the first: the edit made there is kept.
  form->CmmTypeBox->setCurrentIndex(0);
  EXPECT_EQ(form->GetConnStr(), "OTCP;10.0.0.5;8041");
}

TEST_F(ConnParams, AModuleWithoutParametersIsItsSign) {
  TEditConnParamForm form;
  form.SetModules({"<CMM_DESCR><CMM_INFO DESCR=\"Loop\" SIGN=\"LOOP\"/></CMM_DESCR>", Fixture("cmm_tcp.xml")});
  form.SetConnStr("LOOP;x");
  EXPECT_EQ(form.CmmTypeBox->currentIndex(), 0);
  EXPECT_EQ(form.GetConnStr(), "LOOP;x");  // a field the module has no parameter for is kept
  form.SetConnStr("OTCP;1.2.3.4;1");
  EXPECT_EQ(form.CmmTypeBox->currentIndex(), 1);
}

// A serial module's port parameter: the grid offers the ports the platform names (the
// registry store's list), each with the device it stands for, and shows a port the
// connection text names as it is written, with its device; the stored value stays the
// port's number.
TEST_F(ConnParams, ThePortParameterListsTheSerialPortsOfThePlatform) {
  TRegistryStore store = Registry();
  store.WriteString(TRegRoot::LocalMachine, kSerialCommKey, "/dev/pts/77", "COM7");
  store.WriteString(TRegRoot::LocalMachine, kSerialCommKey, "/dev/pts/78", "COM8");
  const std::string serial =
      "<CMM_DESCR><CMM_INFO TYPE=\"RS\" DESCR=\"Serial test module\" SIGN=\"OrxCom\"/><GROUP>"
      "<ITEM NAME=\"COM\" TYPE=\"COM_NR\" DESCR=\"Port number\" DEFVALUE=\"1\"/></GROUP></CMM_DESCR>";
  TEditConnParamForm form;
  form.SetModules({serial});
  form.SetConnStr("OrxCom;COM 7");
  form.show();
  form.FormActivate();
  TSettItem* port = form.Modules().Item(0).GetCfgParams()->FindItem("COM");
  auto* combo = dynamic_cast<QComboBox*>(form.CfgBox->ControlOf(port));
  ASSERT_NE(combo, nullptr);
  QStringList offered;
  for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
  EXPECT_TRUE(offered.contains("COM7 (/dev/pts/77)")) << offered.join(",").toStdString();
  EXPECT_TRUE(offered.contains("COM8 (/dev/pts/78)")) << offered.join(",").toStdString();
  EXPECT_EQ(combo->currentText().toStdString(), "COM 7 (/dev/pts/77)");
  EXPECT_EQ(form.GetConnStr(), "OrxCom;COM 7");
  // The whole of the longest text shows.
  EXPECT_GE(combo->width(), combo->fontMetrics().horizontalAdvance("COM8 (/dev/pts/78)"));
  SaveImage(form, "conn-params-serial-ports");
  combo->setCurrentIndex(int(offered.indexOf("COM8 (/dev/pts/78)")));
  EXPECT_TRUE(form.CfgBox->CommitEntries());  // as OK finishes the entry
  EXPECT_EQ(form.GetConnStr(), "OrxCom;8");
  EXPECT_TRUE(form.OkBtn->isEnabled());
  // A port typed by its name alone, or one the machine does not have, is its number.
  for (const char* typed : {"COM8", "com 12"}) {
    combo->setEditText(typed);
    EXPECT_TRUE(form.CfgBox->CommitEntries()) << typed;
  }
  EXPECT_EQ(form.GetConnStr(), "OrxCom;12");
}

TEST_F(ConnParams, OkGivesTheStringAndTheOnLineFlagCancelNothing) {
  LoadMrln();
  const auto driver = Drivers.FindByDevType("Mrln");
  ASSERT_NE(driver, nullptr);
  for (bool ok : {true, false}) {
    std::vector<std::string> items;
    Dialogs.AnswerModal([&](QDialog& d) {
      auto& form = dynamic_cast<TEditConnParamForm&>(d);
      for (int i = 0; i < form.CmmTypeBox->count(); ++i) items.push_back(form.CmmTypeBox->itemText(i).toStdString());
      EXPECT_EQ(form.CmmTypeBox->currentText().toStdString(), "Port TCP (protokół ORX)");
      QTest::mouseClick(form.OnLineBox, Qt::LeftButton);
      if (ok) SaveImage(form, "conn-params-mrln");
      QTest::mouseClick(ok ? form.OkBtn : form.CancelBtn, Qt::LeftButton);
    });
    std::string conn = "OTCP;127.0.0.1;5000";
    bool onLine = true;
    EXPECT_EQ(ExecuteEditConnParam(driver.get(), conn, onLine), ok);
    // The driver's two modules in its list order.
    EXPECT_EQ(items, (std::vector<std::string>{"Port RS (protokół Modbus+)", "Port TCP (protokół ORX)"}));
    EXPECT_EQ(conn, "OTCP;127.0.0.1;5000");
    EXPECT_EQ(onLine, !ok);
  }
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(ConnParams, WithoutADriverTheListIsEmptyAndTheStringStays) {
  int count = -1;
  Dialogs.AnswerModal([&](QDialog& d) {
    auto& form = dynamic_cast<TEditConnParamForm&>(d);
    count = form.CmmTypeBox->count();
    QTest::mouseClick(form.OnLineBox, Qt::LeftButton);
    QTest::mouseClick(form.OkBtn, Qt::LeftButton);
  });
  std::string conn = "OTCP;10.1.1.1;8040";
  bool onLine = false;
  EXPECT_TRUE(ExecuteEditConnParam(nullptr, conn, onLine));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(conn, "OTCP;10.1.1.1;8040");
  EXPECT_TRUE(onLine);
  EXPECT_TRUE(Dialogs.Done());
}

// ---- typing into the name dialogs --------------------------------------------------------------

// A key as the keyboard gives it: to whatever holds the focus in the active window.
void Type(QWidget& Window, const QString& Keys) {
  for (QChar c : Keys) {
    const Qt::Key key = c == ' ' ? Qt::Key_Space : c.isLetterOrNumber() && c.unicode() < 128
                                                           ? Qt::Key(c.toUpper().unicode())
                                                           : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Click, Window.windowHandle(), key, QString(c), Qt::NoModifier);
  }
}

TEST_F(DeviceDialogs, NameDialogsTakeTypingAtOnceAndSayWhyANameIsRefused) {
  LoadMrln();
  const std::string rule = "Identyfikator może składać się z następujących znaków: A-Z a-z 0-9 - _";
  struct Dialog {
    const char* Name;
    std::function<std::unique_ptr<QDialog>()> Make;
    bool KeepsRefusedKeys;  // the add-device field discards them
  };
  const Dialog dialogs[] = {
      {"folder", [] { return std::make_unique<TdlgInputFolderNameForm>(); }, true},
      {"rename",
       [] {
         auto d = std::make_unique<TdlgRenameForm>();
         d->SetOldName("Line1");
         return d;
       },
       true},
      {"device", [this] { return std::make_unique<TAddDevForm>(Drivers, Data.Path + "/", std::vector<std::string>{}); },
       false},
  };
  struct Case {
    const char* Typed;
    bool Refused;
  };
  // A first blank must not press OK; then a blank, a Polish letter, a dot; then a name.
  const Case cases[] = {{" ", true}, {"a b", true}, {"Żuraw", true}, {"a.b", true}, {"Bay_7", false}};
  for (const Dialog& d : dialogs)
    for (const Case& c : cases) {
      std::unique_ptr<QDialog> dialog = d.Make();
      dialog->show();
      ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get())) << d.Name;
      auto* edit = qobject_cast<QLineEdit*>(dialog->focusWidget());
      ASSERT_NE(edit, nullptr) << d.Name << " opens with the focus on a button";
      Type(*dialog, QString::fromUtf8(c.Typed));
      const QString typed = QString::fromUtf8(c.Typed);
      QString kept = typed;
      if (!d.KeepsRefusedKeys) kept.remove(QRegularExpression("[^A-Za-z0-9_-]"));
      EXPECT_TRUE(dialog->isVisible()) << d.Name << " '" << c.Typed << "'";
      EXPECT_EQ(edit->text(), kept) << d.Name;
      auto* hint = dialog->findChild<QLabel*>("NameHint");
      ASSERT_NE(hint, nullptr) << d.Name;
      // The add-device field says it when it discards a key; the next key it takes clears it.
      const bool lastRefused = !QString(typed.back()).contains(QRegularExpression("^[A-Za-z0-9_-]$"));
      const bool said = d.KeepsRefusedKeys ? c.Refused : lastRefused;
      EXPECT_EQ(hint->text().replace(QChar(0xA0), ' ').toStdString(), said ? rule : "")
          << d.Name << " '" << c.Typed << "'";
      QPushButton* ok = nullptr;
      for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->isDefault()) ok = b;
      ASSERT_NE(ok, nullptr);
      EXPECT_EQ(ok->isEnabled(), !c.Refused || (!d.KeepsRefusedKeys && !kept.isEmpty())) << d.Name;
      if (!c.Refused) {
        // Enter takes the name.
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
        EXPECT_FALSE(dialog->isVisible()) << d.Name;
        EXPECT_EQ(dialog->result(), mrOk) << d.Name;
      }
    }
}

// Keys alone reach every control of the connection dialog: Tab leaves the grid of the
// parameters for the check box and the buttons and comes round again; Space ticks.
TEST_F(ConnParams, TabReachesEveryControlAndLeavesTheGrid) {
  auto form = Form("OTCP;10.0.0.5;9000");
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  TSettGroup* tcp = form->Modules().Item(0).GetCfgParams();
  QWidget* ip = tcp->IsItem(0) ? form->CfgBox->ControlOf(tcp->FGetSettItem(0)) : nullptr;
  QWidget* port = form->CfgBox->ControlOf(tcp->FindItem("PORT"));
  ASSERT_NE(port, nullptr);
  form->CmmTypeBox->setFocus();
  std::vector<QWidget*> reached;
  for (int i = 0; i < 12; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    reached.push_back(QApplication::focusWidget());
  }
  auto was = [&](QWidget* w) { return std::find(reached.begin(), reached.end(), w) != reached.end(); };
  EXPECT_TRUE(was(port));
  if (ip) { EXPECT_TRUE(was(ip)); }
  EXPECT_TRUE(was(form->OnLineBox));
  EXPECT_TRUE(was(form->OkBtn));
  EXPECT_TRUE(was(form->CancelBtn));
  EXPECT_TRUE(was(form->CmmTypeBox)) << "Tab comes round to the first control again";
  // In the order they are seen: from the last parameter straight to the check box.
  QWidget* last = form->CfgBox->ControlOf(tcp->FGetSettItem(tcp->ChildCount() - 1));
  ASSERT_NE(last, nullptr);
  last->setFocus();
  QTest::keyClick(last, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form->OnLineBox);
  QTest::keyClick(form->OnLineBox, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form->OkBtn);
  // Onto the check box by keys and ticked with Space.
  for (int i = 0; i < 12 && QApplication::focusWidget() != form->OnLineBox; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), form->OnLineBox);
  const bool before = form->OnLineBox->isChecked();
  QTest::keyClick(form->OnLineBox, Qt::Key_Space);
  EXPECT_NE(form->OnLineBox->isChecked(), before);
}

// In Polish the dialogs' Cancel is "Anuluj", as in every other dialog of the program, and
// the name dialog shows the whole rule of a refused name.
TEST_F(DeviceDialogs, ButtonsSpeakTheProgramsLanguageAndTheNameRuleShowsWhole) {
  LoadMrln();
  std::vector<std::unique_ptr<QDialog>> dialogs;
  dialogs.push_back(std::make_unique<TdlgInputFolderNameForm>());
  dialogs.push_back(std::make_unique<TAddDevForm>(Drivers, Data.Path + "/", std::vector<std::string>{}));
  dialogs.push_back(std::make_unique<TEditConnParamForm>());
  dialogs.push_back(std::make_unique<TdlgRenameForm>());
  for (auto& d : dialogs) {
    d->show();
    QStringList texts;
    for (QPushButton* b : d->findChildren<QPushButton*>()) texts << b->text();
    EXPECT_TRUE(texts.contains("&Anuluj")) << d->objectName().toStdString() << ": " << texts.join(",").toStdString();
    EXPECT_FALSE(texts.contains("&Cancel") || texts.contains("Cancel")) << d->objectName().toStdString();
  }
  auto& folder = *dialogs[0];
  for (size_t i = 1; i < dialogs.size(); ++i) dialogs[i]->hide();
  folder.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&folder));
  Type(folder, "a b");
  auto* hint = folder.findChild<QLabel*>("NameHint");
  ASSERT_NE(hint, nullptr);
  ASSERT_FALSE(hint->text().isEmpty());
  QApplication::processEvents();
  // The rule's characters show: the label is as tall as its wrapped text needs and lies
  // inside the dialog.
  EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
  EXPECT_TRUE(folder.rect().contains(QRect(hint->mapTo(&folder, QPoint(0, 0)), hint->size())));
  const QFontMetrics metrics(hint->font());
  EXPECT_GE(hint->width(), metrics.horizontalAdvance(QString("A-Z a-z 0-9 - _").replace(' ', QChar(0xA0))));
  SaveImage(folder, "folder-name-rule");
}

// ---- rename -------------------------------------------------------------------------------------

// The rename dialog speaks English in the English interface: its caption too.
TEST_F(DeviceDialogs, TheRenameDialogsCaptionFollowsTheLanguage) {
  EXPECT_EQ(TdlgRenameForm().windowTitle().toStdString(), "Zmiana nazwy");
  InitLanguage();
  ASSERT_TRUE(FDict.Dictionary().UpDateFromFile(std::string(CORVANTA_BIN_DIR) + "/LANG/CorvantaV3_EN.lng"));
  TdlgRenameForm form;
  EXPECT_EQ(form.windowTitle().toStdString(), "Rename");
  QStringList buttons;
  for (QPushButton* b : form.findChildren<QPushButton*>()) buttons << b->text();
  EXPECT_TRUE(buttons.contains("Cancel") || buttons.contains("&Cancel")) << buttons.join(",").toStdString();
}

// A dialog with a name rule opens at its own size, not at a bare window's default
// (640 x 480, which at twice the scale no longer fits a laptop's screen).
TEST_F(DeviceDialogs, TheNameDialogsOpenAtTheirOwnSize) {
  std::vector<std::unique_ptr<QDialog>> dialogs;
  dialogs.push_back(std::make_unique<TdlgInputFolderNameForm>());
  dialogs.push_back(std::make_unique<TdlgRenameForm>());
  for (auto& d : dialogs) {
    // Its texts are set when it is shown, so it asks for its room before and after.
    const QSize made = d->sizeHint();
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    const QSize own = made.expandedTo(d->sizeHint()).expandedTo(d->minimumSize());
    EXPECT_LE(d->width(), own.width()) << d->objectName().toStdString();
    EXPECT_LE(d->height(), own.height()) << d->objectName().toStdString();
  }
}

TEST_F(DeviceDialogs, RenameOkFollowsTheNameRule) {
  const std::pair<const char*, bool> cases[] = {{"Bay_2-b", true}, {"", false}, {"a.b", false},
                                                {"a b", false},     {"Zoo", true}};
  for (const auto& [name, ok] : cases) {
    bool presetOk = false, enabled = !ok;
    std::string preset, label;
    Dialogs.AnswerModal([&, name = name](QDialog& d) {
      auto& form = dynamic_cast<TdlgRenameForm&>(d);
      preset = form.NameEdit->text().toStdString();
      presetOk = form.OkButton->isEnabled();
      label = form.NameLabel->text().toStdString();
      if (std::string(name) == "Zoo") SaveImage(form, "rename");
      form.NameEdit->selectAll();
      QTest::keyClick(form.NameEdit, Qt::Key_Delete);
      QTest::keyClicks(form.NameEdit, name);
      enabled = form.OkButton->isEnabled();
      QTest::mouseClick(enabled ? form.OkButton : form.CancelButton, Qt::LeftButton);
    });
    std::string newName = "untouched";
    EXPECT_EQ(ExecuteRename("Line1", newName), ok) << name;
    EXPECT_EQ(preset, "Line1");
    EXPECT_TRUE(presetOk);
    EXPECT_EQ(label, "Podaj nową nazwę:");
    EXPECT_EQ(enabled, ok) << name;
    EXPECT_EQ(newName, ok ? name : "untouched");
  }
  EXPECT_TRUE(Dialogs.Done());
}

}  // namespace

namespace {

// What a screen reader finds in the connection parameters: the module list and the grid
// named, each cell's text with the values the controls hold, the controls named after
// their parameters, and the focused control's cell the grid's focused one.
TEST_F(ConnParams, AScreenReaderReadsTheParametersAndFindsTheFocus) {
  auto form = Form("OTCP;10.0.0.5;9000");
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  auto name = [](QWidget* W) { return SpokenName(W); };
  EXPECT_EQ(name(form->CmmTypeBox), "Typ połączenia");
  QTableWidget* grid = form->CfgBox->Grid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(name(grid), "Parametry połączenia");
  QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(grid)->tableInterface();
  ASSERT_NE(table, nullptr);
  TSettGroup* tcp = form->Modules().Item(0).GetCfgParams();
  TSettItem* portItem = tcp->FindItem("PORT");
  int portRow = -1;
  for (int r = 0; r < grid->rowCount(); ++r)
    if (table->cellAt(r, 0)->text(QAccessible::Name).toStdString() == portItem->FGetDescr()) portRow = r;
  ASSERT_GE(portRow, 0);
  EXPECT_EQ(table->cellAt(portRow, 1)->text(QAccessible::Name).toStdString(), "9000");
  auto* port = dynamic_cast<QLineEdit*>(form->CfgBox->ControlOf(portItem));
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(name(port), portItem->FGetDescr());
  port->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return port->hasFocus(); }));
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(port)->state().focused);
  EXPECT_TRUE(table->cellAt(portRow, 1)->state().focused);
  port->selectAll();
  QTest::keyClicks(port, "8041");
  EXPECT_EQ(table->cellAt(portRow, 1)->text(QAccessible::Name).toStdString(), "8041");
}

// One Enter in any parameter finishes its entry and closes the dialog with OK.
TEST_F(ConnParams, OneEnterInAnyParameterClosesWithOk) {
  for (const std::string conn : {"OTCP;10.0.0.5;9000", "MSER;7;19200;O"}) {
    const int count = Form(conn)->CfgBox->Grid()->rowCount();
    for (int row = 0; row < count; ++row) {
      auto form = Form(conn);
      ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
      QWidget* control = form->CfgBox->Grid()->cellWidget(row, 1);
      ASSERT_NE(control, nullptr);
      control = control->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).value(0);  // in its cell
      ASSERT_NE(control, nullptr);
      SCOPED_TRACE(conn + " row " + std::to_string(row) + " " + control->metaObject()->className());
      control->setFocus();
      ASSERT_TRUE(QTest::qWaitFor([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == control || control->isAncestorOf(focus));
      }));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      EXPECT_FALSE(form->isVisible());
      EXPECT_EQ(form->result(), mrOk);
    }
  }
}

}  // namespace
