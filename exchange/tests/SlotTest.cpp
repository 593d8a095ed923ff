// Client slots taken and freed by several processes at once.
#include "StellanSupport.h"
#include "ExitHostRun.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace stellantest;

namespace {

// A process that connects `count` client handles at the go signal and reports its slots.
std::unique_ptr<Child> Connector(int32_t firstHandle, int count) {
  return std::make_unique<Child>([=](Child& self) {
    self.Receive();  // go
    Library lib;
    for (int i = 0; i < count; ++i) self.Send(lib.Connect(firstHandle + i, "klient", nullptr, nullptr));
    // Reconnecting with a handle already connected gives its slot again.
    self.Send(lib.Connect(firstHandle, nullptr, "znowu", nullptr));
    int32_t command = self.Receive();
    while (command >= 0) {  // DisConnect(command), answer the result
      self.Send(lib.DisConnect(command));
      command = self.Receive();
    }
  });
}

}  // namespace

TEST_F(StellanTest, ConnectUpToTheLimitFromSeveralProcessesAtOnce) {
  std::vector<std::unique_ptr<Child>> clients;
  for (int c = 0; c < 3; ++c) clients.push_back(Connector(100 * c, 10));
  for (auto& c : clients) c->Send(1);  // all start together

  std::set<int32_t> slots;
  std::vector<int32_t> firstSlot;
  for (auto& c : clients) {
    std::vector<int32_t> mine;
    for (int i = 0; i < 10; ++i) mine.push_back(c->Receive());
    EXPECT_EQ(c->Receive(), mine[0]) << "reconnect with the same handle";
    firstSlot.push_back(mine[0]);
    slots.insert(mine.begin(), mine.end());
  }
  EXPECT_EQ(slots.size(), 30u);
  EXPECT_EQ(*slots.begin(), 0);
  EXPECT_EQ(*slots.rbegin(), 29);

  Library lib;
  EXPECT_EQ(lib.GetClientCnt(), 30);
  EXPECT_EQ(lib.Connect(1, "jeszcze jeden", nullptr, nullptr), STELLAN_CLIENT_EXCEED);
  EXPECT_EQ(lib.Text(firstSlot[1], 2), "znowu");
  EXPECT_EQ(lib.Text(firstSlot[1], 1), "klient");

  // A foreign slot is not freed, and says so.
  clients[0]->Send(firstSlot[1]);
  EXPECT_EQ(clients[0]->Receive(), 0);
  EXPECT_EQ(lib.GetClientHandle(firstSlot[1]), 100);
  EXPECT_EQ(lib.GetClientCnt(), 30);
  // Its owner frees it (no server registered: -1), and the next Connect takes it
  // without the texts of the client before.
  clients[1]->Send(firstSlot[1]);
  EXPECT_EQ(clients[1]->Receive(), STELLAN_TIME_OUT);
  EXPECT_EQ(lib.GetClientHandle(firstSlot[1]), -1);
  EXPECT_EQ(lib.Connect(1, "nowy", nullptr, nullptr), firstSlot[1]);
  EXPECT_EQ(lib.Text(firstSlot[1], 1), "nowy");
  EXPECT_EQ(lib.Text(firstSlot[1], 2), "");
  int32_t pid = 0, handle = 0;
  EXPECT_EQ(lib.GetCliInfo(firstSlot[1], &pid, &handle, nullptr, 0, nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(pid, getpid());
  EXPECT_EQ(handle, 1);
  // Freeing twice: the second time nothing is freed.
  EXPECT_EQ(lib.DisConnect(firstSlot[1]), STELLAN_TIME_OUT);
  EXPECT_EQ(lib.DisConnect(firstSlot[1]), 0);

  for (auto& c : clients) c->Send(-1);
  for (auto& c : clients) EXPECT_EQ(c->Wait(), 0);
  // Each process's slots were freed when it unloaded the library.
  EXPECT_EQ(lib.GetClientCnt(), 0);
}

// Several processes loading the library for the first time at the same moment share one
// initialisation: none wipes another's slot.
TEST_F(StellanTest, ConcurrentFirstLoadKeepsEveryConnect) {
  for (int round = 0; round < 3; ++round) {
    SetUp();  // a fresh prefix: the area is new each round
    std::vector<std::unique_ptr<Child>> clients;
    for (int c = 0; c < 6; ++c) {
      clients.push_back(std::make_unique<Child>([c](Child& self) {
        self.Receive();
        Library lib;
        self.Send(lib.Connect(c, nullptr, nullptr, nullptr));
        self.Receive();
        self.Send(lib.GetClientCnt());
        self.Receive();
      }));
    }
    for (auto& c : clients) c->Send(1);
    std::set<int32_t> slots;
    for (auto& c : clients) slots.insert(c->Receive());
    EXPECT_EQ(slots.size(), 6u);
    EXPECT_EQ(*slots.rbegin(), 5);
    for (auto& c : clients) c->Send(1);
    for (auto& c : clients) EXPECT_EQ(c->Receive(), 6);
    for (auto& c : clients) c->Send(1);
    for (auto& c : clients) EXPECT_EQ(c->Wait(), 0);
    EXPECT_FALSE(AreaExists()) << "the last process to leave removes the area";
    TearDown();
  }
}

// The area goes with its last user, also when other users died without detaching.
TEST_F(StellanTest, AreaRemovedWhenLastUserLeaves) {
  auto user = [](Child& self) {
    Library lib;
    self.Send(lib.Connect(1, nullptr, nullptr, nullptr));
    self.Receive();
  };
  Child a(user), b(user), c(user);
  std::set<int32_t> slots = {a.Receive(), b.Receive(), c.Receive()};
  EXPECT_EQ(slots, (std::set<int32_t>{0, 1, 2}));
  a.Send(0);
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_TRUE(AreaExists());
  b.Kill();
  EXPECT_TRUE(AreaExists());
  c.Send(0);
  EXPECT_EQ(c.Wait(), 0);
  EXPECT_FALSE(AreaExists());

  // The next user starts a new area.
  Library lib;
  EXPECT_TRUE(AreaExists());
  EXPECT_EQ(lib.GetClientCnt(), 0);
  EXPECT_EQ(lib.Connect(1, nullptr, nullptr, nullptr), 0);
}

// Threads of one process take their turns too.
TEST_F(StellanTest, ThreadsOfOneProcessConnectAtOnce) {
  Library lib;
  std::mutex mutex;
  std::set<int32_t> slots;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3; ++i) {
        int32_t slot = lib.Connect(10 * t + i, nullptr, nullptr, nullptr);
        ASSERT_TRUE(lib.Store(slot, t));
        std::lock_guard guard(mutex);
        slots.insert(slot);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(slots.size(), 24u);
  EXPECT_EQ(*slots.rbegin(), 23);
  EXPECT_EQ(lib.GetClientCnt(), 24);
  EXPECT_EQ(lib.Count(), 24);
}

// A process that ends, or unloads the library, while its client is connected ends
// normally and gives the slot back.
TEST_F(StellanTest, ProcessEndingWithItsClientConnectedEndsNormally) {
  Library lib;
  for (const char* mode : {"exit", "unload"}) {
    ExitHostRun run = RunExitHost({"stellan", CORVANTA_BIN_DIR "/Stellan.so", mode});
    EXPECT_EQ(run.Status, 0) << mode << ": " << run.Out;
    EXPECT_EQ(run.Out.rfind("opened\n", 0), 0u) << run.Out;
    EXPECT_EQ(lib.GetClientCnt(), 0) << mode;
  }
}
