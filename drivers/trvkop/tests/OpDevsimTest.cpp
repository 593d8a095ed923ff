// The OP recorder of the simulator program itself: devsim --op serves the public
// COMTRADE sets as fault recordings, the host drives TrvkDevOp.so and OrxTcp.cmm.

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>

#include "DevsimProcess.h"
#include "OpDriverFixture.h"

using namespace corvanta;
using namespace corvanta::testing_op;

namespace {

// devsim serving an OP recorder whose recordings are the sets of a folder.
class DevsimOp : public sim::DevsimProcess {
public:
  explicit DevsimOp(const std::string& seedFolder) : sim::DevsimProcess(DEVSIM_FILE, {"--op", seedFolder}) {}
  int Recordings() const { return Value("recordings"); }
};

}  // namespace

TEST_F(OpDriver, DevsimServesTheOpRecorder) {
  TempFolder sets;
  for (const char* ext : {".cfg", ".dat"}) fs::copy_file(SampleSet("sample_ascii") + ext, sets / ("a" + std::string(ext)));
  DevsimOp devsim(sets.Path);
  ASSERT_NE(devsim.Port, 0);
  EXPECT_EQ(devsim.Recordings(), 1);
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
