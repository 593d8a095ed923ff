// The test driver library loaded with dlopen as a host loads it: identification, the
// module commands at load, a device bound to the test module, the recordings list and
// a download converted to COMTRADE, failures, cancelling from another thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "Cp1250.h"
#include "DriverInterface.h"
#include "DynLib.h"
#include "FrameworkTestEnv.h"
#include "ReplyDocument.h"
#include "SafeFile.h"
#include "TestCmmControl.h"

using namespace corvanta;
using namespace corvanta::test;
namespace fs = std::filesystem;

namespace {

// A path without extension; the tests add ".cfg" or ".dat" to it.
const std::string kSample = std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_ascii";
// The value is 68719476741, whose low 32 bits are just 5. A driver that cut the key to 32 bits
// would report progress under 5, and the comparisons with kOwner would fail.
constexpr uintptr_t kOwner = (uintptr_t{1} << 36) + 5;  // an owner window above 32 bits

// The driver takes its reply buffers from here, so Exec() must release them with std::free.
void* HostGetMem(int32_t Size) { return std::malloc(static_cast<size_t>(Size)); }

// The callback is a plain function with no object behind it, so what it reports is kept in
// globals. Commands also run on worker threads, hence the lock around each access.
std::mutex gProgressLock;
std::condition_variable gProgressCame;
std::vector<std::pair<uintptr_t, double>> gProgress;
void HostProgress(uintptr_t Key, double Value) {
  {
    std::lock_guard lock(gProgressLock);
    gProgress.emplace_back(Key, Value);
  }
  gProgressCame.notify_all();
}
// Waits until some progress was reported (a command is running).
bool WaitForProgress() {
  // The predicate looks at the list, so progress reported before the wait began is not missed. It
  // gives false after ten seconds, and it relies on SetUp() having emptied the list.
  std::unique_lock lock(gProgressLock);
  return gProgressCame.wait_for(lock, std::chrono::seconds(10), [] { return !gProgress.empty(); });
}

struct Reply {
  int32_t Code = 0;
  std::string Out;
  std::string Err;
};

// Both libraries are loaded once and stay loaded for all the tests, so what one test changes in
// them is seen by the next. SetUp() therefore resets the module, the allocator and the module
// name, and a test removes the device it added. Line number -1 addresses the driver library
// itself, other numbers a device returned by AddDevice().
class TestDriverLibraryTest : public FrameworkTest {
protected:
  static void SetUpTestSuite() {
    FDriver = new TDynLib(TestBinFolder() + "testdrv.so");
    FCmm = new TDynLib(TestBinFolder() + "testcmm.cmm");
  }
  static void TearDownTestSuite() {
    delete FDriver;
    delete FCmm;
  }
  void SetUp() override {
    FCmm->Function<TTestCmmReset*>("TestCmmReset")();
    // Function addresses cross the text interface as decimal numbers. This is repeated for each
    // test because IdentifiesAndAnswersTheLoadCommands ends with the allocator switched off.
    ASSERT_EQ(Exec(-1, "SET_GETMEM_FUNC=" + std::to_string(reinterpret_cast<uintptr_t>(&HostGetMem))).Code, 0);
    // Restores the folder too, which StartUpRegistersTheSettingsUnitForEveryDriver points at a
    // temporary one.
    ASSERT_EQ(Exec(-1, "MODULE_NAME=" + TestBinFolder() + "testdrv.so").Code, 0);
    std::lock_guard lock(gProgressLock);
    gProgress.clear();
  }

