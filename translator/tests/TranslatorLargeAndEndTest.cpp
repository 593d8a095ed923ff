// The translation editor with large files (rows built only when shown, long CDATA
// sections read in one pass) and at an end it is not asked about (a logout's SIGTERM
// keeps the unsaved edits beside the file).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ExtMemo.h"
#include "LangEdit.h"
#include "LangLoadProgress.h"
#include "MainForm.h"
#include "ScriptedDialogService.h"
#include "TempFolder.h"
#include "TestFiles.h"

extern char** environ;

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

const std::string kLangFileHeader = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
const char* const kTermFileVar = "CORVANTA_TRANSLATOR_TERM_FILE";

// Groups of two phrases each: "a" translated, "b" not.
std::string ManyPhrases(int Groups) {
  std::string s = kLangFileHeader + "<LANG_CFG NAME=\"Big\" LANGUAGE=\"English\">\r\n";
  for (int g = 0; g < Groups; ++g)
    s += "<LANG_GROUP NAME=\"G" + std::to_string(g) + "\"><LANG_ITEM NAME=\"a\" TEXT=\"Yes " + std::to_string(g) +
         "\" ORGTXT=\"Tak " + std::to_string(g) + "\"/><LANG_ITEM NAME=\"b\" TEXT=\"Nie\" ORGTXT=\"Nie\"/></LANG_GROUP>\r\n";
  return s + "</LANG_CFG>\r\n";
}

// This test program again, running only Test, with File in its environment.
pid_t SpawnChild(const std::string& Test, const std::string& File) {
  char self[PATH_MAX] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return -1;
  std::string filter = "--gtest_filter=" + Test;
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self, disabled.data(), filter.data(), nullptr};
  setenv(kTermFileVar, File.c_str(), 1);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self, nullptr, nullptr, argv, environ);
  unsetenv(kTermFileVar);
  return spawned == 0 ? pid : -1;
}

// Once the child says it is ready (File + ".ready"), SIGTERM; true when it then ends
// by itself with code 0. A child that does not end is killed.
::testing::AssertionResult EndsOnTerm(pid_t Pid, const std::string& File) {
  int status = 0;
  auto ended = [&] { return waitpid(Pid, &status, WNOHANG) == Pid; };
  auto killed = [&](const std::string& Why) {
    kill(Pid, SIGKILL);
    waitpid(Pid, &status, 0);
    return ::testing::AssertionFailure() << Why;
  };
  if (!QTest::qWaitFor([&] { return fs::exists(File + ".ready"); }, 60000)) return killed("never ready");
  if (kill(Pid, SIGTERM) != 0) return killed("no SIGTERM");
  if (!QTest::qWaitFor(ended, 30000)) return killed("no end after SIGTERM");
  if (!WIFEXITED(status)) return ::testing::AssertionFailure() << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  if (WEXITSTATUS(status) != 0) return ::testing::AssertionFailure() << "exit code " << WEXITSTATUS(status);
  return ::testing::AssertionSuccess();
}

class TranslatorLargeAndEndTest : public ::testing::Test {
protected:
  // A load that takes long would show its box: here each waits to its end.
  void SetUp() override {
    InitTranslator();
    FQuiet = SetLangLoadQuietTime(std::chrono::hours(1));
  }
  void TearDown() override { SetLangLoadQuietTime(FQuiet); }
  std::chrono::milliseconds FQuiet{};
  TempConfigHome Home;
  TempFolder Dir;
  TScriptedDialogService Dialogs;
  TScopedDialogService UseDialogs{Dialogs};
};

}  // namespace

