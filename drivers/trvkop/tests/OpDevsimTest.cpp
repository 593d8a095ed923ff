// The OP recorder of the simulator program itself: devsim --op serves the public
// COMTRADE sets as fault recordings, the host drives TrvkDevOp.so and OrxTcp.cmm.

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>

#include "OpDriverFixture.h"

using namespace corvanta;
using namespace corvanta::testing_op;

namespace {

// devsim as a child process; its TCP port is the line "tcp port N" it prints.
class DevsimOp {
public:
  explicit DevsimOp(const std::string& seedFolder) {
    int out[2];
    if (pipe(out) != 0) return;
    FPid = fork();
    if (FPid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execl(DEVSIM_FILE, DEVSIM_FILE, "--op", seedFolder.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FOut = fdopen(out[0], "r");
    char line[128];
    while (FOut && std::fgets(line, sizeof line, FOut)) {
      unsigned value = 0;
      if (std::sscanf(line, "recordings %u", &value) == 1) Recordings = static_cast<int>(value);
      if (std::sscanf(line, "tcp port %u", &value) == 1) {
        Port = static_cast<uint16_t>(value);
        break;
      }
    }
  }
  ~DevsimOp() {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
    if (FOut) std::fclose(FOut);
  }
  uint16_t Port = 0;
  int Recordings = -1;

private:
  pid_t FPid = -1;
  FILE* FOut = nullptr;
};

}  // namespace

TEST_F(OpDriver, DevsimServesTheOpRecorder) {
  TempFolder sets;
  for (const char* ext : {".cfg", ".dat"}) fs::copy_file(SampleSet("sample_ascii") + ext, sets / ("a" + std::string(ext)));
  DevsimOp devsim(sets.Path);
  ASSERT_NE(devsim.Port, 0);
  EXPECT_EQ(devsim.Recordings, 1);
  Host = std::make_unique<THdDevice>(1, Pipe[1]);
  Host->Open("TrvkOP", "OTCP;127.0.0.1;" + std::to_string(devsim.Port));
  ASSERT_TRUE(Host->IsBound());
  ASSERT_EQ(Exec("OPEN").Code, 0);
  const Reply list = Exec("REC_READLIST=FAULT");
  ASSERT_EQ(list.Code, 0) << list.Err;
  auto items = LoadReply<TRecorderInfoList>(list.Out);
  ASSERT_EQ(items->ChildCount(), 1u);
  const Reply r = Exec("REC_READ=FAULT," + items->GetItem(0)->RmtName + "," + Local.Path + "/*,1");
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(r.Out, Local / "20110112_055530_078.cfg");
  const Reply events = Exec("EVENTS_GET=EVENTS,-1,0");
  ASSERT_EQ(events.Code, 0) << events.Err;
  EXPECT_EQ(LoadReply<TXEventList>(events.Out)->ChildCount(), 5u);
  EXPECT_EQ(Exec("CHECKONLINE").Code, 0);
}
