#pragma once
// Helpers for the Stellan tests: the real library loaded from the installation folder,
// forked processes that talk to the test through pipes, a server endpoint, and a raw
// view of the shared area. Every test runs under a name prefix of its own.
#include "Stellan.h"

#include <gtest/gtest.h>
#include <semaphore.h>

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

namespace stellantest {

// Stellan.so loaded with dlopen; loading attaches this process, destruction detaches it.
class Library {
public:
  Library();
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  decltype(&::Connect) Connect;
  decltype(&::DisConnect) DisConnect;
  decltype(&::LogicEQ) LogicEQ;
  decltype(&::CommStart) CommStart;
  decltype(&::CommStop) CommStop;
  decltype(&::GetNetValue) GetNetValue;
  decltype(&::GetMessage) GetMessage;
  decltype(&::GetFlashItem) GetFlashItem;
  decltype(&::SetSvr) SetSvr;
  decltype(&::GetSvrHandle) GetSvrHandle;
  decltype(&::GetSvrName) GetSvrName;
  decltype(&::GetClientCnt) GetClientCnt;
  decltype(&::GetClientHandle) GetClientHandle;
  decltype(&::GetCliInfo) GetCliInfo;
  decltype(&::SetReplyTxt) SetReplyTxt;
  decltype(&::SetNetValue) SetNetValue;
  decltype(&::GetNetTabInfo) GetNetTabInfo;
  decltype(&::PutMessage) PutMessage;
  decltype(&::PutFlashItem) PutFlashItem;
  decltype(&::GetErrorStr) GetErrorStr;

  // Convenience wrappers over the raw exports.
  std::string Text(int32_t slot, int which);  // text 1..3 through GetCliInfo
  bool Store(int32_t key, int32_t value, const char* text = "", const char* text2 = "");
  struct Taken {
    bool Found = false;
    int32_t Value = 0;
    std::string Text, Text2;
    int32_t Int1 = 0, Int2 = 0, Int3 = 0;
  };
  Taken Take(int32_t key, int32_t textLen = 80, int32_t text2Len = 40);
  int32_t Count();  // GetNetTabInfo's Count

private:
  void* Handle_ = nullptr;
};

// A forked process running body. Both sides exchange 32-bit numbers through pipes:
// in the body, Send/Receive talk to the test; in the test, to the child.
class Child {
public:
  explicit Child(std::function<void(Child&)> body);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void Send(int32_t value);
  // Fails the test (or ends the child) when nothing comes within timeoutMs.
  int32_t Receive(int timeoutMs = 20000);
  void SendText(const std::string& text);
  std::string ReceiveText();
  // The exit status (0 when the body returned), or 128 + signal.
  int Wait();
  void Kill();
  pid_t Pid() const { return Pid_; }

private:
  pid_t Pid_ = -1;
  int In_ = -1;
  int Out_ = -1;
  bool Waited_ = false;
};

// A server endpoint that the test reads notifications from.
class Server {
public:
  explicit Server(int32_t id);
  ~Server();
  int32_t Id() const { return Id_; }
  // The next notification; Msg 0 when none came within timeoutMs.
  StellanNotification Next(int timeoutMs = 10000);
  // Answers a notification that waits.
  void Answer(const StellanNotification& n, int32_t answer);
  // True when no notification arrives within ms.
  bool Quiet(int ms = 300);

private:
  int32_t Id_;
  int Fd_ = -1;
};

// The shared area mapped by the test itself, for checking bytes at their offsets.
class AreaView {
public:
  AreaView();  // maps the area of the current prefix; fails the test when absent
  ~AreaView();
  uint8_t* Bytes() const { return Bytes_; }
  int32_t Int(size_t offset) const;
  void SetInt(size_t offset, int32_t value);
  std::string Field(size_t offset, size_t width) const;  // bytes up to the first zero

private:
  uint8_t* Bytes_ = nullptr;
};

// True when the area of the current prefix exists.
bool AreaExists();
std::string AreaName();
std::string SemaphoreName();
// The semaphore file mapped by the test (SEM_FAILED when absent); unmap sizeof(sem_t).
sem_t* MapSemaphore();
uint32_t NowTick();

// Every test gets its own name prefix; the named objects are removed afterwards.
class StellanTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace stellantest
