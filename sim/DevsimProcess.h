#pragma once
// devsim as a child process for tests: started with its arguments, read until it prints
// its TCP port (or another last line), stopped with SIGTERM when the object goes. The
// lines it prints before ("recordings 3", "ftp port 40211") are kept as numbers by their
// words, and as text. A devsim that started serving and then ends with a non-zero status
// found a fault in itself on its way out (a sanitizer's report): that fails the test.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace corvanta::sim {

class DevsimProcess {
public:
  // Reads the lines until one that starts with LastLine.
  DevsimProcess(const std::string& Program, std::vector<std::string> Args, const std::string& LastLine = "tcp port ") {
    Args.insert(Args.begin(), Program);
    std::vector<char*> argv;
    for (std::string& a : Args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    const pid_t parent = getpid();
    FPid = fork();
    if (FPid == 0) {
      // A test program that dies without its destructors must not leave devsim
      // serving, holding the test runner's output open until its time-out.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execv(Program.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    FOut = fdopen(out[0], "r");
    char line[512];
    while (FOut && std::fgets(line, sizeof line, FOut)) {
      std::string text(line);
      text.erase(text.find_last_not_of('\n') + 1);
      FLines.push_back(text);
      const size_t space = text.find_last_of(' ');
      if (space != std::string::npos) FValues[text.substr(0, space)] = std::atoi(text.c_str() + space + 1);
      if (text.compare(0, 9, "tcp port ") == 0) Port = uint16_t(FValues["tcp port"]);
      if (text.compare(0, LastLine.size(), LastLine) == 0) {
        FServed = true;
        break;
      }
    }
  }
  ~DevsimProcess() {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      int status = 0;
      if (waitpid(FPid, &status, 0) == FPid && FServed && WIFEXITED(status) && WEXITSTATUS(status) != 0)
        ADD_FAILURE() << "devsim ended with status " << WEXITSTATUS(status) << " (see its error output)";
    }
    if (FOut) std::fclose(FOut);
  }
  DevsimProcess(const DevsimProcess&) = delete;
  DevsimProcess& operator=(const DevsimProcess&) = delete;

  // The number printed after Key ("ftp port"); 0 when devsim printed no such line.
  int Value(const std::string& Key) const {
    auto it = FValues.find(Key);
    return it == FValues.end() ? 0 : it->second;
  }
  // The lines read, without their line ends.
  const std::vector<std::string>& Lines() const { return FLines; }
  uint16_t Port = 0;  // 0: devsim did not start (or printed no TCP port)

private:
  pid_t FPid = -1;
  FILE* FOut = nullptr;
  bool FServed = false;  // its last line was read
  std::map<std::string, int> FValues;
  std::vector<std::string> FLines;
};

}  // namespace corvanta::sim
