/*
 * Tests the about dialog and the update steps behind it: the info page, the module grid with its
 * difference marks, the start-up check, download and upload. Each test gets a program folder and a
 * release image in temporary folders, and SaveRelease writes the list that the dialog compares
 * against. Message boxes are answered by a scripted service, so answers must be queued before the
 * call that asks, and the texts shown are read back through Messages. Results are checked both in
 * the dialog and in the files left on disk.
 */
#include <QDateTime>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "VkAboutForm.h"
#include "GuiImages.h"
#include "Language.h"
#include "ModuleVersions.h"
#include "ScriptedDialogService.h"
#include "TempFolder.h"
#include "TestFiles.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

void MakeAgedModule(const std::string& Name, const std::string& Version, const std::string& Body, int Seconds) {
  // Body comes first in the file, so its first letter tells which build of a module a file holds;
  // the upload test relies on that.
  WriteAll(Name, Body + MakeVersionBlock({{"FileVersion", Version}, {"ProductName", "Corvanta"}}));
  // Each call reads the clock anew, so two files made with the same Seconds still get different
  // times. Equal times have to be copied from one file to the other.
  fs::last_write_time(Name, fs::file_time_type::clock::now() - std::chrono::hours(24) + std::chrono::seconds(Seconds));
}

// A program folder, a release image and its list, as the update sees them.
class AboutFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitAboutForm();
    MakeAgedModule(prog / "CorvantaV3", "3.7.4.0", "program", 0);
    MakeAgedModule(prog / "MrlnDev.so", "1.0.0.0", "driver", 0);
    MakeAgedModule(prog / "OrxTcp.cmm", "1.0.0.0", "module", 0);
    MakeAgedModule(prog / "Local.cmm", "1.0.0.0", "local only", 0);
    for (const char* name : {"CorvantaV3", "MrlnDev.so", "OrxTcp.cmm"}) {
      fs::copy_file(prog / name, image / name);
      // copy_file does not carry the modification time over. Without this line every module would
      // differ from the release in its time.
      fs::last_write_time(image / name, fs::last_write_time(prog / name));
    }
    config.ProgramFile = prog / "CorvantaV3";
    // No mask fits the .ver file, so the release list in the image folder does not list itself.
    config.Masks = "CorvantaV3;MrlnDev.so;*.cmm";
    config.ReleaseList = image / "CorvantaV3.ver";
    config.Image = image.Path;
  }
  // Writes the release list from the image as it is now, so changes to the image that the list
  // should show must be made before this call.
  void SaveRelease() {
    auto list = NewNode<TSoftVerList>();
    list->ScanFiles(image.Path, config.Masks);
    // Made after the scan because *.cmm would match it. Its entry is then added by hand with
    // nothing but a name, as a module that the program folder lacks.
    MakeAgedModule(image / "Release.cmm", "1.0.0.0", "release only", 0);
    list->ChildAdd<TSoftVer>()->FSetXName("Release.cmm");
    list->Save(config.ReleaseList);
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& c : dialogs.Calls()) texts.push_back(c.Text);
    return texts;
  }
  TempFolder prog, image;
  TSoftConfig config;
  TScriptedDialogService dialogs;
  // Takes a reference to dialogs and must be declared after it: members are built in this order
  // and destroyed in reverse.
  TScopedDialogService use{dialogs};
};

}  // namespace

TEST_F(AboutFormTest, InfoPageListsTheProgramFileAndItsVersion) {
  TVkAboutForm form(config);
  EXPECT_EQ(form.VersionLabel()->text().toStdString(), "ver. 3.7.4");
  QStringList lines = form.Memo()->toPlainText().split('\n');
  ASSERT_GE(lines.size(), 6);
  EXPECT_EQ(lines[0].toStdString(), "Plik: " + config.ProgramFile);
  // The file's date in the Polish form (day.month.year in digits).
  struct stat st {};
  ASSERT_EQ(stat(config.ProgramFile.c_str(), &st), 0);
  // The expected day is worked out from the file's own time in local time, so the test holds in
  // any time zone.
  const QString day = QDateTime::fromSecsSinceEpoch(st.st_mtime).date().toString("dd.MM.yyyy");
  EXPECT_EQ(lines[1].toStdString(), "Data kompilacji programu: " + day.toStdString());
  EXPECT_EQ(lines[2].toStdString(), "Długość programu: " + std::to_string(fs::file_size(config.ProgramFile)) + " bajtów");
  EXPECT_EQ(lines[3].toStdString(), "Wersja kompilacji: 3.7.4.0");
  EXPECT_TRUE(lines.contains("FileVersion = 3.7.4.0"));
  EXPECT_TRUE(lines.contains("ProductName = Corvanta"));

  // Registered before the click, so that the list the button brings up already contains this
  // entry.
  RegisterModuleVersion("$Id: AboutFormTest.cpp test line $");
  form.VerInfoButton()->click();
  EXPECT_EQ(form.VerInfoButton()->text().toStdString(), "Szczegóły");
  EXPECT_TRUE(form.Memo()->toPlainText().contains("AboutFormTest.cpp test line"));

  // A Close button besides Esc.
  form.show();
  ASSERT_NE(form.CloseButton(), nullptr);
  EXPECT_EQ(form.CloseButton()->text().toStdString(), "Zamknij");
  form.CloseButton()->click();
  EXPECT_FALSE(form.isVisible());
  // The button ends the dialog with Rejected, the same result that Esc gives.
  EXPECT_EQ(form.result(), QDialog::Rejected);

  WriteAll(prog / "Bare", "no block");
  config.ProgramFile = prog / "Bare";
  TVkAboutForm bare(config);
  EXPECT_TRUE(bare.Memo()->toPlainText().split('\n').contains("Brak informacji o wersji programu"));
}

