#pragma once
// One program instance per user. The first takes a lock file (the kernel frees it
// when the process ends, so a crashed instance never blocks a start) and listens on a
// local socket; a later start finds the lock held, sends WM_APP_ACTIVATE (2027) over
// the socket, then the recordings named on its command line, and ends: a file opened
// from a file manager while the program runs opens in the running program instead of
// being dropped without a word. Both live in the user's runtime folder (PrivateFiles.h),
// which must be the user's alone: in any other folder neither is made, the start goes
// on as the only one and Error says why.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;

namespace corvanta {

constexpr uint32_t WM_APP_ACTIVATE = 2027;

class TSingleInstance {
public:
  enum TResult { First, Another, Failed };

  // Name: the instance name, the user's name is added.
  explicit TSingleInstance(std::string Name = "{D69B59F9-19EA-41D8-9C17-355B997F6216}");
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  // Takes the lock. Another: a live process holds it. Failed: the lock could not be
  // taken for another reason (Error says why); the program then starts anyway.
  TResult Acquire();
  const std::string& Error() const { return FError; }

  // First instance: answers each WM_APP_ACTIVATE with what OnActivate returns, and
  // hands each recording a later start names to OnOpen (answered 1; 0 without OnOpen).
  // False (Error set) when the socket cannot listen.
  bool Listen(std::function<intptr_t()> OnActivate,
              std::function<void(const std::string&)> OnOpen = {});
  // A later start: sends WM_APP_ACTIVATE, then Files (absolute paths), and waits up to
  // TimeoutMs for each answer; the activation's answer, -1 when none came.
  intptr_t SendActivate(int TimeoutMs = 3000, const std::vector<std::string>& Files = {});

  // Empty when the runtime folder is refused.
  std::string LockFileName() const;
  std::string ServerName() const;

private:
  std::string Folder() const;
  std::string FName;
  mutable bool FFolderChosen = false;
  mutable std::string FFolder, FFolderRefusal;
  std::string FError;
  int FLockFd = -1;
  std::unique_ptr<QLocalServer> FServer;
};

}  // namespace corvanta
