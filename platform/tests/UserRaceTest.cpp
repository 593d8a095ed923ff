// A team member who renames and exchanges names in the team's data folder while the
// victim's program reads and writes there gains nothing: every writer and reader
// reaches its file from the folder's descriptors, so what it checked is what it uses,
// and nothing of the data tree lands in the victim's settings or comes from them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "FolderLock.h"
#include "FolderWalk.h"
#include "IniFile.h"
#include "OtherDisk.h"
#include "OtherUser.h"
#include "SafeFile.h"
#include "TempFolder.h"
#include "Trash.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kVictim = 60061;    // whose program writes
constexpr uid_t kTeamMate = 60062;  // who may write the team's folder too

const std::string kSettings = "[PROG_CFG]\nWORK_DIR=/srv/team\n[_FAULT_LOC]\nEXE_NAME=/usr/bin/Ranvel\n";
const std::string kFolderIni = "[Folder]\nType=DEVICE\n";

std::vector<std::string> Names(const std::string& Folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The victim's home with her settings folder (0700) and file, and the team's folder
// (everyone may write it here, as a group would) with a device folder "Stacja/Rej1".
class UserRace : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
    chmod(Base.Path.c_str(), 0755);
    Prepare();
  }

  // Her settings and the team's device folder as they were at the start.
  void Prepare() {
    fs::remove_all(Home);
    fs::remove_all(Team);
    fs::create_directories(Settings);
    WriteFileSafely(SettingsFile, kSettings);
    // What a stopped save of her own left in her settings folder: hers to clear, not the
    // data tree's.
    WriteFileSafely(Settings + "/CorvantaV3.ini.tmp0123456789ab", kSettings);
    for (const std::string& f : {Home, Home + "/.config", Settings}) {
      ASSERT_EQ(chown(f.c_str(), kVictim, kVictim), 0);
      chmod(f.c_str(), 0700);
    }
    for (const std::string& f : {SettingsFile, Settings + "/CorvantaV3.ini.tmp0123456789ab"}) {
      ASSERT_EQ(chown(f.c_str(), kVictim, kVictim), 0);
      chmod(f.c_str(), 0600);
    }
    fs::create_directories(Device);
    WriteFileSafely(Device + "/CorvantaV3.ini", kFolderIni);
    for (const std::string& f : {Team, Station, Device}) chmod(f.c_str(), 0777);
    chmod((Device + "/CorvantaV3.ini").c_str(), 0666);
    SettingsBefore = Names(Settings);
  }

  void TearDown() override {
    if (FExchanger) StopExchanging();
  }

  // The team mate's link beside the device folder, to the victim's settings folder, and
  // a loop of his that exchanges the two names until stopped.
  void StartExchanging() {
    const std::string decoy = Station + "/.Rej1";
    ASSERT_EQ(symlink(Settings.c_str(), decoy.c_str()), 0);
    ASSERT_EQ(lchown(decoy.c_str(), kTeamMate, kTeamMate), 0);
    FExchanger = std::make_unique<TNameExchanger>(kTeamMate, Device, decoy);
    ASSERT_TRUE(FExchanger->Started());
    // Under way before the victim starts: the device folder's name has been the link once.
    bool seen = false;
    for (long i = 0; i < 100000000L && !seen; ++i) {
      struct stat st;
      seen = lstat(Device.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    ASSERT_TRUE(seen);
  }

  void StopExchanging() {
    FExchanger.reset();
    const std::string decoy = Station + "/.Rej1";
    struct stat st;
    if (lstat(Device.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      renameat2(AT_FDCWD, Device.c_str(), AT_FDCWD, decoy.c_str(), RENAME_EXCHANGE);
    unlink(decoy.c_str());
  }

  // The team mate's exchanging, to hold it still for a try.
  TNameExchanger& TeamMate() { return *FExchanger; }

  // Runs Work as the victim, with her settings where the program finds them; what Work
  // returns (empty when all went as it should) comes back.
  std::string AsVictim(const std::function<std::string()>& Work) {
    return AsUser(kVictim, [&] {
      setenv("HOME", Home.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (Home + "/.config").c_str(), 1);
      umask(022);
      return Work();
    });
  }

  void ExpectSettingsUntouched() {
    EXPECT_EQ(Names(Settings), SettingsBefore);
    EXPECT_EQ(ReadWholeFile(SettingsFile), kSettings);
    EXPECT_EQ(ModeOf(SettingsFile), 0600u);
    EXPECT_EQ(ReadWholeFile(Settings + "/CorvantaV3.ini.tmp0123456789ab"), kSettings);
  }

  TempFolder Base;
  std::string Home = Base / "victim";
  std::string Settings = Home + "/.config/Vorntek";
  std::string SettingsFile = Settings + "/CorvantaV3.ini";
  std::string Team = Base / "team";
  std::string Station = Team + "/Stacja";
  std::string Device = Station + "/Rej1";
  std::vector<std::string> SettingsBefore;

private:
  std::unique_ptr<TNameExchanger> FExchanger;
};

// One operation of the program on the device folder: "" when it did what it should, or
// was refused for the link it met; otherwise what went wrong.
using TOperation = std::function<std::string(const std::string& Device)>;

std::string Refused(const TOperation& Op, const std::string& Device) {
  try {
    return Op(Device);
  } catch (const ELinkRefused&) {
    return "";
  } catch (const EPrivateFolder&) {
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

// What was read is the device folder's, never the settings.
std::string ReadOnlyTheFolderIni(const std::string& Text) {
  return Text.find("Type=DEVICE") != std::string::npos && Text.find("PROG_CFG") == std::string::npos ? ""
                                                                                                   : "read: " + Text;
}

}  // namespace

// Every writer and reader of a device folder, each a few hundred times while the team
// mate exchanges the folder's name with his link to the victim's settings folder: the
// settings stay as they were, with no file added or taken, and nothing read is them.
TEST_F(UserRace, ExchangedFolderNamesLeadNoWriterOrReaderIntoTheSettings) {
  const struct {
    const char* Name;
    TOperation Op;
  } cases[] = {
      {"folder ini saved",
       [](const std::string& d) {
         TMemIniFile ini(d + "/CorvantaV3.ini");
         ini.WriteString("Folder", "Expanded", "1");
         ini.UpdateFile();
         return std::string();
       }},
      {"folder ini read",
       [](const std::string& d) { return ReadOnlyTheFolderIni(TMemIniFile(d + "/CorvantaV3.ini").GetText()); }},
      {"whole file read", [](const std::string& d) { return ReadOnlyTheFolderIni(ReadWholeFile(d + "/CorvantaV3.ini")); }},
      {"index saved with backup",
       [](const std::string& d) {
         WriteFileSafely(d + "/CorvantaV3.ini", kFolderIni, true);
         return std::string();
       }},
      {"streamed export",
       [](const std::string& d) {
         TSafeFileWriter w(d + "/CorvantaV3.ini", false, TSafeFileWriter::Streamed);
         w.Write(kFolderIni);
         w.Commit();
         return std::string();
       }},
      {"download's hidden part",
       [](const std::string& d) {
         const int fd = CreateNewFile(d + "/.~R00001.cfg");
         CloseNewFile(fd, d + "/.~R00001.cfg");
         return std::string();
       }},
      {"lock file",
       [](const std::string& d) {
         TFolderLock lock;
         return lock.TryLock(d + "/CorvantaV3.lock") || lock.Error() == ELOOP ? std::string() : lock.Why();
       }},
      {"leftovers cleared",
       [](const std::string& d) {
         RemoveSafeWriteLeftovers(d);
         return std::string();
       }},
      {"stopped save put right",
       [](const std::string& d) {
         RecoverSafeFile(d + "/CorvantaV3.ini");
         return std::string();
       }},
      {"folder listed",
       [](const std::string& d) {
         for (const TFolderEntry& e : ListFolder(d))
           if (e.Name.find(".tmp") != std::string::npos) return "listed " + e.Name;
         return std::string();
       }},
      {"container folder made",
       [](const std::string& d) {
         MakeFolders(d + "/FAULT");
         return std::string();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Prepare();
    StartExchanging();
    const std::string said = AsVictim([&] {
      TUnflushedWrites quick;
      std::string wrong;
      for (int i = 0; i < 400 && wrong.empty(); ++i) wrong = Refused(c.Op, Device);
      return wrong;
    });
    StopExchanging();
    EXPECT_EQ(said, "");
    ExpectSettingsUntouched();
    // Nor did the settings come into the team's folder.
    for (const std::string& name : Names(Device)) {
      if (fs::is_regular_file(Device + "/" + name)) {
        EXPECT_EQ(ReadWholeFile(Device + "/" + name).find("PROG_CFG"), std::string::npos) << name;
      }
    }
  }
}

// A link of the victim's own to her settings folder, moved by the team mate to the
// device folder's name: a path in the data tree never leads into the settings, for
// reading or writing; the settings themselves are read and written by their own name.
TEST_F(UserRace, APathOfTheDataTreeNeverReachesTheSettingsFolder) {
  const struct {
    const char* Name;
    TOperation Op;
  } cases[] = {
      {"read", [](const std::string& d) { return ReadWholeFile(d + "/CorvantaV3.ini"); }},
      {"written",
       [](const std::string& d) {
         WriteFileSafely(d + "/CorvantaV3.ini", kFolderIni);
         return std::string("written");
       }},
      {"made new",
       [](const std::string& d) {
         close(CreateNewFile(d + "/.~R00001.cfg"));
         return std::string("made");
       }},
      {"leftovers cleared",
       [](const std::string& d) {
         return RemoveSafeWriteLeftovers(d).empty() ? std::string() : std::string("removed");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Prepare();
    fs::remove_all(Device);
    ASSERT_EQ(symlink(Settings.c_str(), Device.c_str()), 0);
    ASSERT_EQ(lchown(Device.c_str(), kVictim, kVictim), 0);
    const std::string said = AsVictim([&]() -> std::string {
      try {
        const std::string done = c.Op(Device);
        return done.empty() ? done : "not refused: " + done;
      } catch (const EPrivateFolder& e) {
        return e.Message().find(Settings) == std::string::npos ? e.Message() : "";
      }
    });
    EXPECT_EQ(said, "");
    ExpectSettingsUntouched();
  }
  // By their own name, as the program keeps them.
  EXPECT_EQ(AsVictim([&] {
              WriteFileSafely(SettingsFile, ReadWholeFile(SettingsFile));
              return std::string();
            }),
            "");
  ExpectSettingsUntouched();
}

// A file replaced takes nothing of the mode of another user's file that stood at its
// name; of the user's own file only the permission bits, never a set-id or sticky bit.
TEST_F(UserRace, AReplacedFileTakesNoModeFromAnotherUsersFile) {
  const struct {
    const char* Name;
    uid_t Owner;
    unsigned Planted;
    unsigned Expected;  // under umask 022
  } cases[] = {
      {"team mate's index, set-id for all", kTeamMate, 06777, 0644},
      {"team mate's index, open to all", kTeamMate, 0666, 0644},
      {"team mate's index, closed", kTeamMate, 0600, 0644},
      {"her own index, set-id", kVictim, 06755, 0755},
      {"her own index, sticky", kVictim, 01640, 0640},
      {"her own index, closed", kVictim, 0600, 0600},
  };
  const std::string spis = Device + "/SPIS.XML";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    unlink(spis.c_str());
    WriteFileSafely(spis, "<XFILELIST/>");
    ASSERT_EQ(chown(spis.c_str(), c.Owner, c.Owner), 0);
    ASSERT_EQ(chmod(spis.c_str(), c.Planted), 0);
    EXPECT_EQ(AsVictim([&] {
                WriteFileSafely(spis, "<XFILELIST TYPE=\"COMTRADE\"/>");
                return std::string();
              }),
              "");
    EXPECT_EQ(ModeOf(spis), c.Expected);
    struct stat st {};
    stat(spis.c_str(), &st);
    EXPECT_EQ(st.st_uid, kVictim);
  }
}

// Moving a device's file to the trash from a disk other than the trash's copies it whole
// into the trash and then removes it. While the team mate exchanges the device folder's
// name with his link to the victim's settings folder, what is copied and removed is the
// device folder's file, never the settings.
TEST_F(UserRace, TheTrashsCopyFromAnotherDiskTakesNothingFromTheSettings) {
  struct stat tmp, shm;
  if (stat(Base.Path.c_str(), &tmp) != 0 || stat("/dev/shm", &shm) != 0 || tmp.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm for the trash";
  // The trash of the data's own disk cannot be made: only the copy into the home trash is left.
  std::string top = Base.Path;
  for (struct stat up; top != "/" && stat(fs::path(top).parent_path().c_str(), &up) == 0 && up.st_dev == tmp.st_dev;)
    top = fs::path(top).parent_path().string();
  const std::string topTrash = (top == "/" ? "" : top) + "/.Trash-" + std::to_string(kVictim);
  if (fs::exists(fs::symlink_status(topTrash))) GTEST_SKIP() << topTrash << " is there already";
  std::string shared = "/dev/shm/corvanta-test-XXXXXX";
  ASSERT_NE(mkdtemp(shared.data()), nullptr);
  struct TGone {
    std::vector<std::string> Paths;
    ~TGone() {
      std::error_code ec;
      for (const std::string& p : Paths) fs::remove_all(p, ec);
    }
  } gone{{shared, topTrash}};
  std::ofstream(topTrash) << "not a folder";
  ASSERT_EQ(chown(shared.c_str(), kVictim, kVictim), 0);
  const std::string data = shared + "/share";
  const std::string file = Device + "/CorvantaV3.ini";
  StartExchanging();
  // Every tenth try meets the names in their places, whatever the scheduler gives the team
  // mate, so that the copy is certain to run; the others meet the exchanging.
  const std::string said = AsVictim([&]() -> std::string {
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    auto move = [&] {
      try {
        WriteFileSafely(file, kFolderIni);
      } catch (const ELinkRefused&) {
        return false;
      }
      return MoveToTrash(file);
    };
    for (int i = 0; i < 200; ++i) {
      if (i % 10 != 9) {
        move();
        continue;
      }
      if (!TeamMate().Pause()) return "the team mate did not stand still";
      const bool moved = move();
      TeamMate().Resume();
      if (!moved) return "not moved while the names stood, try " + std::to_string(i);
    }
    return std::string();
  });
  StopExchanging();
  EXPECT_EQ(said, "");
  ExpectSettingsUntouched();
  // The trash holds the device folder's file only, copied whole.
  int copies = 0;
  for (const auto& e : fs::directory_iterator(data + "/Trash/files")) {
    EXPECT_EQ(ReadWholeFile(e.path()), kFolderIni) << e.path();
    ++copies;
  }
  EXPECT_GT(copies, 0);
}

namespace {

// What a folder of the race below holds: its marker, when both its files carry it whole.
std::string MarkerOf(const std::string& Folder) {
  try {
    const std::string a = ReadWholeFile(Folder + "/a.cfg"), b = ReadWholeFile(Folder + "/sub/b.dat");
    return a == b ? a : "torn";
  } catch (const EFileError&) {
    return "";
  }
}

void MakeMarked(const std::string& Folder, const std::string& Marker) {
  fs::create_directories(Folder + "/sub");
  WriteFileSafely(Folder + "/a.cfg", Marker);
  WriteFileSafely(Folder + "/sub/b.dat", Marker);
}

// The object judged at the last Judged step of a move, as the trash's hook tells it.
struct stat gJudged;
void NoteJudged(TTrashStep Step, const std::string&, const struct stat& Judged) {
  if (Step == TTrashStep::Judged) gJudged = Judged;
}

}  // namespace

// The victim moves her folder Old to the trash a hundred times while the team mate
// exchanges the names Old and Dev2 (his recordings) in a loop, on one disk and from
// another (no trash there: copied into her home trash, then removed). Every move either
// goes whole or is refused with nothing changed; Dev2 is never destroyed nor moved: not
// against the folder she saw (Expected), nor against the one the move judged (without).
TEST_F(UserRace, AnExchangingLoopMovesNothingElseToTheTrash) {
  OtherFileSystem other;
  TopTrashOfTest top("/dev/shm", kVictim);
  const bool otherDisk = !other.Path.empty() && !top.Path.empty();
  if (otherDisk) {
    std::ofstream(top.Path) << "not a folder";
    ASSERT_EQ(chmod(other.Path.c_str(), 0777), 0);
  }
  const struct {
    const char* Name;
    bool OtherDisk;
    bool Expected;
  } cases[] = {
      {"one disk, the folder she saw", false, true},
      {"one disk, the folder judged", false, false},
      {"another disk, the folder she saw", true, true},
      {"another disk, the folder judged", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.OtherDisk && !otherDisk) {
      std::cout << "[ SKIPPED  ] " << c.Name << ": no second file system at /dev/shm without her trash\n";
      continue;
    }
    Prepare();
    const std::string shared = (c.OtherDisk ? other.Path : Team) + "/share";
    fs::remove_all(shared);
    fs::create_directories(shared);
    chmod(shared.c_str(), 0777);
    const std::string old = shared + "/Old", dev2 = shared + "/Dev2";
    const std::string trash = Home + "/data/Trash/files";
    std::string figures;
    TNameExchanger teamMate(kTeamMate, old, dev2);
    ASSERT_TRUE(teamMate.Started());
    const std::string said = AsVictim([&]() -> std::string {
      setenv("XDG_DATA_HOME", (Home + "/data").c_str(), 1);
      if (!c.Expected) TrashStepHook = NoteJudged;
      const auto inTrash = [&](const std::string& Marker) {
        int n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(trash, ec)) n += MarkerOf(e.path()) == Marker;
        return n;
      };
      const auto holding = [&](const std::string& Marker) {
        return MarkerOf(old) == Marker ? old : MarkerOf(dev2) == Marker ? dev2 : std::string();
      };
      int moved = 0, refused = 0, hisJudged = 0;
      std::string mine;
      for (int i = 0; i < 100; ++i) {
        const std::string at = ", try " + std::to_string(i);
        // Every tenth try meets the names standing still, so that a move is certain to
        // go; the others meet the exchanging.
        const bool still = i % 10 == 9;
        if (!teamMate.Pause()) return "the team mate did not stand still" + at;
        if (i == 0) MakeMarked(dev2, "dev2");
        // His recordings are whole under one of the names, and in her trash only as often
        // as a move judged them.
        if (holding("dev2").empty()) return "his folder destroyed" + at;
        if (inTrash("dev2") != hisJudged) return "his folder moved to her trash" + at;
        if (mine.empty() || holding(mine).empty()) {
          mine = "old-" + std::to_string(i);  // hers of the last try went: a new one
          MakeMarked(old, mine);
        } else if (still && holding(mine) != old) {
          renameat2(AT_FDCWD, old.c_str(), AT_FDCWD, dev2.c_str(), RENAME_EXCHANGE);
        }
        struct stat seen, his;
        lstat(holding(mine).c_str(), &seen);
        lstat(holding("dev2").c_str(), &his);
        if (!still) teamMate.Resume();
        gJudged = {};
        const TTrashResult r = TrashEntry(old, TTrashKind::Folder, c.Expected ? &seen : nullptr);
        if (!still && !teamMate.Pause()) return "the team mate did not stand still" + at;
        if (still && !r.Gone) return "not moved while the names stood: " + std::to_string(r.Code) + at;
        if (r.Gone) {
          // What went is the folder she saw, or the one the move judged, whole.
          const bool judgedHis = !c.Expected && gJudged.st_dev == his.st_dev && gJudged.st_ino == his.st_ino;
          if (!c.Expected && !judgedHis && (gJudged.st_dev != seen.st_dev || gJudged.st_ino != seen.st_ino))
            return "no move judged" + at;
          if (judgedHis) {
            if (inTrash("dev2") != ++hisJudged) return "his folder judged but not what went" + at;
            MakeMarked(old, "dev2");  // he makes it again
          } else if (inTrash(mine) != 1 || !holding(mine).empty()) {
            return "her folder did not go whole" + at;
          }
          ++moved;
        } else {
          if (r.Fault != TTrashFault::Replaced) return "refused for another reason: " + std::to_string(r.Code) + at;
          if (holding(mine).empty() || inTrash(mine) != 0) return "her folder changed by a refused move" + at;
          ++refused;
        }
        teamMate.Resume();
      }
      std::cout << "[ FIGURES  ] " << c.Name << ", 100 moves: " << moved << " moved whole (" << hisJudged
                << " of them his folder, judged at the name), " << refused
                << " refused with nothing changed; nothing destroyed, nothing moved but what was judged" << std::endl;
      return std::string();
    });
    teamMate.Stop();
    EXPECT_EQ(said, "");
    EXPECT_TRUE(MarkerOf(old) == "dev2" || MarkerOf(dev2) == "dev2");
  }
}
