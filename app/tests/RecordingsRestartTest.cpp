// Downloaded recordings across a restart of the program, through the real chain: the
// device object with its file list, the Mrln driver, the TCP module and the simulator
// program. What was downloaded is never read again nor rewritten, the user's comment
// stays, and what an interrupted download left behind never becomes a recording.
#include <gtest/gtest.h>

#include <signal.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "ComtradeText.h"
#include "DeviceFileList.h"
#include "DeviceTestSupport.h"
#include "FileManager.h"
#include "IniFile.h"
#include "MrlnSimDevice.h"
#include "SafeFile.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

// The .inf beside the set is found by swapping the extension of Cfg. Its text is turned into UTF-8
// before parsing, so the result compares directly with the string literals of the tests; a missing
// key gives an empty string.
std::string InfComment(const std::string& Cfg) {
  TMemIniFile ini;
  ini.SetText(FileTextToUtf8(ReadWholeFile(fs::path(Cfg).replace_extension(".inf").string())));
  return ini.ReadString("Vorntek RecAttribs", "Komment", "");
}

class RecordingsRestartTest : public TDeviceTest {
protected:
  void SetUp() override {
    TDeviceTest::SetUp();
    InitFileManager();
    InstallDeviceRecordFiles();
    Sets = UseMrlnDriver();
    // Three recordings more, two of them triggered within one millisecond.
    int n = 0;
    // With the set the driver's folder already holds, this makes the four recordings the tests
    // count on.
    for (const char* t : {"2026-03-01 08:00:00.250", "2026-03-01 09:30:00.125", "2026-03-01 09:30:00.125"}) {
      // n still has its old value here, so the sets last 0.2, 0.3 and 0.4 s. The two with the same
      // trigger time therefore differ in length and cannot pass for one another.
      const auto r = sim::MrlnSimDevice::MakeRecording(t, 0.2 + 0.1 * n, "");
      // The increment stands in this line and the next one reuses its result, which gives both
      // files of a set one number: r1.cfg with r1.dat, up to r3.
      std::ofstream(Sets + "/r" + std::to_string(++n) + ".cfg", std::ios::binary) << r.Cfg;
      std::ofstream(Sets + "/r" + std::to_string(n) + ".dat", std::ios::binary) << r.Dat;
    }
    ProgCfg().ShowRecord = false;
    ProgCfg().ScanFlag = true;
  }
  void TearDown() override {
    TDeviceTest::TearDown();
    // The factory is a process-wide variable, so it is cleared for whichever test runs next in the
    // same program.
    DeviceFileListFactory = nullptr;
  }
  std::string PaneText() { return Pane.Text(); }
  // The pane belongs to the fixture and not to the device, so the count runs on when a device is
  // deleted and made again.
  int Downloads() { return Pane.CountContaining("Odczytano plik"); }
  // The device as the program makes it at its start, from its folder.
  TVCLDevice* Start(uint16_t Port) {
    // The fixed name is what makes a second call a restart: the new device gets the same folder as
    // the one before it.
    return MakeDevice("Mr1", "Mrln", "OTCP;127.0.0.1;" + std::to_string(Port), true);
  }
  // What the file view does when the user gives a recording a comment.
  static void AddComment(TVCLDevice& Device, const std::string& Name, const std::string& Text) {
    // A failed ASSERT leaves this helper only and the calling test goes on. The comment is set on
    // the item first, because the two saves after it are to carry it to disk, where the tests look
    // for it in SPIS.XML and in the .inf.
    TCRV3FileList* files = RecordFilesOf(Device);
    ASSERT_NE(files, nullptr);
    TFileNode* node = files->FindFile("FAULT", Name);
    ASSERT_NE(node, nullptr) << Name;
    node->Item()->Comment = Text;
    files->SaveContener("FAULT");
    node->WriteAttribs();
  }
  std::vector<std::string> Recordings(TVCLDevice& Device) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Device.GetPath() + "FAULT"))
      if (e.path().extension() == ".cfg") names.push_back(e.path().stem().string());
    // Directory order is unspecified; sorting lets a test pick a recording by index and compare
    // two listings.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Sets;
};

