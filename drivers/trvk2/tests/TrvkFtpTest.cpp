// The recorder's disk over FTP, against Debian's pyftpdlib on 127.0.0.1 set up as a
// recorder's server (sim/recorder_ftp.py), through a connection of the TCP module.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "DeviceDef.h"
#include "FtpServer.h"
#include "FtpStallProxy.h"
#include "ModuleInterface.h"
#include "StreamIni.h"
#include "TrvkFtp.h"
#include "TrvkTestEnv.h"

using namespace corvanta;
using namespace corvanta::testing_trvk;
namespace fs = std::filesystem;

namespace {

constexpr const char* kUser = "trv";
constexpr const char* kPassword = "qzv";

class TrvkFtpTest : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitPublicCommands();
    InitXmlTools();
    UseDriverModules();
    if (!sim::FtpServer::Available()) GTEST_SKIP() << "Debian's python3-pyftpdlib is not installed";
    fs::create_directories(fs::path(Disk.Path) / "B:" / "RZ_0003" / "RZ_0003");
    fs::create_directories(fs::path(Disk.Path) / "A:");
    WriteText(fs::path(Disk.Path) / "A:" / "CHIP.INI", "[IP]\r\nDHCP=1\r\nIP=10.0.0.5\r\n");
  }
  std::unique_ptr<sim::FtpServer> Server(int RefuseLogins = 0, std::vector<std::string> NoDelete = {}) {
    sim::TFtpServerOptions o;
    o.User = kUser;
    o.Password = kPassword;
    o.RefuseLogins = RefuseLogins;
    o.NoDelete = std::move(NoDelete);
    auto s = std::make_unique<sim::FtpServer>(Disk.Path, o);
    EXPECT_TRUE(s->Ready);
    return s;
  }
  // A connection of the TCP module whose address is the server's host.
  std::unique_ptr<TTrvkFtp> Ftp(int Port) {
    auto f = std::make_unique<TTrvkFtp>(&Tcp);
    f->SetPort(Port);
    return f;
  }

  TScopedRegNodeList FReg;
  TScopedDictionary FDict;
  TempFolder Disk;
  TCmmDevice Tcp{"Trvk", 1, -1, "OTCP;127.0.0.1;1"};
};

TEST_F(TrvkFtpTest, RecordingFolderListing) {
  const std::string rec(1234567, 'r');
  WriteText(fs::path(Disk.Path) / "B:" / "RZ_0003" / "R01_0003", rec);
  WriteText(fs::path(Disk.Path) / "B:" / "RZ_0003" / "R02_0017", "x");
  WriteText(fs::path(Disk.Path) / "B:" / "RZ_0003" / "X01_0003", "x");
  WriteText(fs::path(Disk.Path) / "B:" / "RZ_0003" / "R01_00x3", "x");
  auto server = Server();
  auto ftp = Ftp(server->Port);
  auto list = NewNode<TRecorderInfoList>();
  ASSERT_EQ(ftp->ReadRecDir(3, *list), 0);
  ASSERT_EQ(list->ChildCount(), 2u);
  std::map<int32_t, TRecorderInfoItem*> byId;
  for (size_t i = 0; i < list->ChildCount(); ++i) byId[list->GetItem(i)->ID] = list->GetItem(i);
  ASSERT_TRUE(byId.count(3));
  EXPECT_EQ(byId[3]->RmtName, "B:\\RZ_0003\\R01_0003");
  EXPECT_EQ(byId[3]->FileSize, 1234567);
  EXPECT_TRUE(byId[3]->Ack);
  ASSERT_TRUE(byId.count(17));
  // A second read adds only what the list lacks.
  ASSERT_EQ(ftp->ReadRecDir(3, *list), 0);
  EXPECT_EQ(list->ChildCount(), 2u);
  // A folder the disk lacks.
  EXPECT_EQ(ftp->ReadRecDir(4, *list), -611);
}