  // Sends one command and copies both texts before freeing the driver's buffers. A pointer left
  // null gives an empty string, so a test that must tell null from empty has to call the function
  // itself.
  static Reply Exec(int32_t LnId, const std::string& Text) {
    auto command = FDriver->Function<TDrvCommand*>("Command");
    char* out = nullptr;
    char* err = nullptr;
    Reply r;
    r.Code = command(LnId, Text.c_str(), &out, &err);
    if (out) r.Out = out;
    if (err) r.Err = err;
    std::free(out);
    std::free(err);
    return r;
  }
  void PutFile(const std::string& Path, const std::string& Bytes) {
    ASSERT_EQ(FCmm->Function<TTestCmmPutFile*>("TestCmmPutFile")(Path.c_str(), Bytes.data(),
                                                                    static_cast<int32_t>(Bytes.size())),
              0);
  }
  // Returns the number under which later commands reach the device. The callback is registered
  // with that number, so it has to follow ADDDEV. The checks do not stop the test, because a fatal
  // assertion cannot be used in a function that returns a value.
  int32_t AddDevice() {
    const Reply r = Exec(-1, "ADDDEV=TESTDEV," + std::to_string(kOwner) + ",-1,\"TCMM;127.0.0.1\"");
    EXPECT_EQ(r.Code, 0) << r.Err;
    const int32_t n = std::atoi(r.Out.c_str());
    EXPECT_EQ(Exec(n, "CALLBACKFUNC=" + std::to_string(reinterpret_cast<uintptr_t>(&HostProgress))).Code, 0);
    return n;
  }

  static TDynLib* FDriver;
  static TDynLib* FCmm;
};
TDynLib* TestDriverLibraryTest::FDriver = nullptr;
TDynLib* TestDriverLibraryTest::FCmm = nullptr;

}  // namespace

TEST_F(TestDriverLibraryTest, IdentifiesAndAnswersTheLoadCommands) {
  // What the host asks of a driver library before it keeps it.
  EXPECT_TRUE(FDriver->Symbol("Command"));
  auto identify = FDriver->Function<TDrvIdentify*>("Identyfi_K482_PUEE_VER");
  ASSERT_TRUE(identify);
  EXPECT_EQ(identify(), 2);
  EXPECT_TRUE(FDriver->Symbol("CommandCC"));
  const Reply defs = Exec(-1, "GET_DEV_DEF");
  ASSERT_EQ(defs.Code, 0);
  auto list = LoadReply<TXDevDefList>(defs.Out);
  ASSERT_EQ(list->ChildCount(), 2u);
  EXPECT_EQ(list->GetItem(0)->XName(), "TESTDEV");
  EXPECT_TRUE(list->GetItem(1)->Hidden());
  EXPECT_EQ(Exec(-1, "GET_COMM_LIST").Out, "TCMM;TMIN;");
  const std::string descr = Exec(-1, "GET_COMM_PARAMS=TCMM").Out;
  EXPECT_EQ(LoadReply<TXCmmDescr>(descr)->GetDefaultDevStr(), "TCMM;127.0.0.1") << descr;
  EXPECT_EQ(Exec(-1, "GET_COMM_PARAMS=XYZ").Code, 106);
  // rfind with position 0 tests a prefix: the reply must begin with the UTF-8 byte order mark
  // followed directly by the XML declaration.
  EXPECT_EQ(Exec(-1, "GETCOMMANDLIST=TESTDEV").Out.rfind("\xEF\xBB\xBF<?xml", 0), 0u);
  // Without an allocator only the code comes back.
  ASSERT_EQ(Exec(-1, "SET_GETMEM_FUNC=0").Code, 0);
  auto command = FDriver->Function<TDrvCommand*>("Command");
  // Starts as a non-null value to prove that the driver itself writes null. Exec() could not show
  // this, as it passes in null pointers.
  char* out = reinterpret_cast<char*>(1);
  char* err = reinterpret_cast<char*>(1);
  EXPECT_EQ(command(-1, "GET_COMM_PARAMS=XYZ", &out, &err), 106);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(err, nullptr);
}

TEST_F(TestDriverLibraryTest, StartUpRegistersTheSettingsUnitForEveryDriver) {
  // The library's language file lists every group its start-up registered; a driver
  // that registers nothing of the settings unit itself still has its texts.
  TTempDir dir;
  // The language file goes to the LANG folder beside the path given here, so a temporary folder
  // keeps it away from the built library.
  ASSERT_EQ(Exec(-1, "MODULE_NAME=" + dir.Path() + "testdrv.so").Code, 0);
  ASSERT_EQ(Exec(-1, "LANGUAGE=Polski,1").Code, 0);
  const std::string file = ReadWholeFile(dir.Path() + "LANG/testdrv_PL.lng");
  EXPECT_NE(file.find("\"SettingsTools\""), std::string::npos);
  EXPECT_NE(file.find("\"PublicDef\""), std::string::npos);
  ASSERT_EQ(Exec(-1, "LANGUAGE=Polski,0").Code, 0);
}

