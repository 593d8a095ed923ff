// Downloaded recordings across a restart of the program, through the real chain: the
// device object with its file list, the Mrln driver, the TCP module and the simulator
// program. What was downloaded is never read again nor rewritten, the user's comment
// stays, and what an interrupted download left behind never becomes a recording.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "ComtradeText.h"
#include "DeviceFileList.h"
#include "DeviceTestSupport.h"
#include "FileManager.h"
#include "FolderLock.h"
#include "IniFile.h"
#include "MrlnSimDevice.h"
#include "SafeFile.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

std::string UserName() {
  const passwd* pw = getpwuid(geteuid());
  return pw ? pw->pw_name : "user " + std::to_string(geteuid());
}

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
    for (const char* t : {"2026-03-01 08:00:00.250", "2026-03-01 09:30:00.125", "2026-03-01 09:30:00.125"}) {
      const auto r = sim::MrlnSimDevice::MakeRecording(t, 0.2 + 0.1 * n, "");
      std::ofstream(Sets + "/r" + std::to_string(++n) + ".cfg", std::ios::binary) << r.Cfg;
      std::ofstream(Sets + "/r" + std::to_string(n) + ".dat", std::ios::binary) << r.Dat;
    }
    ProgCfg().ShowRecord = false;
    ProgCfg().ScanFlag = true;
  }
  void TearDown() override {
    TDeviceTest::TearDown();
    DeviceFileListFactory = nullptr;
  }
  std::string PaneText() { return Pane.Text(); }
  int Downloads() { return Pane.CountContaining("Odczytano plik"); }
  // The device as the program makes it at its start, from its folder.
  TVCLDevice* Start(uint16_t Port) {
    return MakeDevice("Mr1", "Mrln", "OTCP;127.0.0.1;" + std::to_string(Port), true);
  }
  // What the file view does when the user gives a recording a comment.
  static void AddComment(TVCLDevice& Device, const std::string& Name, const std::string& Text) {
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
  AddComment(*device, names[1], "zwarcie L1-L2, sprawdzić");
  EXPECT_FALSE(ScanReadsARecording(*device));
  const std::string folder = device->GetPath();
  Tree.Delete(device->GetTreeNode());  // the program ends
  AgeFiles(folder);
  const TSnapshot before = Snapshot(folder);

  // Started again: the list on disk is known before the first scan decides anything.
  device = Start(devsim.Port);
  EXPECT_FALSE(ScanReadsARecording(*device));
  EXPECT_FALSE(ScanReadsARecording(*device));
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
  device->ReadRecording(MakeDoTarget(device->GetWnd(), WM_DEVJOB_RECREAD), "FAULT", device->GetPath() + "FAULT/*",
                        "A:\\R_FAULT\\R00001.cfg");
  ASSERT_TRUE(WaitUntil([&] { return Downloads() == 5 && QueueCount(*device) == 0; }, 20000)) << PaneText();
  EXPECT_EQ(Recordings(*device), names);
  EXPECT_EQ(ReadWholeFile(fs::path(cfg).replace_extension(".dat").string()), data);
  EXPECT_EQ(InfComment(cfg), "do analizy");
  EXPECT_EQ(RecordFilesOf(*device)->FindItem("FAULT", names[0])->Comment, "do analizy");
  EXPECT_NE(ReadWholeFile(device->GetPath() + "FAULT/SPIS.XML").find("KOMENT=\"do analizy\""), std::string::npos);
}

