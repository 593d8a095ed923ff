/*
 * Checks the rules of the save dialog as plain functions, then the real dialog, driven by
 * simulated keys and clicks. The widget tests share a fixture that registers the dialog's texts
 * and gives a temporary folder. Some show the dialog and read its controls directly; others run
 * Execute against a scripted dialog service. In those the answers are queued first, Execute hands
 * the dialog to the queued action, and the recorded calls are examined afterwards. The last test
 * looks at the layout and at a picture of the dialog.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>

#include "Comtrade.h"
#include "GuiConvert.h"
#include "GuiImages.h"
#include "Language.h"
#include "SaveComtradeDialog.h"
#include "ScriptedDialogService.h"
#include "TempFolder.h"
#include "TestFiles.h"

using namespace corvanta;

namespace {

// ---- the rules without widgets

TEST(SaveComtradeRulesTest, EnablingFollowsTypeAndIsa) {
  struct Case {
    int Filter;
    bool Isa;
    TSaveComtradeEnabling Expected;
  };
  // The two CSV rows differ only in ISA and expect the same result: the box has no say once the
  // type is CSV.
  const Case cases[] = {
      {sfComtrade, false, {.Isa = true, .DataFormat = true, .ExcelType = false}},
      {sfComtrade, true, {.Isa = true, .DataFormat = false, .ExcelType = false}},
      {sfCsv, false, {.Isa = false, .DataFormat = false, .ExcelType = true}},
      {sfCsv, true, {.Isa = false, .DataFormat = false, .ExcelType = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "filter " << c.Filter << " isa " << c.Isa);
    TSaveComtradeEnabling e = TSaveComtradeRules::Enabling(c.Filter, c.Isa);
    EXPECT_EQ(e.Isa, c.Expected.Isa);
    EXPECT_EQ(e.DataFormat, c.Expected.DataFormat);
    EXPECT_EQ(e.ExcelType, c.Expected.ExcelType);
  }
  EXPECT_EQ(TSaveComtradeRules::DefaultExt(sfComtrade), "cfg");
  EXPECT_EQ(TSaveComtradeRules::DefaultExt(sfCsv), "csv");
}

TEST(SaveComtradeRulesTest, PresetOutsideTheItemsFallsBackToTheFirst) {
  // With 4 items the last valid index is 3, so {3, 3} keeps its preset and {4, 0} is the first
  // that falls back; negative presets fall back as well.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {3, 3}, {4, 0}, {5, 0}, {-1, 0}, {-100, 0}};
  for (auto [preset, expected] : cases) EXPECT_EQ(TSaveComtradeRules::PresetItem(preset, 4), expected) << preset;
  // An empty list: 0 < 0 fails, so the fallback gives 0 as well.
  EXPECT_EQ(TSaveComtradeRules::PresetItem(0, 0), 0);
}

// ---- the dialog's widgets

class SaveComtradeDialogTest : public ::testing::Test {
protected:
  // The fixture's members are constructed before SetUp runs, so the texts are registered while the
  // dictionary member is alive and before a test builds its dialog.
  void SetUp() override { InitSaveComtradeDialog(); }

  // Picks a file type in the type box as the user does: keys on the focused combo box.
  static void ChooseType(TSaveComtradeDialog& d, int FilterIndex) {
    QComboBox* combo = d.FileTypeCombo();
    // An ASSERT here leaves only this helper: the failure is recorded, but the calling test goes
    // on.
    ASSERT_NE(combo, nullptr);
    combo->setFocus();
    // One key press is enough because there are just two types: Down goes from COMTRADE to CSV, Up
    // goes back.
    QTest::keyClick(combo, FilterIndex == sfCsv ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(d.FilterIndex(), FilterIndex);
  }
  static QRadioButton* Item(TRadioGroup* Group, int Index) {
    // Relies on the buttons being found in item order; value() gives a null pointer for an index
    // past the end.
    return Group->findChildren<QRadioButton*>().value(Index);
  }
  static std::string Selected(TRadioGroup* Group) { return Group->ItemText(Group->ItemIndex()); }

  TScopedDictionary dictionary;
  TempFolder folder;
};

TEST_F(SaveComtradeDialogTest, TextsAndStartState) {
  TSaveComtradeDialog d;
  EXPECT_EQ(d.Title(), "Zapisz plik Comtrade");
  EXPECT_EQ(d.nameFilters(), QStringList({"Plik comtrade (*.cfg)", "Plik textowy dla Excel`a (*.csv)"}));
  EXPECT_TRUE(d.testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(d.VisibleOnlyBox->text(), "Tylko widoczne przebiegi");
  EXPECT_EQ(d.SelectedOnlyBox->text(), "Tylko zaznaczony wycinek czasu");
  EXPECT_EQ(d.IsaBox->text(), "Dla wymuszalnika ISA");
  EXPECT_EQ(d.DataFormatGroup->title(), "  Format danych  ");
  EXPECT_EQ(d.ExcelTypeGroup->title(), "  Typ danych dla Excel  ");
  ASSERT_EQ(d.DataFormatGroup->Count(), 2);
  EXPECT_EQ(d.DataFormatGroup->ItemText(0), "ASCII");
  EXPECT_EQ(d.DataFormatGroup->ItemText(1), "BINARY");
  ASSERT_EQ(d.ExcelTypeGroup->Count(), 4);
  const char* types[] = {"strona pierwotna", "strona wtórna", "dane binarne", "procentow"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.ExcelTypeGroup->ItemText(i), types[i]);

  d.show();
  EXPECT_EQ(d.FilterIndex(), sfComtrade);
  EXPECT_EQ(d.DefaultExt(), "cfg");
  EXPECT_TRUE(d.IsaBox->isEnabled());
  EXPECT_TRUE(d.DataFormatGroup->isEnabled());
  EXPECT_FALSE(d.ExcelTypeGroup->isEnabled());
  d.reject();
}

TEST_F(SaveComtradeDialogTest, TextsComeFromTheLanguageDictionary) {
  // The text is replaced before the dialog is constructed. The dialog is never shown here, so the
  // constructor itself must have taken the text from the dictionary.
  GlobDictionary().Find("SaveComtradeDialogUnit")->FindItem("TXT_ISA")->Text = "For the ISA test set";
  TSaveComtradeDialog d;
  EXPECT_EQ(d.IsaBox->text(), "For the ISA test set");
}

TEST_F(SaveComtradeDialogTest, CsvDisablesIsaAndFormatAndEnablesTheSpreadsheetGroup) {
  TSaveComtradeDialog d;
  d.SetFileName(folder / "rec.cfg");
  d.show();
  ChooseType(d, sfCsv);
  EXPECT_FALSE(d.IsaBox->isEnabled());
  EXPECT_FALSE(d.DataFormatGroup->isEnabled());
  EXPECT_TRUE(d.ExcelTypeGroup->isEnabled());
  EXPECT_EQ(d.DefaultExt(), "csv");
  // The proposed name follows the type: rec.cfg becomes rec.csv with no typing, and turns back
  // below.
  EXPECT_EQ(d.FileName(), folder / "rec.csv");

  // Back to COMTRADE: the format again, as ISA is not checked.
  ChooseType(d, sfComtrade);
  EXPECT_TRUE(d.IsaBox->isEnabled());
  EXPECT_TRUE(d.DataFormatGroup->isEnabled());
  EXPECT_FALSE(d.ExcelTypeGroup->isEnabled());
  EXPECT_EQ(d.DefaultExt(), "cfg");
  EXPECT_EQ(d.FileName(), folder / "rec.cfg");

  // With ISA checked the format stays off after a round trip through CSV.
  QTest::mouseClick(d.IsaBox, Qt::LeftButton);
  ChooseType(d, sfCsv);
  ChooseType(d, sfComtrade);
  EXPECT_TRUE(d.IsaBox->isEnabled());
  EXPECT_TRUE(d.GetIsaFormat());
  EXPECT_FALSE(d.DataFormatGroup->isEnabled());
  d.reject();
}

TEST_F(SaveComtradeDialogTest, TypePresetByTheCallerActsAsTheUsersChoice) {
  TSaveComtradeDialog d;
  d.SetFileName(folder / "rec.cfg");
  // Set before the dialog is shown and after the name, so both the extension and the enabling must
  // follow without any user event.
  d.SetFilterIndex(sfCsv);
  d.show();
  EXPECT_EQ(d.FilterIndex(), sfCsv);
  EXPECT_EQ(d.FileName(), folder / "rec.csv");
  EXPECT_FALSE(d.IsaBox->isEnabled());
  EXPECT_FALSE(d.DataFormatGroup->isEnabled());
  EXPECT_TRUE(d.ExcelTypeGroup->isEnabled());
  // The same setter, now on a visible dialog, must act at once.
  d.SetFilterIndex(sfComtrade);
  EXPECT_EQ(d.FileName(), folder / "rec.cfg");
  EXPECT_TRUE(d.DataFormatGroup->isEnabled());
  d.reject();
}

TEST_F(SaveComtradeDialogTest, IsaSelectsAsciiAndDisablesTheFormat) {
  TSaveComtradeDialog d;
  d.show();
  // BINARY is chosen first because ASCII is the start value: otherwise the switch that ISA makes
  // could not be seen.
  QTest::mouseClick(Item(d.DataFormatGroup, 1), Qt::LeftButton);
  ASSERT_EQ(d.GetDataFormat(), fmBINARY);

  QTest::mouseClick(d.IsaBox, Qt::LeftButton);
  EXPECT_TRUE(d.GetIsaFormat());
  EXPECT_EQ(Selected(d.DataFormatGroup), "ASCII");
  EXPECT_EQ(d.GetDataFormat(), fmASCII);
  EXPECT_FALSE(d.DataFormatGroup->isEnabled());

  // Unchecking, here from the keyboard, enables the group without changing its choice.
  d.IsaBox->setFocus();
  QTest::keyClick(d.IsaBox, Qt::Key_Space);
  EXPECT_FALSE(d.GetIsaFormat());
  EXPECT_TRUE(d.DataFormatGroup->isEnabled());
  // The BINARY chosen before ISA was checked does not come back.
  EXPECT_EQ(d.GetDataFormat(), fmASCII);
  d.reject();
}

TEST_F(SaveComtradeDialogTest, PresetsOutOfRangeShowTheFirstItem) {
  struct Case {
    int DataFormat, ExcelType;
    const char *ShownFormat, *ShownType;
  };
  // The format group has 2 items and the type group 4, so 1 and 3 are the last valid presets. In
  // the first row 5 and -1 both fall back to item 0; in the third, 4 is just one past the end.
  const Case cases[] = {
      {5, -1, "ASCII", "strona pierwotna"},
      {1, 3, "BINARY", "procentow"},
      {-1, 4, "ASCII", "strona pierwotna"},
      {0, 2, "ASCII", "dane binarne"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.DataFormat << " " << c.ExcelType);
    // A new dialog for each row, as the presets are applied when a dialog is shown.
    TSaveComtradeDialog d;
    d.SetDataFormat(c.DataFormat);
    d.SetExcelDataType(c.ExcelType);
    d.show();
    EXPECT_EQ(Selected(d.DataFormatGroup), c.ShownFormat);
    EXPECT_EQ(Selected(d.ExcelTypeGroup), c.ShownType);
    d.reject();
  }
}

TEST_F(SaveComtradeDialogTest, PresetsOfTheBoxesAndTheirEnabling) {
  TSaveComtradeDialog d;
  d.SetVisibleOnly(true);
  d.SetVisibleOnlyEnabled(false);
  d.SetSelectedOnly(true);
  d.SetSelectedOnlyEnabled(true);
  d.SetIsaFormat(true);
  d.show();
  // Disabling the box must not clear it: the caller still reads the preset value.
  EXPECT_TRUE(d.GetVisibleOnly());
  EXPECT_FALSE(d.VisibleOnlyBox->isEnabled());
  EXPECT_TRUE(d.GetSelectedOnly());
  EXPECT_TRUE(d.SelectedOnlyBox->isEnabled());
  EXPECT_TRUE(d.GetIsaFormat());
  // ISA set by the caller turns the format off just as a click does.
  EXPECT_FALSE(d.DataFormatGroup->isEnabled());
  d.reject();
}

TEST_F(SaveComtradeDialogTest, TabGoesFromTheFileTypeIntoThePanel) {
  TSaveComtradeDialog d;
  d.show();
  d.activateWindow();
  // Qt reports a focus widget only in an active window, so the focus checks below need the
  // activation first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  d.FileTypeCombo()->setFocus();
  QTest::keyClick(d.FileTypeCombo(), Qt::Key_Tab);
  // The panel's first box comes directly after the type box, with no other control of the file
  // dialog between them.
  EXPECT_EQ(QApplication::focusWidget(), d.VisibleOnlyBox);
  QTest::keyClick(d.VisibleOnlyBox, Qt::Key_Space);
  EXPECT_TRUE(d.GetVisibleOnly());
  d.reject();
}

// ---- Execute through the dialog service

TEST_F(SaveComtradeDialogTest, ExecuteGivesTheChoicesMadeInTheDialog) {
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  dialogs.AnswerModal([&](QDialog& dlg) {
    // A cast to a reference throws std::bad_cast if some other dialog is shown, so the action
    // cannot go on with the wrong one.
    auto& d = dynamic_cast<TSaveComtradeDialog&>(dlg);
    ChooseType(d, sfCsv);
    // The object name that Qt's own file dialog gives its name field.
    QLineEdit* name = d.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    // The proposed name is removed first, or the typed keys would be added to it. "export" is
    // typed without an extension, so the .csv expected below has to come from the chosen type.
    name->clear();
    QTest::keyClicks(name, "export");
    QTest::mouseClick(d.VisibleOnlyBox, Qt::LeftButton);
    QTest::mouseClick(Item(d.ExcelTypeGroup, 2), Qt::LeftButton);
    QPushButton* save = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
  });
  TSaveComtradeDialog d;
  d.SetTitle("Zapisz plik 1 z 2");
  d.SetFileName(folder / "rec.cfg");
  // The action never touches this box, so its preset must come through Execute unchanged, while
  // the data type preset below is overridden by the click on item 2.
  d.SetSelectedOnly(true);
  d.SetExcelDataType(dmSecoundary);
  ASSERT_TRUE(d.Execute());
  EXPECT_TRUE(dialogs.Done());
  // Only the dialog itself was shown: export.csv does not exist, so there is no question about
  // replacing it.
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_EQ(dialogs.Calls()[0].Caption, "Zapisz plik 1 z 2");
  EXPECT_EQ(d.FileName(), folder / "export.csv");
  EXPECT_EQ(d.FilterIndex(), sfCsv);
  EXPECT_EQ(d.DefaultExt(), "csv");
  EXPECT_TRUE(d.GetVisibleOnly());
  EXPECT_TRUE(d.GetSelectedOnly());
  EXPECT_FALSE(d.GetIsaFormat());
  EXPECT_EQ(d.GetExcelDataType(), dmBinary);
  EXPECT_EQ(d.GetDataFormat(), fmASCII);
}

TEST_F(SaveComtradeDialogTest, CancelGivesFalse) {
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  dialogs.AnswerModal([](QDialog& dlg) {
    dlg.setFocus();
    // QDialog turns Escape into reject(), which Execute reports as false.
    QTest::keyClick(&dlg, Qt::Key_Escape);
  });
  TSaveComtradeDialog d;
  EXPECT_FALSE(d.Execute());
  EXPECT_TRUE(dialogs.Done());
}

TEST_F(SaveComtradeDialogTest, ReplacingAFileIsAsked) {
  // The file has to exist on disk for the question to come up.
  WriteAll(folder / "rec.cfg", "old");
  for (TModalResult answer : {mrNo, mrYes}) {
    SCOPED_TRACE(answer);
    TScriptedDialogService dialogs;
    TScopedDialogService use(dialogs);
    bool stayedOpen = false;
    dialogs.AnswerModal([&](QDialog& dlg) {
      // The question is asked inside accept(). After No the dialog is still open, so the action
      // must reject it for Execute to return; after Yes it is already closed.
      dlg.accept();
      stayedOpen = dlg.isVisible();
      if (stayedOpen) dlg.reject();
    });
    // Queued second because the question comes while the modal dialog is being answered: call 0 is
    // the dialog, call 1 the message.
    dialogs.AnswerMessage(answer);
    TSaveComtradeDialog d;
    d.SetFileName(folder / "rec.cfg");
    EXPECT_EQ(d.Execute(), answer == mrYes);
    EXPECT_EQ(stayedOpen, answer == mrNo);
    EXPECT_TRUE(dialogs.Done());
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_EQ(dialogs.Calls()[1].Kind, TScriptedDialogService::kMessage);
    EXPECT_NE(dialogs.Calls()[1].Text.find(folder / "rec.cfg"), std::string::npos);
  }
  // Without the question, and never for a new file.
  for (const char* name : {"rec.cfg", "new.cfg"}) {
    TScriptedDialogService dialogs;
    TScopedDialogService use(dialogs);
    dialogs.AnswerModal([](QDialog& dlg) { dlg.accept(); });
    TSaveComtradeDialog d;
    // Each name tests one reason for silence: for rec.cfg, which exists, the prompt is off; for
    // new.cfg it is on, but there is nothing to replace.
    d.SetOverwritePrompt(std::string(name) == "new.cfg");
    d.SetFileName(folder / name);
    EXPECT_TRUE(d.Execute());
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(d.FileName(), folder / name);
  }
  // Replacing was confirmed above, yet the content is untouched: the dialog only collects the
  // choices, and writing is left to the caller.
  EXPECT_EQ(ReadAll(folder / "rec.cfg"), "old");
}

// Replacing a file says what the replacement loses, and No is then the default.
TEST_F(SaveComtradeDialogTest, ReplacingSaysWhatIsLost) {
  WriteAll(folder / "rec.cfg", "old");
  const std::string original = "To jest rejestracja pobrana z urządzenia: jej oryginał zostanie utracony.";
  const std::string channels = "Zapis pominie ukryte kanały: U1, B2.";
  const std::string slice = "Zapis obejmie tylko zaznaczony wycinek czasu.";
  // The first row loses nothing, the next two lose one thing each, and the last loses all three,
  // which also fixes the order of the lines: original, channels, slice.
  struct TCase {
    bool Device, VisibleOnly, Slice;
    std::string Losses;  // empty: the plain question
  } cases[] = {
      {false, false, false, ""},
      {true, false, false, original},
      {false, true, false, channels},
      {true, true, true, original + "\n" + channels + "\n" + slice},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Losses);
    TScriptedDialogService dialogs;
    TScopedDialogService use(dialogs);
    dialogs.AnswerModal([](QDialog& dlg) {
      dlg.accept();
      if (dlg.isVisible()) dlg.reject();
    });
    dialogs.AnswerMessage(mrNo);
    TSaveComtradeDialog d;
    // Compares the full path, so the dialog must pass the callback the whole file name and not
    // just its last part.
    d.IsDeviceOriginal = [&](const std::string& File) { return c.Device && File == folder / "rec.cfg"; };
    // The names are set in every row, but they may appear only where VisibleOnly is checked; the
    // second row would show them otherwise.
    d.SetLeftOutChannels("U1, B2");
    d.SetVisibleOnly(c.VisibleOnly);
    d.SetSelectedOnly(c.Slice);
    d.SetFileName(folder / "rec.cfg");
    EXPECT_FALSE(d.Execute());
    // Stops here if an answer was left unused, since the next line reads the second call.
    ASSERT_TRUE(dialogs.Done());
    const auto& q = dialogs.Calls()[1];
    const std::string plain = "Plik " + (folder / "rec.cfg") + " już istnieje.";
    // Without losses the question follows on the next line; with them, the block of losses stands
    // between two empty lines.
    EXPECT_EQ(q.Text, c.Losses.empty() ? plain + "\nCzy zastąpić go?" : plain + "\n\n" + c.Losses + "\n\nCzy zastąpić go?");
    EXPECT_EQ(q.Type, c.Losses.empty() ? mtConfirmation : mtWarning);
    // No is the default for the plain question too, not only for the warning.
    EXPECT_EQ(q.Default, mrNo);
    // The dialog is closed by now, so isVisible() would be false in every row; isVisibleTo() tells
    // whether the label would show if the dialog did.
    EXPECT_EQ(d.LeftOutLabel->isVisibleTo(&d), c.VisibleOnly);
  }
}

TEST_F(SaveComtradeDialogTest, OptionPanelLiesBelowTheFileControls) {
  TSaveComtradeDialog d;
  d.SetFileName(folder / "rec.cfg");
  d.resize(760, 560);
  d.show();
  // Positions are read only once the window is exposed, when its layout has been applied.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  QWidget* type = d.FileTypeCombo();
  ASSERT_NE(type, nullptr);
  const QRect panel = d.OptionPanel->geometry();
  // The type box's own coordinates are relative to itself, so its bottom edge is mapped into the
  // dialog before it is compared with the panel's top.
  EXPECT_GE(panel.top(), type->mapTo(&d, QPoint(0, type->height())).y());
  EXPECT_LE(panel.bottom(), d.height());
  for (QWidget* w : std::initializer_list<QWidget*>{d.VisibleOnlyBox, d.SelectedOnlyBox, d.IsaBox, d.DataFormatGroup,
                                                    d.ExcelTypeGroup}) {
    EXPECT_TRUE(w->isVisible());
    // geometry() is relative to a widget's parent, so this comparison takes the panel as the
    // parent of each control.
    EXPECT_TRUE(d.OptionPanel->rect().contains(w->geometry())) << FromQ(w->objectName());
  }
  QImage image = d.grab().toImage();
  SaveTestImage(image, "SaveComtradeDialog");
  // Something is drawn in the panel: more than one colour in its rectangle.
  QImage part = image.copy(panel);
  // Each pixel is compared with the top left one, and both loops stop at the first that differs; a
  // panel left blank in one colour keeps this false.
  bool varied = false;
  for (int y = 0; y < part.height() && !varied; ++y)
    for (int x = 0; x < part.width() && !varied; ++x) varied = part.pixel(x, y) != part.pixel(0, 0);
  EXPECT_TRUE(varied);
  d.reject();
}

}  // namespace
