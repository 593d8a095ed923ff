/*
 * Checks the registry store, a text file that holds typed values under keys, and the serial port
 * list that takes names from it. Most tests make a TRegistryStore on a file in a temporary folder,
 * write through it, and then look at the values, the file's text or its permissions. The port
 * tests set device names from a folder beside names from the store's serial key. Some tests change
 * state of the whole process, such as the umask or the environment, and the access test needs root
 * because it acts as another user.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "Registry.h"
#include "SafeFile.h"
#include "SerialPorts.h"
#include "TempFolder.h"

using namespace corvanta;

namespace {
constexpr std::string_view kKey = "\\Software\\Vorntek\\CorvantaV3";
}

TEST(Registry, ValuesByKeyAndName) {
  TempFolder dir;
  // Neither of the two folders exists yet; the first write has to make them.
  TRegistryStore store(dir / "cfg/corvanta/registry.ini");
  EXPECT_FALSE(store.KeyExists(TRegRoot::CurrentUser, kKey));
  EXPECT_FALSE(store.ReadInteger(TRegRoot::CurrentUser, kKey, "ServiceMode").has_value());

  store.WriteInteger(TRegRoot::CurrentUser, kKey, "ServiceMode", 1);
  store.WriteString(TRegRoot::CurrentUser, kKey, "ServicePassword", "QUILT");
  store.WriteInteger(TRegRoot::CurrentUser, kKey, "CmtrDebug", -3);
  // Keys are the same with or without a backslash at either end and in whatever case, as the next
  // line shows.
  EXPECT_TRUE(store.KeyExists(TRegRoot::CurrentUser, "Software\\Vorntek\\CorvantaV3\\"));
  EXPECT_TRUE(store.KeyExists(TRegRoot::CurrentUser, "\\software\\vorntek\\corvantav3"));
  EXPECT_FALSE(store.KeyExists(TRegRoot::LocalMachine, kKey));
  EXPECT_EQ(store.ReadInteger(TRegRoot::CurrentUser, kKey, "servicemode"), 1);
  EXPECT_EQ(store.ReadInteger(TRegRoot::CurrentUser, kKey, "CmtrDebug"), -3);
  EXPECT_EQ(store.ReadString(TRegRoot::CurrentUser, kKey, "ServicePassword"), "QUILT");
  // A value of the other type is an error and not a missing value, which would give an empty
  // optional as above.
  EXPECT_THROW(store.ReadString(TRegRoot::CurrentUser, kKey, "ServiceMode"), ERegistryError);
  EXPECT_THROW(store.ReadInteger(TRegRoot::CurrentUser, kKey, "ServicePassword"), ERegistryError);
  EXPECT_EQ(store.ValueNames(TRegRoot::CurrentUser, kKey),
            (std::vector<std::string>{"ServiceMode", "ServicePassword", "CmtrDebug"}));

  EXPECT_TRUE(store.DeleteValue(TRegRoot::CurrentUser, kKey, "ServiceMode"));
  EXPECT_FALSE(store.DeleteValue(TRegRoot::CurrentUser, kKey, "ServiceMode"));
  EXPECT_FALSE(store.ValueExists(TRegRoot::CurrentUser, kKey, "ServiceMode"));
  // Numbers are marked with "dword:" and written in decimal, sign included, while a plain text
  // stands as it is. The deleted value leaves no line behind.
  EXPECT_EQ(ReadWholeFile(store.FileName()),
            "[HKEY_CURRENT_USER\\Software\\Vorntek\\CorvantaV3]\n"
            "ServicePassword=QUILT\nCmtrDebug=dword:-3\n\n");
  EXPECT_TRUE(store.DeleteKey(TRegRoot::CurrentUser, kKey));
  EXPECT_FALSE(store.KeyExists(TRegRoot::CurrentUser, kKey));
}

TEST(Registry, TextsSurviveWhateverTheyHold) {
  TempFolder dir;
  TRegistryStore store(dir / "registry.ini");
  // Texts that the file format could take for something else: blanks that would be trimmed, a
  // prefix that would make a number of "dword:12", and line breaks that would end the value early.
  const char* texts[] = {"", "  padded  ", "dword:12", "sz:x", "line\r\nbreak", "back\\slash \"q\"",
                         "zażółć", "a=b;c"};
  int i = 0;
  for (const char* t : texts) store.WriteString(TRegRoot::CurrentUser, "K", "v" + std::to_string(i++), t);
  i = 0;
  // The second pass counts from v0 again, so each name meets the text it was written with.
  for (const char* t : texts)
    EXPECT_EQ(store.ReadString(TRegRoot::CurrentUser, "K", "v" + std::to_string(i++)), t) << t;
  // Values may hold an equals sign but names may not, since the first one on a line ends the name.
  EXPECT_THROW(store.WriteString(TRegRoot::CurrentUser, "K", "bad=name", "x"), Exception);
}

TEST(Registry, DefaultFileFollowsXdgConfigHome) {
  TempConfigHome dir;
  EXPECT_EQ(Registry().FileName(), dir / "corvanta/registry.ini");
  Registry().WriteInteger(TRegRoot::CurrentUser, kKey, "BuildLanguage", 1);
  EXPECT_EQ(TRegistryStore(dir / "corvanta/registry.ini").ReadInteger(TRegRoot::CurrentUser, kKey, "BuildLanguage"), 1);
  unsetenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (home) {
    // Registry() follows the environment at each call: the same process gets another file name
    // once the variable is gone.
    EXPECT_EQ(Registry().FileName(), std::string(home) + "/.config/corvanta/registry.ini");
  }
}

// The store keeps the service password: under the usual umask its folder and file are
// the user's alone, as the settings are, and an older store left open to others is
// closed by the first look at it.
TEST(Registry, TheStoreIsTheUsersAlone) {
  TempFolder dir;
  const std::string folder = dir / "cfg/corvanta", file = folder + "/registry.ini";
  const auto mode = [](const std::string& Path) {
    struct stat st {};
    lstat(Path.c_str(), &st);
    // The mask keeps the set-id and sticky bits too, so a stray one would show as a difference.
    return st.st_mode & 07777;
  };
  // A fixed umask makes the result independent of whoever runs the test. With 022, plainly made
  // folders and files would get 0755 and 0644, so the stricter modes below must come from the
  // store.
  const mode_t old = umask(022);
  TRegistryStore store(file);
  store.WriteString(TRegRoot::CurrentUser, kKey, "ServicePassword", "tajne");
  EXPECT_EQ(mode(folder), 0700u);
  EXPECT_EQ(mode(file), 0600u);
  // A second write must not bring back the wider mode when it changes the file.
  store.WriteInteger(TRegRoot::CurrentUser, kKey, "ServiceMode", 1);
  EXPECT_EQ(mode(file), 0600u);

  chmod(folder.c_str(), 0755);
  chmod(file.c_str(), 0644);
  // Reading is enough to close the folder and the file again, and the value still comes back.
  EXPECT_EQ(store.ReadString(TRegRoot::CurrentUser, kKey, "ServicePassword"), "tajne");
  EXPECT_EQ(mode(folder), 0700u);
  EXPECT_EQ(mode(file), 0600u);
  umask(old);
}

TEST(SerialPorts, NumbersDevicesInOrder) {
  TempFolder dir;
  TRegistryStore store(dir / "registry.ini");
  TempFolder dev;
  // A device name is a known prefix followed by digits alone, so "ttyS2x", "tty" and "ttyUSB" are
  // passed over. Ordinary files will do here, since the list goes by the names.
  for (const char* name : {"ttyS1", "ttyUSB0", "ttyS10", "ttyACM0", "ttyS0", "ttyS2x", "tty", "ttyUSB"})
    std::ofstream(dev / name).put('x');
  // With no names in the store, COM numbers are given in sequence: the ttyS devices first, then
  // ttyUSB, then ttyACM.
  auto ports = SerialPortList(store, dev.Path);
  std::vector<std::string> devices;
  for (auto& p : ports) devices.push_back(p.Com + "=" + p.Device.substr(dev.Path.size() + 1));
  EXPECT_EQ(devices, (std::vector<std::string>{"COM1=ttyS0", "COM2=ttyS1", "COM3=ttyS10",
                                                "COM4=ttyUSB0", "COM5=ttyACM0"}));
  // The port name is matched without regard to case or the blank inside it; an unlisted port or
  // another kind of name gives an empty path.
  EXPECT_EQ(SerialPortDevice(store, "com 4", dev.Path), dev / "ttyUSB0");
  EXPECT_EQ(SerialPortDevice(store, "COM9", dev.Path), "");
  EXPECT_EQ(SerialPortDevice(store, "LPT1", dev.Path), "");
}

TEST(SerialPorts, StoreNamesWin) {
  TempFolder dir;
  TRegistryStore store(dir / "registry.ini");
  int master = -1, slave = -1;
  char name[256];
  // A pseudo terminal gives a real device node that can be opened as a port without any hardware.
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  store.WriteString(TRegRoot::LocalMachine, kSerialCommKey, name, "COM7");
  store.WriteString(TRegRoot::LocalMachine, kSerialCommKey, "/dev/null", "COM2");
  store.WriteInteger(TRegRoot::LocalMachine, kSerialCommKey, "odd", 5);  // not a port name
  // The device folder does not exist, so both ports can come only from the store. They are sorted
  // by port, COM2 before COM7, although COM7 was written first.
  auto ports = SerialPortList(store, "/nonexistent");
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].Com, "COM2");
  EXPECT_EQ(ports[1].Com, "COM7");
  EXPECT_EQ(SerialPortDevice(store, "COM7"), name);
  // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
  int fd = open(SerialPortDevice(store, "COM7").c_str(), O_RDWR | O_NOCTTY);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
  close(master);
  close(slave);

  // Zero stands for "not a port name", which is why COM0 gives the same answer as LPT1.
  const struct {
    const char* text;
    int number;
  } names[] = {{"COM1", 1}, {"com12", 12}, {" COM 3 ", 3}, {"COM0", 0}, {"COM", 0}, {"COMx", 0}, {"LPT1", 0}};
  for (auto& n : names) EXPECT_EQ(SerialPortNumber(n.text), n.number) << n.text;
}

TEST(Registry, ThreadsShareOneStore) {
  TempFolder dir;
  TRegistryStore store(dir / "registry.ini");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&store, t] {
      // Each thread writes names of its own, so no write may replace another: 4 threads with 20
      // values each must leave 80. A write based on an outdated copy of the store would lose some
      // of them.
      for (int i = 0; i < 20; ++i)
        store.WriteInteger(TRegRoot::CurrentUser, kKey, "T" + std::to_string(t) + "_" + std::to_string(i), i);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(store.ValueNames(TRegRoot::CurrentUser, kKey).size(), 80u);
  EXPECT_EQ(store.ReadInteger(TRegRoot::CurrentUser, kKey, "T3_19"), 19);
}

TEST(SerialPorts, ACaptionNamesTheDevice) {
  EXPECT_EQ(SerialPortCaption("COM3", "/dev/ttyUSB0"), "COM3 (/dev/ttyUSB0)");
  EXPECT_EQ(SerialPortCaption("COM9", ""), "COM9");
}

namespace {

// The access the permissions give a user who is in Groups alone: run in a child as that
// user, its answer in the exit status (0 allowed; 1 denied, Group named as the one that
// gives it; 2 denied, another group named).
int AccessAs(uid_t User, const std::vector<gid_t>& Groups, const std::string& Path, const std::string& Group) {
  // A process that has given up root cannot take it back, so the change of user happens in a child
  // and the test itself stays root.
  const pid_t pid = fork();
  if (pid == 0) {
    // The groups go first and the user last, because without root the process may no longer set
    // its groups.
    if (setgroups(Groups.size(), Groups.data()) != 0 || setresgid(User, User, User) != 0 ||
        setresuid(User, User, User) != 0)
      _exit(3);
    const TSerialAccess access = SerialPortAccess(Path);
    // _exit ends the child at once, without the exit handlers and buffered output it inherited
    // from the test program.
    _exit(!access.Denied ? 0 : access.Group == Group ? 1 : 2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Status 3 means that the child could not become the user, and -1 that it did not exit by
  // itself; neither matches an expected result.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// A port the user may not open says so and names the group that gives it: the group
// owning the device node when that group may read and write it.
TEST(SerialPorts, APortTheUserMayNotOpenNamesTheGroupThatGivesIt) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  constexpr uid_t kUser = 60021;
  const group* dialout = getgrnam("dialout");
  const gid_t gid = dialout ? dialout->gr_gid : 20;
  // Where the system has no dialout group, the group is expected to be named by its number.
  const std::string groupName = dialout ? "dialout" : "20";
  ASSERT_EQ(chown(name, 0, gid), 0);
  struct {
    mode_t Mode;
    std::vector<gid_t> Groups;
    int Result;
    std::string Group;
  } const cases[] = {
      {0660, {}, 1, groupName},  // not in the group: denied, the group named
      {0660, {gid}, 0, ""},      // in it: allowed
      {0600, {}, 1, ""},         // no group may: denied, none named
      {0666, {}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mode);
    // The mode is set anew for each case on the same device, whose owner stays root and whose
    // group stays the one set above.
    ASSERT_EQ(chmod(name, c.Mode), 0);
    EXPECT_EQ(AccessAs(kUser, c.Groups, name, c.Group), c.Result);
  }
  EXPECT_FALSE(SerialPortAccess(name).Denied) << "root may";
  // A device that is not there is no matter of permission, so it does not count as denied.
  EXPECT_FALSE(SerialPortAccess("/nonexistent/ttyUSB9").Denied);
  close(master);
  close(slave);
}

// Reads answer from the last whole read while the store stays as it was; an engineer's
// edit in place, of the same length, and a replacement by another writer are both read.
TEST(Registry, AReadSeesEveryChangeOfTheStore) {
  TempFolder dir;
  const std::string file = dir / "cfg/corvanta/registry.ini";
  TRegistryStore store(file), other(file);
  // Sets the file's modification time back an hour and leaves its access time alone. A later
  // change then carries a clearly different time, even where the file system's clock is coarse.
  const auto settle = [&] {
    const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  // No store yet: the answer is kept until a file is made in its folder.
  std::filesystem::create_directories(dir / "cfg/corvanta");
  ASSERT_EQ(chmod((dir / "cfg/corvanta").c_str(), 0700), 0);
  const timespec old[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
  // The folder is aged in the same way, so that it too looks long unchanged when the missing store
  // is first read.
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "cfg/corvanta").c_str(), old, 0), 0);
  EXPECT_FALSE(store.ReadInteger(TRegRoot::CurrentUser, kKey, "CmmTrace").has_value());
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "cfg/corvanta").c_str(), old, 0), 0);  // the lock file made
  EXPECT_FALSE(store.ReadInteger(TRegRoot::CurrentUser, kKey, "CmmTrace").has_value());
  // The file is made behind the store's back; a remembered "no store" must give way to it.
  std::ofstream(file, std::ios::binary) << "[HKEY_CURRENT_USER\\Software\\Vorntek\\CorvantaV3]\nCmmTrace=dword:5\n";
  EXPECT_EQ(store.ReadInteger(TRegRoot::CurrentUser, kKey, "CmmTrace"), 5);

  store.WriteInteger(TRegRoot::CurrentUser, kKey, "CmmTrace", 1);
  settle();
  EXPECT_EQ(store.ReadInteger(TRegRoot::CurrentUser, kKey, "CmmTrace"), 1);
  // The second of two equal reads can be answered from memory and must agree with the first.
  EXPECT_EQ(store.ReadInteger(TRegRoot::CurrentUser, kKey, "CmmTrace"), 1);

  const std::string text = ReadWholeFile(file);
  const size_t at = text.find("dword:1");
  ASSERT_NE(at, std::string::npos);
  {
    std::fstream edit(file, std::ios::in | std::ios::out | std::ios::binary);
    // "dword:" has 6 characters, so at + 6 is the place of the digit. Opening for both reading and
    // writing does not truncate, and one character replaces another, so the file's size cannot
    // give the change away.
    edit.seekp(static_cast<std::streamoff>(at + 6));
    edit.put('0');
  }
  EXPECT_EQ(store.ReadInteger(TRegRoot::CurrentUser, kKey, "CmmTrace"), 0);

  settle();
  EXPECT_EQ(store.ReadInteger(TRegRoot::CurrentUser, kKey, "CmmTrace"), 0);
  // A second store object on the same file stands for another writer; the first one learns of the
  // change only through the file.
  other.WriteInteger(TRegRoot::CurrentUser, kKey, "CmmTrace", 2);
  EXPECT_EQ(store.ReadInteger(TRegRoot::CurrentUser, kKey, "CmmTrace"), 2);
  settle();
  EXPECT_EQ(store.ReadInteger(TRegRoot::CurrentUser, kKey, "CmmTrace"), 2);
  // A change of mode touches neither the text nor the modification time, so a read that finds the
  // content unchanged must still notice it.
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);  // a store opened to others is closed by the next read
  EXPECT_EQ(store.ReadInteger(TRegRoot::CurrentUser, kKey, "CmmTrace"), 2);
  struct stat st {};
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}
