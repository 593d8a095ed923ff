#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "Cp1250.h"
#include "HostTestSupport.h"

namespace corvanta::hosttest {
namespace {

// True when a file of Folder is mapped into the process (a library still loaded).
bool Mapped(const std::string& File) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.size() >= File.size() && line.compare(line.size() - File.size(), File.size(), File) == 0) return true;
  return false;
}

class DriverHost : public HostTest {};

TEST_F(DriverHost, ScanKeepsOnlyDriversAndIntroducesTheHost) {
  TempFolder dir;
  const std::string first = PlaceDriver(dir, STUBDRV_FILE, "a_first.so",
                                        DevDefList({"NAME=\"Mrln\"", "NAME=\"Secret\" HIDDEN=\"1\""}));
  // Drivers answer in code page 1250 under their declaration, as the real ones do.
  PlaceDriver(dir, STUBDRV_FILE, "b_second.so",
              "<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"yes\"?>\r\n" +
                  DevDefList({"NAME=\"Mrln\"", "NAME=\"Other\" DESCR=\"" + Utf8ToCp1250("Rejestrator zakłóceń") + "\""}));
  PlaceDriver(dir, STUBDRV_FILE, "DelZip179.so", DevDefList({"NAME=\"ZipType\""}));
  PlaceDriver(dir, STUBDRV_FILE, "c_refuses.so", "REFUSE");
  PlaceDriver(dir, STUBDRV_FILE, "c_baddefs.so", "<DEV_DEF_LIST><DEV_DEF_ITEM");
  PlaceDriver(dir, STUBDRV_BADID_FILE, "d_badid.so", DevDefList({"NAME=\"BadId\""}));
  PlaceDriver(dir, STUBDRV_NOCMD_FILE, "e_nocmd.so");
  PlaceDriver(dir, STUBDRV_FILE, "f_other_suffix.so.1", DevDefList({"NAME=\"Suffix\""}));
  WriteText(dir / "g_broken.so", "not a library");
  WriteText(dir / "readme.txt", "text");

  DevDllList().LoadFromDir(dir.Path + "/");
  ASSERT_EQ(DevDllList().Count(), 2u);
  EXPECT_EQ(DevDllList().GetItem(0)->FileName(), first);
  EXPECT_EQ(DevDllList().GetItem(0)->DevTypes(), (std::vector<std::string>{"Mrln", "Secret"}));

  struct {
    const char* Type;
    const char* Served;  // file name of the driver, "" for none
  } cases[] = {{"Mrln", "a_first.so"}, {"Secret", "a_first.so"}, {"Other", "b_second.so"}, {"mrln", ""},
               {"ZipType", ""},        {"BadId", ""},            {"Suffix", ""},           {"STUB", ""}};
  for (const auto& c : cases) {
    auto d = DevDllList().FindByDevType(c.Type);
    EXPECT_EQ(d ? std::filesystem::path(d->FileName()).filename().string() : "", c.Served) << c.Type;
  }

  for (const char* name : {"DelZip179.so", "c_refuses.so", "c_baddefs.so", "d_badid.so", "e_nocmd.so"})
    EXPECT_FALSE(Mapped(dir / name)) << name;
  EXPECT_TRUE(Mapped(first));

  {
    TStubControl stub(first);
    ASSERT_TRUE(stub.Loaded());
    EXPECT_EQ(stub.Log(), (std::vector<std::string>{
                              "-1:SET_GETMEM_FUNC=" + std::to_string(reinterpret_cast<uintptr_t>(&HostGetMem)),
                              "-1:MODULE_NAME=" + StrToParam(first),
                              "-1:GET_DEV_DEF",
                          }));
  }

  auto offered = NewNode<TXDevDefList>();
  DevDllList().GetDevDefs(*offered);
  std::vector<std::string> names;
  for (size_t i = 0; i < offered->ChildCount(); ++i) names.push_back(offered->GetItem(i)->XName());
  EXPECT_EQ(names, (std::vector<std::string>{"Mrln", "Mrln", "Other"}));
  EXPECT_EQ(offered->GetItem(2)->Descr(), "Rejestrator zakłóceń") << "decoded once";

  DevDllList().Clear();
  EXPECT_FALSE(Mapped(first));
}