TEST_F(AboutFormTest, GridMarksWhatDiffersFromTheRelease) {
  // Moves the release copy five seconds ahead with its content unchanged, so time is the one thing
  // that differs. It has to precede SaveRelease, which records the times.
  fs::last_write_time(image / "OrxTcp.cmm", fs::last_write_time(image / "OrxTcp.cmm") + std::chrono::seconds(5));
  SaveRelease();
  TVkAboutForm form(config);
  form.SetModuleMode(true);
  // The modules are scanned when their page is first shown, not before.
  EXPECT_EQ(form.Grid()->rowCount(), 0);
  form.Pages()->setCurrentIndex(1);
  // Three modules shared with the image plus Local.cmm. Release.cmm gets no row, as it is not in
  // the program folder.
  ASSERT_EQ(form.Grid()->rowCount(), 4);
  dialogs.AnswerMessage(mrOk);
  // The result is true although the lists differ; it turns false when the release list does not
  // exist, as the next test shows. The verdict itself is in the message.
  EXPECT_TRUE(form.CompareFile(config.ReleaseList, true));
  // Finds a row by the module name in column 1, so the checks do not depend on the order of the
  // rows.
  auto row = [&](const char* name) {
    for (int r = 0; r < form.Grid()->rowCount(); ++r)
      if (form.Grid()->item(r, 1)->text() == name) return r;
    return -1;
  };
  std::vector<int> marks;
  for (int c = 0; c < 5; ++c) marks.push_back(form.Mark(row("OrxTcp.cmm"), c));
  // Of the five columns just number 2, the time, is marked, while a module unknown to the release
  // is marked in all of them.
  EXPECT_EQ(marks, (std::vector<int>{0, 0, 2, 0, 0}));
  for (int c = 0; c < 5; ++c) EXPECT_EQ(form.Mark(row("Local.cmm"), c), vmMissing);
  for (int c = 0; c < 5; ++c) EXPECT_EQ(form.Mark(row("CorvantaV3"), c), vmNormal);
  EXPECT_FALSE(form.UploadShown());
  EXPECT_EQ(Messages().back(), "Są róznice w wersjach oprogramowania. Popatrz do tabelki");

  form.resize(640, 360);  // every row in view above the Close button
  form.Pages()->setCurrentIndex(1);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QImage image = form.grab().toImage();
  SaveTestImage(image, "about-modules");
  // Maps the cell to form coordinates and looks for one pixel of exactly this colour. The image is
  // captured by reference, so the later grab is the one searched, and the cell must lie within the
  // visible form.
  auto cellHas = [&](int r, int c, QColor colour) {
    QRect rect = form.Grid()->visualItemRect(form.Grid()->item(r, c));
    QPoint origin = form.Grid()->viewport()->mapTo(&form, rect.topLeft());
    for (int y = origin.y(); y < origin.y() + rect.height(); ++y)
      for (int x = origin.x(); x < origin.x() + rect.width(); ++x)
        if (image.pixelColor(x, y) == colour) return true;
    return false;
  };
  // A selected cell is drawn in highlight colours, which could hide the mark, so the selection is
  // cleared and the form grabbed again.
  form.Grid()->clearSelection();
  image = form.grab().toImage();
  SaveTestImage(image, "about-modules");
  EXPECT_TRUE(cellHas(row("OrxTcp.cmm"), 2, QColor(255, 0, 0)));
  EXPECT_FALSE(cellHas(row("OrxTcp.cmm"), 1, QColor(255, 0, 0)));
  EXPECT_TRUE(cellHas(row("Local.cmm"), 1, QColor(0, 0, 255)));
}

