#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QLocalSocket>
#include <QMdiArea>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "AppTestSupport.h"
#include "Main.h"
#include "MainTree.h"
#include "ProgCfg.h"
#include "SafeFile.h"
#include "SingleInstance.h"
#include "SpoilingProxy.h"
#ifdef DEVSIM_FILE
#include "DevsimProcess.h"
#endif

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

// Each test has its own configuration and runtime folders, shared with the programs it
// starts.
class InstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(Runtime);
    fs::permissions(Runtime, fs::perms::owner_all);
    InitProgCfg();
  }

  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(Home.Path));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(Runtime));
    env.insert("XDG_DATA_HOME", QString::fromStdString(Home.Path + "/share"));
    env.insert("HOME", QString::fromStdString(Home.Path));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
  }
  std::unique_ptr<QProcess> Start(const QStringList& args) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(Environment());
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(CORVANTA_PROGRAM, args);
    EXPECT_TRUE(p->waitForStarted(10000));
    return p;
  }
  // Waits with the event loop running (this process may be the one that answers).
  static bool WaitFinished(QProcess& p, int ms = 20000) {
    return QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, ms);
  }
  // Writes lines to the instance listening in this process and collects count answers
  // while the event loop runs; empty when they do not all come.
  static QByteArray Talk(TSingleInstance& first, const QByteArray& lines, int count) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(first.ServerName()));
    if (!QTest::qWaitFor([&] { return socket.state() == QLocalSocket::ConnectedState; }, 5000)) return {};
    socket.write(lines);
    socket.flush();
    QByteArray answers;
    if (!QTest::qWaitFor([&] { answers += socket.readAll(); return answers.count('\n') == count; }, 10000))
      return {};
    return answers;
  }
  // Asks whatever instance listens, as a second start would.
  intptr_t Ask() const {
    apptest::TScopedEnv runtime("XDG_RUNTIME_DIR", Runtime);
    return TSingleInstance().SendActivate(1000);
  }

  TempConfigHome Home;
  std::string Runtime = Home.Path + "/run";
};

// A recording opened from a file manager while the program runs opens in the running
// program; the second start ends without a window of its own.
TEST_F(InstanceTest, ASecondStartActivatesTheFirstAndHandsItItsRecordings) {
  TScopedEnv runtime("XDG_RUNTIME_DIR", Runtime);
  TMainForm main({});
  TSingleInstance first;
  ASSERT_EQ(first.Acquire(), TSingleInstance::First);
  ASSERT_TRUE(main.ListenForLaterStarts(first));

  // A relative name is taken from the second start's working folder.
  const std::string recording = fs::absolute("a.cfg").string();
  auto second = Start({"-ReadOnly", "a.cfg"});
  ASSERT_TRUE(WaitFinished(*second));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_TRUE(second->readAll().contains("already running (answer 1); 1 file(s) passed to it"));
  EXPECT_EQ(main.ActivateCount(), 1);
  // Opened as File > Open opens it (it joins the recent files).
  EXPECT_TRUE(QTest::qWaitFor([&] { return ProgCfg().ReopenList.GetLastFile() == recording; }, 10000));
}

// The launcher clicked again while the window is minimized: the second start ends and
// the running window comes back to the front, as it does for a recording.
TEST_F(InstanceTest, ASecondStartWithoutFilesBringsTheMinimizedWindowBack) {
  TScopedEnv runtime("XDG_RUNTIME_DIR", Runtime);
  TMainForm main({});
  TSingleInstance first;
  ASSERT_EQ(first.Acquire(), TSingleInstance::First);
  ASSERT_TRUE(main.ListenForLaterStarts(first));
  main.showMinimized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.isMinimized(); }, 5000));

  auto second = Start({});
  ASSERT_TRUE(WaitFinished(*second));
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_TRUE(second->readAll().contains("already running (answer 1)"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !main.isMinimized() && main.isVisible(); }, 10000));
  EXPECT_EQ(main.ActivateCount(), 1);
}

