// The recordings window and the main window's file view through the real chain: the
// device object, the Mrln driver, the TCP module and devsim on 127.0.0.1, whose reads
// are paced so a download can be watched and broken off.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "CommaLocale.h"
#include "ReadableColour.h"
#include "Comtrade.h"
#include "GuiImages.h"
#include "RzkListChainFixture.h"
#include "dlgStartRecoreder.h"

using namespace corvanta;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

class RzkListChainTest : public TRzkListChain {};

TEST_F(RzkListChainTest, ListDownloadWithProgressFileListIndexAndAcknowledge) {
  TDevsim devsim(FData.Path + "/sets", {"--read-delay-ms", "60"});
  ASSERT_NE(devsim.Port, 0);
  TVCLDevice* device = Connected("Mr1", devsim.Port);
  TCRV3FileList* files = RecordFilesOf(*device);
  ASSERT_NE(files, nullptr);
  // The main window's file view shows the device's files; an index exists already.
  TMainFileView view(Main, [](const std::string&) {});
  view.Bind();
  view.ShowFilesOf(device->GetTreeNode());
  files->SaveContener("FAULT");
  const std::string index = device->GetPath() + "FAULT/SPIS.XML";
  ASSERT_TRUE(fs::exists(index));

  TRzkListForm* w = OpenList(*device, "FAULT");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return w->List->topLevelItemCount() == 1; }, 10000)) << PaneText();
  QTreeWidgetItem* row = w->List->topLevelItem(0);
  EXPECT_EQ(row->text(1).toStdString(), "1");
  EXPECT_EQ(row->text(3).toStdString().substr(0, 4), "2026");
  const std::string size = row->text(9).toStdString();
  EXPECT_TRUE(size.size() > 3 && size.compare(size.size() - 3, 3, " kB") == 0 &&
              size.compare(size.size() - 6, 1, LocaleDecimalPoint()) == 0)
      << size;
  const std::string remote = row->text(10).toStdString();
  EXPECT_FALSE(remote.empty());
  EXPECT_EQ(w->FileNameEdit->text().toStdString(), remote);
  EXPECT_FALSE(RowIsBlue(*w, 0));

  // Download: a progress strictly between 0 and 100 while it runs, with the lime lamp.
  w->ReadRzkAct->trigger();
  bool between = false, lime = false;
  ASSERT_TRUE(WaitUntil([&] {
    const std::string p = w->ProgressText();
    if (!p.empty() && std::stoi(p) > 0 && std::stoi(p) < 100) between = true;
    if (w->GetStateColor() == 0x00FF00) lime = true;
    return Pane.CountContaining("Odczytano plik") == 1;
  }, 30000)) << PaneText();
  EXPECT_TRUE(between);
  EXPECT_TRUE(lime);
  EXPECT_TRUE(WaitUntil([&] { return w->ProgressText().empty(); }));

  // The set lies in the container's folder, equal to the seeded one, and in its index.
  std::string cfg;
  for (const auto& e : fs::directory_iterator(device->GetPath() + "FAULT"))
    if (e.path().extension() == ".cfg") cfg = e.path().string();
  ASSERT_FALSE(cfg.empty());
  TComtrade seeded, stored;
  seeded.LoadFromFile(FData.Path + "/sets/a.cfg");
  stored.LoadFromFile(cfg);
  EXPECT_EQ(seeded.BufSize(), 3000);
  EXPECT_EQ(stored.BufSize(), seeded.BufSize());
  EXPECT_EQ(stored.AnList().Count(), seeded.AnList().Count());
  const std::string name = fs::path(cfg).stem().string();
  EXPECT_NE(ReadAll(index).find("XFILEITEM"), std::string::npos);
  EXPECT_NE(ReadAll(index).find(name), std::string::npos);
  EXPECT_TRUE(fs::exists(device->GetPath() + "FAULT/SPIS.~XML"));
  // The file view lists it in red (not seen yet); the recordings window's row turns blue.
  ASSERT_EQ(view.RowCount(), 1);
  EXPECT_EQ(view.model()->index(0, 1).data().toString().toStdString(), name);
  EXPECT_EQ(view.model()->index(0, 1).data(Qt::ForegroundRole).value<QBrush>().color(), ReadableOn(Qt::red, Qt::white));
  // Its number and reason as the device listed them, kept in the set's .inf for later.
  const std::string reason = row->text(5).toStdString();
  ASSERT_FALSE(reason.empty());
  EXPECT_EQ(view.model()->index(0, 0).data().toString().toStdString(), "1");
  EXPECT_EQ(view.model()->index(0, 2).data().toString().toStdString(), reason);
  const std::string inf = ReadAll(fs::path(cfg).replace_extension(".inf").string());
  EXPECT_NE(inf.find("[Vorntek RecAttribs]"), std::string::npos) << inf;
  EXPECT_NE(inf.find("ID=1"), std::string::npos) << inf;
  EXPECT_NE(inf.find("TrigSrcDescr=" + reason), std::string::npos) << inf;
  ASSERT_TRUE(WaitUntil([&] { return RowIsBlue(*w, 0); }));
  w->List->clearSelection();
  w->resize(900, 300);
  QApplication::processEvents();
  QImage shot = w->List->viewport()->grab().toImage();
  SaveTestImage(w->grab().toImage(), "RzkListDownloaded");
  const QRect r = w->List->visualItemRect(row);
  int blue = 0;
  for (int x = 0; x < std::min(r.right(), shot.width()); ++x)
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const QColor c = shot.pixelColor(x, y);
      if (c.blue() > 180 && c.red() < 90 && c.green() < 90) ++blue;
    }
  EXPECT_GT(blue, 10);

  // Acknowledge: the device is asked, the list read again shows it.
  w->List->setCurrentItem(row);
  ASSERT_TRUE(w->AckRzkAct->isEnabled());
  w->AckRzkAct->trigger();
  EXPECT_TRUE(WaitUntil([&] { return w->List->topLevelItemCount() == 1 && w->List->topLevelItem(0)->text(7) == "Tak"; },
                        10000))
      << PaneText();
}