// A folder of the recordings as it must always be: every set whole under its standard
// name (no device's raw "R0000n" files), nothing hidden left, every set in the index.
void ExpectSoundFolder(const std::string& Fault, size_t Sets) {
  std::vector<std::string> cfgs;
  for (const auto& e : fs::directory_iterator(Fault)) {
    const std::string name = e.path().filename().string();
    EXPECT_NE(name.substr(0, 2), ".~") << name;
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    EXPECT_NE(name.substr(0, 2), "R0") << name;
    // (The Trvk driver writes its sets' extensions in capitals.)
    if (e.path().extension() == ".cfg" || e.path().extension() == ".CFG") cfgs.push_back(e.path().stem().string());
  }
  EXPECT_EQ(cfgs.size(), Sets);
  const std::string spis = fs::exists(Fault + "SPIS.XML") ? ReadWholeFile(Fault + "SPIS.XML") : "";
  for (const std::string& n : cfgs) {
    EXPECT_TRUE(fs::exists(Fault + n + ".dat") || fs::exists(Fault + n + ".DAT")) << n;
    EXPECT_NE(spis.find("NAME=\"" + n + "\""), std::string::npos) << n << "\n" << spis;
  }
}

// Another user's links in the device's folder (the program run as root, the links made
// by another user): at the folder's lock nothing is downloaded into the folder, said
// once with the lock's name; at the index the recordings are downloaded, the index is
// neither read nor written through the link, said once, and the link stays where it is
// (not taken for a damaged index); at a recording's name the link is no recording held
// here, said once, and the device's recording is fetched. The file the links name stays
// as it was.
TEST_F(RecordingsRestartTest, AnotherUsersLinksAtTheLockTheIndexAndARecordingAreRefusedAndSaidOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "links of another user need root";
  TempFolder home;
  const std::string canary = home / ".bash_profile";
  WriteFileSafely(canary, "export PATH=/usr/bin\n");
  const auto plant = [&](const std::string& At) {
    fs::create_directories(fs::path(At).parent_path());
    ASSERT_EQ(symlink(canary.c_str(), At.c_str()), 0);
    ASSERT_EQ(lchown(At.c_str(), 60042, 60042), 0);
  };
  const std::string lock = Root + "Mr1/CorvantaV3.lock", spis = Root + "Mr1/FAULT/SPIS.XML";
  plant(lock);
  TDevsim devsim(Sets);
  ASSERT_NE(devsim.Port, 0);
  TVCLDevice* device = Start(devsim.Port);
  EXPECT_FALSE(ScanReadsARecording(*device));
  EXPECT_FALSE(ScanReadsARecording(*device));
  EXPECT_EQ(Pane.CountContaining("\"" + lock + "\" jest dowiązaniem lub plikiem o kilku nazwach"), 1) << PaneText();
  EXPECT_EQ(Downloads(), 0);
  EXPECT_EQ(ReadWholeFile(canary), "export PATH=/usr/bin\n");
  Tree.Delete(device->GetTreeNode());

  fs::remove(lock);
  plant(spis);
  device = Start(devsim.Port);
  EXPECT_TRUE(ScanReadsARecording(*device));
  EXPECT_FALSE(ScanReadsARecording(*device));
  EXPECT_EQ(Recordings(*device).size(), 4u);
  EXPECT_EQ(Pane.CountContaining("\"" + spis + "\" jest dowiązaniem utworzonym przez użytkownika 60042"), 1) << PaneText();
  EXPECT_EQ(Pane.CountContaining("SPIS_damaged"), 0) << PaneText();
  EXPECT_TRUE(fs::is_symlink(spis));
  // A save asked for later (a comment, a recording's number) meets the same refusal,
  // neither raised nor said again.
  EXPECT_NO_THROW(RecordFilesOf(*device)->SaveContener("FAULT"));
  EXPECT_EQ(Pane.CountContaining("\"" + spis + "\" jest dowiązaniem utworzonym przez użytkownika 60042"), 1) << PaneText();
  EXPECT_EQ(ReadWholeFile(canary), "export PATH=/usr/bin\n");

  // At a recording's name: no recording held here, so the device's is fetched again.
  const std::string first = Recordings(*device).front();
  Tree.Delete(device->GetTreeNode());
  for (const char* ext : {".cfg", ".dat", ".inf"}) fs::remove(Root + "Mr1/FAULT/" + first + ext);
  fs::remove(spis);
  const std::string cfg = Root + "Mr1/FAULT/" + first + ".cfg";
  plant(cfg);
  const int before = Downloads();
  device = Start(devsim.Port);
  EXPECT_TRUE(ScanReadsARecording(*device));
  EXPECT_EQ(Downloads() - before, 1) << PaneText();
  // Said once by the list, which takes it for no recording, and once by the download,
  // which stores the recording under the next free name.
  const std::string refused = "\"" + cfg + "\" jest dowiązaniem utworzonym przez użytkownika 60042";
  EXPECT_EQ(Pane.CountContaining(cfg + ": " + refused), 1) << PaneText();
  EXPECT_EQ(Pane.CountContaining(refused), 2) << PaneText();
  EXPECT_TRUE(fs::exists(Root + "Mr1/FAULT/" + first + "_1.cfg"));
  EXPECT_EQ(ReadWholeFile(canary), "export PATH=/usr/bin\n");
}

