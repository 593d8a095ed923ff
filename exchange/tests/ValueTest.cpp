// Values, messages and flash items passed between processes.
#include "StellanSupport.h"

#include <memory>
#include <numeric>
#include <vector>

using namespace stellantest;

TEST_F(StellanTest, ValuesAreTakenInTableOrderByAnotherProcess) {
  Child producer([](Child& self) {
    Library lib;
    self.Send(lib.Store(5, 1, "pierwszy", "a") && lib.Store(6, 2, "inny", "b") &&
              lib.Store(5, 3, "drugi", "c"));
    self.Receive();
  });
  ASSERT_EQ(producer.Receive(), 1);

  Library lib;
  EXPECT_EQ(lib.Count(), 3);
  struct Case {
    int32_t key;
    bool found;
    int32_t value;
    const char *text, *text2;
  };
  const Case cases[] = {
      {5, true, 1, "pierwszy", "a"},
      {5, true, 3, "drugi", "c"},
      {5, false, 0, "", ""},
      {6, true, 2, "inny", "b"},
      {6, false, 0, "", ""},
  };
  for (const Case& c : cases) {
    Library::Taken t = lib.Take(c.key);
    EXPECT_EQ(t.Found, c.found) << c.key << " " << c.value;
    if (!c.found) continue;
    EXPECT_EQ(t.Value, c.value);
    EXPECT_EQ(t.Text, c.text);
    EXPECT_EQ(t.Text2, c.text2);
    EXPECT_EQ(t.Int1, c.value + 1);
    EXPECT_EQ(t.Int2, c.value + 2);
    EXPECT_EQ(t.Int3, c.value + 3);
  }
  EXPECT_EQ(lib.Count(), 0);

  // A reader's lengths cut the texts; null buffers are skipped.
  ASSERT_TRUE(lib.Store(7, 9, "abcdef", "uvwxyz"));
  ASSERT_TRUE(lib.Store(7, 9, "abcdef", "uvwxyz"));
  Library::Taken t = lib.Take(7, 3, 0);
  EXPECT_EQ(t.Text, "abc");
  EXPECT_EQ(t.Text2, "");
  TNetValue v{};
  v.TextLen = 80;
  v.Text2Len = 40;
  EXPECT_TRUE(lib.GetNetValue(7, &v));
  EXPECT_EQ(v.Value, 9);
  producer.Send(0);
  EXPECT_EQ(producer.Wait(), 0);
}

TEST_F(StellanTest, FullTablePurgesOldValues) {
  Child producer([](Child& self) {
    Library lib;
    bool stored = true;
    for (int i = 0; i < STELLAN_VALUE_COUNT; ++i) stored = lib.Store(i, i) && stored;
    self.Send(stored);
    self.Send(lib.Count());
    for (int32_t step = self.Receive(); step != 0; step = self.Receive()) {
      self.Send(lib.Store(20000 + step, step));
      self.Send(lib.Count());
    }
  });
  ASSERT_EQ(producer.Receive(), 1);
  ASSERT_EQ(producer.Receive(), STELLAN_VALUE_COUNT);
  // Filling the table may take longer than the usual lifetime on a slow or loaded
  // machine: here values live half a minute, so only the entries aged below are stale.
  AreaView().SetInt(20, 30000);

  Library lib;
  Server server(8);
  ASSERT_EQ(lib.SetSvr(8, "serwer"), 0);

  // All young: nothing is freed, nothing told.
  producer.Send(1);
  EXPECT_EQ(producer.Receive(), 0);
  EXPECT_EQ(producer.Receive(), STELLAN_VALUE_COUNT);
  EXPECT_TRUE(server.Quiet());

  // Seven entries stored long ago.
  const int aged[] = {0, 1, 17, 4000, 5000, 9998, 9999};
  {
    AreaView area;
    for (int i : aged) area.SetInt(49328 + 148 * static_cast<size_t>(i) + 8, static_cast<int32_t>(NowTick() - 60000));
  }
  producer.Send(2);
  EXPECT_EQ(producer.Receive(), 1);
  EXPECT_EQ(producer.Receive(), STELLAN_VALUE_COUNT - 7 + 1);
  StellanNotification n = server.Next();
  EXPECT_EQ(n.Msg, WM_XCHG_TABLE_PURGED);
  EXPECT_EQ(n.WParam, 7);
  EXPECT_EQ(n.LParam, producer.Pid());
  // The new value went into the first freed entry; the purged keys are gone.
  AreaView area;
  EXPECT_EQ(area.Int(49328), 20002);
  EXPECT_FALSE(lib.Take(17).Found);
  EXPECT_TRUE(lib.Take(18).Found);
  producer.Send(0);
  EXPECT_EQ(producer.Wait(), 0);
}