TEST_F(TranslatorLargeAndEndTest, AGridOfManyPhrasesReadsOnlyTheRowsItShows) {
  const std::string file = Dir / "big_EN.lng";
  WriteAll(file, ManyPhrases(10000));
  TMainForm form;
  form.resize(900, 600);
  form.show();
  ASSERT_TRUE(form.LoadFile(file));
  form.Grid->viewport()->repaint();
  QApplication::processEvents();
  ASSERT_EQ(form.Grid->rowCount(), 20000);
  const int shown = form.Grid->Model().HighestRowRead();
  EXPECT_GE(shown, 5);
  EXPECT_LT(shown, 200);
  EXPECT_EQ(form.Grid->item(19999, 3)->text().toStdString(), "Nie");
  form.Grid->scrollToBottom();
  form.Grid->viewport()->repaint();
  QApplication::processEvents();
  EXPECT_EQ(form.Grid->Model().HighestRowRead(), 19999);
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(TranslatorLargeAndEndTest, AFiveMegabyteCdataSectionGivesAShortErrorOrLoadsWhole) {
  const std::string big(5 << 20, 'x');
  // Outside an attribute the dialect has no CDATA: the error quotes only its start.
  const std::string content = Dir / "content_EN.lng";
  WriteAll(content, kLangFileHeader + "<LANG_CFG LANGUAGE=\"English\"><LANG_GROUP NAME=\"G\"><LANG_ITEM NAME=\"a\" "
                              "TEXT=\"t\" ORGTXT=\"o\"><![CDATA[" + big + "]]></LANG_ITEM></LANG_GROUP></LANG_CFG>\r\n");
  // As a value it is the text itself.
  const std::string value = Dir / "value_EN.lng";
  WriteAll(value, kLangFileHeader + "<LANG_CFG LANGUAGE=\"English\"><LANG_GROUP NAME=\"G\"><LANG_ITEM NAME=\"a\" "
                            "TEXT=\"<![CDATA[" + big + "]]>\" ORGTXT=\"o\"/></LANG_GROUP></LANG_CFG>\r\n");
  TMainForm form;
  form.show();
  Dialogs.AnswerMessage(mrOk);
  EXPECT_FALSE(form.LoadFile(content));
  ASSERT_EQ(Dialogs.Calls().size(), 1u);
  const std::string& error = Dialogs.Calls()[0].Text;
  EXPECT_LT(error.size(), 400u) << error.substr(0, 400);
  EXPECT_NE(error.find("Wrong node name:![CDATA[xxxx"), std::string::npos) << error.substr(0, 400);
  EXPECT_NE(error.find("(" + std::to_string(big.size() + 10) + " B)"), std::string::npos) << error.substr(0, 400);
  ASSERT_TRUE(form.LoadFile(value));
  EXPECT_EQ(form.Cfg()->GetItem(0)->GetItem(0)->Text, big);
  EXPECT_EQ(form.Grid->item(0, 4)->text().size(), qsizetype(big.size()));
  form.Grid->viewport()->repaint();
  EXPECT_TRUE(Dialogs.Done());
}

// ---- an end without a question ---------------------------------------------------------

// Run by the test below as a process of its own: edits the file it is given and waits
// for the end of its event loop.
TEST(TranslatorTermChild, DISABLED_EditsAndWaitsForItsEnd) {
  const char* file = std::getenv(kTermFileVar);
  ASSERT_NE(file, nullptr);
  InitTranslator();
  TScriptedDialogService dialogs;  // a question would stop here, none may come
  TScopedDialogService use{dialogs};
  TMainForm form;
  SaveRecoveryOnTermination(form);
  form.show();
  ASSERT_TRUE(form.LoadFile(file));
  form.Grid->item(0, 4)->setText("Edited, not saved");
  ASSERT_TRUE(form.Modified());
  WriteAll(std::string(file) + ".ready", "");
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(dialogs.Calls().empty());
}

// Run by the test below as a process of its own: the program's run over a file that is
// no language file, whose error box waits for an answer that never comes.
TEST(TranslatorTermChild, DISABLED_StartsOverABadFile) {
  const char* file = std::getenv(kTermFileVar);
  ASSERT_NE(file, nullptr);
  InitTranslator();
  QTimer ready;
  QObject::connect(&ready, &QTimer::timeout, [&] {
    if (!QApplication::activeModalWidget()) return;
    WriteAll(std::string(file) + ".ready", "");
    ready.stop();
  });
  ready.start(20);
  TMainForm form;
  EXPECT_EQ(RunTranslator(form, {file}), 0);
}

// A logout over the start-up's error box ends the program (the box runs before the
// window's event loop would otherwise begin).
TEST_F(TranslatorLargeAndEndTest, TermOverTheStartUpErrorBoxEndsTheProgram) {
  const std::string file = Dir / "not_a_language.lng";
  WriteAll(file, kLangFileHeader + "<SOMETHING_ELSE/>\r\n");
  const pid_t pid = SpawnChild("TranslatorTermChild.DISABLED_StartsOverABadFile", file);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(EndsOnTerm(pid, file));
}

TEST_F(TranslatorLargeAndEndTest, TermKeepsUnsavedEditsBesideTheFileAndTheNextOpeningSaysSo) {
  const std::string file = Dir / "app_EN.lng";
  WriteAll(file, ManyPhrases(3));
  const std::string original = ReadAll(file);
  const pid_t pid = SpawnChild("TranslatorTermChild.DISABLED_EditsAndWaitsForItsEnd", file);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(EndsOnTerm(pid, file));

  // The file itself is as it was; its recovery copy holds the edit.
  EXPECT_EQ(ReadAll(file), original);
  const std::string copy = TMainForm::RecoveryFileName(file);
  ASSERT_TRUE(fs::exists(copy));
  auto kept = LoadLangFile(copy, {});
  EXPECT_EQ(kept->GetItem(0)->GetItem(0)->Text, "Edited, not saved");
  EXPECT_EQ(kept->GetItem(1)->GetItem(0)->Text, "Yes 1");

  // The next opening of the file names the copy and shows the pane.
  TMainForm form;
  form.show();
  form.ExtMemo->hide();
  ASSERT_TRUE(form.LoadFile(file));
  const std::string pane = form.ExtMemo->toPlainText().toStdString();
  EXPECT_NE(pane.find("Niezapisane zmiany tego pliku z "), std::string::npos) << pane;
  EXPECT_NE(pane.find(copy), std::string::npos) << pane;
  EXPECT_FALSE(form.ExtMemo->isHidden());
  EXPECT_FALSE(form.Modified());
  EXPECT_TRUE(Dialogs.Done());
}