// A recording the user downloads while another program (a team member's) keeps the
// device's folder: the set is on disk at once, its index entry once the other program
// lets go, without anything else asking for the list; the holder is named by the user
// the system names as the lock file's owner.
TEST_F(RecordingsRestartTest, ADownloadWhileTheFolderIsKeptElsewhereGetsItsEntryOnceItIsFree) {
  TDevsim devsim(Sets);
  ASSERT_NE(devsim.Port, 0);
  ProgCfg().ScanFlag = false;
  TVCLDevice* device = Start(devsim.Port);
  const std::string fault = device->GetPath() + "FAULT/", spis = fault + "SPIS.XML";
  device->Connect();
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected() && QueueCount(*device) == 0; }, 20000)) << PaneText();
  TFolderLock other;
  ASSERT_TRUE(other.TryLock(device->GetPath() + "CorvantaV3.lock"));
  device->ReadRecording(MakeDoTarget(device->GetWnd(), WM_DEVJOB_RECREAD), "FAULT", fault + "*",
                        "A:\\R_FAULT\\R00001.cfg");
  ASSERT_TRUE(WaitUntil([&] { return Downloads() == 1 && QueueCount(*device) == 0; }, 20000)) << PaneText();
  const std::vector<std::string> names = Recordings(*device);
  ASSERT_EQ(names.size(), 1u);
  const auto listed = [&] {
    struct stat st;
    return lstat(spis.c_str(), &st) == 0 && ReadWholeFile(spis).find("NAME=\"" + names[0] + "\"") != std::string::npos;
  };
  EXPECT_FALSE(listed());
  EXPECT_EQ(device->ServedBy().rfind(UserName() + " (", 0), 0u) << device->ServedBy();
  other.Release();
  EXPECT_TRUE(WaitUntil(listed, 10000)) << PaneText();
  EXPECT_EQ(device->ServedBy(), "");
}

