// Acknowledging a recording from the recordings window of every recorder family, through
// the real chain (device object, driver, TCP module) and a simulated recorder in the
// test's own process: the recorder keeps the acknowledgement, the list read afterwards
// shows it in the window, and the message pane says the result.
#if defined(TRVK_DRIVER_FILE) && defined(OP_DRIVER_FILE)
#include <gtest/gtest.h>

#include <QAction>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <memory>

#include "PaneMarkup.h"
#include "RzkListChainFixture.h"
// After the device tests' support: the module interface's own TDevInfo would make the
// program's ambiguous there.
#include "MrlnSimDevice.h"
#include "OpSimDevice.h"
#include "OrxSimulator.h"
#include "TrvkSimEvDevice.h"
#include "TrvkSimImageV3.h"

using namespace corvanta;
using namespace apptest;

namespace {

namespace fs = std::filesystem;

// One recorder family: its simulated recorder with one recording not yet acknowledged,
// the recording's name in the device, and whether the recorder holds it acknowledged.
struct TFamily {
  const char* Name;
  const char* DevType;
  std::function<std::unique_ptr<sim::SimDevice>()> Make;
  const char* Remote;
  std::function<bool(sim::SimDevice&)> Acked;
};

sim::MrlnSimDevice::Recording FaultRecording() {
  sim::MrlnSimDevice::Recording r = sim::MrlnSimDevice::MakeRecording("2026-01-12 10:00:00.000", 0.05, "");
  r.Number = 1;
  return r;
}

bool MrlnAcked(sim::SimDevice& D) { return static_cast<sim::MrlnSimDevice&>(D).Recordings("FAULT").at(0).Ack; }

const TFamily kFamilies[] = {
    {"Mrln", "Mrln",
     [] {
       auto d = std::make_unique<sim::MrlnSimDevice>();
       d->AddRecording("FAULT", FaultRecording());
       return std::unique_ptr<sim::SimDevice>(std::move(d));
     },
     "A:\\R_FAULT\\R00001.cfg", MrlnAcked},
    {"OP", "TrvkOP",
     [] {
       auto d = std::make_unique<sim::OpSimDevice>();
       d->AddOpRecording("FAULT", FaultRecording(), "");
       return std::unique_ptr<sim::SimDevice>(std::move(d));
     },
     "A:\\R_FAULT\\R00001.cfg", MrlnAcked},
    {"TrvkEV", "TrvkEV",
     [] {
       auto d = std::make_unique<sim::TrvkEvSimDevice>();
       sim::TrvkV3Image image;
       image.Number = 12;
       d->AddRecordingV3(image.Bytes(), false);
       return std::unique_ptr<sim::SimDevice>(std::move(d));
     },
     "H:12",
     [](sim::SimDevice& D) {
       return D.Memory(0, sim::TrvkEvSimDevice::RecTableAdr, 48).at(2) == 1;  // the entry's flag
     }},
};

void PrintTo(const TFamily& F, std::ostream* Out) { *Out << F.Name; }

class RzkListAckTest : public TRzkListChain, public ::testing::WithParamInterface<TFamily> {
protected:
  void SetUp() override {
    TRzkListChain::SetUp();
    for (const char* driver : {OP_DRIVER_FILE, TRVK_DRIVER_FILE})
      fs::create_symlink(driver, FData.Path + "/drivers/" + fs::path(driver).filename().string());
    DevDllList().LoadFromDir(FData.Path + "/drivers");
    DeviceHostHooks().ShowResults = [this] { ++PaneShown; };
  }
  int PaneShown = 0;
};

TEST_P(RzkListAckTest, AnAcknowledgementIsKeptListedAndSaid) {
  const TFamily& f = GetParam();
  std::unique_ptr<sim::SimDevice> recorder = f.Make();
  sim::OrxSimulator orx(*recorder);
  TVCLDevice* device = MakeDevice(f.Name, f.DevType, orx.ConnStr());
  device->Connect();
  ASSERT_TRUE(WaitUntil([&] { return device->IsConnected(); }, 10000)) << PaneText();
  TRzkListForm* w = OpenList(*device, "FAULT");
  ASSERT_NE(w, nullptr);
  auto row = [&]() -> QTreeWidgetItem* { return w->List->findItems(f.Remote, Qt::MatchExactly, 10).value(0); };
  ASSERT_TRUE(WaitUntil([&] { return row() != nullptr; }, 10000)) << PaneText();
  EXPECT_EQ(row()->text(7).toStdString(), "Nie");

  w->List->setCurrentItem(row());
  ASSERT_TRUE(w->AckRzkAct->isEnabled());
  w->AckRzkAct->trigger();
  // The list read after the answer shows what the recorder keeps.
  EXPECT_TRUE(WaitUntil([&] { return row() && row()->text(7) == "Tak"; }, 10000)) << PaneText();
  EXPECT_TRUE(f.Acked(*recorder));
  const std::string said = std::string(f.Name) + ": Potwierdzono rejestrację: " + PaneQuote(f.Remote);
  EXPECT_TRUE(WaitUntil([&] { return Pane.CountContaining(said) == 1; })) << PaneText();
  EXPECT_EQ(PaneShown, 1);  // the pane shows for the result the user asked for
  EXPECT_EQ(Pane.CountContaining(" - "), 0) << PaneText();  // no error line
}

INSTANTIATE_TEST_SUITE_P(Families, RzkListAckTest, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<TFamily>& I) { return std::string(I.param.Name); });

}  // namespace
#endif