// A container without recordings is answered with nothing: the window shows an empty
// list, not an error.
TEST_F(RzkListChainTest, AContainerWithoutRecordingsIsAnEmptyListAndNoError) {
  fs::create_directories(FData.Path + "/none");
  TDevsim devsim(FData.Path + "/none");
  ASSERT_NE(devsim.Port, 0);
  TVCLDevice* device = Connected("Mr5", devsim.Port);
  TRzkListForm* w = OpenList(*device, "FAULT");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return QueueCount(*device) == 0 && device->GetJobState(w->Handle()) == 0; }, 10000))
      << PaneText();
  WaitUntil([] { return false; }, 300);  // the reply is handled by now
  EXPECT_EQ(w->List->topLevelItemCount(), 0);
  // The archive without days is an empty list of days too.
  w->Tabs->setCurrentIndex(1);
  ASSERT_TRUE(WaitUntil([&] { return QueueCount(*device) == 0 && device->GetJobState(w->Handle()) == 0; }, 10000))
      << PaneText();
  WaitUntil([] { return false; }, 300);
  EXPECT_EQ(w->DayList->count(), 0);
  EXPECT_EQ(Pane.CountContaining(" - "), 0) << PaneText();  // no error line
}

TEST_F(RzkListChainTest, AutomaticDownloadAcknowledgesOnTheDeviceAndIndexesTheSet) {
  TDevsim devsim(FData.Path + "/sets");
  ASSERT_NE(devsim.Port, 0);
  ProgCfg().ScanFlag = true;
  ProgCfg().AckRzkFile = true;
  TVCLDevice* device = Connected("Mr4", devsim.Port, true);
  device->Scan();
  // The simulator lists its recording in every container; the one of FAULT is looked at.
  const std::string fault = "Mr4: Odczytano plik:" + device->GetPath() + "FAULT/";
  ASSERT_TRUE(WaitUntil([&] { return Pane.CountContaining(fault) == 1 && QueueCount(*device) == 0; }, 20000))
      << PaneText();
  EXPECT_NE(ReadAll(device->GetPath() + "FAULT/SPIS.XML").find("XFILEITEM"), std::string::npos);
  // The device itself reports the recording acknowledged; the window marks it as on disk.
  TRzkListForm* w = OpenList(*device, "FAULT");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return w->List->topLevelItemCount() == 1; }, 10000)) << PaneText();
  EXPECT_EQ(w->List->topLevelItem(0)->text(7).toStdString(), "Tak");
  EXPECT_TRUE(RowIsBlue(*w, 0));
}