TEST_F(DriverHost, ExecTextsAllocatorAndCodes) {
  TempFolder dir;
  PlaceDriver(dir, STUBDRV_FILE, "drv.so");
  DevDllList().LoadFromDir(dir.Path);
  THdDevice dev(11, -1);
  dev.Open("STUB", "conn");
  ASSERT_TRUE(dev.IsBound());
  EXPECT_EQ(dev.DeviceNumber(), 1);

  struct {
    std::string Command;
    int32_t Code;
    std::string Out, Err;
  } cases[] = {
      {"ECHO=plain", 0, "plain", ""},
      {std::string("ECHO=ab\0cd", 10), 0, "ab", ""},   // cut at the NUL byte
      {"ECHO=zażółć", 0, "zażółć", ""},                  // code page 1250 at the driver
      {"FAIL=7", 7, "", "Błąd 7"},
      {"NILREPLY", 0, "", ""},
      {"NOSUCH", 102, "", ""},
      {"GERPERMISSION", 0, "ADMIN", ""},
  };
  for (const auto& c : cases) {
    std::string out = "old", err = "old";
    EXPECT_EQ(dev.Exec(c.Command, out, err), c.Code) << c.Command;
    EXPECT_EQ(out, c.Out) << c.Command;
    EXPECT_EQ(err, c.Err) << c.Command;
  }

  EXPECT_FALSE(dev.IsConnected());
  EXPECT_EQ(dev.Exec("OPEN"), 0);
  EXPECT_TRUE(dev.IsConnected());
  auto driver = DevDllList().FindByDevType("STUB");
  std::string out;
  EXPECT_EQ(driver->ExecModule("GERPERMISSION", out), 0);
  EXPECT_EQ(out, "NOPERM");

  // Module queries the stub does not answer: empty texts.
  TStubControl stub(driver->FileName());
  stub.Reset();
  DevDllList().SetLanguage("EN", true);
  EXPECT_EQ(driver->GetCommList(), "");
  EXPECT_EQ(driver->GetCommParams("X,Y"), "");
  EXPECT_EQ(DevDllList().GetCommandList("STUB"), "");
  EXPECT_EQ(DevDllList().GetDefCommList("STUB"), "");
  EXPECT_EQ(DevDllList().GetCommandList("NONE"), "");
  // A language change asks the type list again: its descriptions speak the language.
  EXPECT_EQ(stub.Log(), (std::vector<std::string>{"-1:LANGUAGE=EN,1", "-1:GET_DEV_DEF", "-1:GET_COMM_LIST",
                                                  "-1:GET_COMM_PARAMS=\"X/2CY\"", "-1:GETCOMMANDLIST=STUB",
                                                  "-1:GET_COMM_LIST"}));

  // A configuration document reaches the driver as the bytes of its file (UTF-8 with
  // its byte-order mark); the other texts in code page 1250.
  stub.Reset();
  std::istringstream doc("\xEF\xBB\xBF<CFG A=\"żółw\"/>");
  EXPECT_EQ(dev.Exec(TCmdBldr::CommandText(cmCFG_TEST, "ł", doc)), 102);
  EXPECT_EQ(stub.Log(), (std::vector<std::string>{"1:CFG_TEST=\xB3,\"\xEF\xBB\xBF<CFG A/3D/22żółw/22/2F>\""}));
}

TEST_F(DriverHost, DeviceOfAnUnknownTypeNeverReachesADriver) {
  TempFolder dir;
  const std::string lib = PlaceDriver(dir, STUBDRV_FILE, "drv.so");
  DevDllList().LoadFromDir(dir.Path);
  TStubControl stub(lib);
  stub.Reset();
  {
    THdDevice dev(12, -1);
    dev.Open("Unknown", "conn");
    EXPECT_FALSE(dev.IsBound());
    std::string out = "kept", err = "kept";
    EXPECT_EQ(dev.Exec("ECHO=x", out, err), hrc::NoDriver);
    EXPECT_EQ(out, "kept");
    EXPECT_FALSE(dev.IsConnected());
    EXPECT_FALSE(dev.Reopen("Unknown", "conn"));
  }
  EXPECT_TRUE(stub.Log().empty());
}