TEST_F(RecordingsRestartTest, RestartedProgramReadsNothingAgainAndKeepsTheComment) {
  TDevsim devsim(Sets);
  ASSERT_NE(devsim.Port, 0);
  TVCLDevice* device = Start(devsim.Port);
  EXPECT_TRUE(ScanReadsARecording(*device));
  ASSERT_EQ(Downloads(), 4) << PaneText();
  const std::vector<std::string> names = Recordings(*device);
  ASSERT_EQ(names.size(), 4u);
  const std::string fault = device->GetPath() + "FAULT/";
  // The comment has letters outside ASCII, so the encoding used on disk is tested along with the
  // text.
  AddComment(*device, names[1], "zwarcie L1-L2, sprawdzić");
  EXPECT_FALSE(ScanReadsARecording(*device));
  // The path is copied out now because deleting the tree node takes the device with it, and the
  // pointer must not be used until Start sets it again.
  const std::string folder = device->GetPath();
  Tree.Delete(device->GetTreeNode());  // the program ends
  AgeFiles(folder);
  // Taken once the device is gone and the files are aged, so a later difference can only come from
  // the restarted device.
  const TSnapshot before = Snapshot(folder);

  // Started again: the list on disk is known before the first scan decides anything.
  device = Start(devsim.Port);
  EXPECT_FALSE(ScanReadsARecording(*device));
  EXPECT_FALSE(ScanReadsARecording(*device));
  // Still the four from before the restart, as the pane was kept; a recording read again would
  // make it five.
  EXPECT_EQ(Downloads(), 4) << PaneText();
  EXPECT_EQ(Snapshot(folder), before);
  EXPECT_EQ(RecordFilesOf(*device)->FindItem("FAULT", names[1])->Comment, "zwarcie L1-L2, sprawdzić");
  EXPECT_EQ(InfComment(fault + names[1] + ".cfg"), "zwarcie L1-L2, sprawdzić");
  EXPECT_NE(ReadWholeFile(fault + "SPIS.XML").find("KOMENT=\"zwarcie L1-L2, sprawdzić\""), std::string::npos);
}

// The user asks for a recording again from the recordings window: its set is replaced
// whole and keeps the comment.
TEST_F(RecordingsRestartTest, RecordingReadAgainKeepsItsComment) {
  TDevsim devsim(Sets);
  ASSERT_NE(devsim.Port, 0);
  TVCLDevice* device = Start(devsim.Port);
  ScanReadsARecording(*device);
  const std::vector<std::string> names = Recordings(*device);
  ASSERT_EQ(names.size(), 4u);
  AddComment(*device, names[0], "do analizy");
  const std::string cfg = device->GetPath() + "FAULT/" + names[0] + ".cfg";
  const std::string data = ReadWholeFile(fs::path(cfg).replace_extension(".dat").string());
  // This only queues the job, so the result has to be waited for.
  device->ReadRecording(MakeDoTarget(device->GetWnd(), WM_DEVJOB_RECREAD), "FAULT", device->GetPath() + "FAULT/*",
                        "A:\\R_FAULT\\R00001.cfg");
  // Four downloads from the scan and this one make five. The queue must be empty as well, so that
  // the files are compared after the job has ended and not just after its line appeared.
  ASSERT_TRUE(WaitUntil([&] { return Downloads() == 5 && QueueCount(*device) == 0; }, 20000)) << PaneText();
  // The same names as before: the set was replaced in place, with no second copy under a new name.
  EXPECT_EQ(Recordings(*device), names);
  EXPECT_EQ(ReadWholeFile(fs::path(cfg).replace_extension(".dat").string()), data);
  EXPECT_EQ(InfComment(cfg), "do analizy");
  EXPECT_EQ(RecordFilesOf(*device)->FindItem("FAULT", names[0])->Comment, "do analizy");
  EXPECT_NE(ReadWholeFile(device->GetPath() + "FAULT/SPIS.XML").find("KOMENT=\"do analizy\""), std::string::npos);
}

#ifdef CORVANTA_PROGRAM
// The program itself, killed: its settings, the data folder with the device, and the
// process, each the test's own.
class RecordingsKillTest : public RecordingsRestartTest {
protected:
  void SetUp() override {
    RecordingsRestartTest::SetUp();
    fs::create_directories(Home + "/Vorntek");
    fs::create_directories(Home + "/run");
    // The XDG rules want the runtime folder open to its owner alone, so the mode is set outright
    // and does not depend on the umask.
    fs::permissions(Home + "/run", fs::perms::owner_all);
    TMemIniFile cfg;
    // The program works in the same root as the fixture, which lets a device made by the test take
    // over the folder the killed program left.
    cfg.WriteString("PROG_CFG", "WORK_DIR", Root);
    cfg.WriteString("PROG_CFG", "SCAN_FLAG", "1");
    cfg.WriteString("PROG_CFG", "SCAN_TIME", "1");
    cfg.WriteString("PROG_CFG", "SHOW_RECORD", "0");
    WriteFileSafely(Home + "/Vorntek/CorvantaV3.ini", cfg.GetText());
  }
  void TearDown() override {
    // The program has to be gone before the base class tears down the folders it writes to.
    // Program is null when a test stopped before RunProgram.
    if (Program && Program->state() != QProcess::NotRunning) {
      Program->kill();
      Program->waitForFinished(10000);
    }
    RecordingsRestartTest::TearDown();
  }
  void RunProgram(uint16_t Port) {
    WriteFolderIni(Root + "Mr1", "DEVICE",
                   {{"Device.DEV_TYPE", "Mrln"}, {"Device.DEV_STR", "OTCP;127.0.0.1;" + std::to_string(Port)},
                    {"Device.ON_LINE", "1"}});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These variables keep the program away from the real user's settings, and the offscreen
    // platform lets it run without a display.
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(Home));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(Home + "/run"));
    env.insert("HOME", QString::fromStdString(Home));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    Program = std::make_unique<QProcess>();
    Program->setProcessEnvironment(env);
    Program->setProcessChannelMode(QProcess::MergedChannels);
    Program->start(CORVANTA_PROGRAM, QStringList{});
    ASSERT_TRUE(Program->waitForStarted(10000));
  }
  // Ends the program as a kill does: no clean-up of any kind.
  void Kill() {
    ::kill(static_cast<pid_t>(Program->processId()), SIGKILL);
    // Waiting makes sure the process has ended, so nothing changes in the folder once Kill
    // returns.
    ASSERT_TRUE(Program->waitForFinished(10000));
  }
  std::string Spis() {
    std::error_code ec;
    // An index not yet written reads as empty, so a test can poll from the moment the program
    // starts.
    return fs::exists(Root + "Mr1/FAULT/SPIS.XML", ec) ? ReadWholeFile(Root + "Mr1/FAULT/SPIS.XML") : std::string();
  }
  static size_t Count(const std::string& Text, const std::string& What) {
    size_t n = 0;
    // The search moves on by one character, so overlapping hits count too: "aa" is found twice in
    // "aaa".
    for (size_t at = Text.find(What); at != std::string::npos; at = Text.find(What, at + 1)) ++n;
    return n;
  }

  // Initialised when the fixture is constructed, before SetUp, so FData must have its path by
  // then.
  std::string Home = FData.Path + "/home";
  std::unique_ptr<QProcess> Program;
};

