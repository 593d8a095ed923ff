#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "HostTestSupport.h"
#include "ReplyDocument.h"

namespace corvanta::hosttest {
namespace {

constexpr uint32_t kReply = 1330;

class DeviceThread : public StubDeviceTest {
protected:
  void SetUp() override {
    StubDeviceTest::SetUp();
    ASSERT_TRUE(Dev->BindDevice("STUB", "conn"));
  }
  void Connect() { ASSERT_EQ(Dev->DirectExec("OPEN"), 0); }
  TDoTarget To(TTestWindow& W) { return MakeDoTarget(W.Handle, kReply); }
  // Lets the device object and the reply window let go of a job.
  static void Handled(TDoObject* Job) {
    Job->Delivered = true;
    Job->Released = true;
  }
  // The index of the first log line equal to Line, or the log's size.
  size_t Pos(const std::vector<std::string>& Log, const std::string& Line) {
    return static_cast<size_t>(std::find(Log.begin(), Log.end(), Line) - Log.begin());
  }

  TTestWindow Window;
};

TEST_F(DeviceThread, JobsRunInOrderAndNeedAConnection) {
  Stub->Reset();
  Dev->NewJob(To(Window), "REC_READLIST=R", "first");
  Dev->NewJob(To(Window), "OPEN", "open");
  Dev->NewJob(To(Window), "REC_READLIST=R2", "third");

  struct {
    const char* Command;
    int32_t Code;
    const char* ErrStr;
  } expected[] = {{"REC_READLIST=R", 5, "Nie otwarte połaczenie"}, {"OPEN", 0, "OK"}, {"REC_READLIST=R2", 102, ""}};
  for (const auto& e : expected) {
    TMessage m = Window.Next();
    EXPECT_EQ(m.Msg, kReply);
    TDoObject* job = JobOf(m);
    EXPECT_EQ(job->GetCommand(), e.Command);
    EXPECT_EQ(static_cast<int32_t>(m.LParam), e.Code);
    EXPECT_EQ(job->ResultCode, e.Code);
    EXPECT_EQ(job->GetErrStr(), e.ErrStr);
    EXPECT_TRUE(job->Done);
    // The owner: the queue state when the job is taken, the reply, the state again.
    EXPECT_EQ(Owner.Next().Msg, WM_DEVTHREAD_STATE);
    TMessage o = Owner.Next();
    EXPECT_EQ(o.Msg, kReply);
    EXPECT_EQ(o.WParam, m.WParam);
    EXPECT_EQ(Owner.Next().Msg, WM_DEVTHREAD_STATE);
    Handled(job);
  }
  // Every job is preceded by clearing the break flag; the refused one never reaches the driver.
  EXPECT_EQ(Stub->Log(), (std::vector<std::string>{"1:CANCEL=0", "1:ISCONNECTED", "1:CANCEL=0", "1:ISCONNECTED",
                                                    "1:OPEN", "1:CANCEL=0", "1:ISCONNECTED", "1:REC_READLIST=R2"}));
}

TEST_F(DeviceThread, AFailedDownloadTellsWhetherItCostTheConnection) {
  const struct {
    const char* Command;
    bool Ended;
  } cases[] = {
      {"REC_READ=FAULT,LOST", true},    // the connection went with the download
      {"REC_READ=FAULT,R00001", false},  // the download failed, the device stays open
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Command);
    Connect();
    Dev->NewJob(To(Window), c.Command, "");
    TDoObject* job = JobOf(Window.Next());
    EXPECT_NE(job->ResultCode, 0);
    EXPECT_EQ(job->EndedConnection, c.Ended);
    Handled(job);
  }
}

TEST_F(DeviceThread, UniqueJobsAndTheOwnersOwnJobs) {
  Connect();
  TTestWindow second;
  TDoObject* wait = Dev->NewJob(To(Window), "WAIT", "");
  ASSERT_TRUE(Stub->WaitEntered(1));
  TDoObject* status = Dev->ReadStatus(To(Window));
  EXPECT_EQ(Dev->ReadStatus(To(Window)), status);
  EXPECT_EQ(Dev->NewJobUnique(To(Window), "WAIT", ""), wait);  // running jobs count too
  TDoObject* own = Dev->NewJob(MakeDoTarget(Owner.Handle, 0), "ECHO=own", "");
  // Another window's same request is a job of its own: it gets its reply.
  TDoObject* secondStatus = Dev->ReadStatus(To(second));
  EXPECT_NE(secondStatus, status);
  Stub->Release();

  EXPECT_EQ(JobOf(Window.Next()), wait);
  EXPECT_EQ(JobOf(Window.Next()), status);
  std::vector<TMessage> ownerReplies;
  while (ownerReplies.size() < 3) ownerReplies.push_back(Owner.NextReply());
  EXPECT_EQ(JobOf(ownerReplies[2]), own);
  EXPECT_EQ(ownerReplies[2].Msg, WM_DEVJOB_DONE);  // no message chosen: the default
  EXPECT_TRUE(own->Delivered);
  EXPECT_EQ(own->GetOutStr(), "own");
  EXPECT_EQ(JobOf(second.Next()), secondStatus);
  EXPECT_EQ(second.Queue.Count(), 0u);
  EXPECT_EQ(Window.Queue.Count(), 0u);
}

TEST_F(DeviceThread, SynchronousCommandRunsNextAndReturnsItsResult) {
  Connect();
  Dev->NewJob(To(Window), "WAIT", "");
  ASSERT_TRUE(Stub->WaitEntered(1));
  Stub->Reset();
  Dev->NewJob(To(Window), "ECHO=later", "");
  std::string reply;
  int32_t code = -1;
  std::thread caller([&] { code = Dev->SyncCommand("ECHO=sync", reply); });
  for (int count = 0; count < 3;) {
    Dev->GetQueueHead(count);
    std::this_thread::yield();
  }
  Stub->Release();
  caller.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(reply, "sync");
  EXPECT_EQ(JobOf(Window.Next())->GetCommand(), "WAIT");
  EXPECT_EQ(JobOf(Window.Next())->GetCommand(), "ECHO=later");  // no reply for the synchronous job
  EXPECT_EQ(Stub->Commands(), (std::vector<std::string>{"1:ECHO=sync", "1:ECHO=later"}));

  struct {
    const char* Command;
    const char* Expected;
    int32_t Code;
    const char* Value;
  } cases[] = {{"ECHO=\"NAME/3DVAL\"", "NAME", 0, "VAL"},
               {"ECHO=\"NAME/3DVAL\"", "OTHER", hrc::UnexpectedReply, "VAL"},
               {"ECHO=\"NAME/3DVAL\"", "", 0, "NAME=VAL"},
               {"FAIL=9", "NAME", 9, ""}};
  for (const auto& c : cases) {
    std::string value = "old";
    EXPECT_EQ(Dev->SyncCommandEx(c.Command, c.Expected, value), c.Code) << c.Command << c.Expected;
    EXPECT_EQ(value, c.Value) << c.Command << c.Expected;
  }
}

TEST_F(DeviceThread, CancellingAndUnaskedBreaks) {
  Connect();
  // A cancel with nothing running still reaches the driver; the next job clears it.
  Stub->Reset();
  Dev->CancelRunning();
  TDoObject* wait = Dev->NewJob(To(Window), "WAIT", "");
  ASSERT_TRUE(Stub->WaitEntered(1));
  EXPECT_TRUE(Dev->IsBusy());
  Dev->CancelRunning();
  TMessage m = Window.Next();
  EXPECT_EQ(JobOf(m), wait);
  EXPECT_EQ(static_cast<int32_t>(m.LParam), rc::Aborted);
  EXPECT_TRUE(wait->Cancelled);
  auto log = Stub->Log();
  EXPECT_EQ(log.front(), "1:CANCEL=1");
  EXPECT_LT(Pos(log, "1:CANCEL=0"), Pos(log, "1:WAIT"));

  // A break nobody asked for runs the job once more; a second one ends it with 15.
  Stub->Reset();
  Dev->NewJob(To(Window), "BREAK=1", "");
  Dev->NewJob(To(Window), "BREAK=5", "");
  Dev->NewJob(To(Window), "ECHO=after", "");
  for (int32_t code : {0, rc::Aborted, 0}) EXPECT_EQ(static_cast<int32_t>(Window.Next().LParam), code);
  EXPECT_EQ(Stub->Commands(),
            (std::vector<std::string>{"1:BREAK=1", "1:BREAK=1", "1:BREAK=5", "1:BREAK=5", "1:ECHO=after"}));
  std::string reply;
  EXPECT_EQ(Dev->SyncCommand("BREAK=9", reply), rc::Aborted);  // returns, never waits for good
}

TEST_F(DeviceThread, CloseFreesTheWaitingJobs) {
  Connect();
  Dev->NewJob(To(Window), "WAIT", "");
  ASSERT_TRUE(Stub->WaitEntered(1));
  Stub->Reset();
  for (const char* c : {"ECHO=1", "ECHO=2", "ECHO=3"}) Dev->NewJob(To(Window), c, "");
  TDoObject* close = Dev->Close(To(Window));
  int count = 0;
  EXPECT_EQ(Dev->GetQueueHead(count), "WAIT");
  EXPECT_EQ(count, 2);
  Stub->Release();
  EXPECT_EQ(JobOf(Window.Next())->GetCommand(), "WAIT");
  EXPECT_EQ(JobOf(Window.Next()), close);
  EXPECT_EQ(Stub->Commands(), (std::vector<std::string>{"1:CLOSE"}));
  EXPECT_EQ(Window.Queue.Count(), 0u);
}

TEST_F(DeviceThread, QueueSnapshotsAndProgress) {
  Connect();
  TTestWindow other, idle;
  EXPECT_EQ(Dev->JobState(Window.Handle), 0);
  TDoObject* wait = Dev->NewJob(To(Window), "WAIT", "Czekam");
  ASSERT_TRUE(Stub->WaitEntered(1));
  TDoObject* queued = Dev->NewJob(To(other), "PROGRESS=55.5", "Postęp");
  queued->QueueTick = queued->QueueTick - 600;
  EXPECT_EQ(Dev->JobState(Window.Handle), 2);
  EXPECT_EQ(Dev->JobState(other.Handle), 1);
  EXPECT_EQ(Dev->JobState(idle.Handle), 0);

  std::string xml;
  EXPECT_EQ(Dev->GetWorkListXml(xml), 0);
  auto list = LoadReply<TXWorkList>(xml);
  ASSERT_EQ(list->ChildCount(), 2u);
  EXPECT_EQ(list->GetItem(0)->ActId, wait->Id);
  EXPECT_TRUE(list->GetItem(0)->WorkFlag);
  EXPECT_NE(list->GetItem(0)->StartWorkTime, 0u);
  EXPECT_EQ(list->GetItem(0)->NameTxt, "Czekam");
  EXPECT_EQ(list->GetItem(1)->InpStr, "PROGRESS=55.5");
  EXPECT_FALSE(list->GetItem(1)->WorkFlag);
  EXPECT_EQ(list->GetItem(1)->StartWorkTime, 0u);
  EXPECT_EQ(list->GetItem(1)->NameTxt, "Postęp");

  Stub->Release();
  TDoObject* done = JobOf(other.Next());
  EXPECT_EQ(done, queued);
  EXPECT_DOUBLE_EQ(done->GetProgress(), 55.5);
  EXPECT_FALSE(Dev->IsBusy());
  EXPECT_EQ(Dev->GetProgress(), 0);
}

TEST_F(DeviceThread, DestroyCancelsTheRunningCallAndWaitsForIt) {
  Connect();
  Dev->NewJob(To(Window), "WAIT", "");
  Dev->NewJob(To(Window), "ECHO=never", "");
  ASSERT_TRUE(Stub->WaitEntered(1));
  Stub->Reset();
  Dev.reset();
  EXPECT_EQ(Stub->Log(), (std::vector<std::string>{"1:CANCEL=1", "1:DELDEV"}));
}

TEST_F(DeviceThread, RebindingWaitsForTheRunningCommand) {
  Connect();
  TDoObject* wait = Dev->NewJob(To(Window), "WAIT", "");
  ASSERT_TRUE(Stub->WaitEntered(1));
  bool bound = false;
  std::thread rebind([&] { bound = Dev->BindDevice("STUB", "other"); });
  // Whether the rebinding thread has reached the device cannot be observed; this
  // gives it the time. Without the guard its "DELDEV" would end WAIT with 2 now.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Stub->Release();
  rebind.join();
  TMessage m = Window.Next();
  EXPECT_EQ(JobOf(m), wait);
  EXPECT_EQ(static_cast<int32_t>(m.LParam), 0);
  EXPECT_TRUE(bound);
  EXPECT_EQ(Dev->ConnectionString(), "other");
  EXPECT_EQ(Dev->Device().DeviceNumber(), 2);
}

// Two devices work at once while one thread queues their jobs, another adds and
// removes device handles (the list the progress callback searches) and this thread
// reads the queues and takes the replies. Under ThreadSanitizer this is the test of
// the host's locking; in any build every job must come back once, in order.
TEST_F(DeviceThread, DevicesWorkWhileOtherThreadsQueueReadAndChangeTheDeviceList) {
  Connect();
  TTestWindow owner2, window2;
  TDvkDevice dev2(owner2.Handle, -1);
  ASSERT_TRUE(dev2.BindDevice("STUB", "conn2"));
  ASSERT_EQ(dev2.DirectExec("OPEN"), 0);

  constexpr int kJobs = 60;
  std::atomic<bool> stop{false};
  std::thread queuer([&] {
    for (int i = 0; i < kJobs; ++i) {
      Dev->NewJob(To(Window), "PROGRESS=" + std::to_string(i), "");
      dev2.NewJob(MakeDoTarget(window2.Handle, kReply), "ECHO=" + std::to_string(i), "");
    }
  });
  std::thread handles([&] {
    // A key no device of the test has, so the progress of the jobs still finds theirs.
    while (!stop) THdDevice(uintptr_t{0xC0FFEE}, -1).DoProgress(1);
  });

  std::vector<std::pair<std::string, double>> first;
  std::vector<std::string> second;
  auto take = [](TTestWindow& W, auto&& Use) {
    if (auto m = W.Queue.WaitMessage(std::chrono::milliseconds(1))) {
      TDoObject* job = JobOf(*m);
      EXPECT_EQ(static_cast<int32_t>(m->LParam), 0) << job->GetCommand();
      Use(job);
      Handled(job);
    }
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((first.size() < kJobs || second.size() < kJobs) && std::chrono::steady_clock::now() < deadline) {
    int count = 0;
    Dev->GetQueueHead(count);
    Dev->JobState(Window.Handle);
    Dev->GetProgress();
    Dev->IsBusy();
    Dev->ReleaseJobs({-1, 1000000});  // ids of no job: nothing is freed
    std::string xml;
    EXPECT_EQ(dev2.GetWorkListXml(xml), 0);
    EXPECT_NO_THROW(LoadReply<TXWorkList>(xml));
    take(Window, [&](TDoObject* job) { first.push_back({job->GetCommand(), job->GetProgress()}); });
    take(window2, [&](TDoObject* job) { second.push_back(job->GetOutStr()); });
  }
  stop = true;
  queuer.join();
  handles.join();

  ASSERT_EQ(first.size(), size_t{kJobs});
  ASSERT_EQ(second.size(), size_t{kJobs});
  for (int i = 0; i < kJobs; ++i) {
    EXPECT_EQ(first[i].first, "PROGRESS=" + std::to_string(i));
    EXPECT_DOUBLE_EQ(first[i].second, i);  // each job got its own progress report
    EXPECT_EQ(second[i], std::to_string(i));
  }
}

TEST_F(DeviceThread, JobsOfAWindowThatIsGoneCanBeFreed) {
  Connect();
  TDoObject* job = nullptr;
  {
    TTestWindow gone;
    gone.Queue.Close();
    job = Dev->NewJob(To(gone), "ECHO=x", "");
  }
  TMessage m = Owner.NextReply();
  EXPECT_EQ(JobOf(m), job);
  EXPECT_TRUE(job->Delivered);

  // A reply window for which no message was chosen is never told either: only the
  // owner hears of the job (with the default message), and nothing waits for the window.
  TDoObject* untold = Dev->NewJob(MakeDoTarget(Window.Handle, 0), "ECHO=y", "");
  m = Owner.NextReply();
  EXPECT_EQ(JobOf(m), untold);
  EXPECT_EQ(m.Msg, WM_DEVJOB_DONE);
  EXPECT_TRUE(untold->Delivered);
  EXPECT_EQ(Window.Queue.Count(), 0u);
}

}  // namespace
}  // namespace corvanta::hosttest