TEST_F(RzkListChainTest, ADownloadTheSimulatorBreaksOffLeavesNoSetAndOneLine) {
  auto devsim = std::make_unique<TDevsim>(FData.Path + "/sets", std::vector<std::string>{"--read-delay-ms", "300"});
  ASSERT_NE(devsim->Port, 0);
  TVCLDevice* device = Connected("Mr2", devsim->Port);
  TRzkListForm* w = OpenList(*device, "FAULT");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return w->List->topLevelItemCount() == 1; }, 10000)) << PaneText();
  const int before = int(Pane.Lines().size());
  w->ReadRzkAct->trigger();
  ASSERT_TRUE(WaitUntil([&] { return !w->ProgressText().empty(); }, 10000));
  devsim->Stop();
  ASSERT_TRUE(WaitUntil([&] { return w->ProgressText().empty() && device->GetJobState(w->Handle()) == 0; }, 30000));
  WaitUntil([] { return false; }, 300);  // a second line would have come by now
  const std::vector<std::string>& lines = Pane.Lines();
  EXPECT_EQ(int(lines.size()) - before, 1) << PaneText();
  EXPECT_EQ(Pane.CountContaining("Odczytano plik"), 0);
  EXPECT_EQ(lines.back().rfind("Mr2: ", 0), 0u) << lines.back();
  for (const auto& e : fs::directory_iterator(device->GetPath() + "FAULT"))
    if (e.path().extension() == ".cfg" || e.path().extension() == ".dat") ADD_FAILURE() << e.path();
  TGuiMessage m{WM_DEV_FILELIST, 0, 0, {}, 0};
  w->Perform(m);
  EXPECT_FALSE(RowIsBlue(*w, 0));
}

TEST_F(RzkListChainTest, DeletingTheDeviceDuringADownloadUnbindsItsWindow) {
  TDevsim devsim(FData.Path + "/sets", {"--read-delay-ms", "200"});
  ASSERT_NE(devsim.Port, 0);
  TVCLDevice* device = Connected("Mr3", devsim.Port);
  TRzkListForm* w = OpenList(*device, "FAULT");
  ASSERT_NE(w, nullptr);
  QPointer<TRzkListForm> window = w;
  ASSERT_TRUE(WaitUntil([&] { return w->List->topLevelItemCount() == 1; }, 10000)) << PaneText();
  w->ReadRzkAct->trigger();
  ASSERT_TRUE(WaitUntil([&] { return !w->ProgressText().empty(); }, 10000));
  device->ShowStartRecorder("FAULT", nullptr);
  Tree.Delete(device->GetTreeNode());
  EXPECT_EQ(DeviceList().Count(), 0u);
  // The window went with its device (or, kept open, no longer knows it).
  WaitUntil([&] { return window.isNull(); }, 1000);
  if (window) {
    EXPECT_EQ(window->Device, nullptr);
    EXPECT_FALSE(window->ReadRzkAct->isEnabled());
  }
  WaitUntil([] { return false; }, 300);  // late posts find nobody
}

}  // namespace
