// The loader and a connection on the suite's modules from the installation folder:
// OrxTcp.cmm's identification and transfers to the simulated device on 127.0.0.1, and what
// Kelvane.cmm's results mean to the driver, on a pseudo-terminal. (Kelvane has its own
// tests, and the Mrln driver's, on pseudo-terminals.)

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CommDll.h"
#include "ErrorText.h"
#include "FrameworkTestEnv.h"
#include "ModbusSimulator.h"
#include "OrxSimulator.h"
#include "OtherUser.h"
#include "Registry.h"
#include "SerialPorts.h"

using namespace corvanta;
using namespace corvanta::test;

namespace {

std::string ModulePattern(size_t Size) {
  std::string s(Size, '\0');
  for (size_t i = 0; i < Size; ++i) s[i] = static_cast<char>((i * 13 + i / 509) & 0xFF);
  return s;
}

class RealModulesTest : public FrameworkTest {
protected:
  RealModulesTest() : FModules(CORVANTA_BIN_DIR, [] { return std::string("nosuch;OrxTcp"); }) {}
  TCommDllList FModules;
};

}  // namespace

TEST_F(RealModulesTest, IdentifiesTheSuitesModules) {
  std::string signs;
  FModules.GetCommList(signs);
  EXPECT_EQ(signs, "OTCP;");
  ASSERT_TRUE(FModules.FindLib("OTCP"));
  EXPECT_TRUE(FModules.FindLib("OTCP")->IsNet());
  std::string descr;
  FModules.GetCommParams("OTCP", descr);
  EXPECT_NE(descr.find("<CMM_DESCR><CMM_INFO TYPE=\"TCP\""), std::string::npos) << descr;
}

TEST_F(RealModulesTest, TransfersThroughOrxTcp) {
  sim::SimDevice device;
  const std::string big = ModulePattern(100000);
  device.PutFile("A:\\REC\\R1.DAT", std::vector<uint8_t>(big.begin(), big.end()));
  sim::OrxSimulator simulator(device);
  TCmmDevice dev("TESTDEV", 1, -1, simulator.ConnStr(), FModules);
  EXPECT_EQ(dev.AccId(), 1024);
  EXPECT_EQ(dev.IP(), "127.0.0.1");
  std::vector<double> progress;
  dev.FOnProgress = [&](double v) { progress.push_back(v); };
  ASSERT_EQ(dev.OpenDev(), 0);
  EXPECT_STREQ(std::string(dev.mDevInfo.DevName, 16).c_str(), "SIMDEV");
  ASSERT_EQ(dev.OpenSesion(chHOST), 0);

  std::string stream, status;
  TSeGuid guid{};
  ASSERT_EQ(dev.SeReadToStream(chHOST, stream, "A:\\REC\\R1.DAT", guid, status), 0) << status;
  EXPECT_EQ(stream, big);
  ASSERT_FALSE(progress.empty());
  EXPECT_DOUBLE_EQ(progress.back(), 100.0);
  EXPECT_TRUE(CompareSeGuid(guid, *device.FileGuid("A:\\REC\\R1.DAT")));

  ASSERT_EQ(dev.SeReadPartToStream(chHOST, stream, "A:\\REC\\R1.DAT", status, 2, 0, 1000), 0);
  EXPECT_EQ(stream, big.substr(big.size() - 1000));

  const std::string upload = ModulePattern(50000).substr(7);
  int32_t cnt = 0;
  ASSERT_EQ(dev.SeWriteFromStream(chHOST, upload, "A:\\UP.BIN", cnt, status), 0) << status;
  EXPECT_EQ(cnt, static_cast<int32_t>(upload.size()));
  EXPECT_EQ(device.FileText("A:\\UP.BIN"), upload);

  std::vector<std::string> lines;
  ASSERT_EQ(dev.SeGetDir(chHOST, "A:\\REC\\*.*", 0, lines), 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("R1"), std::string::npos);
  EXPECT_EQ(dev.SeReadToStream(chHOST, stream, "A:\\NONE.DAT", status), -17);
  EXPECT_FALSE(status.empty());
  dev.CloseSesion(chHOST);
  dev.CloseDev();
}

