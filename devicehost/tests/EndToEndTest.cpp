// The host against the framework's test driver and test communication module, both
// loaded with dlopen as the real ones are: a device is bound, connected, lists its
// recordings and downloads one, which comes back as the COMTRADE set the module served.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Comtrade.h"
#include "ComtradeFiles.h"
#include "DynLib.h"
#include "HostTestSupport.h"
#include "ReplyDocument.h"
#include "TestCmmControl.h"

namespace corvanta::hosttest {
namespace {

const std::string kSample = std::string(CORVANTA_SHARED_DATA) + "/comtrade/sample_ascii";
constexpr uint32_t kEndToEndReply = 1331;

class EndToEnd : public HostTest {
protected:
  void SetUp() override {
    HostTest::SetUp();
    ClearComtradeRegistries();
    InitComtradeSubsystem();
    FCmm.Load(TEST_CMM_FILE);  // the instance the driver will load
    FCmm.Function<TTestCmmReset*>("TestCmmReset")();
    ASSERT_EQ(::pipe2(FPipe, O_NONBLOCK | O_CLOEXEC), 0);
  }
  void TearDown() override {
    ::close(FPipe[0]);
    ::close(FPipe[1]);
    HostTest::TearDown();
  }
  void Serve(const std::string& Path, const std::string& Bytes) {
    ASSERT_EQ(FCmm.Function<TTestCmmPutFile*>("TestCmmPutFile")(Path.c_str(), Bytes.data(),
                                                                  static_cast<int32_t>(Bytes.size())),
              0);
  }
  std::string PipeText() {
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(FPipe[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    return text;
  }
  // Waits for the reply of Job in W and returns its code.
  static int32_t ReplyOf(TTestWindow& W, TDoObject* Job) {
    TMessage m = W.Next();
    EXPECT_EQ(m.Msg, kEndToEndReply);
    EXPECT_EQ(JobOf(m), Job);
    return static_cast<int32_t>(m.LParam);
  }

  TDynLib FCmm;
  int FPipe[2] = {-1, -1};
};

TEST_F(EndToEnd, BindConnectListAndDownload) {
  TempFolder drivers, local;
  PlaceDriver(drivers, TEST_DRIVER_FILE, "testdrv.so");
  DevDllList().LoadFromDir(drivers.Path + "/");
  ASSERT_EQ(DevDllList().Count(), 1u);
  ASSERT_TRUE(DevDllList().FindByDevType("TESTDEV_HIDDEN"));
  auto offered = NewNode<TXDevDefList>();
  DevDllList().GetDevDefs(*offered);
  ASSERT_EQ(offered->ChildCount(), 1u);
  EXPECT_EQ(offered->GetItem(0)->XName(), "TESTDEV");
  EXPECT_EQ(DevDllList().GetDefCommList("TESTDEV").rfind("TCMM;", 0), 0u) << DevDllList().GetItem(0)->GetCommList() << "\n" << DevDllList().GetItem(0)->GetCommParams("TCMM");
  auto services = LoadReply<TCRV3ServiceDef>(DevDllList().GetCommandList("TESTDEV"));
  ASSERT_TRUE(services->ChildCount() >= 2 && services->IsContener(1));
  EXPECT_EQ(services->FGetCItem(1)->ContenerName(), "FAULT");

  Serve("A:\\FAULT\\LIST.TXT", "1;A:\\FAULT\\R0001.CFG\r\n3;A:\\FAULT\\R0003.CFG\r\n");
  Serve("A:\\FAULT\\R0001.CFG", ReadText(kSample + ".cfg"));
  Serve("A:\\FAULT\\R0001.DAT", ReadText(kSample + ".dat"));
  Serve("A:\\FAULT\\R0003.CFG", "broken\r\n");
  Serve("A:\\FAULT\\R0003.DAT", "1,2\r\n");

  TTestWindow owner, window;
  const TDoTarget to = MakeDoTarget(window.Handle, kEndToEndReply);
  TDvkDevice dev(owner.Handle, FPipe[1]);
  ASSERT_TRUE(dev.BindDevice("TESTDEV", "TCMM;127.0.0.1"));

  TDoObject* early = dev.ReadRecordingList(to, "FAULT");
  EXPECT_EQ(ReplyOf(window, early), rc::CmmNotOpen);

  TDoObject* open = dev.Open(to);
  EXPECT_EQ(open->GetCaption(), "Otwarcie połączenia [TCMM;127.0.0.1]");
  ASSERT_EQ(ReplyOf(window, open), 0) << open->GetErrStr();
  EXPECT_TRUE(dev.IsConnected());
  EXPECT_NE(PipeText().find("Connected"), std::string::npos);  // the driver's log line

  TDoObject* list = dev.ReadRecordingList(to, "FAULT");
  ASSERT_EQ(ReplyOf(window, list), 0) << list->GetErrStr();
  auto recs = LoadReply<TRecorderInfoList>(list->GetOutStr());
  EXPECT_EQ(recs->RecorderName, "FAULT");
  ASSERT_EQ(recs->ChildCount(), 2u);
  EXPECT_EQ(recs->GetItem(0)->ID, 1);
  const std::string remote = recs->GetItem(0)->RmtName;
  EXPECT_EQ(remote, "A:\\FAULT\\R0001.CFG");
  // The list came read already, as the text reads: its readers take the items.
  ASSERT_NE(list->RecorderList, nullptr);
  EXPECT_EQ(list->RecorderList->RecorderName, "FAULT");
  ASSERT_EQ(list->RecorderList->ChildCount(), 2u);
  EXPECT_EQ(list->RecorderList->GetItem(1)->RmtName, recs->GetItem(1)->RmtName);

  // A destination with Polish letters crosses the boundary in code page 1250 both ways.
  const std::string dest = local / "Zakłócenia";
  ASSERT_TRUE(std::filesystem::create_directory(dest));
  TDoObject* read = dev.ReadRecording(to, "FAULT", remote, dest + "/*", true);
  ASSERT_EQ(ReplyOf(window, read), 0) << read->GetErrStr();
  EXPECT_EQ(read->GetErrStr(), "OK");
  EXPECT_DOUBLE_EQ(read->GetProgress(), 100.0);  // the module's progress reached the job
  const std::string saved = read->GetOutStr();
  ASSERT_EQ(saved.rfind(dest + "/", 0), 0u) << saved;
  EXPECT_TRUE(std::filesystem::is_regular_file(saved));

  TComtrade got, served;
  got.LoadFromFile(saved);
  served.LoadFromFile(kSample + ".cfg");
  ASSERT_EQ(got.GetProbCnt(), served.GetProbCnt());
  ASSERT_EQ(got.AnList().Count(), served.AnList().Count());
  ASSERT_EQ(got.CyfList().Count(), served.CyfList().Count());
  for (int c = 0; c < got.AnList().Count(); ++c) {
    EXPECT_EQ(got.AnList()[c]->Name(), served.AnList()[c]->Name());
    for (int32_t i = 0; i < got.GetProbCnt(); ++i) {
      bool e1 = false, e2 = false;
      ASSERT_DOUBLE_EQ(got.AnList()[c]->GetValue(i, e1), served.AnList()[c]->GetValue(i, e2)) << c << " " << i;
    }
  }
  for (int c = 0; c < got.CyfList().Count(); ++c)
    for (int32_t i = 0; i < got.GetProbCnt(); ++i)
      ASSERT_EQ(got.CyfList()[c]->FGetValue(i), served.CyfList()[c]->FGetValue(i)) << c << " " << i;

  // A recording that does not convert: the device object asks whether it is damaged.
  TDoObject* broken = dev.ReadRecording(to, "FAULT", "A:\\FAULT\\R0003.CFG", local / "*", true);
  const int32_t code = ReplyOf(window, broken);
  EXPECT_EQ(code, rc::ComtradeError);
  EXPECT_FALSE(broken->GetErrStr().empty());
  EXPECT_TRUE(dev.IsRecordingCorrupted(code));

  // A driver's exception: code 204 with its message, in this program's text.
  TDoObject* thrown = dev.NewJob(to, "THROW=zły stan", "");
  EXPECT_EQ(ReplyOf(window, thrown), rc::AppException);
  EXPECT_EQ(thrown->GetErrStr(), "zły stan");

  TDoObject* close = dev.Close(to);
  EXPECT_EQ(ReplyOf(window, close), 0);
  TDoObject* status = dev.ReadStatus(to);
  EXPECT_EQ(ReplyOf(window, status), rc::CmmNotOpen);
  EXPECT_EQ(status->GetErrStr(), "Nie otwarte połaczenie");
}

}  // namespace
}  // namespace corvanta::hosttest
