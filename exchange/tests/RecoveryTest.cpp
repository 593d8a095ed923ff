// What processes that died leave behind: slots, a server registration, the semaphore.
#include "StellanSupport.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <vector>

using namespace stellantest;

TEST_F(StellanTest, CrashedClientSlotsAreFreedAndReported) {
  Child crashing([](Child& self) {
    Library lib;
    self.Send(lib.Connect(1, "a", nullptr, nullptr));
    self.Send(lib.Connect(2, "b", nullptr, nullptr));
    self.Receive();
  });
  ASSERT_EQ(crashing.Receive(), 0);
  ASSERT_EQ(crashing.Receive(), 1);
  Child next([](Child& self) {
    Library lib;
    self.Receive();
    self.Send(lib.Connect(7, "nowy", nullptr, nullptr));
    self.Send(lib.GetClientCnt());
  });

  Library lib;
  Server server(12);
  ASSERT_EQ(lib.SetSvr(12, "serwer"), 0);
  crashing.Kill();

  next.Send(1);
  StellanNotification n = server.Next();
  EXPECT_EQ(n.Msg, WM_XCHG_DISCONNECT);
  EXPECT_EQ(n.WParam, 0);
  EXPECT_EQ(n.LParam, 0);
  n = server.Next();
  EXPECT_EQ(n.Msg, WM_XCHG_DISCONNECT);
  EXPECT_EQ(n.WParam, 1);
  n = server.Next();
  EXPECT_EQ(n.Msg, WM_XCHG_CONNECT);
  EXPECT_EQ(n.LParam, next.Pid());
  server.Answer(n, 1);
  EXPECT_EQ(next.Receive(), 0) << "the dead client's first slot is free again";
  EXPECT_EQ(next.Receive(), 1);
  EXPECT_EQ(next.Wait(), 0);
}

// A process killed while it holds the semaphore does not block the others.
TEST_F(StellanTest, SemaphoreHeldByDeadProcessIsRecovered) {
  Child user([](Child& self) {
    Library lib;
    self.Send(lib.Connect(1, nullptr, nullptr, nullptr));
    self.Receive();
    self.Send(lib.Connect(2, nullptr, nullptr, nullptr));  // waits, then takes over
    self.Send(lib.Connect(3, nullptr, nullptr, nullptr));
    self.Send(lib.GetClientCnt());
  });
  ASSERT_EQ(user.Receive(), 0);

  Child holder([](Child& self) {
    sem_t* sem = MapSemaphore();
    self.Send(sem != SEM_FAILED && sem_wait(sem) == 0);
    self.Receive();
  });
  ASSERT_EQ(holder.Receive(), 1);
  holder.Kill();

  user.Send(1);
  EXPECT_EQ(user.Receive(), 1);
  EXPECT_EQ(user.Receive(), 2);
  EXPECT_EQ(user.Receive(), 3);
  EXPECT_EQ(user.Wait(), 0);

  // The count is whole again: one process can pass, a second cannot.
  sem_t* sem = MapSemaphore();
  ASSERT_NE(sem, SEM_FAILED);
  int value = -1;
  sem_getvalue(sem, &value);
  EXPECT_EQ(value, 1);
  munmap(sem, sizeof(sem_t));
}

// A live process that keeps the semaphore makes the others time out with -1. Each
// waiting call runs in a process of its own, so that all of them wait at once.
TEST_F(StellanTest, SemaphoreHeldByLiveProcessTimesOut) {
  enum Step : int32_t { kConnect = 1, kSetSvr, kTabInfo, kStore };
  auto user = [](Child& self) {
    Library lib;
    self.Send(0);
    switch (self.Receive()) {
      case kConnect: self.Send(lib.Connect(1, nullptr, nullptr, nullptr)); break;
      case kSetSvr: self.Send(lib.SetSvr(1, "x")); break;
      case kTabInfo: {
        TNetTabInfo info{};
        lib.GetNetTabInfo(&info);
        self.Send(info.Capacity);
        self.Send(info.Count);
        break;
      }
      case kStore: self.Send(lib.Store(2, 2)); break;
    }
    self.Receive();
  };
  // Forked before this process loads the library, so each attaches on its own.
  std::vector<std::unique_ptr<Child>> users;
  for (int i = 0; i < 4; ++i) {
    users.push_back(std::make_unique<Child>(user));
    ASSERT_EQ(users.back()->Receive(), 0);
  }
  Library lib;
  ASSERT_TRUE(lib.Store(1, 1));

  // Holds the semaphore the way a library call inside it does, including the record
  // that tells others it is alive.
  Child holder([](Child& self) {
    sem_t* sem = MapSemaphore();
    int fd = open(AreaName().c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 1;
    lock.l_len = 1;
    self.Send(sem != SEM_FAILED && sem_wait(sem) == 0 && fd >= 0 && fcntl(fd, F_OFD_SETLKW, &lock) == 0);
    self.Receive();
    sem_post(sem);
    close(fd);
    self.Send(0);
    self.Receive();
  });
  ASSERT_EQ(holder.Receive(), 1);

  const int32_t steps[] = {kConnect, kSetSvr, kTabInfo, kStore};
  for (int i = 0; i < 4; ++i) users[i]->Send(steps[i]);
  EXPECT_EQ(users[0]->Receive(), STELLAN_TIME_OUT);
  EXPECT_EQ(users[1]->Receive(), STELLAN_TIME_OUT);
  EXPECT_EQ(users[2]->Receive(), STELLAN_VALUE_COUNT);
  EXPECT_EQ(users[2]->Receive(), 0);
  EXPECT_EQ(users[3]->Receive(), 0);

  holder.Send(1);
  EXPECT_EQ(holder.Receive(), 0);
  EXPECT_EQ(lib.Connect(1, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(lib.Count(), 1);
  for (auto& u : users) {
    u->Send(0);
    EXPECT_EQ(u->Wait(), 0);
  }
  holder.Send(0);
  EXPECT_EQ(holder.Wait(), 0);
}

// An area whose users all died keeps their slots and server; the next user frees them.
TEST_F(StellanTest, StaleAreaIsCleanedByTheNextUser) {
  Child crashing([](Child& self) {
    Library lib;
    self.Send(lib.SetSvr(5, "stary"));
    self.Send(lib.Connect(1, nullptr, nullptr, nullptr));
    self.Receive();
  });
  ASSERT_EQ(crashing.Receive(), 0);
  ASSERT_EQ(crashing.Receive(), 0);
  crashing.Kill();
  ASSERT_TRUE(AreaExists());

  Library lib;
  EXPECT_EQ(lib.GetClientCnt(), 0);
  EXPECT_EQ(lib.GetSvrHandle(), -1);
  EXPECT_EQ(lib.SetSvr(6, "nowy"), 0);
}