// The field engineer's switch of the frame trace, "CmmTrace" in the registry store, read
// at every opening: the module's lines come through the connection's message pipe, each
// frame in hex with the link's name, and stop once it is off again.
TEST_F(RealModulesTest, TheRegistrysTraceSwitchHasTheModuleWriteItsFramesToTheMessagePipe) {
  TempConfigHome home;
  sim::SimDevice device;
  device.AddMemory(0, 4096, std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF});
  sim::OrxSimulator simulator(device);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  auto lines = [&] {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    return text;
  };
  TCmmDevice dev("TESTDEV", 1, fds[1], simulator.ConnStr(), FModules);
  const std::string subject = "OrxTcp 127.0.0.1:" + std::to_string(simulator.Port()) + ": ";
  uint8_t buf[4];
  ASSERT_EQ(dev.OpenDev(), 0);
  ASSERT_EQ(dev.ReadMem(chHOST, buf, 4096, 4), 0);
  EXPECT_EQ(lines(), "");  // off by default

  Registry().WriteInteger(TRegRoot::CurrentUser, "\\Software\\Vorntek\\CorvantaV3", "CmmTrace", 1);
  EXPECT_EQ(dev.ReadMem(chHOST, buf, 4096, 4), 0);
  EXPECT_EQ(lines(), "");  // until the next opening
  ASSERT_EQ(dev.OpenDev(), 0);
  lines();  // the opening's own requests
  ASSERT_EQ(dev.ReadMem(chHOST, buf, 4096, 4), 0);
  const std::string text = lines();
  EXPECT_EQ(text.rfind(subject + "> 22: ", 0), 0u) << text;
  const std::string answer = "\\n" + subject + "< 20: ";
  ASSERT_NE(text.find(answer), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 13), "DE AD BE EF\\n") << text;

  Registry().WriteInteger(TRegRoot::CurrentUser, "\\Software\\Vorntek\\CorvantaV3", "CmmTrace", 0);
  ASSERT_EQ(dev.OpenDev(), 0);
  lines();
  ASSERT_EQ(dev.ReadMem(chHOST, buf, 4096, 4), 0);
  EXPECT_EQ(lines(), "");
  dev.CloseDev();
  ::close(fds[0]);
  ::close(fds[1]);
}

namespace {

// Kelvane through the driver's loader, with a simulated device on a pseudo-terminal as
// port COM 7 of the test's own registry store.
class KelvaneThroughTheLoader : public FrameworkTest {
protected:
  static constexpr int kPort = 7;
  KelvaneThroughTheLoader() : FModules(CORVANTA_BIN_DIR, [] { return std::string("Kelvane"); }) {
    InitErrorText();
  }
  std::unique_ptr<TCmmDevice> Open() {
    FSim = std::make_unique<sim::ModbusSimulator>(FDevice);
    FConfig.MapPort(kPort, FSim->SlavePath());
    auto dev = std::make_unique<TCmmDevice>("TESTDEV", 1, -1, "MCOM;" + std::to_string(kPort) + ";1", FModules);
    EXPECT_EQ(dev->OpenDev(), 0);
    return dev;
  }
  TempConfigHome FConfig;
  TempRuntimeFolder FRuntime;
  TCommDllList FModules;
  sim::SimDevice FDevice;
  std::unique_ptr<sim::ModbusSimulator> FSim;
};

}  // namespace

