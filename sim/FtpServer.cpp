#include "FtpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace corvanta::sim {

namespace {

constexpr const char* kPython = "/usr/bin/python3";

int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

bool Listening(int Port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(Port));
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

}  // namespace

bool FtpServer::Available() {
  return std::filesystem::exists(kPython) &&
         std::system("/usr/bin/python3 -c 'import pyftpdlib' >/dev/null 2>&1") == 0;
}

FtpServer::FtpServer(const std::string& Folder, const TFtpServerOptions& Options) {
  if (!Available()) return;
  // A port free when chosen may be taken by another process before the server binds it
  // (test programs run side by side): a server that ends before it listens is started
  // again on another port. One that is still starting when the wait is over is not.
  for (int attempt = 0; attempt < 5 && !Ready && Pid <= 0; ++attempt) {
    Port = FreePort();
    if (!Spawn(Folder, Options)) return;
    Ready = WaitListening();
  }
}

bool FtpServer::Spawn(const std::string& Folder, const TFtpServerOptions& Options) {
  std::vector<std::string> args = {kPython,        CORVANTA_RECORDER_FTP_SCRIPT,
                                   "--port",       std::to_string(Port),
                                   "--root",       Folder,
                                   "--user",       Options.User,
                                   "--password",   Options.Password,
                                   "--refuse-logins", std::to_string(Options.RefuseLogins)};
  for (const std::string& folder : Options.NoDelete) {
    args.push_back("--no-delete");
    args.push_back(folder);
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // The server starts with no blocked signals: a program that blocks SIGTERM for its
  // own sigwait (devsim) must still be able to stop it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  if (posix_spawn(&Pid, argv[0], &fa, &attr, argv.data(), environ) != 0) Pid = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  return Pid > 0;
}

FtpServer::~FtpServer() {
  if (Pid > 0) {
    kill(Pid, SIGTERM);
    waitpid(Pid, nullptr, 0);
  }
}

bool FtpServer::WaitListening() {
  // The child is polled until its socket accepts or it has ended (then Pid is -1).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    if (waitpid(Pid, nullptr, WNOHANG) == Pid) {
      Pid = -1;
      return false;
    }
    if (Listening(Port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace corvanta::sim