TEST_F(AboutFormTest, EqualListsAndAMissingReleaseList) {
  TVkAboutForm form(config);
  form.SetModuleMode(true);
  dialogs.AnswerMessage(mrOk);
  // SaveRelease has not run yet, so there is no list to compare with.
  EXPECT_FALSE(form.CompareFile(config.ReleaseList, true));
  EXPECT_EQ(Messages().back(), "Nie istnieje plik: " + config.ReleaseList);
  bool quit = false;
  CheckSoftVersion(config, nullptr, [&] { quit = true; });  // silent: no question
  // The one call counted is the message from CompareFile above; the start-up check added none.
  EXPECT_EQ(dialogs.Calls().size(), 1u);

  SaveRelease();
  EXPECT_TRUE(IsSoftUpToDate(config, config.ReleaseList));
  dialogs.AnswerMessage(mrOk);
  EXPECT_TRUE(form.CompareFile(config.ReleaseList, true));
  EXPECT_EQ(Messages().back(), "Wszystkie pliki są aktualne");
  // Download first asks for consent and then reports, so two answers are queued. With nothing to
  // fetch it returns false and writes no script.
  dialogs.AnswerMessage(mrYes);
  dialogs.AnswerMessage(mrOk);
  EXPECT_FALSE(form.Download());
  EXPECT_EQ(Messages().back(), "Wszystkie pliki są aktualne");
  EXPECT_FALSE(fs::exists(prog / "New/ToCopy.sh"));
  EXPECT_TRUE(dialogs.Errors().empty());
}

TEST_F(AboutFormTest, UpdateFetchesChangedModulesAndEndsTheProgram) {
  MakeAgedModule(image / "CorvantaV3", "3.7.5.0", "newer program", 10);
  MakeAgedModule(image / "MrlnDev.so", "1.0.1.0", "newer driver", 20);
  // Saved after the two newer modules are in the image, so that the list holds their versions and
  // times.
  SaveRelease();
  EXPECT_FALSE(IsSoftUpToDate(config, config.ReleaseList));
  // The start-up check asks; No leaves it there.
  dialogs.AnswerMessage(mrNo);
  CheckSoftVersion(config, nullptr, {});
  EXPECT_EQ(Messages().back(), "Twoje oprogramowanie nie jest aktualne.\rCzy chcesz zobaczyć pełną informację?");

  TScopedEnv noShell("PATH", prog.Path);  // no "sh": the script stays unstarted
  TVkAboutForm form(config);
  bool quit = false;
  form.OnQuit = [&] { quit = true; };
  form.SetModuleMode(true);
  dialogs.AnswerMessage(mrYes);
  dialogs.AnswerMessage(mrOk);
  form.DownloadButton()->click();
  // The program is told to quit even though the script could not be started; the files and
  // ToCopy.sh are already in New by then.
  EXPECT_TRUE(quit);
  EXPECT_EQ(Messages().back(), "Pobrano 2 plik(ów).");
  EXPECT_TRUE(fs::exists(prog / "New/CorvantaV3"));
  EXPECT_TRUE(fs::exists(prog / "New/MrlnDev.so"));
  EXPECT_FALSE(fs::exists(prog / "New/OrxTcp.cmm"));
  EXPECT_EQ(fs::last_write_time(prog / "New/MrlnDev.so"), fs::last_write_time(image / "MrlnDev.so"));
  EXPECT_TRUE(fs::exists(prog / "New/ToCopy.sh"));
  EXPECT_TRUE(dialogs.Errors().empty());
}

namespace {
// NoButton: the default button, the one Enter presses.
TScriptedDialogService::TModalAction Click(QMessageBox::StandardButton Button) {
  // The returned action runs on the dialog being shown. It must be a QMessageBox that offers the
  // given button, since the cast is unchecked and button() returns null for one that is not there.
  return [Button](QDialog& d) {
    auto& box = static_cast<QMessageBox&>(d);
    (Button == QMessageBox::NoButton ? box.defaultButton() : box.button(Button))->click();
  };
}
}  // namespace