TEST(TrvkFtpListing, LinesOfOtherEntriesAddNothing) {
  TScopedRegNodeList reg;
  InitXObject();
  InitXmlTools();
  auto line = [](std::string size, std::string name) {
    std::string l = "-rw-r--r--   1 ftp      ftp      ";
    l.resize(28, ' ');
    size.insert(0, 13 - std::min<size_t>(13, size.size()), ' ');
    l += size;
    l += " Jan 01 12:00 ";
    return l + name + "\r\n";
  };
  const std::string listing = line("10", ".") + line("10", "..") + line("77", "R01_0003") + line("5", "RZ_0003") +
                              line("5", "X01_0003") + line("5", "R01_00x3") + "short R01_0009\r\n" +
                              line("big!", "R01_0005") + line("8", "R01_0003");
  auto list = NewNode<TRecorderInfoList>();
  TTrvkFtp::AddRecDirListing("B:\\RZ_0003", listing, *list);
  ASSERT_EQ(list->ChildCount(), 2u);
  EXPECT_EQ(list->GetItem(0)->ID, 3);
  EXPECT_EQ(list->GetItem(0)->FileSize, 77);
  EXPECT_EQ(list->GetItem(1)->ID, 5);
  EXPECT_EQ(list->GetItem(1)->FileSize, 0);  // a size that does not read counts 0
}

TEST_F(TrvkFtpTest, FilesReadWrittenAndSized) {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i % 251);
  WriteText(fs::path(Disk.Path) / "B:" / "RZ_0003" / "R01_0003", bytes);
  auto server = Server();
  auto ftp = Ftp(server->Port);
  std::string got = "junk";
  ASSERT_EQ(ftp->GetSized("B:\\RZ_0003\\R01_0003", got), 0);
  EXPECT_EQ(got, bytes);  // exactly the file's bytes, no padding to the listed size
  EXPECT_EQ(ftp->FileSize, 5000);

  const std::string binary("a\0b\r\n", 5);
  ASSERT_EQ(ftp->PutFile("B:\\RZ_0003\\BIN", binary), 0);
  ASSERT_EQ(ftp->GetFile("B:\\RZ_0003\\BIN", got), 0);
  EXPECT_EQ(got, binary);

  TStreamIniFile ini;
  ASSERT_EQ(ftp->GetIni("A:\\CHIP.INI", ini), 0);
  EXPECT_EQ(ini.ReadString("IP", "IP", ""), "10.0.0.5");
  ini.WriteString("IP", "IP", "10.0.0.6");
  ASSERT_EQ(ftp->PutIni("A:\\CHIP.INI", ini), 0);
  EXPECT_EQ(ReadText(fs::path(Disk.Path) / "A:" / "CHIP.INI"), "[IP]\r\nDHCP=1\r\nIP=10.0.0.6\r\n\r\n");

  // A file the disk lacks is a failed transfer: the command ends with the driver's own
  // sentence (in the active language), the file and what failed, in the same language.
  EXPECT_THROW(ftp->GetFile("A:\\NONE.TXT", got), Exception);
  try {
    ftp->GetSized("A:\\NONE.TXT", got);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    const std::string what = e.what();
    const std::string head = "Operacja FTP nie powiodła się (A:\\NONE.TXT): ";
    EXPECT_EQ(what.rfind(head, 0), 0u) << what;
    EXPECT_NE(what.find("Serwer FTP 127.0.0.1:" + std::to_string(server->Port)), std::string::npos) << what;
  }
}

