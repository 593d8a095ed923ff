#include "LoadProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <algorithm>
#include <sys/stat.h>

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

}  // namespace corvanta
