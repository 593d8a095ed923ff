#include "LoadProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "AsciiText.h"
#include "ComtradeFiles.h"
#include "Exception.h"
#include "FileNames.h"
#include "FolderWalk.h"
#include "FormatText.h"
#include "GuiConvert.h"
#include "ComtradeLang.h"
#include "SafeFile.h"
#include "SaveWatch.h"

namespace corvanta {

namespace {

constexpr int kSteps = 1000;

uint64_t SizeOf(const std::string& Path) {
  struct stat st;
  return LookAtFile(Path, st) && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

// The bytes a load of File reads: the file, and for a COMTRADE set its data file too.
uint64_t SetSize(const std::string& File) {
  uint64_t total = SizeOf(File);
  if (SameText(ExtractFileExt(File), ".cfg")) total += SizeOf(ResolveFileCase(ChangeFileExt(File, ".dat")));
  return total;
}

}  // namespace

int TLoadProgress::ShowAfterMs = 700;
int TLoadProgress::RefreshMs = 50;
int TLoadProgress::PumpMs = 10;

TLoadProgress::TLoadProgress(QWidget* Owner, std::string Label, std::string CancelText)
    : FOwner(Owner), FLabel(std::move(Label)), FCancelText(std::move(CancelText)) {}

TLoadProgress::~TLoadProgress() {
  FWriteWait.reset();
  Close();
}

void TLoadProgress::Start(const std::string& File) {
  FFile = File;
  FDone = 0;
  FTotal = 0;
  FSince.start();
  FLastPumped.invalidate();
  if (FBox) {
    FBox->setLabelText(ToQ(FormatText(FLabel, {File})));
    FBox->setValue(0);
  }
}

std::unique_ptr<TReadWatch> TLoadProgress::Watch(const std::string& File) {
  Start(File);
  FTotal = SetSize(File);
  return std::make_unique<TReadWatch>([this](uint64_t Bytes) {
    FDone += Bytes;
    Step();
  });
}

std::unique_ptr<TSaveWatch> TLoadProgress::WatchSave(const std::string& File) {
  Start(File);
  // A save that outruns the disk waits for it between its steps: the windows answer then too.
  FWriteWait = std::make_unique<TWriteWaitHook>([this] { Pump(); });
  return std::make_unique<TSaveWatch>([this](int64_t Done, int64_t Total) {
    FDone = static_cast<uint64_t>(std::max<int64_t>(Done, 0));
    FTotal = static_cast<uint64_t>(std::max<int64_t>(Total, 0));
    Step();
  });
}

void TLoadProgress::Close() {
  if (!FBox) return;
  FBox->hide();
  FBox.reset();
}

void TLoadProgress::Step() {
  Pump();
  if (FCancelled) throw Exception(FCancelText);
}

void TLoadProgress::Pump() {
  if (!FBox && !FCancelled && FSince.elapsed() >= ShowAfterMs) {
    FBox = std::make_unique<QProgressDialog>(ToQ(FormatText(FLabel, {FFile})), ToQ(FCancelText), 0, kSteps, FOwner);
    FBox->setObjectName("LoadProgress");
    FBox->setWindowTitle(FOwner ? FOwner->windowTitle() : QString());
    // Nothing else is done meanwhile: only Cancel answers.
    FBox->setWindowModality(Qt::ApplicationModal);
    FBox->setMinimumDuration(0);
    FBox->setAutoClose(false);
    FBox->setAutoReset(false);
    QObject::connect(FBox.get(), &QProgressDialog::canceled, [this] { FCancelled = true; });
    FBox->show();
    FShown = true;
    FLastShown.invalidate();
  }
  if (FBox && (!FLastShown.isValid() || FLastShown.elapsed() >= RefreshMs)) {
    FLastShown.start();
    const uint64_t total = std::max(FTotal, FDone);
    FBox->setValue(total ? static_cast<int>(FDone * kSteps / total) : 0);
  }
  if (!FLastPumped.isValid() || FLastPumped.elapsed() >= PumpMs) {
    FLastPumped.start();
    // The windows answer and draw from the first moment; what the user does waits until
    // the box is up, which then keeps it from the other windows.
    QCoreApplication::processEvents(FBox ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  }
}

namespace {

// What a load on its own thread and the thread waiting for it share.
struct TAsideLoad {
  std::mutex Lock;
  std::condition_variable Changed;  // the load ended
  std::vector<std::string> Lines;   // said by the load, not yet passed on
  bool Ended = false;
  std::exception_ptr Error;
  std::atomic<uint64_t> Done{0};  // bytes read
  std::atomic<bool> Stop{false};  // the next read stops the load
};

}  // namespace

void TLoadProgress::RunAside(const std::string& File, const std::function<void(const TLineSink& Say)>& Work,
                             const TLineSink& Out) {
  Start(File);
  FTotal = SetSize(File);
  TAsideLoad load;
  std::thread worker([this, &load, &Work] {
    std::exception_ptr error;
    try {
      TReadWatch watch([this, &load](uint64_t Bytes) {
        load.Done += Bytes;
        if (load.Stop) throw Exception(FCancelText);
      });
      Work([&load](const std::string& Line) {
        const std::lock_guard<std::mutex> hold(load.Lock);
        load.Lines.push_back(Line);
      });
    } catch (...) {
      error = std::current_exception();
    }
    const std::lock_guard<std::mutex> hold(load.Lock);
    load.Error = error;
    load.Ended = true;
    load.Changed.notify_all();
  });
  // However this thread leaves, the load stops and its thread is gone first.
  struct TJoin {
    std::thread& Worker;
    TAsideLoad& Load;
    ~TJoin() {
      Load.Stop = true;
      Worker.join();
    }
  } join{worker, load};
  for (bool ended = false; !ended;) {
    std::vector<std::string> lines;
    {
      std::unique_lock<std::mutex> hold(load.Lock);
      load.Changed.wait_for(hold, std::chrono::milliseconds(PumpMs), [&load] { return load.Ended; });
      ended = load.Ended;
      lines.swap(load.Lines);
    }
    for (const std::string& line : lines)
      if (Out) Out(line);
    if (ended) break;
    FDone = load.Done;
    Pump();
    if (FCancelled) load.Stop = true;
  }
  if (load.Error) std::rethrow_exception(load.Error);
}

}  // namespace corvanta
