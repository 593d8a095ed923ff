// The registered server and the notifications it is told of.
#include "StellanSupport.h"

#include <memory>

using namespace stellantest;

namespace {

struct Expected {
  int32_t Msg, WParam, LParam, WantsAnswer;
};

void ExpectNotification(const StellanNotification& n, const Expected& e) {
  EXPECT_EQ(n.Msg, e.Msg);
  EXPECT_EQ(n.WParam, e.WParam) << n.Msg;
  EXPECT_EQ(n.LParam, e.LParam) << n.Msg;
  EXPECT_EQ(n.WantsAnswer, e.WantsAnswer) << n.Msg;
}

}  // namespace

TEST_F(StellanTest, ServerIsToldOfEveryEventAndAnswers) {
  // The client runs one step per command from the test and reports the result.
  Child client([](Child& self) {
    Library lib;
    char text[100] = {};
    for (int32_t step = self.Receive(); step != 0; step = self.Receive()) {
      switch (step) {
        case 1: self.Send(lib.Connect(9, "klient", nullptr, nullptr)); break;
        case 2: self.Send(lib.SetSvr(55, "drugi")); break;
        case 3:
          self.Send(lib.GetSvrHandle());
          lib.GetSvrName(text, 99);
          self.SendText(text);
          break;
        case 4:
          self.Send(lib.LogicEQ(0, text, 99));
          self.SendText(text);
          break;
        case 5: self.Send(lib.CommStart(0)); break;
        case 6: self.Send(lib.CommStop(0)); break;
        case 7: self.Send(lib.Take(-42).Found); break;
        case 8: self.Send(lib.DisConnect(0)); break;
        case 9: self.Send(lib.Connect(10, nullptr, nullptr, nullptr)); break;
        case 10:
          self.Send(lib.Connect(10, nullptr, "znowu", nullptr));
          self.SendText(lib.Text(0, 2));
          break;
      }
    }
  });
  const int32_t pid = client.Pid();

  Library lib;
  Server server(31);
  ASSERT_EQ(lib.SetSvr(31, "Serwer testowy"), 0);

  client.Send(1);  // Connect waits for the server's answer
  StellanNotification n = server.Next();
  ExpectNotification(n, {WM_XCHG_CONNECT, 0, pid, 1});
  server.Answer(n, 1);
  EXPECT_EQ(client.Receive(), 0);
  // Not this process's slot: nothing freed, nothing told.
  EXPECT_EQ(lib.DisConnect(0), 0);
  EXPECT_EQ(lib.GetClientHandle(0), 9);
  EXPECT_TRUE(server.Quiet());

  client.Send(2);
  EXPECT_EQ(client.Receive(), STELLAN_SERVER_DEFINED);
  client.Send(3);
  EXPECT_EQ(client.Receive(), 31);
  EXPECT_EQ(client.ReceiveText(), "Serwer testowy");

  // LogicEQ: the server leaves its reply in the slot and answers.
  for (int32_t answer : {1, 0}) {
    client.Send(4);
    n = server.Next();
    ExpectNotification(n, {WM_XCHG_LOGIC_EQ, 0, pid, 1});
    lib.SetReplyTxt(0, answer ? "tak" : "nie");
    server.Answer(n, answer);
    EXPECT_EQ(client.Receive(), answer);
    EXPECT_EQ(client.ReceiveText(), answer ? "tak" : "nie");
  }

  client.Send(5);
  EXPECT_EQ(client.Receive(), 1);
  ExpectNotification(server.Next(), {WM_XCHG_COMM, 0, 1, 0});
  client.Send(6);
  EXPECT_EQ(client.Receive(), 1);
  ExpectNotification(server.Next(), {WM_XCHG_COMM, 0, 0, 0});
  client.Send(7);
  EXPECT_EQ(client.Receive(), 0);
  ExpectNotification(server.Next(), {WM_XCHG_VALUE_REQUEST, -42, pid, 0});
  client.Send(8);
  EXPECT_EQ(client.Receive(), 1);
  ExpectNotification(server.Next(), {WM_XCHG_DISCONNECT, 0, pid, 0});

  // A server that does not answer in time: Connect still gives its slot.
  client.Send(9);
  ExpectNotification(server.Next(), {WM_XCHG_CONNECT, 0, pid, 1});
  EXPECT_EQ(client.Receive(), 0);
  // The same client handle again: the same slot, its text replaced, the server told again.
  client.Send(10);
  n = server.Next();
  ExpectNotification(n, {WM_XCHG_CONNECT, 0, pid, 1});
  server.Answer(n, 1);
  EXPECT_EQ(client.Receive(), 0);
  EXPECT_EQ(client.ReceiveText(), "znowu");

  // Unloading tells the server of each slot left behind, with process id 0.
  client.Send(0);
  ExpectNotification(server.Next(), {WM_XCHG_DISCONNECT, 0, 0, 0});
  EXPECT_EQ(client.Wait(), 0);
  EXPECT_TRUE(server.Quiet());
}

// A registration lasts until the server process leaves, normally or not.
TEST_F(StellanTest, ServerRegistrationEndsWithItsProcess) {
  auto registering = [](Child& self) {
    Library lib;
    self.Send(lib.SetSvr(200, "pierwszy"));
    self.Receive();
  };
  Child first(registering);
  ASSERT_EQ(first.Receive(), 0);
  Child crashing(registering);
  EXPECT_EQ(crashing.Receive(), STELLAN_SERVER_DEFINED);
  first.Send(0);
  EXPECT_EQ(first.Wait(), 0);

  Child second(registering);
  EXPECT_EQ(second.Receive(), 0);
  crashing.Kill();
  second.Kill();  // dies registered

  Library lib;
  char text[100] = {};
  EXPECT_EQ(lib.Connect(1, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(lib.GetSvrHandle(), -1);
  EXPECT_FALSE(lib.LogicEQ(0, text, 99));
  EXPECT_STREQ(text, "Nie uruchomiony serwer danych");
  EXPECT_EQ(lib.SetSvr(300, "trzeci"), 0);
  EXPECT_EQ(lib.GetSvrHandle(), 300);
}

// Without a server nothing is sent and the results say so.
TEST_F(StellanTest, WithoutServer) {
  Library lib;
  char text[100] = {};
  int32_t slot = lib.Connect(1, nullptr, nullptr, nullptr);
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(lib.GetSvrHandle(), -1);
  EXPECT_EQ(lib.CommStart(slot), STELLAN_TIME_OUT);
  EXPECT_EQ(lib.CommStop(slot), STELLAN_TIME_OUT);
  EXPECT_FALSE(lib.LogicEQ(slot, text, 99));
  EXPECT_STREQ(text, "Nie uruchomiony serwer danych");
  EXPECT_FALSE(lib.Take(5).Found);
  EXPECT_EQ(lib.DisConnect(slot), STELLAN_TIME_OUT);
}
