// Downloads asked for in the recordings window that a lost connection breaks off, through
// the real chain (the device object, the Mrln driver, the TCP module, devsim) with a proxy
// that spoils answers in between: after the device is opened again, what was not stored
// yet is fetched by itself, a few times at most, and going offline cancels that.
#include <gtest/gtest.h>

#include <QAction>
#include <QTreeWidget>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "RzkListChainFixture.h"
#include "SafeFile.h"
#include "SpoilingProxy.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

class RzkListResumeTest : public TRzkListChain {
protected:
  void SetUp() override {
    TRzkListChain::SetUp();
    // Three recordings: devsim names them R00001 .. R00003.
    const std::string data = std::string(CORVANTA_SHARED_DATA) + "/comtrade/";
    for (const auto& [from, to] : {std::pair{"sample_bin", "b"}, std::pair{"sample_iso8859-1", "c"}})
      for (const char* ext : {".cfg", ".dat"})
        fs::copy_file(data + from + ext, FData.Path + "/sets/" + to + ext);
    ProgCfg().ScanFlag = false;  // only what the user asks for is downloaded
  }
  int LinesWith(const std::string& Name, const std::string& Text) {
    int n = 0;
    for (const std::string& l : Pane.Lines())
      if (l.rfind(Name + ": ", 0) == 0 && l.find(Text) != std::string::npos) ++n;
    return n;
  }
  std::string LineWith(const std::string& Name, const std::string& Text) {
    for (const std::string& l : Pane.Lines())
      if (l.rfind(Name + ": ", 0) == 0 && l.find(Text) != std::string::npos) return l;
    return {};
  }
  // An online device (its status poll opens it again) whose recordings window asks for
  // every recording the device lists.
  TVCLDevice* DownloadAll(const std::string& Name, uint16_t Port) {
    TVCLDevice* device = Connected(Name, Port, true);
    device->ScanTimer().SetInterval(3600 * 1000);
    TRzkListForm* w = OpenList(*device, "FAULT");
    EXPECT_NE(w, nullptr);
    if (!w) return device;
    EXPECT_TRUE(WaitUntil([&] { return w->List->topLevelItemCount() == 3; }, 10000)) << PaneText();
    w->List->selectAll();
    EXPECT_TRUE(w->ReadRzkAct->isEnabled());
    w->ReadRzkAct->trigger();
    return device;
  }
  // The bytes of the device's stored sets by file name; no part of a download is left.
  static std::map<std::string, std::string> StoredSets(TVCLDevice& Device) {
    std::map<std::string, std::string> sets;
    for (const auto& e : fs::directory_iterator(Device.GetPath() + "FAULT")) {
      const std::string name = e.path().filename().string();
      EXPECT_NE(name.rfind(".~", 0), 0u) << name;
      if (e.path().extension() == ".cfg" || e.path().extension() == ".dat") sets[name] = ReadWholeFile(e.path().string());
    }
    return sets;
  }
  bool Idle(TVCLDevice& Device) { return Device.IsConnected() && QueueCount(Device) == 0; }
};

struct TResumeCase {
  const char* Name;
  TSpoil Spoil;
  int Times;  // connections whose answer is spoiled
};