TEST_F(AboutFormTest, UploadAsksPerModuleAndRewritesTheReleaseList) {
  SaveRelease();
  // Three local modules changed after the release was made.
  MakeAgedModule(prog / "CorvantaV3", "3.7.5.0", "newer program", 10);
  MakeAgedModule(prog / "MrlnDev.so", "1.0.1.0", "newer driver", 20);
  MakeAgedModule(prog / "OrxTcp.cmm", "1.0.1.0", "newer module", 30);
  // Answers are used up one per question, in the order the modules are asked about, and Copied
  // names the modules that must then be in the image.
  struct TCase {
    const char* Name;
    std::vector<QMessageBox::StandardButton> Answers;
    std::vector<std::string> Copied;
  };
  // YesToAll settles three modules with one answer. Yes then NoToAll copies CorvantaV3 and ends at
  // MrlnDev.so, so OrxTcp.cmm is not asked about. The default button refuses one module at a time
  // and therefore needs three answers.
  const TCase cases[] = {
      {"yes to all copies this and the rest", {QMessageBox::YesToAll}, {"CorvantaV3", "MrlnDev.so", "OrxTcp.cmm"}},
      {"no to all stops before this one", {QMessageBox::Yes, QMessageBox::NoToAll}, {"CorvantaV3"}},
      {"no skips one", {QMessageBox::No, QMessageBox::Yes, QMessageBox::Yes}, {"MrlnDev.so", "OrxTcp.cmm"}},
      {"the default button copies nothing", {QMessageBox::NoButton, QMessageBox::NoButton, QMessageBox::NoButton}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Upload changes both the image and its list, so each case works on a fresh copy, with the
    // times carried over as in SetUp.
    TempFolder img;
    for (const char* name : {"CorvantaV3", "MrlnDev.so", "OrxTcp.cmm", "Release.cmm", "CorvantaV3.ver"}) {
      fs::copy_file(image / name, img / name);
      fs::last_write_time(img / name, fs::last_write_time(image / name));
    }
    TSoftConfig cfg = config;
    cfg.Image = img.Path;
    cfg.ReleaseList = img / "CorvantaV3.ver";
    TScriptedDialogService local;
    // Puts this case's own service in place of the fixture's, so answers and errors of one case
    // cannot reach the next.
    TScopedDialogService useLocal(local);
    for (auto a : c.Answers) local.AnswerModal(Click(a));
    TVkAboutForm form(cfg);
    // Upload is offered to a producer; in the grid test, where this is not set, UploadShown is
    // false.
    form.Producer = true;
    form.SetModuleMode(true);
    EXPECT_TRUE(form.UploadShown());
    // True also when every module was refused: copying nothing by choice does not count as a
    // failure.
    EXPECT_TRUE(form.Upload());
    EXPECT_TRUE(local.Errors().empty());
    auto release = NewNode<TSoftVerList>();
    std::string error;
    ASSERT_TRUE(release->Load(cfg.ReleaseList, error));
    for (const char* name : {"CorvantaV3", "MrlnDev.so", "OrxTcp.cmm"}) {
      bool copied = std::find(c.Copied.begin(), c.Copied.end(), name) != c.Copied.end();
      // The new bodies start with "newer", the release ones with "program", "driver" and "module",
      // so the first byte shows whether the file was replaced.
      EXPECT_EQ(std::ifstream(img / name).peek() == 'n', copied) << name;  // "newer ..."
      // The list describes the image: a skipped module keeps its release entry.
      EXPECT_EQ(release->Find(name)->FileVer, copied                                   ? GetFileVersionText(prog / name)
                : std::string(name) == "CorvantaV3" ? "3.7.4.0"
                                                   : "1.0.0.0")
          << name;
    }
    // The rewritten list keeps an entry that the program folder lacks and gains none for a local
    // module that the release never held.
    EXPECT_NE(release->Find("Release.cmm"), nullptr);
    EXPECT_EQ(release->Find("Local.cmm"), nullptr);
  }
}

TEST_F(AboutFormTest, AFailedUploadLeavesTheReleaseListAlone) {
  SaveRelease();
  MakeAgedModule(prog / "MrlnDev.so", "1.0.1.0", "newer driver", 20);
  fs::create_directories(image / "MrlnDev.so.dir");
  // Changed after SaveRelease and before the form is built. ReleaseList still points into the real
  // image folder, so the list could be written even though no module can be copied.
  config.Image = (image / "missing-folder");  // every copy fails
  std::string before;
  {
    std::ifstream in(config.ReleaseList);
    std::stringstream s;
    s << in.rdbuf();
    before = s.str();
  }
  // Only MrlnDev.so has changed, so one question is asked, followed by the error message.
  dialogs.AnswerModal(Click(QMessageBox::Yes));
  dialogs.AnswerMessage(mrOk);
  TVkAboutForm form(config);
  EXPECT_FALSE(form.Upload());
  EXPECT_EQ(Messages().back(), "Błąd kopiowania pliku: MrlnDev.so");
  std::ifstream in(config.ReleaseList);
  std::stringstream s;
  s << in.rdbuf();
  // The list must match its earlier text in full: naming a version that never reached the image
  // would make it describe files that are not there.
  EXPECT_EQ(s.str(), before);
}
