#pragma once
// What the benchmarks measure their work and its reference with, one way for all:
// CPU time (other programs on the machine disturb it less than the wall clock) and the
// heap a piece of work adds at its peak.
#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace corvanta::bench {

inline double Seconds(clockid_t Clock) {
  timespec t{};
  clock_gettime(Clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A span of the steady clock in seconds.
inline double Seconds(std::chrono::steady_clock::duration D) { return std::chrono::duration<double>(D).count(); }

// Every thread of the process.
inline double CpuSeconds() { return Seconds(CLOCK_PROCESS_CPUTIME_ID); }

// The calling thread only: a watcher or worker beside it does not count.
inline double ThreadCpuSeconds() { return Seconds(CLOCK_THREAD_CPUTIME_ID); }

// The bytes the allocator has handed out and not taken back: freed memory the
// allocator keeps would hide a piece of work's own from the resident size.
inline double HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

// The most heap in use above the start while Body runs, in bytes, sampled every Period
// by a thread of its own.
template <class Fn>
double PeakHeapAdded(Fn Body, std::chrono::microseconds Period = std::chrono::microseconds(500)) {
  const double start = HeapInUse();
  std::atomic<bool> done{false};
  std::atomic<double> peak{start};
  std::thread watch([&] {
    while (!done) {
      const double now = HeapInUse();
      if (now > peak) peak = now;
      std::this_thread::sleep_for(Period);
    }
  });
  Body();
  done = true;
  watch.join();
  return std::max(0.0, std::max(peak.load(), HeapInUse()) - start);
}

// The process's resident memory at its peak since the last reset (VmHWM), and the
// reset of that peak to the resident memory now; 0 and false where the system does not
// tell or take them.
inline double PeakResident() {
  FILE* f = std::fopen("/proc/self/status", "re");
  if (!f) return 0;
  char line[256];
  double kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1) break;
  std::fclose(f);
  return kb * 1024;
}
inline bool ResetPeakResident() {
  FILE* f = std::fopen("/proc/self/clear_refs", "we");
  if (!f) return false;
  const bool done = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && done;
}

// The most resident memory above the start while Body runs, in bytes: for work that
// makes millions of small blocks, whose heap PeakHeapAdded would walk at every look.
// Memory freed before Body and kept by the allocator may serve it unseen, as it would
// serve the program; -1 where the peak cannot be reset.
template <class Fn>
double PeakResidentAdded(Fn Body) {
  if (!ResetPeakResident()) {
    Body();
    return -1;
  }
  const double start = PeakResident();
  Body();
  return std::max(0.0, PeakResident() - start);
}

// Writes Bytes to Path as `dd bs=1M conv=fsync` does: a fresh file, writes of 1 MiB,
// fsync, close. The reference of a writer that ends with its file on disk.
inline void WriteLikeDd(const std::string& Path, const std::string& Bytes) {
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + Path);
  for (size_t at = 0; at < Bytes.size();) {
    const ssize_t n = ::write(fd, Bytes.data() + at, std::min(Bytes.size() - at, size_t(1) << 20));
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot write " + Path);
    }
    at += static_cast<size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
}

// What a program run as a process of its own cost, from its start to its end:
// CPU seconds of all its threads (user and system, start-up included), its page faults
// and its exit status. Cpu is negative when it could not be started or did not end by
// itself (Status is then -1). (Its peak memory is not told: the kernel counts the
// starting process's pages in it.)
struct TProcessCost {
  double Wall = -1, Cpu = -1, Faults = 0;
  int Status = -1;
};

inline TProcessCost RunProcess(const std::string& Program, const std::vector<std::string>& Args, const char* Dir = nullptr) {
  std::vector<std::string> all{Program};
  all.insert(all.end(), Args.begin(), Args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Its console lines would drown the benchmark's table.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (Dir) posix_spawn_file_actions_addchdir_np(&actions, Dir);
  const double start = Seconds(CLOCK_MONOTONIC);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, Program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {};
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return {};
  TProcessCost cost;
  cost.Wall = Seconds(CLOCK_MONOTONIC) - start;
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  if (!WIFEXITED(status)) return cost;
  cost.Status = WEXITSTATUS(status);
  cost.Cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  cost.Faults = double(usage.ru_minflt + usage.ru_majflt);
  return cost;
}

// Two connected TCP sockets on 127.0.0.1: the copy a link of the machine's own speed
// gives before anything is done with the bytes, the reference of the transfer benchmarks.
class TLoopbackPair {
public:
  TLoopbackPair() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    FListener = ::socket(AF_INET, SOCK_STREAM, 0);
    ::bind(FListener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(FListener, 1);
    ::getsockname(FListener, reinterpret_cast<sockaddr*>(&a), &len);
    FClient = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(FClient, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) FServer = ::accept(FListener, nullptr, nullptr);
  }
  ~TLoopbackPair() {
    for (int fd : {FClient, FServer, FListener})
      if (fd >= 0) ::close(fd);
  }
  TLoopbackPair(const TLoopbackPair&) = delete;
  TLoopbackPair& operator=(const TLoopbackPair&) = delete;

  bool Connected() const { return FServer >= 0; }

  // Sends Size bytes of Source from a thread of its own and receives them into Target;
  // the bytes received (fewer when the copy broke off).
  size_t Copy(const void* Source, void* Target, size_t Size) {
    std::thread sender([&] {
      for (size_t done = 0; done < Size;) {
        const ssize_t n = ::send(FServer, static_cast<const char*>(Source) + done, Size - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += size_t(n);
      }
    });
    size_t got = 0;
    while (got < Size) {
      const ssize_t n = ::recv(FClient, static_cast<char*>(Target) + got, Size - got, 0);
      if (n <= 0) break;
      got += size_t(n);
    }
    sender.join();
    return got;
  }

  // The same bytes sent the way a request/answer protocol sends them: a request of
  // RequestSize bytes, then an answer of a Header and at most Part bytes, the next request
  // only once the answer is in (both sides without Nagle's delay, as a device link is
  // driven). The least such a transfer takes over this link, the handing back and forth
  // included; the bytes of Source received.
  size_t Exchange(const void* Source, void* Target, size_t Size, size_t Part, size_t RequestSize, size_t Header) {
    int one = 1;
    for (int fd : {FClient, FServer}) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::thread device([&] {
      std::vector<char> request(RequestSize), answer(Header + Part);
      for (size_t done = 0; done < Size && Whole(FServer, request.data(), RequestSize, false);) {
        const size_t n = std::min(Part, Size - done);
        std::copy_n(static_cast<const char*>(Source) + done, n, answer.data() + Header);
        if (!Whole(FServer, answer.data(), Header + n, true)) return;
        done += n;
      }
    });
    std::vector<char> request(RequestSize), header(Header);
    size_t got = 0;
    while (got < Size) {
      const size_t n = std::min(Part, Size - got);
      if (!Whole(FClient, request.data(), RequestSize, true) || !Whole(FClient, header.data(), Header, false) ||
          !Whole(FClient, static_cast<char*>(Target) + got, n, false))
        break;
      got += n;
    }
    device.join();
    return got;
  }

private:
  // Sends or receives Size bytes whole; false when the link broke off.
  static bool Whole(int Fd, char* Buf, size_t Size, bool Send) {
    for (size_t done = 0; done < Size;) {
      const ssize_t n = Send ? ::send(Fd, Buf + done, Size - done, MSG_NOSIGNAL) : ::recv(Fd, Buf + done, Size - done, 0);
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }

  int FListener = -1, FClient = -1, FServer = -1;
};

}  // namespace corvanta::bench