// A line that is neither the activation nor a recording gets 0 and opens nothing.
TEST_F(InstanceTest, AnUnknownLineIsAnsweredZero) {
  TScopedEnv runtime("XDG_RUNTIME_DIR", Runtime);
  TSingleInstance first;
  ASSERT_EQ(first.Acquire(), TSingleInstance::First);
  std::vector<std::string> opened;
  ASSERT_TRUE(first.Listen([] { return intptr_t(7); }, [&](const std::string& f) { opened.push_back(f); }));
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(first.ServerName()));
  ASSERT_TRUE(socket.waitForConnected(1000));
  socket.write("2026\nOPEN \nOPEN /a b/c.cfg\n2027\n");
  socket.flush();
  QByteArray answers;
  ASSERT_TRUE(QTest::qWaitFor([&] { answers += socket.readAll(); return answers.count('\n') == 4; }, 5000));
  EXPECT_EQ(answers, "0\n0\n1\n7\n");
  EXPECT_EQ(opened, std::vector<std::string>{"/a b/c.cfg"});
}

// A line without its end is not kept beyond the longest path: the sender is cut off,
// and the next start is answered as ever.
TEST_F(InstanceTest, AnEndlessLineIsCutOff) {
  TScopedEnv runtime("XDG_RUNTIME_DIR", Runtime);
  TSingleInstance first;
  ASSERT_EQ(first.Acquire(), TSingleInstance::First);
  std::vector<std::string> opened;
  ASSERT_TRUE(first.Listen([] { return intptr_t(7); }, [&](const std::string& f) { opened.push_back(f); }));
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(first.ServerName()));
  ASSERT_TRUE(socket.waitForConnected(1000));
  const QByteArray chunk(64 * 1024, 'x');
  socket.write("OPEN /");
  for (int i = 0; i < 64 && socket.state() == QLocalSocket::ConnectedState; ++i) {
    socket.write(chunk);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return socket.bytesToWrite() == 0 || socket.state() != QLocalSocket::ConnectedState; }, 5000))
        << i;
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 5000));
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(Talk(first, "2027\n", 1), "7\n");
}

// A named pipe named as a recording is refused at once: the program goes on answering.
TEST_F(InstanceTest, APipeNamedAsARecordingDoesNotStopTheProgram) {
  TScopedEnv runtime("XDG_RUNTIME_DIR", Runtime);
  TMainForm main({});
  TSingleInstance first;
  ASSERT_EQ(first.Acquire(), TSingleInstance::First);
  ASSERT_TRUE(main.ListenForLaterStarts(first));
  const std::string pipe = Home.Path + "/pipe.cfg";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(Talk(first, QByteArray("OPEN ") + QByteArray::fromStdString(pipe) + "\n", 1), "1\n");
  // The open runs from the event loop; a program waiting on the pipe would answer no more.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ProgCfg().ReopenList.GetLastFile() == pipe; }, 10000));
  EXPECT_EQ(Talk(first, "2027\n", 1), "1\n");
}

TEST_F(InstanceTest, AKilledInstanceNeverBlocksAStart) {
  auto first = Start({});
  ASSERT_TRUE(QTest::qWaitFor([&] { return Ask() == 1; }, 20000));
  auto second = Start({"/rec/a.cfg"});
  ASSERT_TRUE(WaitFinished(*second));
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_TRUE(second->readAll().contains("answer 1"));
  EXPECT_EQ(first->state(), QProcess::Running);

  kill(static_cast<pid_t>(first->processId()), SIGKILL);
  ASSERT_TRUE(WaitFinished(*first));
  EXPECT_NE(Ask(), 1);  // nobody answers on the socket it left behind

  auto third = Start({});
  EXPECT_TRUE(QTest::qWaitFor([&] { return Ask() == 1; }, 20000));
  EXPECT_EQ(third->state(), QProcess::Running);
  third->terminate();
  EXPECT_TRUE(WaitFinished(*third));
}