TEST_F(DriverHost, BindingRebindingAndRelease) {
  TempFolder dir;
  const std::string lib = PlaceDriver(dir, STUBDRV_FILE, "drv.so");
  DevDllList().LoadFromDir(dir.Path);
  TStubControl stub(lib);
  stub.Reset();
  const auto cb = std::to_string(reinterpret_cast<uintptr_t>(&HostProgressCallback));
  {
    THdDevice dev(uintptr_t(1) << 40, 9);  // handles beyond 32 bits travel whole
    dev.Open("STUB", "a,b");
    EXPECT_TRUE(dev.Reopen("STUB", "c"));
    EXPECT_EQ(dev.DeviceNumber(), 2);
  }
  EXPECT_EQ(stub.Log(), (std::vector<std::string>{
                            "-1:ADDDEV=STUB,1099511627776,9,\"a/2Cb\"",
                            "1:CALLBACKFUNC=" + cb,
                            "1:DELDEV",
                            "-1:ADDDEV=STUB,1099511627776,9,c",
                            "2:CALLBACKFUNC=" + cb,
                            "2:DELDEV",
                        }));

  // Without a message pipe (-1) the pipe handle is sent unsigned like the window.
  stub.Reset();
  {
    THdDevice nopipe(5, -1);
    nopipe.Open("STUB", "x");
  }
  EXPECT_EQ(stub.Log().front(), "-1:ADDDEV=STUB,5," + std::to_string(UINTPTR_MAX) + ",x");

  THdDevice bad(13, -1);
  EXPECT_THROW(bad.Open("STUB", "NOTNUM"), Exception);  // the reply is no device number
  EXPECT_FALSE(bad.IsBound());
}

TEST_F(DriverHost, ProgressReachesTheDeviceOfTheKey) {
  TempFolder dir;
  PlaceDriver(dir, STUBDRV_FILE, "drv.so");
  DevDllList().LoadFromDir(dir.Path);
  std::vector<std::pair<int, double>> seen;
  THdDevice first(77, -1), second(77, -1), other(78, -1);
  first.SetOnProgress([&](THdDevice&, double v) { seen.push_back({1, v}); });
  second.SetOnProgress([&](THdDevice&, double v) { seen.push_back({2, v}); });
  other.SetOnProgress([&](THdDevice&, double v) { seen.push_back({3, v}); });
  first.Open("STUB", "");
  other.Open("STUB", "");
  EXPECT_EQ(first.Exec("PROGRESS=42.5"), 0);  // key 77: the last device of that key
  EXPECT_EQ(other.Exec("PROGRESS=7"), 0);
  HostProgressCallback(12345, 1.0);  // no device: ignored
  EXPECT_EQ(seen, (std::vector<std::pair<int, double>>{{2, 42.5}, {3, 7}}));
}

// A handler runs with no lock of the host held: it may report progress of another
// device, or replace its own handler, on the same thread; a handler replaced from
// another thread has returned before the replacement does.
TEST_F(DriverHost, ProgressHandlersRunWithoutTheHostsLocks) {
  std::vector<std::pair<int, double>> seen;
  THdDevice first(81, -1), second(82, -1);
  second.SetOnProgress([&](THdDevice&, double v) { seen.push_back({2, v}); });
  first.SetOnProgress([&](THdDevice& Self, double v) {
    seen.push_back({1, v});
    HostProgressCallback(82, v + 1);  // a nested report of another device
    Self.SetOnProgress(nullptr);      // and its own handler gone, from inside it
  });
  HostProgressCallback(81, 5);
  HostProgressCallback(81, 6);  // no handler any more
  EXPECT_EQ(seen, (std::vector<std::pair<int, double>>{{1, 5}, {2, 6}}));

  std::atomic<bool> inside{false}, release{false}, returned{false};
  second.SetOnProgress([&](THdDevice&, double) {
    inside = true;
    while (!release) std::this_thread::yield();
    returned = true;
  });
  std::thread worker([] { HostProgressCallback(82, 1); });
  while (!inside) std::this_thread::yield();
  std::thread replacer([&] {
    second.SetOnProgress(nullptr);
    EXPECT_TRUE(returned);
  });
  release = true;
  worker.join();
  replacer.join();
}

TEST_F(DriverHost, AllocatorBlocks) {
  void* p = HostGetMem(16);
  ASSERT_NE(p, nullptr);
  std::free(p);
  EXPECT_EQ(HostGetMem(-1), nullptr);
}

}  // namespace
}  // namespace corvanta::hosttest
