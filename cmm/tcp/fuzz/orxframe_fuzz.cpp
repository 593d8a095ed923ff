// Fuzz target of the TCP module's frame reader: whatever a device sends on its TCP
// connection, taken as the answers to one round of requests (the version query of an
// opening, memory transfers of several blocks, single reads, a file read in parts, a
// shell command, a listing and the file session's fixed answers). Never a crash, a write
// past the room given or an answer longer than it, in time that grows with the bytes.
//
// The input is the device's sends: pieces of a 16-bit big-endian length and as many
// bytes (the last one cut where the input ends). The top bit of the length sends the
// piece behind it at once; otherwise the next piece waits for the next whole request.
// When no request comes for a while (the module waits for more) or the pieces are gone,
// the device ends its side and the module meets the end of the stream.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "OrxDevice.h"
#include "OrxFrame.h"

using namespace corvanta;

namespace {

// The device's side: a socket listening on 127.0.0.1, made once.
struct TListener {
  int Fd = -1;
  uint16_t Port = 0;
  TListener() {
    Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (Fd < 0 || ::bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(Fd, 4) != 0 ||
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      __builtin_trap();
    Port = ntohs(a.sin_port);
  }
};

bool SendAll(int Fd, const uint8_t* Bytes, size_t Size) {
  for (size_t done = 0; done < Size;) {
    const ssize_t n = ::send(Fd, Bytes + done, Size - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Accepts the module's connection and answers each whole request with the input's next
// pieces; then ends its sending and reads the requests until the module closes, so that
// nothing sent is lost to a reset.
void Serve(int Listen, const uint8_t* Data, size_t Size) {
  const int fd = ::accept4(Listen, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  std::vector<uint8_t> requests;
  size_t at = 0;
  while (at < Size) {
    // A whole request, or an end when none comes.
    bool whole = false;
    while (!whole) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) break;
      uint8_t b[4096];
      const ssize_t n = ::recv(fd, b, sizeof b, 0);
      if (n <= 0) break;
      requests.insert(requests.end(), b, b + n);
      if (requests.size() >= 4 && requests.size() >= 4 + size_t(orx::GetBE32(requests.data()))) {
        requests.erase(requests.begin(), requests.begin() + 4 + long(orx::GetBE32(requests.data())));
        whole = true;
      }
    }
    if (!whole) break;
    for (bool next = true; next && at < Size;) {
      const size_t head = at + 2 <= Size ? (size_t(Data[at]) << 8 | Data[at + 1]) : 0;
      at = std::min(at + 2, Size);
      const size_t piece = std::min(head & 0x7FFF, Size - at);
      if (!SendAll(fd, Data + at, piece)) at = Size;
      at += std::min(piece, Size - at);
      next = (head & 0x8000) != 0;
    }
  }
  ::shutdown(fd, SHUT_WR);
  char sink[4096];
  while (::recv(fd, sink, sizeof sink, 0) > 0) {
  }
  ::close(fd);
}

void Check(bool Holds) {
  if (!Holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TListener listener;
  TDevice dev(1024, "127.0.0.1", listener.Port);
  if (dev.Sock().OpenLink() != 0) return 0;
  std::thread device(Serve, listener.Fd, data, size);
  dev.DetectProtocol();

  // Transfers of several blocks on either channel, and two single reads of one length.
  std::vector<uint8_t> mem(8192 + 106);
  dev.ReadMem(0, mem.data(), 0x1000, int32_t(mem.size()));
  dev.ReadMem(1, mem.data(), 0, 300);
  uint8_t small[16];
  dev.ReadMem(0, small, 0x10, sizeof small);
  dev.ReadMem(0, small, 0x20, sizeof small);
  char status[6];
  int32_t value = 0;
  dev.ReadS(status, value);
  uint8_t ctrl = 0;
  dev.ReadCtrl(0, 1, ctrl);

  // A file session: fixed answers, a file in parts, a shell command and a listing.
  int32_t ses = 0;
  dev.SeOpenSesion(0, "fuzz", ses);
  uint8_t nr = 0;
  dev.SeOpenFile(0, ses, "A:\\REC.DAT", 'R', nr);
  int32_t fileSize = 0;
  dev.SeGetFileSize(0, ses, nr, fileSize);
  std::vector<uint8_t> file(3000);
  int32_t cnt = int32_t(file.size());
  dev.SeReadFile(0, ses, nr, file.data(), cnt);
  Check(cnt >= 0 && cnt <= int32_t(file.size()));
  char out[201];
  dev.SeShell(0, ses, "GETTIME", out, 200);
  std::string listing;
  dev.ReadListing(0, ses, "A:\\*.*", 0, listing);
  Check(!listing.empty() && listing.back() == '\0' && listing.size() <= size + 1);
  uint8_t flag = 0;
  int32_t len = sizeof small;
  if (dev.SeReadFileEx(0, ses, "A:\\X", 0, small, len, flag) == 0) Check(len >= 0 && len <= int32_t(sizeof small));
  dev.SeCloseFile(0, ses, nr);
  dev.Close();
  device.join();
  return 0;
}