TEST_F(RecordingsKillTest, ProgramKilledAfterItsDownloadsReadsNothingAgain) {
  TDevsim devsim(Sets);
  ASSERT_NE(devsim.Port, 0);
  RunProgram(devsim.Port);
  // The index is awaited, not the .cfg files, so the kill comes when all four recordings are
  // listed in it.
  ASSERT_TRUE(WaitUntil([&] { return Count(Spis(), "<XFILEITEM") == 4; }, 30000))
      << Spis() << Program->readAll().toStdString();
  Kill();
  const std::string folder = Root + "Mr1/";
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder + "FAULT"))
    if (e.path().extension() == ".cfg") names.push_back(e.path().stem().string());
  ASSERT_EQ(names.size(), 4u);

  TVCLDevice* device = Start(devsim.Port);
  AddComment(*device, names[2], "po wyłączeniu");
  Tree.Delete(device->GetTreeNode());
  AgeFiles(folder);
  const TSnapshot before = Snapshot(folder);
  device = Start(devsim.Port);
  EXPECT_FALSE(ScanReadsARecording(*device));
  EXPECT_FALSE(ScanReadsARecording(*device));
  // Zero and not four: the first downloads were made by the separate process, whose lines do not
  // reach this pane.
  EXPECT_EQ(Downloads(), 0) << PaneText();
  EXPECT_EQ(Snapshot(folder), before);
  EXPECT_EQ(InfComment(folder + "FAULT/" + names[2] + ".cfg"), "po wyłączeniu");
}

TEST_F(RecordingsKillTest, DownloadKilledHalfwayLeavesNoRecordingAndNothingInTheIndex) {
  // The delay on reads stretches the download, so the poll below can catch it with a set half
  // written.
  auto devsim = std::make_unique<TDevsim>(Sets, std::vector<std::string>{"--read-delay-ms", "300"});
  ASSERT_NE(devsim->Port, 0);
  RunProgram(devsim->Port);
  const std::string fault = Root + "Mr1/FAULT/";
  auto partial = [&] {
    std::error_code ec;
    // With the error code a folder that does not exist yet gives an empty range, so the answer is
    // false and nothing is thrown.
    for (const auto& e : fs::directory_iterator(fault, ec))
      if (e.path().filename().string().rfind(".~", 0) == 0) return true;
    return false;
  };
  auto listing = [&] {
    std::string all;
    for (const auto& e : fs::directory_iterator(fault)) all += e.path().filename().string() + " ";
    return all;
  };
  ASSERT_TRUE(WaitUntil(partial, 30000)) << Program->readAll().toStdString();
  Kill();
  // The download could have ended between the poll and the kill; the test then stops here, since
  // it would have no partial set to check.
  ASSERT_TRUE(partial());
  const std::string left = listing();

  // Started again: the partial set is no recording; the next download clears it.
  devsim.reset();
  // A simulator without the delay, on a port of its own, which is why the device is started with
  // the new one.
  TDevsim quick(Sets);
  TVCLDevice* device = Start(quick.Port);
  EXPECT_TRUE(ScanReadsARecording(*device));
  EXPECT_EQ(Recordings(*device).size(), 4u);
  // The listing saved after the kill is printed beside the present one, to show which leftovers
  // stayed.
  EXPECT_FALSE(partial()) << left << "-> " << listing();
  EXPECT_EQ(Spis().find(".~"), std::string::npos) << Spis();
  EXPECT_EQ(Count(Spis(), "<XFILEITEM"), 4u) << Spis();
  TCRV3FileList* files = RecordFilesOf(*device);
  // The list in memory is checked as well as the index on disk, since a partial name could enter
  // either.
  for (size_t i = 0; i < files->Count(); ++i) EXPECT_NE(files->GetNode(i)->Name.substr(0, 2), ".~");
}
#endif

}  // namespace
