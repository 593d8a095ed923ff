#pragma once
// A test talks to a simulated device through the real module over loopback.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OrxFrame.h"
#include "OrxModule.h"
#include "OrxSimulator.h"

using Bytes = std::vector<uint8_t>;

// Progress events of one device, as the module reports them.
struct EventLog {
  std::mutex Mutex;
  std::vector<std::pair<int, double>> Events;
  static void Callback(int32_t, intptr_t userData, int32_t ev, double value) {
    auto* log = reinterpret_cast<EventLog*>(userData);
    std::lock_guard lock(log->Mutex);
    log->Events.emplace_back(ev, value);
  }
  std::vector<std::pair<int, double>> Take() {
    std::lock_guard lock(Mutex);
    return std::exchange(Events, {});
  }
};

inline Bytes Pattern(size_t n, uint32_t seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    b[i] = static_cast<uint8_t>(seed >> 16);
  }
  return b;
}

class OrxTest : public ::testing::Test {
protected:
  OrxModule M;
  corvanta::sim::SimDevice Dev;
  std::unique_ptr<corvanta::sim::OrxSimulator> Sim;
  int32_t Id = -1;
  int32_t Ses = 0;
  EventLog Log;

  void Start(corvanta::sim::SimOptions options = {}) {
    ASSERT_TRUE(M.Loaded());
    Sim = std::make_unique<corvanta::sim::OrxSimulator>(Dev, options);
    Id = M.AddDev(Sim->ConnStr().c_str());
    ASSERT_GE(Id, 1024);
    ASSERT_EQ(M.RegisterCallBackFun(Id, reinterpret_cast<intptr_t>(&Log), &EventLog::Callback), 0);
    ASSERT_EQ(M.OpenDev(Id), 0);
    Sim->ClearRequests();
  }
  void OpenSession(int channel = 0) { ASSERT_EQ(M.SeOpenSesion(Id + channel, &Ses), 0); }
  void TearDown() override {
    if (Id >= 0) M.DelDev(Id);
  }

  // The whole-file sequences a driver runs.
  int WriteFile(const std::string& name, const Bytes& data, int channel = 0) {
    uint8_t nr = 0;
    int r = M.SeOpenFile(Id + channel, Ses, name.c_str(), 'W', &nr);
    if (r != 0) return r;
    int32_t cnt = static_cast<int32_t>(data.size());
    r = M.SeWriteFile(Id + channel, Ses, nr, data.data(), &cnt);
    int c = M.SeCloseFile(Id + channel, Ses, nr);
    if (r == 0 && cnt != static_cast<int32_t>(data.size())) return -1000;
    return r != 0 ? r : c;
  }
  int ReadFile(const std::string& name, Bytes& out, int channel = 0) {
    uint8_t nr = 0;
    int r = M.SeOpenFile(Id + channel, Ses, name.c_str(), 'R', &nr);
    if (r != 0) return r;
    int32_t size = 0;
    r = M.SeGetFileSize(Id + channel, Ses, nr, &size);
    out.assign(static_cast<size_t>(size), 0);
    int32_t cnt = size;
    if (r == 0) r = M.SeReadFile(Id + channel, Ses, nr, out.data(), &cnt);
    out.resize(static_cast<size_t>(cnt));
    int c = M.SeCloseFile(Id + channel, Ses, nr);
    return r != 0 ? r : c;
  }
  std::string ErrStr(int32_t accId, int32_t code, int32_t* known = nullptr) {
    char buf[301] = {};
    int32_t k = M.GetErrStr(accId, code, buf, 300);
    if (known) *known = k;
    return buf;
  }
};