// What a save of the index stopped halfway leaves, met at the next start: the index
// whole under its name, nothing of the writer's left, and what was taken said.
TEST_F(RecordingsRestartTest, IndexSaveStoppedAnywhereIsWholeAtTheNextStart) {
  TDevsim devsim(Sets);
  ASSERT_NE(devsim.Port, 0);
  TVCLDevice* device = Start(devsim.Port);
  ScanReadsARecording(*device);
  const std::vector<std::string> names = Recordings(*device);
  ASSERT_EQ(names.size(), 4u);
  AddComment(*device, names[0], "pierwszy");
  const std::string fault = device->GetPath() + "FAULT/";
  const std::string older = ReadWholeFile(fault + "SPIS.XML");
  AddComment(*device, names[1], "tylko w indeksie");
  const std::string newer = ReadWholeFile(fault + "SPIS.XML");
  Tree.Delete(device->GetTreeNode());
  // The second comment lives only in the index: the .inf lost it.
  TMemIniFile inf;
  const std::string infFile = fault + names[1] + ".inf";
  inf.SetText(FileTextToUtf8(ReadWholeFile(infFile)));
  inf.WriteString("Vorntek RecAttribs", "Komment", "");
  WriteFileSafely(infFile, Utf8ToFileText(inf.GetText()));

  const struct {
    const char* Stop;
    bool Index, Backup;
    std::string Tmp;       // the temporary file's bytes
    std::string Expected;  // the index after the start
    const char* From;      // the file the start says it took, if any
  } cases[] = {
      {"temporary written", true, false, newer, older, nullptr},
      {"backup made", true, true, newer, older, nullptr},
      {"between the old writer's two renames", false, true, newer, newer, "SPIS.XML.tmp5e1f00a70001"},
      {"temporary cut short, old writer", false, true, newer.substr(0, newer.size() / 2), older, "SPIS.~XML"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stop);
    for (const auto& e : fs::directory_iterator(fault))
      if (e.path().filename().string().rfind("SPIS.", 0) == 0) fs::remove(e.path());
    if (c.Index) WriteFileSafely(fault + "SPIS.XML", older);
    if (c.Backup) WriteFileSafely(fault + "SPIS.~XML", older);
    WriteFileSafely(fault + "SPIS.XML.tmp5e1f00a70001", c.Tmp);
    const int said = Pane.CountContaining(fault + "SPIS.XML: ");
    device = Start(devsim.Port);
    EXPECT_FALSE(ScanReadsARecording(*device));
    ASSERT_TRUE(fs::exists(fault + "SPIS.XML"));
    EXPECT_EQ(ReadWholeFile(fault + "SPIS.XML"), c.Expected);
    EXPECT_FALSE(fs::exists(fault + "SPIS.XML.tmp5e1f00a70001"));
    EXPECT_EQ(Pane.CountContaining(fault + "SPIS.XML: ") - said, c.From ? 1 : 0) << PaneText();
    if (c.From) {
      EXPECT_EQ(Pane.CountContaining(fault + c.From), 1) << PaneText();
    }
    ExpectSoundFolder(fault, 4);
    EXPECT_EQ(RecordFilesOf(*device)->FindItem("FAULT", names[0])->Comment, "pierwszy");
    // The comment the whole temporary file kept is the user's: the .inf gets it back.
    if (c.Expected == newer) {
      EXPECT_EQ(InfComment(infFile), "tylko w indeksie");
    }
    Tree.Delete(device->GetTreeNode());
    inf.SetText(FileTextToUtf8(ReadWholeFile(infFile)));
    inf.WriteString("Vorntek RecAttribs", "Komment", "");
    WriteFileSafely(infFile, Utf8ToFileText(inf.GetText()));
  }
}

// A comment the user wrote is never replaced by the empty one of the recording's .inf.
TEST_F(RecordingsRestartTest, CommentOnlyTheIndexHoldsIsKeptAndWrittenBack) {
  TDevsim devsim(Sets);
  ASSERT_NE(devsim.Port, 0);
  TVCLDevice* device = Start(devsim.Port);
  ScanReadsARecording(*device);
  const std::vector<std::string> names = Recordings(*device);
  ASSERT_EQ(names.size(), 4u);
  AddComment(*device, names[2], "zwarcie doziemne");
  AddComment(*device, names[3], "w obu");
  Tree.Delete(device->GetTreeNode());
  const std::string fault = Root + "Mr1/FAULT/";
  TMemIniFile inf;
  inf.SetText(FileTextToUtf8(ReadWholeFile(fault + names[2] + ".inf")));
  inf.WriteString("Vorntek RecAttribs", "Komment", "");
  WriteFileSafely(fault + names[2] + ".inf", Utf8ToFileText(inf.GetText()));
  inf.SetText(FileTextToUtf8(ReadWholeFile(fault + names[3] + ".inf")));
  inf.WriteString("Vorntek RecAttribs", "Komment", "w obu, poprawiony");
  WriteFileSafely(fault + names[3] + ".inf", Utf8ToFileText(inf.GetText()));

  device = Start(devsim.Port);
  EXPECT_FALSE(ScanReadsARecording(*device));
  Tree.Delete(device->GetTreeNode());
  const std::string spis = ReadWholeFile(fault + "SPIS.XML");
  EXPECT_NE(spis.find("KOMENT=\"zwarcie doziemne\""), std::string::npos) << spis;
  EXPECT_EQ(InfComment(fault + names[2] + ".cfg"), "zwarcie doziemne");
  // Two comments: the recording's own stays, and the index follows it.
  EXPECT_NE(spis.find("KOMENT=\"w obu, poprawiony\""), std::string::npos) << spis;
  EXPECT_EQ(InfComment(fault + names[3] + ".cfg"), "w obu, poprawiony");
}

