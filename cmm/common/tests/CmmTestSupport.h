#pragma once
// What the tests of both communication modules use alike: progress events, test data,
// the whole-file sequences a driver runs, and the file-session checks that every
// module has to pass against a simulated device. Module is a set of bound exports
// (OrxModule, KelvaneModule).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ModuleInterface.h"
#include "SimDevice.h"

using Bytes = std::vector<uint8_t>;
using Events = std::vector<std::pair<int, double>>;

// Progress events of one device, as the module reports them.
struct EventLog {
  std::mutex Mutex;
  Events List;
  static void Callback(int32_t, intptr_t userData, int32_t ev, double value) {
    auto* log = reinterpret_cast<EventLog*>(userData);
    std::lock_guard lock(log->Mutex);
    log->List.emplace_back(ev, value);
  }
  Events Take() {
    std::lock_guard lock(Mutex);
    return std::exchange(List, {});
  }
};

// The pipe a module's frame trace ("TRACE") writes to, as the driver's message pipe is:
// its lines so far, each without its line end.
class TracePipe {
public:
  TracePipe() {
    EXPECT_EQ(::pipe2(FFds, O_NONBLOCK | O_CLOEXEC), 0);
  }
  ~TracePipe() {
    ::close(FFds[0]);
    ::close(FFds[1]);
  }
  TracePipe(const TracePipe&) = delete;
  TracePipe& operator=(const TracePipe&) = delete;
  std::string Fd() const { return std::to_string(FFds[1]); }
  std::vector<std::string> Lines() {
    char buf[4096];
    for (ssize_t n; (n = ::read(FFds[0], buf, sizeof buf)) > 0;) FText.append(buf, static_cast<size_t>(n));
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = FText.find("\\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(FText.substr(start, end - start));
    FText.erase(0, start);
    return lines;
  }

private:
  int FFds[2] = {-1, -1};
  std::string FText;
};

// A text as a request carries it: its bytes and the terminating zero.
inline Bytes WithZero(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

inline Bytes Joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes Pattern(size_t n, uint32_t seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    b[i] = static_cast<uint8_t>(seed >> 16);
  }
  return b;
}

// Open for writing, write, close; -1000 when the device took fewer bytes than given.
template <class Module>
int WriteSessionFile(Module& M, int32_t AccId, int32_t Ses, const std::string& name, const Bytes& data) {
  uint8_t nr = 0;
  int r = M.SeOpenFile(AccId, Ses, name.c_str(), 'W', &nr);
  if (r != 0) return r;
  int32_t cnt = static_cast<int32_t>(data.size());
  r = M.SeWriteFile(AccId, Ses, nr, data.data(), &cnt);
  int c = M.SeCloseFile(AccId, Ses, nr);
  if (r == 0 && cnt != static_cast<int32_t>(data.size())) return -1000;
  return r != 0 ? r : c;
}

// Open for reading, size, read all, close.
template <class Module>
int ReadSessionFile(Module& M, int32_t AccId, int32_t Ses, const std::string& name, Bytes& out) {
  uint8_t nr = 0;
  int r = M.SeOpenFile(AccId, Ses, name.c_str(), 'R', &nr);
  if (r != 0) return r;
  int32_t size = 0;
  r = M.SeGetFileSize(AccId, Ses, nr, &size);
  out.assign(static_cast<size_t>(size), 0);
  int32_t cnt = size;
  if (r == 0) r = M.SeReadFile(AccId, Ses, nr, out.data(), &cnt);
  out.resize(static_cast<size_t>(cnt));
  int c = M.SeCloseFile(AccId, Ses, nr);
  return r != 0 ? r : c;
}

// With the 3000 bytes of data just written to "A:\DATA\REC.DAT": the file reads back
// whole (its name in any case), its identity by number equals the one by name and the
// device's, a seek 100 bytes before the end reads the last 100 bytes, and writing the
// file again gives it a new identity (it then holds Pattern(10)).
template <class Module>
void ExpectReadBackIdentityAndSeek(Module& M, int32_t AccId, int32_t Ses, corvanta::sim::SimDevice& Dev,
                                   const Bytes& data) {
  ASSERT_EQ(data.size(), 3000u);
  Bytes back;
  ASSERT_EQ(ReadSessionFile(M, AccId, Ses, "a:\\data\\rec.dat", back), 0);
  EXPECT_EQ(back, data);
  uint8_t nr = 0;
  ASSERT_EQ(M.SeOpenFile(AccId, Ses, "A:\\DATA\\REC.DAT", 'R', &nr), 0);
  TSeGuid g1{}, g2{};
  ASSERT_EQ(M.SeGetGuid(AccId, Ses, nr, &g1), 0);
  ASSERT_EQ(M.SeGetGuidEx(AccId, Ses, "A:\\DATA\\REC.DAT", &g2), 0);
  EXPECT_EQ(g1.d1, g2.d1);
  EXPECT_EQ(g1.d2, g2.d2);
  EXPECT_EQ(g1.d1, Dev.FileGuid("A:\\DATA\\REC.DAT")->d1);
  EXPECT_EQ(g1.d2, Dev.FileGuid("A:\\DATA\\REC.DAT")->d2);
  int32_t pos = 0;
  ASSERT_EQ(M.SeSeek(AccId, Ses, nr, -100, 2, &pos), 0);
  EXPECT_EQ(pos, 2900);
  uint8_t tail[200];
  int32_t cnt = 200;
  ASSERT_EQ(M.SeReadFile(AccId, Ses, nr, tail, &cnt), 0);
  EXPECT_EQ(cnt, 100);
  EXPECT_EQ(Bytes(tail, tail + 100), Bytes(data.end() - 100, data.end()));
  ASSERT_EQ(M.SeCloseFile(AccId, Ses, nr), 0);
  ASSERT_EQ(WriteSessionFile(M, AccId, Ses, "A:\\DATA\\REC.DAT", Pattern(10)), 0);
  ASSERT_EQ(M.SeGetGuidEx(AccId, Ses, "A:\\DATA\\REC.DAT", &g2), 0);
  EXPECT_FALSE(g1.d1 == g2.d1 && g1.d2 == g2.d2);  // every write gives a new identity
}

// With "A:\DATA\REC.DAT" on the device: its folder lists it first, the drives are the
// simulator's, the shell words RENAME and DELFILE rename and delete it, and opening the
// deleted file gives Missing (the module's code for the device's status -17) and no
// file number.
template <class Module>
void ExpectListingDrivesAndShellWords(Module& M, int32_t AccId, int32_t Ses, corvanta::sim::SimDevice& Dev,
                                      int Missing) {
  char dir[1000];
  ASSERT_EQ(M.SeGetDir(AccId, Ses, "A:\\DATA\\*.*", 0, dir, 999), 0);
  EXPECT_EQ(std::string(dir).substr(0, 19), "REC      DAT      F");
  char drives[21];
  ASSERT_EQ(M.SeGetDrvList(AccId, Ses, drives), 0);
  EXPECT_STREQ(drives, "A:M:F:H:B:");
  char out[200];
  ASSERT_EQ(M.SeShell(AccId, Ses, "RENAME=\"A:\\DATA\\REC.DAT\",\"A:\\DATA\\OLD.DAT\"", out, 199), 0);
  EXPECT_TRUE(Dev.FileText("A:\\DATA\\OLD.DAT"));
  ASSERT_EQ(M.SeShell(AccId, Ses, "DELFILE=\"A:\\DATA\\OLD.DAT\"", out, 199), 0);
  EXPECT_FALSE(Dev.FileText("A:\\DATA\\OLD.DAT"));
  uint8_t nr = 0;
  EXPECT_EQ(M.SeOpenFile(AccId, Ses, "A:\\DATA\\OLD.DAT", 'R', &nr), Missing);
  EXPECT_EQ(nr, 255);
}

// A device that takes nothing of a write: the write ends with Code instead of spinning,
// counts nothing written, and the file still closes.
template <class Module>
void ExpectWriteEndsWhenNothingIsTaken(Module& M, int32_t AccId, int32_t Ses, corvanta::sim::SimDevice& Dev,
                                       int Code) {
  Dev.SetMaxWritePart(0);
  uint8_t nr = 0;
  ASSERT_EQ(M.SeOpenFile(AccId, Ses, "B:\\NONE.BIN", 'W', &nr), 0);
  Bytes data = Pattern(100);
  int32_t cnt = 100;
  EXPECT_EQ(M.SeWriteFile(AccId, Ses, nr, data.data(), &cnt), Code);
  EXPECT_EQ(cnt, 0);
  EXPECT_EQ(M.SeCloseFile(AccId, Ses, nr), 0);
}

// The module's text of a code; Known, when given, gets what GetErrStr returned.
template <class Module>
std::string ModuleErrStr(Module& M, int32_t AccId, int32_t Code, int32_t* Known = nullptr) {
  char buf[301] = {};
  const int32_t k = M.GetErrStr(AccId, Code, buf, 300);
  if (Known) *Known = k;
  return buf;
}
