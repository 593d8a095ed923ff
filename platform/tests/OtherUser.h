#pragma once
// Acting as other users in a test (root only): a process of one user does a piece of work
// and says what went wrong, and one of another exchanges two names until it is killed.
#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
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
