// Fuzz target of the exchange's shared area as another process of the user may have left
// it: any bytes in the area file must let every operation answer within its bounds,
// never a crash, a read past a field, a text longer than the caller's buffer or a hang.
// The area file is made from the input in a runtime folder of this run, and the library
// attaches to it, asks it all it can, connects, stores and takes values, registers a
// server and leaves; then no slot or server of this process is left in the area.
//
// The input: a byte of options (bit 0: the values' table is filled up first, so that a
// value stored must purge old ones; bit 1: this process registers a server), a byte of
// the caller's buffer length (0 to 255), then pieces of the area: an offset (3 bytes,
// big-endian, taken modulo the area's size), a length (2 bytes, big-endian) and as many
// bytes (the last cut where the input ends), written over an area of zeros. The texts
// "$PID" in a piece become this process's id (4 bytes, little-endian), so that slots
// and servers of a live process can be given.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Exchange.h"
#include "FuzzFolder.h"

using namespace corvanta;

namespace {

enum : uint8_t { cFillValues = 1, cServer = 2 };
const char kPrefix[] = "fuzz";

void Check(bool Holds) {
  if (!Holds) __builtin_trap();
}

std::string AreaFile() {
  char path[4096];
  Check(StellanPath(kPrefix, STELLAN_AREA_NAME, 0, 0, path, sizeof path) != 0);
  return path;
}

// The area of the input, as a file the library finds in place.
void WriteArea(const uint8_t* Data, size_t Size, bool FillValues) {
  std::vector<uint8_t> area(STELLAN_AREA_SIZE, 0);
  if (FillValues) {
    auto* values = reinterpret_cast<XchgValueEntry*>(area.data() + STELLAN_VALUES_OFFSET);
    for (int i = 0; i < STELLAN_VALUE_COUNT; ++i) {
      values[i].Used = 1;
      values[i].Key = i;
    }
  }
  const int32_t pid = getpid();
  for (size_t at = 0; at + 5 <= Size;) {
    const size_t offset = ((size_t(Data[at]) << 16) | (size_t(Data[at + 1]) << 8) | Data[at + 2]) % area.size();
    const size_t len = std::min({(size_t(Data[at + 3]) << 8) | Data[at + 4], Size - at - 5, area.size() - offset});
    std::memcpy(area.data() + offset, Data + at + 5, len);
    for (size_t p = offset; p + 4 <= offset + len; ++p)
      if (std::memcmp(area.data() + p, "$PID", 4) == 0) std::memcpy(area.data() + p, &pid, 4);
    at += 5 + len;
  }
  const std::string file = AreaFile();
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Check(fd >= 0);
  Check(write(fd, area.data(), area.size()) == ssize_t(area.size()));
  close(fd);
}

// A caller's buffer of Len characters and its zero, checked once written.
class TBuffer {
public:
  explicit TBuffer(int32_t Len) : FLen(Len), FBytes(size_t(Len) + 1, '\x7F') {}
  char* Data() { return FBytes.data(); }
  int32_t Len() const { return FLen; }
  void CheckWritten() const { Check(std::memchr(FBytes.data(), 0, FBytes.size()) != nullptr); }

private:
  int32_t FLen;
  std::vector<char> FBytes;
};

// Everything one may ask of the area without changing it, each slot's answers included.
void AskAll(Exchange& X, int32_t Len) {
  Check(X.GetClientCnt() >= 0 && X.GetClientCnt() <= STELLAN_SLOT_COUNT);
  TNetTabInfo info{};
  X.GetNetTabInfo(&info);
  Check(info.Capacity == STELLAN_VALUE_COUNT && info.Count >= 0 && info.Count <= STELLAN_VALUE_COUNT);
  TBuffer name(Len);
  X.GetSvrName(name.Data(), name.Len());
  name.CheckWritten();
  (void)X.GetSvrHandle();
  for (int32_t slot = -1; slot <= STELLAN_SLOT_COUNT; ++slot) {
    int32_t pid = 0, handle = 0, code = 0, v1 = 0, v2 = 0;
    TBuffer t1(Len), t2(Len), t3(Len), message(Len), flash1(Len), flash2(Len);
    const int32_t r = X.GetCliInfo(slot, &pid, &handle, t1.Data(), t1.Len(), t2.Data(), t2.Len(), t3.Data(), t3.Len());
    if (r == STELLAN_OK) {
      t1.CheckWritten();
      t2.CheckWritten();
      t3.CheckWritten();
    }
    X.GetMessage(slot, &code, message.Data(), message.Len());
    X.GetFlashItem(slot, flash1.Data(), flash1.Len(), flash2.Data(), flash2.Len(), &v1, &v2);
    (void)X.GetClientHandle(slot);
  }
}

// Values taken by the keys the area holds (the first few), and by one it lacks.
void TakeValues(Exchange& X, const uint8_t* Area, int32_t Len) {
  std::vector<int32_t> keys{-1};
  const auto* values = reinterpret_cast<const XchgValueEntry*>(Area + STELLAN_VALUES_OFFSET);
  for (int i = 0; i < STELLAN_VALUE_COUNT && keys.size() < 8; ++i)
    if (values[i].Used == 1) keys.push_back(values[i].Key);
  for (int32_t key : keys) {
    TBuffer text(Len), text2(Len);
    TNetValue v{0, 0, text.Data(), text.Len(), text2.Data(), text2.Len(), 0, 0, 0};
    if (X.GetNetValue(key, &v)) {
      text.CheckWritten();
      text2.CheckWritten();
    }
  }
}

// The slots and server registration of this process left in the area file.
bool OwnEntriesLeft() {
  const int fd = open(AreaFile().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;  // the last user removed it
  XchgHeader header{};
  std::vector<XchgClientSlot> slots(STELLAN_SLOT_COUNT);
  const bool read = pread(fd, &header, sizeof header, 0) == ssize_t(sizeof header) &&
                    pread(fd, slots.data(), slots.size() * sizeof(XchgClientSlot), STELLAN_SLOTS_OFFSET) ==
                        ssize_t(slots.size() * sizeof(XchgClientSlot));
  close(fd);
  Check(read);
  const int32_t pid = getpid();
  return header.ServerProcessId == pid ||
         std::any_of(slots.begin(), slots.end(), [pid](const XchgClientSlot& s) { return s.ProcessId == pid; });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The area, its semaphore and the servers' endpoints in a folder of this run alone.
  fuzz::UseFuzzFolderAsHome("exchangefuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t options = data[0];
  const int32_t len = data[1];
  WriteArea(data + 2, size - 2, options & cFillValues);
  std::vector<uint8_t> area(STELLAN_AREA_SIZE);
  {
    const int fd = open(AreaFile().c_str(), O_RDONLY | O_CLOEXEC);
    Check(fd >= 0 && pread(fd, area.data(), area.size(), 0) == ssize_t(area.size()));
    close(fd);
  }
  {
    Exchange x(kPrefix);
    if (!x.Load()) return 0;
    AskAll(x, len);
    TakeValues(x, area.data(), len);
    const int32_t slot = x.Connect(7, "one", "two", "three");
    Check(slot == STELLAN_CLIENT_EXCEED || (slot >= 0 && slot < STELLAN_SLOT_COUNT));
    if (slot >= 0) {
      x.PutMessage(slot, 5, "message");
      x.PutFlashItem(slot, "flash", "item", 1, 2);
      x.SetReplyTxt(slot, "reply");
    }
    if (options & cServer) (void)x.SetSvr(-1, "fuzz server");
    const std::string text(100, 'v');
    TNetValue v{0, 42, const_cast<char*>(text.c_str()), 0, const_cast<char*>(text.c_str()), 0, 1, 2, 3};
    (void)x.SetNetValue(1234, &v);
    AskAll(x, len);
    TBuffer reply(len);
    (void)x.LogicEQ(slot, reply.Data(), reply.Len());
    reply.CheckWritten();
    if (slot >= 0) (void)x.DisConnect(slot);
    x.Unload();
  }
  Check(!OwnEntriesLeft());
  unlink(AreaFile().c_str());
  return 0;
}