TEST_F(TestDriverLibraryTest, ListsAndDownloadsARecording) {
  // Each line holds a number and the remote name, which come back as ID and RmtName of the list's
  // items.
  PutFile("A:\\FAULT\\LIST.TXT", "1;A:\\FAULT\\R0001.CFG\r\n2;A:\\FAULT\\R0002.CFG\r\n");
  PutFile("A:\\FAULT\\R0001.CFG", ReadWholeFile(kSample + ".cfg"));
  PutFile("A:\\FAULT\\R0001.DAT", ReadWholeFile(kSample + ".dat"));
  const int32_t dev = AddDevice();
  EXPECT_EQ(Exec(dev, "ISCONNECTED").Out, "0");
  const Reply open = Exec(dev, "OPEN");
  ASSERT_EQ(open.Code, 0) << open.Err;
  EXPECT_EQ(Exec(dev, "ISCONNECTED").Out, "1");
  EXPECT_EQ(Exec(dev, "ISNET").Out, "1");

  const Reply list = Exec(dev, "REC_READLIST=FAULT");
  ASSERT_EQ(list.Code, 0) << list.Err;
  auto recs = LoadReply<TRecorderInfoList>(list.Out);
  EXPECT_EQ(recs->RecorderName, "FAULT");
  ASSERT_EQ(recs->ChildCount(), 2u);
  EXPECT_EQ(recs->GetItem(0)->ID, 1);
  EXPECT_EQ(recs->GetItem(0)->RmtName, "A:\\FAULT\\R0001.CFG");

  TTempDir dir;
  const Reply read = Exec(dev, "REC_READ=FAULT,\"A:\\FAULT\\R0001.CFG\"," + dir.Path() + "*,1");
  ASSERT_EQ(read.Code, 0) << read.Err;
  // The star in the target became a name in the form of date, time and milliseconds, not the
  // remote name R0001.
  EXPECT_EQ(read.Out, dir.Path() + "20110112_055530_078.CFG");
  TComtrade got, served;
  got.LoadFromFile(read.Out);
  // The sample read directly is the reference for the copy that went through the module, the
  // download and the conversion.
  served.LoadFromFile(kSample + ".cfg");
  ASSERT_EQ(got.GetProbCnt(), served.GetProbCnt());
  ASSERT_EQ(got.AnList().Count(), served.AnList().Count());
  for (int c = 0; c < got.AnList().Count(); ++c)
    for (int32_t i = 0; i < got.GetProbCnt(); ++i) {
      // The flags only receive GetValue()'s second result and are not compared.
      bool e1 = false, e2 = false;
      ASSERT_DOUBLE_EQ(got.AnList()[c]->GetValue(i, e1), served.AnList()[c]->GetValue(i, e2));
    }
  EXPECT_FALSE(fs::exists(dir.Path() + "R0001.CFG"));  // the downloaded files are gone
  {
    std::lock_guard lock(gProgressLock);
    ASSERT_FALSE(gProgress.empty());
    for (const auto& [key, value] : gProgress) EXPECT_EQ(key, kOwner);
  }

  // A recording whose data file is missing, and one that does not convert.
  PutFile("A:\\FAULT\\R0002.CFG", ReadWholeFile(kSample + ".cfg"));
  // The .CFG is there but no .DAT was put beside it; the driver passes on the module's -17.
  EXPECT_EQ(Exec(dev, "REC_READ=FAULT,A:\\FAULT\\R0002.CFG," + dir.Path() + "*,1").Code, -17);
  PutFile("A:\\FAULT\\R0003.CFG", "broken\r\n");
  PutFile("A:\\FAULT\\R0003.DAT", "1,2\r\n");
  // Both files exist, so the download succeeds and the conversion fails. The reply then carries an
  // error and still names a file, under its remote name R0003 since no converted one was made.
  const Reply broken = Exec(dev, "REC_READ=FAULT,A:\\FAULT\\R0003.CFG," + dir.Path() + "*,1");
  EXPECT_EQ(broken.Code, 111);
  EXPECT_EQ(broken.Out, dir.Path() + "R0003.CFG");
  EXPECT_FALSE(broken.Err.empty());
  // The host asks the driver whether a code means a damaged recording, here the 111 just received.
  EXPECT_EQ(Exec(dev, "ISRECCORRUPTED=111").Out, "1");
  // The same command without its target is refused with 105.
  EXPECT_EQ(Exec(dev, "REC_READ=FAULT,A:\\FAULT\\R0003.CFG").Code, 105);

  EXPECT_EQ(Exec(dev, "CLOSE").Code, 0);
  EXPECT_EQ(Exec(dev, "DELDEV").Code, 0);
  // Once the device is deleted, its number gives 104.
  EXPECT_EQ(Exec(dev, "ISNET").Code, 104);
}