TEST_F(TrvkFtpTest, LoginIsRetriedOnceAfterHalfASecond) {
  {
    auto server = Server(1);
    auto ftp = Ftp(server->Port);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ftp->Login(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  }
  {
    auto server = Server(2);
    auto ftp = Ftp(server->Port);
    EXPECT_EQ(ftp->Login(), -611);
  }
  auto server = Server();
  auto ftp = Ftp(server->Port);
  ftp->Password = "wrong";
  std::string data;
  EXPECT_EQ(ftp->GetFile("A:\\CHIP.INI", data), -611);
}

TEST_F(TrvkFtpTest, Deleting) {
  WriteText(fs::path(Disk.Path) / "B:" / "RZ_0003" / "R01_0003", "x");
  WriteText(fs::path(Disk.Path) / "B:" / "X.TXT", "x");
  auto server = Server(0, {"B:\\RZ_0003"});
  auto ftp = Ftp(server->Port);
  EXPECT_EQ(ftp->DeleteFile("B:\\RZ_0003\\R01_0003"), -618);
  EXPECT_TRUE(fs::exists(fs::path(Disk.Path) / "B:" / "RZ_0003" / "R01_0003"));
  EXPECT_EQ(ftp->DeleteFile("B:\\X.TXT"), 0);
  EXPECT_FALSE(fs::exists(fs::path(Disk.Path) / "B:" / "X.TXT"));
  EXPECT_EQ(ftp->DeleteFile("B:\\X.TXT"), -618);  // gone already
}

// A device whose access level a test chooses.
class LevelDef : public TDeviceDef {
public:
  LevelDef(TCmmDevice* D, uint8_t L) : TDeviceDef(D), Level(L) {}
  int32_t GetAccessLevel(uint8_t& L) override {
    L = Level;
    return 0;
  }
  uint8_t Level;
};

TEST_F(TrvkFtpTest, DeletingNeedsTheLevelAndTheDataDisk) {
  // A listening socket that nobody should connect to.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ASSERT_EQ(listen(s, 4), 0);
  const struct {
    uint8_t level;
    const char* name;
    int32_t result;
  } cases[] = {{prmADMIN, "A:\\CHIP.INI", -619}, {prmOPER, "A:\\CHIP.INI", -614}, {prmNOPERM, "B:\\X", -614},
               {prmPRODUC, "b:\\X", -619}};
  for (const auto& c : cases) {
    LevelDef def(&Tcp, c.level);
    def.Ftp().SetPort(ntohs(a.sin_port));
    EXPECT_EQ(def.DeleteFile(c.name), c.result) << c.name;
  }
  pollfd p{s, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0);  // no connection was attempted
  close(s);
}

TEST_F(TrvkFtpTest, ASerialDeviceHasNoFtp) {
  TCmmDevice serial("Trvk", 1, -1, "OrxCom");
  ASSERT_FALSE(serial.IsNet());
  TTrvkFtp ftp(&serial);
  auto list = NewNode<TRecorderInfoList>();
  std::string data;
  TStreamIniFile ini;
  const int32_t results[] = {ftp.Login(),          ftp.ReadRecDir(1, *list), ftp.GetSized("B:\\X", data),
                             ftp.GetFile("B:\\X", data), ftp.PutFile("B:\\X", "x"), ftp.GetIni("A:\\CHIP.INI", ini),
                             ftp.PutIni("A:\\CHIP.INI", ini), ftp.DeleteFile("B:\\X")};
  for (int32_t r : results) EXPECT_EQ(r, -616);
  TTrvkFtp none(nullptr);
  EXPECT_EQ(none.Login(), -616);
  LevelDef def(&serial, prmADMIN);
  EXPECT_EQ(def.DeleteFile("B:\\X"), -616);
  EXPECT_EQ(def.FtpGet("A:\\CHIP.INI", data), -616);
}

}  // namespace

