/*
 * Exercises the jobs a device works through, the list that queues them and the object that holds a
 * device's state parameters. A job takes its fields from its command text when it is made; a list
 * then owns it, numbers it from its own counter and marks it busy when it is taken. A taken job
 * stays in the list until it is extracted or removed, and inserting, purging and releasing all
 * work around it. Progress and output text may be read by one thread while another writes them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "CorvantaDef.h"
#include "DoObj.h"
#include "PublicCommands.h"

namespace corvanta {
namespace {

std::unique_ptr<TDoObject> Job(std::string_view Command) {
  return std::make_unique<TDoObject>(MakeDoTarget(0, 0), Command, "caption");
}

// Lists the commands in queue order, so one comparison checks both content and position.
std::vector<std::string> Commands(const TDoList& List) {
  std::vector<std::string> out;
  for (size_t i = 0; i < List.Count(); ++i) out.push_back(List.GetItem(i)->GetCommand());
  return out;
}

TEST(DoList, IdsAndInsertBehindBusyHead) {
  TDoList list;
  EXPECT_EQ(list.Insert(0, Job("A")), 0u);  // empty list
  list.Add(Job("B"));
  EXPECT_EQ(list.GetItem(0)->Id, 1);
  EXPECT_EQ(list.GetItem(1)->Id, 2);
  EXPECT_TRUE(list.InsertFirst(Job("C")));  // head not busy: becomes first
  // Taking a job marks it busy and returns a pointer to it, but leaves it in its place in the
  // list.
  ASSERT_EQ(list.TakeFirst(), list.GetItem(0));
  EXPECT_TRUE(list.GetItem(0)->Busy);
  EXPECT_EQ(list.Insert(0, Job("D")), 1u);  // head runs: second
  EXPECT_FALSE(list.InsertFirst(Job("E")));
  // InsertFirst returned false because E could not become first; it went directly behind the
  // running C and pushed D back.
  EXPECT_EQ(Commands(list), (std::vector<std::string>{"C", "E", "D", "A", "B"}));
  EXPECT_EQ(list.GetItem(9), nullptr);
  EXPECT_EQ(list.TakeItem(9), nullptr);
  list.Exchange(3, 4);
  list.Exchange(3, 9);  // out of range: nothing
  EXPECT_EQ(Commands(list), (std::vector<std::string>{"C", "E", "D", "B", "A"}));
  // Ids follow the order of entry, not the position: A 1, B 2, C 3, D 4, E 5.
  EXPECT_EQ(static_cast<TDoObject*>(list.FindById(4))->GetCommand(), "D");
  EXPECT_EQ(list.FindById(99), nullptr);
}

// A job carries what it was made from, so that nobody reads its command text back.
TEST(DoObject, CarriesTheFieldsItWasMadeFrom) {
  const struct {
    std::string Command;
    const char* Contener;
    const char* Remote;
    const char* Local;
    bool Binary;
  } cases[] = {
      {TCmdBldr::CommandText(cmREC_READ, "FAULT", "\\A\\R1.CFG", "/data/FAULT/*", "1"), "FAULT", "\\A\\R1.CFG", "/data/FAULT/*",
       true},
      {TCmdBldr::CommandText(cmREC_READ, "FAULT", "R2", "x/*", "0"), "FAULT", "R2", "x/*", false},
      {TCmdBldr::CommandText(cmREC_READLIST, "FAULT"), "FAULT", "", "", false},
      {TCmdBldr::CommandText(cmREC_READARCHIWLIST, "FAULT", "2024-01-02"), "FAULT", "", "", false},
      {TCmdBldr::CommandText(cmREC_ACK, "FAULT", "R3"), "FAULT", "R3", "", false},
      {TCmdBldr::CommandText(cmFILE_READ, "/tmp/a.txt", "A:\\A.TXT"), "", "A:\\A.TXT", "/tmp/a.txt", false},
      {TCmdBldr::CommandText(cmEVENTS_GET, "EVENTS", "-1", "0"), "EVENTS", "", "", false},
      {TCmdBldr::CommandText(cmGETVER), "", "", "", false},
      {"REC_READ", "", "", "", false},
  };
  // Which parameter fills which field depends on the command: REC_READ names the remote file
  // before the local one, FILE_READ the local one first. The date of REC_READARCHIWLIST is not
  // taken for a remote name, and a command without parameters leaves the fields empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Command);
    const auto job = Job(c.Command);
    EXPECT_EQ(job->Contener, c.Contener);
    EXPECT_EQ(job->RemoteName, c.Remote);
    EXPECT_EQ(job->LocalName, c.Local);
    EXPECT_EQ(job->Binary, c.Binary);
  }
  EXPECT_EQ(Job(TCmdBldr::CommandText(cmEVENTS_GET, "EVENTS", "-1", "0"))->Params(), (std::vector<std::string>{"EVENTS", "-1", "0"}));
}

// A list knows which downloads it holds, by their container and remote name, as jobs
// come (added, inserted) and go (extracted, purged, released).
TEST(DoList, KnowsTheDownloadsItHolds) {
  auto download = [](const char* Contener, const char* Remote) {
    // Both fields are set before the job reaches a list, so the list sees them as the job comes
    // in.
    auto job = Job(std::string("REC_READ=") + Contener + "," + Remote + ",*,0");
    job->Contener = Contener;
    job->RemoteName = Remote;
    return job;
  };
  TDoList list;
  list.Add(download("FAULT", "R1"));
  list.Add(download("FAULT", "R1"));  // the same recording twice
  list.Insert(0, download("FAULT", "R2"));
  list.Add(download("TEST", "R1"));
  list.Add(Job("REC_READLIST=FAULT"));
  const struct {
    const char* Contener;
    const char* Remote;
    bool Held;
  } held[] = {{"FAULT", "R1", true}, {"FAULT", "R2", true}, {"TEST", "R1", true}, {"TEST", "R2", false},
              {"FAULT", "R3", false}, {"", "", false}};
  for (const auto& c : held) EXPECT_EQ(list.HoldsDownload(c.Contener, c.Remote), c.Held) << c.Contener << c.Remote;
  // R2 runs and is taken out; one R1 goes by release, the other by the purge; TEST's
  // R1 stays busy through the purge.
  TCriObject* r2 = list.TakeFirst();
  // The owner that Extract returns is not kept, so R2 is destroyed at the end of this statement
  // and r2 must not be used afterwards.
  ASSERT_TRUE(list.Extract(r2));
  EXPECT_FALSE(list.HoldsDownload("FAULT", "R2"));
  // One of two equal downloads goes and the other still counts, so the list has to track how many
  // it holds, not just whether it has seen one.
  list.ReleaseJobs({list.GetItem(0)->Id});
  EXPECT_TRUE(list.HoldsDownload("FAULT", "R1"));
  // The list is now R1, TEST's R1 and the list request, so index 1 is TEST's download. Being busy,
  // it is the one job the purge leaves.
  list.TakeItem(1);  // TEST's R1 runs
  list.Purge();
  EXPECT_FALSE(list.HoldsDownload("FAULT", "R1"));
  EXPECT_TRUE(list.HoldsDownload("TEST", "R1"));
}

TEST(DoList, ExtractStampsANewIdInTheOtherList) {
  TDoList pending, done;
  pending.Add(Job("A"));
  pending.Add(Job("B"));
  done.Add(Job("X"));
  TCriObject* b = pending.TakeItem(1);
  auto owned = pending.Extract(b);
  ASSERT_TRUE(owned);
  // Extracting clears Busy, while the old id stays until another list takes the job in.
  EXPECT_FALSE(owned->Busy);
  EXPECT_EQ(owned->Id, 2);
  done.Add(std::move(owned));
  // The number is 2 again only because X was 1 there; Y gets 3 next. The pending list also goes on
  // to 3, so an extracted job's id is not given out again.
  EXPECT_EQ(done.GetItem(1)->Id, 2);  // the done list's own count
  done.Add(Job("Y"));
  EXPECT_EQ(done.GetItem(2)->Id, 3);
  pending.Add(Job("C"));
  EXPECT_EQ(pending.GetItem(1)->Id, 3);
  EXPECT_EQ(pending.Extract(b), nullptr);  // no longer there
}

TEST(DoList, PurgeAndReleaseKeepRunningAndSynchronousJobs) {
  TDoList list;
  for (const char* c : {"RUN", "Q1", "Q2", "Q3"}) list.Add(Job(c));
  list.TakeFirst();
  list.Purge();
  EXPECT_EQ(Commands(list), (std::vector<std::string>{"RUN"}));

  // The purge does not reset the counter. Four ids have been used, so these jobs get 5, 6 and 7.
  for (const char* c : {"Q4", "Q5", "SYNC"}) list.Add(Job(c));
  list.GetItem(3)->Sync = true;
  // ids: RUN 1, Q4 5, Q5 6, SYNC 7; 42 names no job.
  list.ReleaseJobs({5, 1, 42, -1, 7});
  EXPECT_EQ(Commands(list), (std::vector<std::string>{"RUN", "Q5", "SYNC"}));
  list.Remove(list.GetItem(1));
  list.Delete(7);  // out of range: nothing
  EXPECT_EQ(Commands(list), (std::vector<std::string>{"RUN", "SYNC"}));
}

TEST(DoObject, CommandPartsAndFreeRule) {
  TDoObject job(MakeDoTarget(7, 1330), R"(REC_READ=C1,"A:/5CREC.CFG",x,1)", "Odczyt");
  EXPECT_EQ(job.GetCommandName(), "REC_READ");
  EXPECT_EQ(job.GetCode(), cmREC_READ);
  // The readable text drops the quotes and turns the escape /5C into the backslash it stands for,
  // 5C being its hexadecimal code.
  EXPECT_EQ(job.GetCommandAsText(), "REC_READ=C1,A:\\REC.CFG,x,1");
  EXPECT_EQ(job.GetCaption(), "Odczyt");
  EXPECT_EQ(TDoObject(MakeDoTarget(0, 0), "FOO=1", "").GetCode(), cmUnknow);

  // A job without a window can be freed once it is released. One with a window must also have been
  // delivered, since its receiver may still need it.
  struct {
    uintptr_t Window;
    bool Released, Delivered, CanFree;
  } cases[] = {
      {0, false, false, false}, {0, true, false, true},  {7, true, false, false},
      {7, false, true, false},  {7, true, true, true},
  };
  for (const auto& c : cases) {
    TDoObject j(MakeDoTarget(c.Window, 1326), "OPEN", "");
    j.Released = c.Released;
    j.Delivered = c.Delivered;
    EXPECT_EQ(j.CanFree(), c.CanFree) << c.Window << c.Released << c.Delivered;
  }
}

TEST(DoObject, TextsReadWhileAnotherThreadWrites) {
  TDoList list;
  list.Add(Job("OPEN"));
  TDoObject* job = list.GetItem(0);
  job->StartRun();
  std::thread worker([job] {
    for (int i = 0; i <= 1000; ++i) {
      job->SetProgress(i / 10.0);
      job->SetOutStr(std::to_string(i));
    }
  });
  double last = 0;
  // Progress rises in steps of 0.1 and the last step, 1000 / 10.0, is exactly 100, which ends this
  // loop. A reader must never see it fall.
  while (last < 100) {
    const double p = job->GetProgress();
    EXPECT_GE(p, last);
    last = p;
    (void)job->GetOutStr();
  }
  // The worker writes its last text after the last progress value, so the final text is certain
  // only once the thread has been joined.
  worker.join();
  job->EndRun();
  EXPECT_EQ(job->GetOutStr(), "1000");
}

TEST(DeviceState, ParamsAndValidity) {
  TDeviceStateObject st;
  EXPECT_FALSE(st.Failure.Valid);
  st.AddParam("FAILURE", "1");
  EXPECT_TRUE(st.Failure.Valid);
  EXPECT_TRUE(st.Failure.Value);
  st.AddParam("PICK_UP", "maybe");
  EXPECT_FALSE(st.PickUp.Valid);
  // The flag follows the later, readable value, although a lookup by name still returns the first
  // text, "maybe", as checked further down.
  st.AddParam("PICK_UP", "FALSE");
  EXPECT_TRUE(st.PickUp.Valid);
  EXPECT_FALSE(st.PickUp.Value);

  struct {
    const char* Value;
    bool Readable, B;
  } cases[] = {{"true", true, true}, {"TRUE", true, true}, {"False", true, false}, {"0", true, false},
               {"-3", true, true},   {"yes", false, false}, {"", false, false},    {"1x", false, false},
               {"$10", true, true},  {"0x0", true, false}};  // numbers as the platform reads them
  for (const auto& c : cases) {
    TDeviceStateObject s;
    s.AddParam("X", c.Value);
    s.AddParam("X", "1");  // a repeated name: the first counts
    // Preset to the opposite of the expected value, so a call that reports success without writing
    // is caught.
    bool b = !c.B;
    EXPECT_EQ(s.GetBoolValue("X", b), c.Readable) << c.Value;
    if (c.Readable) {
      EXPECT_EQ(b, c.B) << c.Value;
    }
  }

  std::string v = "untouched";
  EXPECT_FALSE(st.GetValue("NONE", v));
  EXPECT_EQ(v, "untouched");
  EXPECT_TRUE(st.GetValue("PICK_UP", v));
  EXPECT_EQ(v, "maybe");
  st.Clear();
  EXPECT_EQ(st.ParamCount(), 0u);
  EXPECT_FALSE(st.Failure.Valid);
  EXPECT_FALSE(st.PickUp.Valid);
  // Clearing resets Valid but not Value, so a reader has to check Valid before using the value.
  EXPECT_TRUE(st.Failure.Value);  // values stay
}

}  // namespace
}  // namespace corvanta
