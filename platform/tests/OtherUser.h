#pragma once
// Acting as other users in a test (root only): a process of one user does a piece of work
// and says what went wrong, and one of another exchanges two names until it is stopped.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <grp.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <exception>
#include <new>
#include <functional>
#include <string>

inline void BecomeUser(uid_t User) {
  if (setgroups(0, nullptr) != 0 || setresgid(User, User, User) != 0 || setresuid(User, User, User) != 0) _exit(3);
}

// Runs Work in a process of User; what it returns (empty when all went as it should),
// with how the process ended when it did not end well.
inline std::string AsUser(uid_t User, const std::function<std::string()>& Work) {
  int answer[2];
  if (pipe(answer) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(answer[0]);
    BecomeUser(User);
    std::string said;
    try {
      said = Work();
    } catch (const std::exception& e) {
      said = std::string("raised: ") + e.what();
    }
    (void)!write(answer[1], said.data(), said.size());
    _exit(0);
  }
  close(answer[1]);
  std::string said;
  char buf[4096];
  for (ssize_t n; (n = read(answer[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  close(answer[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) said += " (ended with " + std::to_string(status) + ")";
  return said;
}

// A process of User that exchanges the names A and B over and over; kill it to stop.
inline pid_t ExchangeNamesAs(uid_t User, const std::string& A, const std::string& B) {
  const pid_t pid = fork();
  if (pid == 0) {
    BecomeUser(User);
    for (long i = 0; i < 200000000L; ++i)
      if (renameat2(AT_FDCWD, A.c_str(), AT_FDCWD, B.c_str(), RENAME_EXCHANGE) != 0) _exit(4);
    _exit(0);
  }
  return pid;
}

// The same exchanging process, which can also be held with both names in their places.
// A race test holds it for some of its tries so that the program's progress is certain
// whatever the scheduler does, while the other tries still meet the exchanged names.
// Pause and Resume may be called from a process forked after this one was made (the
// victim's), since the requests travel through a shared flag and pipes that it inherits.
class TNameExchanger {
public:
  TNameExchanger(uid_t User, const std::string& A, const std::string& B) {
    void* shared = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED || pipe(FStill) != 0 || pipe(FGo) != 0) return;
    FHold = new (shared) std::atomic<int>(0);
    FPid = fork();
    if (FPid == 0) Exchange(User, A, B);
  }
  TNameExchanger(const TNameExchanger&) = delete;
  TNameExchanger& operator=(const TNameExchanger&) = delete;
  ~TNameExchanger() {
    Stop();
    for (int fd : {FStill[0], FStill[1], FGo[0], FGo[1]})
      if (fd >= 0) close(fd);
    if (FHold) munmap(FHold, sizeof(std::atomic<int>));
  }

  bool Started() const { return FPid > 0; }

  // Waits (10 s at most) until the exchanger stands still with A and B in their places, or
  // with one of them gone (taken away by the victim, or not made yet).
  bool Pause() {
    FHold->store(1);
    pollfd p{FStill[0], POLLIN, 0};
    char c;
    const bool still = poll(&p, 1, 10000) == 1 && read(FStill[0], &c, 1) == 1;
    FHold->store(0);
    return still;
  }
  void Resume() { (void)!write(FGo[1], "g", 1); }

  // Ends the exchanger, the names put back where they were when it answers.
  void Stop() {
    if (FPid <= 0) return;
    Pause();
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
    FPid = -1;
  }

private:
  [[noreturn]] void Exchange(uid_t User, const std::string& A, const std::string& B) {
    BecomeUser(User);
    bool exchanged = false, missing = false;
    for (long i = 0; i < 200000000L; ++i) {
      if (FHold->load(std::memory_order_relaxed) && (!exchanged || missing)) {
        char c;
        (void)!write(FStill[1], "s", 1);
        if (read(FGo[0], &c, 1) != 1) _exit(5);
      }
      // A name taken away is tried again until it is back.
      missing = renameat2(AT_FDCWD, A.c_str(), AT_FDCWD, B.c_str(), RENAME_EXCHANGE) != 0;
      if (missing && errno != ENOENT) _exit(4);
      if (!missing) exchanged = !exchanged;
    }
    _exit(0);
  }

  pid_t FPid = -1;
  std::atomic<int>* FHold = nullptr;
  int FStill[2] = {-1, -1};  // the exchanger says it stands still
  int FGo[2] = {-1, -1};     // it may go on
};
