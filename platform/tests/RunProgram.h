#pragma once
// Runs a built program of the suite as a user does from a terminal without a display:
// no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM in its environment. Gives its status
// and what it wrote on each stream; one that does not end within the bound is killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

struct TProgramRun {
  bool Ended = false;  // by itself, with a status
  int Status = -1;
  std::string Out, Err;
};

inline TProgramRun RunProgramWithoutDisplay(const std::string& Program, std::vector<std::string> Args,
                                            std::chrono::seconds Bound = std::chrono::seconds(60)) {
  TProgramRun run;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    const std::string name = var.substr(0, var.find('='));
    if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM") env.push_back(var);
  }
  Args.insert(Args.begin(), Program);
  std::vector<char*> argv, envp;
  for (std::string& a : Args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, Program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  if (spawned == 0) {
    // Both streams to their end, within the bound.
    const auto deadline = std::chrono::steady_clock::now() + Bound;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&run.Out, &run.Err};
    int open = 2;
    while (open > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || poll(fds, 2, static_cast<int>(left.count())) <= 0) break;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        const ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
          texts[i]->append(buf, static_cast<size_t>(n));
        } else {
          fds[i].fd = -1;
          --open;
        }
      }
    }
    if (open > 0) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    run.Ended = open == 0 && WIFEXITED(status);
    if (WIFEXITED(status)) run.Status = WEXITSTATUS(status);
  }
  close(out[0]);
  close(err[0]);
  return run;
}

// A command line and the program's answer to it: its status, texts its standard output
// must hold (none: that output is empty) and its whole standard error.
struct TSwitchAnswer {
  std::vector<std::string> Args;
  int Status;
  std::vector<std::string> Out;
  std::string Err;
};

inline void ExpectSwitchAnswers(const std::string& Program, const std::vector<TSwitchAnswer>& Cases) {
  for (const TSwitchAnswer& c : Cases) {
    const TProgramRun run = RunProgramWithoutDisplay(Program, c.Args);
    const std::string args = ::testing::PrintToString(c.Args);
    ASSERT_TRUE(run.Ended) << args;
    EXPECT_EQ(run.Status, c.Status) << args << run.Err;
    for (const std::string& text : c.Out) EXPECT_NE(run.Out.find(text), std::string::npos) << args << text;
    if (c.Out.empty()) {
      EXPECT_EQ(run.Out, "") << args;
    }
    EXPECT_EQ(run.Err, c.Err) << args;
  }
}