namespace {

// Waits for Done in short slices, at most Ms; whether it came.
bool WaitFor(const std::function<bool()>& Done, int Ms = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A server that stalls, with the stall's bound shortened (and restored).
class TrvkFtpStallTest : public TrvkFtpTest {
protected:
  void SetUp() override {
    TrvkFtpTest::SetUp();
    if (IsSkipped()) return;
    std::string bytes(4096, 'r');
    WriteText(fs::path(Disk.Path) / "B:" / "RZ_0003" / "R01_0003", bytes);
    Saved = FtpLimits();
  }
  void TearDown() override { FtpLimits() = Saved; }
  TFtpLimits Saved;
};

// A listing or a file whose data stop, drip, or whose server stops answering after the
// command: the operation is given up as stalled, with the stall's code, and its
// connection closed.
TEST_F(TrvkFtpStallTest, AStalledOperationIsGivenUpAsStalled) {
  FtpLimits().StallS = 1;
  const struct {
    const char* Name;
    const char* Trigger;
    sim::TFtpStall How;
    bool Listing;
  } cases[] = {
      {"listing stops", "LIST", sim::TFtpStall::Stop, true},
      {"listing drips", "LIST", sim::TFtpStall::Drip, true},
      {"listing unanswered", "LIST", sim::TFtpStall::Silent, true},
      {"file stops", "RETR", sim::TFtpStall::Stop, false},
      {"file drips", "RETR", sim::TFtpStall::Drip, false},
      {"file unanswered", "RETR", sim::TFtpStall::Silent, false},
  };
  auto server = Server();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    sim::FtpStallProxy proxy(server->Port, c.Trigger, c.How);
    auto ftp = Ftp(proxy.Port);
    auto list = NewNode<TRecorderInfoList>();
    std::string data;
    const int32_t r = c.Listing ? ftp->ReadRecDir(3, *list) : ftp->GetSized("B:\\RZ_0003\\R01_0003", data);
    EXPECT_EQ(r, TTrvkFtp::StallCode);
    EXPECT_TRUE(ftp->TakeStall());
    EXPECT_FALSE(ftp->Stalled());  // taken
    EXPECT_EQ(proxy.Triggered(), 1);
    EXPECT_TRUE(WaitFor([&] { return proxy.GivenUp() == 1; }));
    // The same server, healed, serves the operation whole.
    proxy.Heal();
    const int32_t again = c.Listing ? ftp->ReadRecDir(3, *list) : ftp->GetSized("B:\\RZ_0003\\R01_0003", data);
    EXPECT_EQ(again, 0);
    EXPECT_FALSE(ftp->Stalled());
    if (c.Listing) EXPECT_EQ(list->ChildCount(), 1u);
    else EXPECT_EQ(data, std::string(4096, 'r'));
  }
}

// The connection's cancel (the device closed, the program ending) breaks off an
// operation that no bound would end for a long time.
TEST_F(TrvkFtpStallTest, TheConnectionsCancelBreaksAStallOff) {
  FtpLimits().StallS = 600;
  auto server = Server();
  for (sim::TFtpStall how : {sim::TFtpStall::Stop, sim::TFtpStall::Drip, sim::TFtpStall::Silent}) {
    sim::FtpStallProxy proxy(server->Port, "RETR", how);
    auto ftp = Ftp(proxy.Port);
    std::string data;
    auto done = std::async(std::launch::async, [&] { return ftp->GetSized("B:\\RZ_0003\\R01_0003", data); });
    ASSERT_TRUE(WaitFor([&] { return proxy.Triggered() == 1; }));
    Tcp.SetBreakFlag(true);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(done.get(), CMM_ERR_ABORTED);
    EXPECT_FALSE(ftp->Stalled());  // a cancel is no lost link
    EXPECT_TRUE(WaitFor([&] { return proxy.GivenUp() == 1; }));
    Tcp.SetBreakFlag(false);
  }
}

// The program's address space in bytes (what it has mapped, touched or not).
size_t MappedBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// A file's listed size makes no room for its bytes before they arrive: a transfer
// stalled after its start holds no more for a file of 10^8 bytes than for one of 4 KiB
// (the room once made for it took up to 2 GiB for a listing that announced 10^11
// bytes; the test server's listing shows at most 8 digits in the size's columns).
TEST_F(TrvkFtpStallTest, AListedSizeMakesNoRoomBeforeTheBytesArrive) {
  FtpLimits().StallS = 600;
  auto server = Server();
  size_t small = 0;
  for (const size_t listed : {size_t(4096), size_t(99999999)}) {
    SCOPED_TRACE(listed);
    fs::resize_file(fs::path(Disk.Path) / "B:" / "RZ_0003" / "R01_0003", listed);  // sparse
    sim::FtpStallProxy proxy(server->Port, "RETR", sim::TFtpStall::Stop);
    auto ftp = Ftp(proxy.Port);
    std::string data;
    auto done = std::async(std::launch::async, [&] { return ftp->GetSized("B:\\RZ_0003\\R01_0003", data); });
    ASSERT_TRUE(WaitFor([&] { return proxy.Triggered() == 1; }));
    const size_t during = MappedBytes();
    Tcp.SetBreakFlag(true);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(done.get(), CMM_ERR_ABORTED);
    Tcp.SetBreakFlag(false);
    EXPECT_EQ(ftp->FileSize, int32_t(listed));  // the listing was read
    if (small == 0) small = during;
    EXPECT_LT(during, small + listed / 2);
  }
}

}  // namespace
