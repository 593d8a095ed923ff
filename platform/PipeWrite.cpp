#include "PipeWrite.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace corvanta {

// The signal is held back on this thread while it writes, and a pending one of its own
// making taken.
void WriteToPipe(int Fd, std::string_view S) {
  sigset_t pipeSet, oldSet;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
  bool broken = false;
  for (size_t done = 0; done < S.size();) {
    const ssize_t n = ::write(Fd, S.data() + done, S.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      broken = errno == EPIPE;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (broken && !wasPending) {
    const timespec zero{0, 0};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
}

}  // namespace corvanta