TEST_F(TestDriverLibraryTest, FailuresCrossAsCodesWithTexts) {
  const int32_t dev = AddDevice();
  // The text goes in and comes out in code page 1250, so the Polish letter must survive both
  // directions unchanged.
  const Reply thrown = Exec(dev, "THROW=" + Utf8ToCp1250("zły stan"));
  EXPECT_EQ(thrown.Code, 204);
  EXPECT_EQ(thrown.Err, Utf8ToCp1250("zły stan"));
  const Reply notOpen = Exec(dev, "REC_READLIST=FAULT");  // no session: the module's code and text
  EXPECT_NE(notOpen.Code, 0);
  EXPECT_FALSE(notOpen.Err.empty());
  // Three failures with different codes: 102 for a command that the device does not know, and 204
  // both for the exception above and for an unknown device type below.
  EXPECT_EQ(Exec(dev, "NOSUCH").Code, 102);
  EXPECT_EQ(Exec(-1, "ADDDEV=OTHER,1,-1,TCMM;1").Code, 204);
  Exec(dev, "DELDEV");
}

TEST_F(TestDriverLibraryTest, CancelFromAnotherThreadEndsAWait) {
  const int32_t dev = AddDevice();
  std::atomic<int32_t> code{-1};
  std::thread worker([&] { code = Exec(dev, "WAIT_BREAK=10000").Code; });
  // The main thread raises the abort flag while the worker is inside the command; it
  // may come before the wait starts, which the wait then sees at once.
  EXPECT_EQ(Exec(dev, "CANCEL=1").Code, 0);
  // The result may be read only after the join, when the worker has stored it.
  worker.join();
  EXPECT_EQ(code, rc::Aborted);
  // The abort flag stays up until it is lowered; the wait that follows returns 0 only because of
  // this.
  EXPECT_EQ(Exec(dev, "CANCEL=0").Code, 0);
  EXPECT_EQ(Exec(dev, "WAIT_BREAK=0").Code, 0);
  {
    std::lock_guard lock(gProgressLock);
    // Leaves only the reports of PROGRESS=4 to be counted.
    gProgress.clear();
  }
  EXPECT_EQ(Exec(dev, "PROGRESS=4").Code, 0);
  {
    std::lock_guard lock(gProgressLock);
    ASSERT_EQ(gProgress.size(), 4u);
    // The last report must be 100 percent, under the full owner key.
    EXPECT_EQ(gProgress.back(), std::make_pair(kOwner, 100.0));
  }
  Exec(dev, "DELDEV");
}

TEST_F(TestDriverLibraryTest, DeviceRemovedWhileACommandRunsLivesUntilItEnds) {
  const int32_t dev = AddDevice();
  std::atomic<int32_t> code{-1};
  std::thread worker([&] { code = Exec(dev, "WAIT_BREAK=300").Code; });
  // Progress proves that the worker is inside the command. Without this wait DELDEV could come
  // first, and the worker's command would find no device.
  EXPECT_TRUE(WaitForProgress());
  EXPECT_EQ(Exec(dev, "DELDEV").Code, 0);
  EXPECT_EQ(Exec(dev, "CANCEL=1").Code, 104);  // the number names no device any more
  worker.join();
  EXPECT_EQ(code, 0);  // the running command ended normally
  // With the device gone, this command gets 102, the code for an unknown command, and not the 104
  // that CANCEL got.
  EXPECT_EQ(Exec(dev, "WAIT_BREAK=0").Code, 102);
}