// Several processes storing and taking at once: every value is stored once and taken once.
TEST_F(StellanTest, ConcurrentStoresAndTakes) {
  constexpr int kProcesses = 4, kEach = 300;
  std::vector<std::unique_ptr<Child>> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(std::make_unique<Child>([p](Child& self) {
      Library lib;
      self.Receive();
      int stored = 0;
      for (int i = 0; i < kEach; ++i) stored += lib.Store(p * kEach + i, i);
      self.Send(stored);
      self.Receive();
      // Everyone takes from all keys; each value goes to exactly one process.
      int32_t taken = 0, keySum = 0;
      for (int key = 0; key < kProcesses * kEach; ++key) {
        if (lib.Take(key).Found) {
          ++taken;
          keySum += key;
        }
      }
      self.Send(taken);
      self.Send(keySum);
    }));
  }
  for (auto& c : children) c->Send(1);
  for (auto& c : children) EXPECT_EQ(c->Receive(), kEach);
  for (auto& c : children) c->Send(1);
  int32_t taken = 0, keySum = 0;
  for (auto& c : children) {
    taken += c->Receive();
    keySum += c->Receive();
  }
  EXPECT_EQ(taken, kProcesses * kEach);
  EXPECT_EQ(keySum, (kProcesses * kEach - 1) * kProcesses * kEach / 2);
  for (auto& c : children) EXPECT_EQ(c->Wait(), 0);
}

// The server puts messages into a client's slot one after another and the client reads
// each in turn; the client leaves a flash item that the server reads.
TEST_F(StellanTest, MessagesAndFlashItemsBetweenProcesses) {
  Child client([](Child& self) {
    Library lib;
    int32_t slot = lib.Connect(3, "klient", nullptr, nullptr);
    self.Send(slot);
    for (int32_t step = self.Receive(); step != 0; step = self.Receive()) {
      int32_t code = -1;
      char text[300] = {};
      lib.GetMessage(slot, &code, text, 299);
      self.Send(code);
      self.SendText(text);
    }
    lib.PutFlashItem(slot, "blysk", nullptr, 11, -22);
    self.Send(1);
    self.Receive();
  });
  const int32_t slot = client.Receive();
  ASSERT_EQ(slot, 0);

  Library lib;
  const char* texts[] = {"pierwszy", "drugi", "", "czwarty"};
  for (int i = 0; i < 4; ++i) {
    lib.PutMessage(slot, 100 + i, i == 2 ? nullptr : texts[i]);
    client.Send(1);
    EXPECT_EQ(client.Receive(), 100 + i);
    EXPECT_EQ(client.ReceiveText(), texts[i]);
  }
  client.Send(0);
  ASSERT_EQ(client.Receive(), 1);
  char text1[10] = "?", text2[10] = "?";
  int32_t value1 = 0, value2 = 0;
  lib.GetFlashItem(slot, text1, 9, text2, 9, &value1, &value2);
  EXPECT_STREQ(text1, "blysk");
  EXPECT_STREQ(text2, "");
  EXPECT_EQ(value1, 11);
  EXPECT_EQ(value2, -22);
  lib.GetFlashItem(slot, text1, 2, nullptr, 9, nullptr, &value2);
  EXPECT_STREQ(text1, "bl");
  client.Send(0);
  EXPECT_EQ(client.Wait(), 0);
}