// The password on the command line is gone from the process list once the program runs.
TEST_F(InstanceTest, TheServicePasswordIsGoneFromTheCommandLine) {
  auto program = Start({"-ServicePassword:tajne-haslo-7", "-ReadOnly"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return Ask() == 1; }, 20000));
  std::ifstream in("/proc/" + std::to_string(program->processId()) + "/cmdline");
  const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(cmdline.find("tajne-haslo-7"), std::string::npos);
  EXPECT_NE(cmdline.find("-ReadOnly"), std::string::npos);
  program->terminate();
  EXPECT_TRUE(WaitFinished(*program));
}

// The lock and the socket are used only in a folder of the user alone: in a folder every
// user may write (the system's temporary folder as XDG_RUNTIME_DIR), what another user
// planted there neither makes the start end as "already running" nor receives the
// recordings it names. Run as root, the test acts as two users.
TEST_F(InstanceTest, APlantedLockAndSocketInASharedFolderAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
  constexpr uid_t kAlice = 60001, kBob = 60002;
  // Under /tmp, which both users can enter whatever the test's own temporary folder is.
  char tmpl[] = "/tmp/corvanta-users-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string base = tmpl, shared = base + "/tmp";
  fs::create_directories(shared);
  chmod(base.c_str(), 0755);
  chmod(shared.c_str(), 01777);
  // Her instance's names, as her start would make them (no account: the uid names her).
  const std::string lock = shared + "/{D69B59F9-19EA-41D8-9C17-355B997F6216}-" + std::to_string(kAlice);
  auto become = [](uid_t uid) {
    if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(99);
  };
  // He holds a lock at her lock's name and listens at her socket's, until told.
  int ready[2], go[2], told[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(told), 0);
  const pid_t bob = fork();
  if (bob == 0) {
    close(told[1]);  // her answer's end stays hers: its reader waits for her to close it
    become(kBob);
    int fd = open((lock + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", lock.c_str());
    char c = fd >= 0 && fchmod(fd, 0666) == 0 && flock(fd, LOCK_EX) == 0 && bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
             chmod(lock.c_str(), 0777) == 0 && listen(s, 4) == 0;
    (void)!write(ready[1], &c, 1);
    (void)!read(go[0], &c, 1);
    // Whether a connection is waiting: her start would have sent its line on it.
    pollfd p{s, POLLIN, 0};
    _exit(poll(&p, 1, 0) == 1 ? 1 : 0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 1);
  const pid_t alice = fork();
  if (alice == 0) {
    setenv("XDG_RUNTIME_DIR", shared.c_str(), 1);
    become(kAlice);
    TSingleInstance single;
    const std::string result = std::to_string(single.Acquire()) + " " +
                               std::to_string(single.SendActivate(1000, {"/home/a/rec/secret-plan.cfg"})) + " " +
                               single.Error();
    (void)!write(told[1], result.data(), result.size());
    _exit(0);
  }
  close(told[1]);
  std::string result;
  char buf[512];
  for (ssize_t n; (n = read(told[0], buf, sizeof buf)) > 0;) result.append(buf, static_cast<size_t>(n));
  int status = 0;
  EXPECT_EQ(waitpid(alice, &status, 0), alice);
  EXPECT_EQ(result, std::to_string(TSingleInstance::Failed) + " -1 the folder " + shared +
                        " belongs to user 0 with mode 1777, not to this user alone");
  ASSERT_EQ(write(go[1], &c, 1), 1);
  EXPECT_EQ(waitpid(bob, &status, 0), bob);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "he was reached";
  for (int fd : {ready[0], ready[1], go[0], go[1], told[0]}) close(fd);
  std::error_code ec;
  fs::remove_all(base, ec);
}

TEST_F(InstanceTest, ALockThatCannotBeTakenStillStarts) {
  // A runtime folder where the lock file cannot be made: reported, and the program runs.
  TScopedEnv runtime("XDG_RUNTIME_DIR", Runtime);
  TSingleInstance single("{D69B59F9-19EA-41D8-9C17-355B997F6216}");
  fs::create_directories(single.LockFileName());
  EXPECT_EQ(single.Acquire(), TSingleInstance::Failed);
  EXPECT_NE(single.Error().find(".lock"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(InstanceTest, TheProgramStartsWithItsSettingsAndSavesThemWhenAskedToEnd) {
  const std::string data = Home.Path + "/data";
  MakeDataFolder(data);
  fs::create_directories(Home.Path + "/Vorntek");
  WriteFileSafely(Home.Path + "/Vorntek/CorvantaV3.ini",
                  "[PROG_CFG]\nWORK_DIR=" + data +
                      "\n[DEV_1]\nDEV_ID=Imported\nDEV_TYPE=MRLN\n[DEV_3]\nDEV_ID=Skipped\n[Tool]\nKey=kept\n");
  auto program = Start({});
  // The first activation imports the old device list and builds the tree.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(data + "/Imported/CorvantaV3.ini"); }, 20000));
  EXPECT_EQ(Ask(), 1);
  program->terminate();  // as a logout does: the window closes and the settings are saved
  ASSERT_TRUE(WaitFinished(*program));
  EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << program->readAll().toStdString();
  EXPECT_EQ(program->exitCode(), 0);
  TExtIniFile saved(Home.Path + "/Vorntek/CorvantaV3.ini");
  EXPECT_EQ(saved.ReadString("PROG_CFG", "LoadDevListFromIni", ""), "0");
  EXPECT_EQ(saved.ReadString("PROG_CFG", "WORK_DIR", ""), data + "/");
  EXPECT_EQ(saved.ReadString("Tool", "Key", ""), "kept");
  EXPECT_TRUE(saved.ValueExists("MainForm", "LeftWidth"));
  EXPECT_FALSE(fs::exists(data + "/Skipped"));
}

#ifdef DEVSIM_FILE
// A device that stops answering in the middle of a request does not hold the program:
// asked to end (as a logout does), it ends at once and saves its settings.
TEST_F(InstanceTest, AProgramWhoseDeviceStalledEndsAtOnceAndSavesItsSettings) {
  const std::string data = Home.Path + "/data", sets = Home.Path + "/sets";
  fs::create_directories(sets);
  const std::string sample = std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_ascii";
  fs::copy_file(sample + ".cfg", sets + "/a.cfg");
  fs::copy_file(sample + ".dat", sets + "/a.dat");
  sim::DevsimProcess devsim(DEVSIM_FILE, {"--mrln", sets});
  ASSERT_NE(devsim.Port, 0);
  // The answer to the scan's first file read never comes.
  TSpoilingProxy proxy(devsim.Port, TSpoil::Silence, "");
  WriteFolderIni(data + "/Stalled", "DEVICE",
                 {{"Device.DEV_TYPE", "Mrln"},
                  {"Device.DEV_STR", "OTCP;127.0.0.1;" + std::to_string(proxy.Port)},
                  {"Device.ON_LINE", "1"}});
  fs::create_directories(Home.Path + "/Vorntek");
  WriteFileSafely(Home.Path + "/Vorntek/CorvantaV3.ini", "[PROG_CFG]\nWORK_DIR=" + data + "\nSCAN_FLAG=1\n");
  auto program = Start({});
  ASSERT_TRUE(QTest::qWaitFor([&] { return proxy.Spoiled(); }, 30000))
      << program->readAll().toStdString() << proxy.Connections() << "\n" << [&] {
           std::ifstream in(Home.Path + "/Vorntek/CorvantaV3.log");
           return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         }();
  program->terminate();
  // Waiting out the device's time-outs took 15 to 50 seconds.
  ASSERT_TRUE(WaitFinished(*program, 10000)) << "still running with its device stalled";
  EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << program->readAll().toStdString();
  EXPECT_EQ(program->exitCode(), 0);
  TExtIniFile saved(Home.Path + "/Vorntek/CorvantaV3.ini");
  EXPECT_TRUE(saved.ValueExists("MainForm", "LeftWidth"));
}
#endif

// A fleet of a thousand devices on line that answer nothing, half at a port where
// nothing listens, half at one that never accepts: the program starts, tries every
// device, and ends at once when asked (as a logout does), whatever its devices are
// doing then. It used not to settle, and took minutes to end.
TEST_F(InstanceTest, AThousandSilentDevicesAreTriedAndTheProgramEndsWhenAsked) {
  constexpr int kDevices = 1000;
  const std::string data = Home.Path + "/data";
  // A listener that never accepts: its queue fills, and later connections wait.
  const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(silent, 1), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string silentConn = "OTCP;127.0.0.1;" + std::to_string(ntohs(addr.sin_port));
  // A port given back: nothing listens there.
  const int gone = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in closed{};
  closed.sin_family = AF_INET;
  closed.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  len = sizeof closed;
  ASSERT_EQ(::bind(gone, reinterpret_cast<sockaddr*>(&closed), sizeof closed), 0);
  ASSERT_EQ(::getsockname(gone, reinterpret_cast<sockaddr*>(&closed), &len), 0);
  ::close(gone);
  const std::string closedConn = "OTCP;127.0.0.1;" + std::to_string(ntohs(closed.sin_port));
  std::string previous;
  for (int i = 0; i < kDevices; ++i) {
    const std::string name = "Dev" + std::to_string(1000 + i);
    WriteFolderIni(data + "/" + name, "DEVICE",
                   {{"Folder.PrevNode", previous},
                    {"Device.DEV_TYPE", "Mrln"},
                    {"Device.DEV_STR", i % 2 ? silentConn : closedConn},
                    {"Device.ON_LINE", "1"}});
    previous = name;
  }
  fs::create_directories(Home.Path + "/Vorntek");
  WriteFileSafely(Home.Path + "/Vorntek/CorvantaV3.ini", "[PROG_CFG]\nWORK_DIR=" + data + "\n");
  auto program = Start({});
  // Every device tried: each says once that it could not be reached.
  const std::string log = Home.Path + "/Vorntek/CorvantaV3.log";
  auto said = [&](const std::string& Conn) {
    std::ifstream in(log);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(Conn) != std::string::npos;
    return n;
  };
  const bool tried = QTest::qWaitFor([&] { return said(closedConn) >= kDevices / 2 && said(silentConn) >= kDevices / 2; },
                                     180000);
  EXPECT_TRUE(tried) << said(closedConn) << " + " << said(silentConn) << " of " << kDevices;
  program->terminate();
  // Waiting for each device's connection in turn took minutes.
  ASSERT_TRUE(WaitFinished(*program, 30000)) << "still running with its devices silent";
  EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << program->readAll().toStdString();
  EXPECT_EQ(program->exitCode(), 0);
  ::close(silent);
}

TEST_F(InstanceTest, AskedToEndWhileAnErrorBoxIsUpBeforeTheMainWindowItEnds) {
  const std::string data = Home.Path + "/data";
  MakeDataFolder(data);
  fs::create_directories(Home.Path + "/Vorntek");
  WriteFileSafely(Home.Path + "/Vorntek/CorvantaV3.ini", "[PROG_CFG]\nWORK_DIR=" + data + "\n");
  const std::string rec = Home.Path + "/rec.cfg";
  WriteFileSafely(rec, "not a recording\n");
  auto program = Start({QString::fromStdString(rec)});
  // The reason reaches the log as the box comes up.
  const std::string log = Home.Path + "/Vorntek/CorvantaV3.log";
  auto logged = [&] {
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("linii pliku .cfg") != std::string::npos || text.find("of the .cfg file") != std::string::npos;
  };
  ASSERT_TRUE(QTest::qWaitFor(logged, 20000));
  ASSERT_EQ(program->state(), QProcess::Running);
  program->terminate();
  ASSERT_TRUE(WaitFinished(*program)) << "still running with its box up";
  EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << program->readAll().toStdString();
}

}  // namespace