TEST_F(RzkListResumeTest, ABrokenOffDownloadIsResumedAfterTheReconnectOrGivenUpWithOneLine) {
  // The pause before each reopening grows: its unit shortened, the test waits no minutes.
  const uint32_t unit = TVCLDevice::RetryUnitMs;
  TVCLDevice::RetryUnitMs = 100;
  struct TRestore {
    uint32_t Unit;
    ~TRestore() { TVCLDevice::RetryUnitMs = Unit; }
  } restore{unit};
  TDevsim devsim(FData.Path + "/sets");
  ASSERT_NE(devsim.Port, 0);
  // What a clean download stores.
  TVCLDevice* clean = DownloadAll("Ref", devsim.Port);
  ASSERT_TRUE(WaitUntil([&] { return LinesWith("Ref", "Odczytano plik") == 3 && Idle(*clean); }, 30000)) << PaneText();
  const std::map<std::string, std::string> expected = StoredSets(*clean);
  ASSERT_EQ(expected.size(), 6u);

  const TResumeCase cases[] = {
      {"garbage once", TSpoil::Garbage, 1},
      {"half, closed once", TSpoil::HalfThenClose, 1},
      {"closed at once once", TSpoil::CloseAtOnce, 1},
      {"closed at once always", TSpoil::CloseAtOnce, 100},
  };
  int n = 0;
  for (const TResumeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string name = "Mr" + std::to_string(++n);
    // The second recording's data file: the first one has arrived by then.
    TSpoilingProxy proxy(devsim.Port, c.Spoil, "R00002.dat", '@', c.Times);
    ASSERT_NE(proxy.Port, 0);
    TVCLDevice* device = DownloadAll(name, proxy.Port);
    ASSERT_TRUE(WaitUntil([&] { return LinesWith(name, "Połączenie przerwane") == 1; }, 40000)) << PaneText();
    if (c.Times == 1) {
      ASSERT_TRUE(WaitUntil([&] { return LinesWith(name, "Odczytano plik") == 3 && Idle(*device); }, 40000))
          << PaneText();
      EXPECT_EQ(StoredSets(*device), expected);
      EXPECT_EQ(LinesWith(name, "Wznowienie pobierania"), 1) << PaneText();
      EXPECT_EQ(LinesWith(name, "Nie pobrano"), 0) << PaneText();
    } else {
      ASSERT_TRUE(WaitUntil([&] { return LinesWith(name, "Nie pobrano") == 1 && Idle(*device); }, 60000))
          << PaneText();
      // The first try and each resumption broke off once; then it was given up.
      EXPECT_EQ(proxy.SpoiledCount(), 4);
      EXPECT_EQ(LinesWith(name, "Wznowienie pobierania"), 3) << PaneText();
      // It names the spoiled recording and the one asked for after it, not the stored one.
      const std::string line = LineWith(name, "Nie pobrano");
      EXPECT_NE(line.find("(2): "), std::string::npos) << line;
      EXPECT_NE(line.find("R00002"), std::string::npos) << line;
      int named = 0;
      for (size_t at = 0; (at = line.find("\\R0000", at)) != std::string::npos; ++at) ++named;
      EXPECT_EQ(named, 2) << line;
      EXPECT_EQ(LinesWith(name, "Odczytano plik"), 1) << PaneText();
      EXPECT_EQ(StoredSets(*device).size(), 2u);
      // The scans leave what was given up alone until it is asked for again.
      EXPECT_EQ(device->FailedNames.size(), 2u);
      // Of the openings after the loss only the first was said.
      EXPECT_EQ(LinesWith(name, "Otwarcie"), 2) << PaneText();
      // A further reopening fetches nothing and says nothing more.
      device->SetOnLine(false);
      device->SetOnLine(true);
      ASSERT_TRUE(WaitUntil([&] { return LinesWith(name, "Otwarcie") == 3 && Idle(*device); }, 20000)) << PaneText();
      EXPECT_EQ(LinesWith(name, "Wznowienie pobierania"), 3) << PaneText();
      EXPECT_EQ(LinesWith(name, "Nie pobrano"), 1) << PaneText();
    }
    // The failure was said once: a resumption that broke off again is said by the end line.
    EXPECT_EQ(LinesWith(name, "Połączenie przerwane"), 1) << PaneText();
    EXPECT_EQ(LinesWith(name, " - "), 1) << PaneText();
    Tree.Delete(device->GetTreeNode());
  }
}

TEST_F(RzkListResumeTest, GoingOfflineBeforeTheReconnectCancelsTheResumption) {
  TDevsim devsim(FData.Path + "/sets");
  ASSERT_NE(devsim.Port, 0);
  TSpoilingProxy proxy(devsim.Port, TSpoil::CloseAtOnce, "R00002.dat");
  ASSERT_NE(proxy.Port, 0);
  TVCLDevice* device = DownloadAll("Mr1", proxy.Port);
  // Offline as soon as the failure is said: the status poll no longer opens the device.
  ASSERT_TRUE(WaitUntil([&] {
    if (LinesWith("Mr1", "Połączenie przerwane") == 0) return false;
    device->SetOnLine(false);
    return true;
  }, 40000)) << PaneText();
  // The user brings it back: it opens, and nothing is fetched by itself.
  device->SetOnLine(true);
  ASSERT_TRUE(WaitUntil([&] { return LinesWith("Mr1", "Otwarcie") == 2 && Idle(*device); }, 20000)) << PaneText();
  EXPECT_EQ(LinesWith("Mr1", "Wznowienie pobierania"), 0) << PaneText();
  EXPECT_EQ(LinesWith("Mr1", "Odczytano plik"), 1) << PaneText();
  EXPECT_EQ(StoredSets(*device).size(), 2u);
}

}  // namespace
