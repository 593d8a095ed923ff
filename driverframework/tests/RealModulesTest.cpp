// The loader and a connection on the suite's TCP module, OrxTcp.cmm from the installation
// folder: identification, and transfers to the simulated device on 127.0.0.1. (Kelvane
// has its own tests, and the Mrln driver's, on pseudo-terminals.)

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "CommDll.h"
#include "FrameworkTestEnv.h"
#include "OrxSimulator.h"
#include "Registry.h"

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