// A device's exception reaches the driver under a code of its own, in each of the module's
// ranges: never read as the listing too long (the module's 50) or as an extended exception
// (100 + a sub-code), and worded as the exception it is.
TEST_F(KelvaneThroughTheLoader, EachExceptionReachesTheDriverUnderItsOwnCode) {
  auto dev = Open();
  struct TCase {
    int Code, Sub;
    int32_t Driver;
    const char* Module;     // the module's words, on the device's own call
    const char* Framework;  // the driver's words, asked without the device
  } const cases[] = {
      {2, -1, rc::CmmModbusFirst + 2, "Błąd protokołu MODBUS :2", "Urządzenie zgłosiło wyjątek MODBUS nr 2"},
      {19, -1, rc::CmmModbusFirst + 19, "Błąd protokołu MODBUS :19", "Urządzenie zgłosiło wyjątek MODBUS nr 19"},
      {67, -1, rc::CmmModbusLast, "Błąd protokołu MODBUS :67", "Urządzenie zgłosiło wyjątek MODBUS nr 67"},
      {18, -1, rc::CmmModbusHighFirst + 18, "Błąd protokołu MODBUS :18", "Urządzenie zgłosiło wyjątek MODBUS nr 18"},
      {68, -1, rc::CmmModbusHighFirst + 68, "Błąd protokołu MODBUS :68", "Urządzenie zgłosiło wyjątek MODBUS nr 68"},
      {255, -1, rc::CmmModbusHighLast, "Błąd protokołu MODBUS :255", "Urządzenie zgłosiło wyjątek MODBUS nr 255"},
      {4, 17, rc::CmmModbusExFirst + 17, "Błąd protokołu MODBUS_EX :17",
       "Urządzenie zgłosiło wyjątek MODBUS_EX nr 17"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("exception " + std::to_string(c.Code));
    FSim->Inject({sim::MbusFault::Exception, 50 /* open a session */, 0, 1, c.Code, c.Sub});
    const int32_t r = dev->OpenSesion(chHOST);
    EXPECT_EQ(r, c.Driver);
    std::string text;
    EXPECT_TRUE(DriverErrText(TErrTextRoad{.Module = dev.get(), .Unknown = "Nr"}, r, text, 300));
    EXPECT_EQ(text, c.Module);
    EXPECT_TRUE(DriverErrText(TErrTextRoad{.Unknown = "Nr"}, r, text, 300));
    EXPECT_EQ(text, c.Framework);
  }
}

// Exception 18 to a listing is the device's refusal, said at once; a listing longer than
// the buffer is asked again in a buffer five times larger, as before.
TEST_F(KelvaneThroughTheLoader, AListingRefusedWithExceptionEighteenIsNotAskedAgain) {
  for (int i = 0; i < 300; ++i) FDevice.PutFile("M:\\LOG\\F" + std::to_string(1000 + i) + ".TXT", "x");
  const std::string full = FDevice.Files().Listing("M:\\LOG\\*.*", 0);
  ASSERT_GT(full.size(), 5000u);
  auto dev = Open();
  ASSERT_EQ(dev->OpenSesion(chHOST), 0);
  constexpr uint8_t kDir = 53;  // the listing's function
  FSim->ClearRequests();
  FSim->Inject({sim::MbusFault::Exception, kDir, 0, 1, 18});
  std::string listing;
  EXPECT_EQ(dev->SeGetDir(chHOST, "M:\\LOG\\*.*", 0, listing), rc::CmmModbusHighFirst + 18);
  EXPECT_EQ(FSim->CountRequests(kDir), 1u);
  EXPECT_EQ(dev->MaxDirBufLen(), 5000);

  ASSERT_EQ(dev->SeGetDir(chHOST, "M:\\LOG\\*.*", 0, listing), 0);
  EXPECT_EQ(listing, full);
  EXPECT_EQ(dev->MaxDirBufLen(), 25000);
}

// A port whose permissions keep it from the user: the driver's text for the module's 4 is
// the module's own, which names the port and the group whose members may open it, not
// the framework's bare "Błąd otwarcia portu." (Done as another user: root opens any port.)
TEST_F(RealModulesTest, APortRefusedForItsPermissionsIsSaidInTheModulesWordsWithItsGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  constexpr uid_t kUser = 60001;
  TTempDir base;
  ::chmod(base.Path().c_str(), 0755);
  const auto own = [&](const std::string& Name) {
    const std::string folder = base.Path() + Name;
    ::mkdir(folder.c_str(), 0700);
    (void)!::chown(folder.c_str(), kUser, kUser);
    return folder;
  };
  const std::string config = own("config"), runtime = own("run");
  sim::SimDevice device;
  sim::ModbusSimulator line(device);
  const group* dialout = ::getgrnam("dialout");
  const std::string groupName = dialout ? "dialout" : "20";
  ASSERT_EQ(::chown(line.SlavePath().c_str(), 0, dialout ? dialout->gr_gid : 20), 0);
  ASSERT_EQ(::chmod(line.SlavePath().c_str(), 0660), 0);
  InitErrorText();
  const std::string said = AsUser(kUser, [&]() -> std::string {
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    Registry().WriteString(TRegRoot::LocalMachine, kSerialCommKey, line.SlavePath(), "COM7");
    TCommDllList modules(CORVANTA_BIN_DIR, [] { return std::string("Kelvane"); });
    TCmmDevice dev("TESTDEV", 1, -1, "MCOM;7;1", modules);
    const int32_t r = dev.OpenDev();
    if (r != rc::CmmPortOpen) return "opened with " + std::to_string(r);
    std::string text;
    DriverErrText(TErrTextRoad{.Module = &dev, .Unknown = "Nr"}, r, text, 300);
    return text;
  });
  EXPECT_EQ(said, "Błąd otwarcia portu. Brak uprawnień do portu COM7 (" + line.SlavePath() +
                      "); mają je członkowie grupy " + groupName + ".");
}