// The device's folder on a small disk of its own, which the test fills, frees or makes
// read-only. Needs the right to mount (the test is skipped without it).
class RecordingsDiskTest : public RecordingsRestartTest {
protected:
  void SetUp() override {
    RecordingsRestartTest::SetUp();
    Disk = Root + "Mr1";
    fs::create_directories(Disk);
    if (mount("tmpfs", Disk.c_str(), "tmpfs", 0, "size=2m") != 0) GTEST_SKIP() << "no tmpfs: " << ErrnoText(errno);
    Mounted = true;
  }
  void TearDown() override {
    RecordingsRestartTest::TearDown();  // the device lets go of its files first
    if (Mounted) umount2(Disk.c_str(), MNT_DETACH);
  }
  // Takes all the room but Room bytes.
  void Fill(off_t Room = 0) {
    const int fd = open((Disk + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(65536, 'x');
    off_t size = 0;
    for (ssize_t n; (n = write(fd, block.data(), block.size())) > 0;) size += n;
    ASSERT_EQ(ftruncate(fd, std::max<off_t>(0, size - Room)), 0);
    close(fd);
  }
  void Free() { fs::remove(Disk + "/filler"); }
  void ReadOnly(bool On) {
    ASSERT_EQ(mount("tmpfs", Disk.c_str(), "tmpfs", MS_REMOUNT | (On ? MS_RDONLY : 0), "size=2m"), 0)
        << ErrnoText(errno);
  }
  // Named with the folder that refused the files first, one of the containers'; the
  // system's error texts come in the user's language.
  int SaidNoSpace() { return Pane.CountContaining(ErrnoText(ENOSPC) + ": \"" + Disk + "/"); }
  // Named with the disk's folder, the nearest one there is to the container not made.
  int SaidReadOnly() { return Pane.CountContaining(ErrnoText(EROFS) + ": \"" + Disk + "/\""); }

  std::string Disk;
  bool Mounted = false;
};

// A full disk, or one with room for a part of the downloads: no raw or partial set under
// a final name, said once, nothing tried while the disk stays as full, and everything
// fetched once there is room again.
TEST_F(RecordingsDiskTest, FullDiskKeepsNoPartOfASetSaysSoOnceAndResumesWithRoom) {
  for (off_t room : {off_t(0), off_t(20000)}) {
    SCOPED_TRACE(room);
    TDevsim devsim(Sets);
    ASSERT_NE(devsim.Port, 0);
    const int before = SaidNoSpace();
    TVCLDevice* device = Start(devsim.Port);
    Fill(room);
    ScanReadsARecording(*device);
    ASSERT_TRUE(WaitUntil([&] { return SaidNoSpace() == before + 1; }, 20000)) << PaneText();
    EXPECT_FALSE(ScanReadsARecording(*device));  // the disk is as full as it was
    EXPECT_FALSE(ScanReadsARecording(*device));
    EXPECT_EQ(SaidNoSpace(), before + 1) << PaneText();
    EXPECT_LT(Recordings(*device).size(), 4u);
    ExpectSoundFolder(Disk + "/FAULT/", Recordings(*device).size());

    Free();
    EXPECT_TRUE(ScanReadsARecording(*device));
    EXPECT_FALSE(ScanReadsARecording(*device));
    ExpectSoundFolder(Disk + "/FAULT/", 4);
    EXPECT_EQ(SaidNoSpace(), before + 1) << PaneText();
    Tree.Delete(device->GetTreeNode());
    fs::remove_all(Disk + "/FAULT");
  }
}

// A read-only folder: said once, and no download is started for nothing.
TEST_F(RecordingsDiskTest, ReadOnlyFolderIsSaidOnceAndNotDownloadedInto) {
  TDevsim devsim(Sets);
  ASSERT_NE(devsim.Port, 0);
  TVCLDevice* device = Start(devsim.Port);
  RecordFilesOf(*device)->EnsureLoaded();
  ReadOnly(true);
  EXPECT_FALSE(ScanReadsARecording(*device));
  EXPECT_FALSE(ScanReadsARecording(*device));
  EXPECT_EQ(Pane.CountContaining(ErrnoText(EROFS) + ": \"" + Disk + "/FAULT/\""), 1) << PaneText();
  EXPECT_EQ(Downloads(), 0);
  ReadOnly(false);
  EXPECT_TRUE(ScanReadsARecording(*device));
  ExpectSoundFolder(Disk + "/FAULT/", 4);
}

// The container's folder read-only in a device folder that takes files: the line names
// the container's folder, the one that refused, never the device's.
TEST_F(RecordingsDiskTest, AReadOnlyContainerFolderIsTheFolderNamed) {
  TDevsim devsim(Sets);
  ASSERT_NE(devsim.Port, 0);
  TVCLDevice* device = Start(devsim.Port);
  RecordFilesOf(*device)->EnsureLoaded();
  const std::string fault = Disk + "/FAULT";
  ASSERT_EQ(mount("tmpfs", fault.c_str(), "tmpfs", MS_RDONLY, "size=1m"), 0) << ErrnoText(errno);
  EXPECT_FALSE(ScanReadsARecording(*device));
  EXPECT_EQ(Pane.CountContaining(ErrnoText(EROFS) + ": \"" + fault + "/\""), 1) << PaneText();
  EXPECT_EQ(Pane.CountContaining(": \"" + Disk + "/\""), 0) << PaneText();
  EXPECT_EQ(Downloads(), 0);
  Tree.Delete(device->GetTreeNode());
  umount2(fault.c_str(), MNT_DETACH);
}

// A data folder read-only when the program starts: the recordings folder cannot be made.
// Its real reason (the failed making's, not a later step's) is said once, no download is
// tried for nothing and none is given up; made writable, the next scan fetches them all.
TEST_F(RecordingsDiskTest, ReadOnlyAtStartSaysTheRealReasonOnceAndFetchesEverythingOnceWritable) {
  TDevsim devsim(Sets);
  ASSERT_NE(devsim.Port, 0);
  WriteFolderIni(Disk, "DEVICE",
                 {{"Device.DEV_TYPE", "Mrln"}, {"Device.DEV_STR", "OTCP;127.0.0.1;" + std::to_string(devsim.Port)},
                  {"Device.ON_LINE", "1"}});
  ReadOnly(true);
  corvanta::TDevInfo info;
  info.Name = "Mr1";
  TVCLDevice* device = TVCLDevice::Create(nullptr, Tree, Host, Pane.WriteEnd(), info);
  device->Setup();
  ASSERT_FALSE(fs::exists(Disk + "/FAULT"));
  EXPECT_FALSE(ScanReadsARecording(*device));
  EXPECT_FALSE(ScanReadsARecording(*device));
  EXPECT_EQ(SaidReadOnly(), 1) << PaneText();
  EXPECT_EQ(Pane.CountContaining(" - "), 0) << PaneText();  // no download failed
  EXPECT_EQ(Pane.CountContaining("Zaniechano"), 0) << PaneText();
  EXPECT_TRUE(device->FailedNames.empty());
  ReadOnly(false);
  EXPECT_TRUE(ScanReadsARecording(*device));
  EXPECT_EQ(Downloads(), 4) << PaneText();
  ExpectSoundFolder(Disk + "/FAULT/", 4);
  EXPECT_EQ(Pane.CountContaining(ErrnoText(EROFS)), 1) << PaneText();
}

#ifdef TRVK_DRIVER_FILE
// The Trvk version-2 driver's own download path (recordings from memory over TCP and
// from the disk by FTP, converted in the driver) on a full disk: the same outcome.
TEST_F(RecordingsDiskTest, TrvkDownloadOnAFullDiskKeepsNoPartOfASetSaysSoOnceAndResumesWithRoom) {
  fs::create_directories(FData.Path + "/trvk");
  fs::create_symlink(TRVK_DRIVER_FILE, FData.Path + "/trvk/TrvkDev2.so");
  DevDllList().LoadFromDir(FData.Path + "/trvk");
  const std::string sets = FData.Path + "/trvksets";
  fs::create_directories(sets);
  for (const char* name : {"r1", "r2"})
    for (const char* ext : {".cfg", ".dat"}) fs::copy_file(Sets + "/" + name + ext, sets + "/" + name + ext);
  sim::DevsimProcess devsim(DEVSIM_FILE, {"--trvk", sets});
  ASSERT_NE(devsim.Port, 0);
  if (devsim.Value("ftp port") == 0) GTEST_SKIP() << "no FTP server (python3-pyftpdlib)";
  const std::string conn =
      "OTCP;127.0.0.1;" + std::to_string(devsim.Port) + ";FTP=" + std::to_string(devsim.Value("ftp port"));
  TVCLDevice* device = MakeDevice("Mr1", "Trvk", conn, true);
  Fill();
  ScanReadsARecording(*device);
  ASSERT_TRUE(WaitUntil([&] { return SaidNoSpace() == 1; }, 20000)) << PaneText();
  EXPECT_FALSE(ScanReadsARecording(*device)) << PaneText();  // the disk is as full as it was
  EXPECT_FALSE(ScanReadsARecording(*device));
  EXPECT_EQ(SaidNoSpace(), 1) << PaneText();
  EXPECT_EQ(Downloads(), 0) << PaneText();
  ExpectSoundFolder(Disk + "/FAULT/", 0);

  Free();
  // The device takes the room at its next try, which a loaded machine may put after
  // the first scan's queue has emptied.
  EXPECT_TRUE(WaitUntil([&] { return ScanReadsARecording(*device); }, 20000)) << PaneText();
  EXPECT_FALSE(ScanReadsARecording(*device));
  // Memory and disk both list the two recordings.
  ExpectSoundFolder(Disk + "/FAULT/", 4);
  EXPECT_EQ(Downloads(), 4) << PaneText();
  EXPECT_EQ(SaidNoSpace(), 1) << PaneText();
}
#endif

#ifdef CORVANTA_PROGRAM
// The program itself, killed: its settings, the data folder with the device, and the
// process, each the test's own.
class RecordingsKillTest : public RecordingsRestartTest {
protected:
  void SetUp() override {
    RecordingsRestartTest::SetUp();
    MakeProgramHome(Home, Root);
  }
  void TearDown() override {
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
    ASSERT_TRUE(Program->waitForFinished(10000));
  }
  std::string Spis() {
    std::error_code ec;
    return fs::exists(Root + "Mr1/FAULT/SPIS.XML", ec) ? ReadWholeFile(Root + "Mr1/FAULT/SPIS.XML") : std::string();
  }
  static size_t Count(const std::string& Text, const std::string& What) {
    size_t n = 0;
    for (size_t at = Text.find(What); at != std::string::npos; at = Text.find(What, at + 1)) ++n;
    return n;
  }

  std::string Home = FData.Path + "/home";
  std::unique_ptr<QProcess> Program;
};

TEST_F(RecordingsKillTest, ProgramKilledAfterItsDownloadsReadsNothingAgain) {
  TDevsim devsim(Sets);
  ASSERT_NE(devsim.Port, 0);
  RunProgram(devsim.Port);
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
  EXPECT_EQ(Downloads(), 0) << PaneText();
  EXPECT_EQ(Snapshot(folder), before);
  EXPECT_EQ(InfComment(folder + "FAULT/" + names[2] + ".cfg"), "po wyłączeniu");
}

TEST_F(RecordingsKillTest, DownloadKilledHalfwayLeavesNoRecordingAndNothingInTheIndex) {
  auto devsim = std::make_unique<TDevsim>(Sets, std::vector<std::string>{"--read-delay-ms", "300"});
  ASSERT_NE(devsim->Port, 0);
  RunProgram(devsim->Port);
  const std::string fault = Root + "Mr1/FAULT/";
  auto partial = [&] {
    std::error_code ec;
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
  ASSERT_TRUE(partial());
  const std::string left = listing();

  // Started again: the partial set is no recording; the next download clears it.
  devsim.reset();
  TDevsim quick(Sets);
  TVCLDevice* device = Start(quick.Port);
  EXPECT_TRUE(ScanReadsARecording(*device));
  EXPECT_EQ(Recordings(*device).size(), 4u);
  EXPECT_FALSE(partial()) << left << "-> " << listing();
  EXPECT_EQ(Spis().find(".~"), std::string::npos) << Spis();
  EXPECT_EQ(Count(Spis(), "<XFILEITEM"), 4u) << Spis();
  TCRV3FileList* files = RecordFilesOf(*device);
  for (size_t i = 0; i < files->Count(); ++i) EXPECT_NE(files->GetNode(i)->Name.substr(0, 2), ".~");
}
// Two programs on one data folder, both downloading: the one that came first keeps the
// device's folder, the other leaves it alone, says so once and shows it on the device;
// once the first is gone, the other takes the folder over.
TEST_F(RecordingsKillTest, SecondProgramLeavesTheFolderToTheOneDownloading) {
  auto devsim = std::make_unique<TDevsim>(Sets, std::vector<std::string>{"--read-delay-ms", "150"});
  ASSERT_NE(devsim->Port, 0);
  RunProgram(devsim->Port);
  const std::string lockFile = Root + "Mr1/CorvantaV3.lock";
  const std::string holder = "process " + std::to_string(Program->processId());
  ASSERT_TRUE(WaitUntil(
      [&] {
        TFolderLock look;
        return !look.TryLock(lockFile, false) && look.Owner().find(holder) != std::string::npos;
      },
      30000))
      << Program->readAll().toStdString();

  TVCLDevice* device = Start(devsim->Port);
  EXPECT_FALSE(ScanReadsARecording(*device));
  EXPECT_FALSE(ScanReadsARecording(*device));
  EXPECT_EQ(Pane.CountContaining("pobiera inny program"), 1) << PaneText();
  EXPECT_NE(device->GetCaption().find(std::to_string(Program->processId())), std::string::npos)
      << device->GetCaption();
  // The list as this program saw it while the other one downloaded.
  RecordFilesOf(*device)->EnsureLoaded();
  ASSERT_TRUE(WaitUntil([&] { return Count(Spis(), "<XFILEITEM") == 4; }, 30000)) << Spis();
  Kill();
  // A kill may stop the other program in the middle of a safe write; here one surely is.
  std::ofstream(Root + "Mr1/FAULT/SPIS.XML.tmp0123456789ab") << "<XFILEITEMLIST";

  // The first program is gone: its lock is taken over, its leftovers cleared, nothing is
  // fetched twice.
  EXPECT_FALSE(ScanReadsARecording(*device));
  EXPECT_EQ(device->ServedBy(), "");
  EXPECT_EQ(device->GetCaption().find("pobiera inny program"), std::string::npos);
  EXPECT_NE(ReadWholeFile(lockFile).find("pid=" + std::to_string(getpid()) + "\n"), std::string::npos);
  ExpectSoundFolder(Root + "Mr1/FAULT/", 4);
}
#endif

}  // namespace
