#pragma once
// The progress of a viewer's load or save: the program goes on answering while it
// runs, and one that takes more than a moment shows, over the window that asked for it,
// the file, how much of it is done, and Cancel;
// Cancel stops the work at the next piece it reads or writes: the viewer then drops what
// that load brought, and a save leaves every file as it was, so the program is as it
// was.
#include <QElapsedTimer>
#include <cstdint>
#include <memory>
#include <string>

class QProgressDialog;
class QWidget;

namespace corvanta {

class TReadWatch;
class TSaveWatch;
class TWriteWaitHook;

class TLoadProgress {
public:
  // Label: the box's text with "%s" for the file; CancelText: its button.
  TLoadProgress(QWidget* Owner, std::string Label, std::string CancelText);
  ~TLoadProgress();
  TLoadProgress(const TLoadProgress&) = delete;
  TLoadProgress& operator=(const TLoadProgress&) = delete;

  // Watches the load of File on this thread while the result lives.
  std::unique_ptr<TReadWatch> Watch(const std::string& File);
  // Watches the save of File (the name the user chose) on this thread while the result
  // lives.
  std::unique_ptr<TSaveWatch> WatchSave(const std::string& File);
  // Asks the load to stop (Cancel, or the window closing meanwhile).
  void Cancel() { FCancelled = true; }
  bool Cancelled() const { return FCancelled; }
  // Whether the box has been shown.
  bool Shown() const { return FShown; }
  // The box goes (the load is over).
  void Close();

  // How long a load runs before its box shows ("more than a moment"), how often at most
  // the box is brought up to date, and how often the program's events are taken: from
  // the load's start, so that the windows answer meanwhile (the user's input from the
  // box's showing on).
  static int ShowAfterMs;
  static int RefreshMs;
  static int PumpMs;

private:
  void Start(const std::string& File);
  // FDone of FTotal is done: the box shows when it is time, and takes its events.
  void Step();
  // The same without the cancel's exception (while a save waits for the disk).
  void Pump();

  QWidget* FOwner;
  std::string FLabel, FCancelText, FFile;
  std::unique_ptr<QProgressDialog> FBox;
  std::unique_ptr<TWriteWaitHook> FWriteWait;  // while a save is watched
  QElapsedTimer FSince, FLastShown, FLastPumped;
  uint64_t FDone = 0, FTotal = 0;
  bool FCancelled = false;
  bool FShown = false;
};

// A window's load running: while the guard lives, the window's Running is Progress, so
// that a close of the window stops the load instead (StopsClose); it is cleared when the
// guard goes, however the load ends.
class TLoadGuard {
public:
  TLoadGuard(TLoadProgress*& Running, TLoadProgress& Progress) : FRunning(Running) { FRunning = &Progress; }
  ~TLoadGuard() { FRunning = nullptr; }
  TLoadGuard(const TLoadGuard&) = delete;
  TLoadGuard& operator=(const TLoadGuard&) = delete;

  // For the window's closeEvent: true while a load runs, which is asked to stop; the
  // window stays and closes when asked again.
  static bool StopsClose(TLoadProgress* Running) {
    if (!Running) return false;
    Running->Cancel();
    return true;
  }

private:
  TLoadProgress*& FRunning;
};

}  // namespace corvanta
