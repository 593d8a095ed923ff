// Fault location started from a recording of the file list: the window opens on the
// program's locator settings, and the line chosen there is the one it opens on next.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <filesystem>

#include "AppTestSupport.h"
#include "FaultLocForm.h"
#include "FaultLocLaunch.h"
#include "FileFormats.h"
#include "FileManager.h"
#include "GuiConvert.h"
#include "Language.h"
#include "ProgCfg.h"
#include "ScriptedDialogService.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

class FaultLocLaunchTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitProgCfg();
    InitRecordingSubsystem();
    InitFaultLocation();
    Lines = Home.Path + "/Lines";
    fs::create_directories(Lines);
    for (const char* name : {"l1", "l2"}) {
      TLineObj line;
      line.Name = name;
      ASSERT_TRUE(line.SaveToFile(Lines + "/" + name + ".hdr", DotFormatSettings()));
    }
    ProgCfg().FaultLoc.LineConfDir = Lines;
    ProgCfg().FaultLoc.LineName.clear();
    const std::string sample = std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_ascii";
    fs::copy_file(sample + ".cfg", Rec);
    fs::copy_file(sample + ".dat", Home.Path + "/rec.dat");
  }
  // What the start-up installed goes again: other tests' file lists have no locator.
  void TearDown() override {
    SetFaultLocLineMemory(nullptr);
    FileListManager().OnFaultLocation = nullptr;
  }

  TempConfigHome Home;
  TScopedDictionary FDict;
  TScriptedDialogService Dialogs;
  TScopedDialogService Use{Dialogs};
  std::string Lines;
  const std::string Rec = Home.Path + "/rec.cfg";
};

TEST_F(FaultLocLaunchTest, TheWindowOpensOnTheLineLastChosen) {
  Dialogs.AnswerModal([](QDialog& d) {
    dynamic_cast<TfrmFaultLoc&>(d).SelectLine("l2");
    d.reject();
  });
  FileListManager().OnFaultLocation(Rec);
  EXPECT_EQ(ProgCfg().FaultLoc.LineName, Lines + "/l2.hdr");
  std::string shown;
  Dialogs.AnswerModal([&](QDialog& d) {
    shown = FromQ(dynamic_cast<TfrmFaultLoc&>(d).cbLineName->currentText());
    d.reject();
  });
  FileListManager().OnFaultLocation(Rec);
  EXPECT_EQ(shown, Lines + "/l2.hdr");
  EXPECT_TRUE(Dialogs.Done()) << (Dialogs.Errors().empty() ? "" : Dialogs.Errors()[0]);
  // The program settings keep it for the next start.
  ProgCfg().Save();
  EXPECT_EQ(TMemIniFile(ProgCfg().GetCfgFileName()).ReadString("_FAULT_LOC", "LINE_NAME", ""), Lines + "/l2.hdr");
}

}  // namespace
