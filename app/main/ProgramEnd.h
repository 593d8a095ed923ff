#pragma once
// How the program ends when it is asked to from outside: a signal (SIGTERM from a kill
// or a session that ends, SIGINT, SIGHUP from a terminal closed or a logout), the
// session manager's quit, or the display's connection lost. It ends as the user would
// close it (every window asked, the devices' work ended, the settings saved), whatever
// is up: a box shown or asked for meanwhile, a window that closes late, a job running.
// What it cannot finish in its time is said in the log, and the process ends anyway.
//
//   from the request  the menus and boxes that are up are cancelled, every box asked
//                     for later is answered as Esc answers it, unshown (its text goes to
//                     the log), every window is asked to close, then the main window
//   every RetryMs     the same again while a window refuses (one that stops its load
//                     first, one whose own question was answered Cancel)
//   at ForceMs        the windows left are said in the log and go with the main window;
//                     the event loops end, and the program ends as after a close
//   at GiveUpMs       the process ends whatever the program is doing, its log told what
//                     was left (a thread of its own watches the time)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PaneMarkup.h"

class QMdiArea;
class QWidget;

namespace corvanta {

class TDialogService;
class TEndWatch;

class TProgramEnd : public QObject {
public:
  // Window: the main window, its children's windows in Area; Say writes a line to the
  // pane and its log (GUI thread); PaneFd: the pane's pipe, which takes a line from any
  // thread (-1: standard error alone).
  TProgramEnd(QWidget& Window, QMdiArea& Area, std::function<void(const std::string&, TSeverity)> Say,
              int PaneFd);
  ~TProgramEnd() override;
  TProgramEnd(const TProgramEnd&) = delete;
  TProgramEnd& operator=(const TProgramEnd&) = delete;

  // SIGTERM, SIGINT and SIGHUP request the end from now on, whatever the GUI thread is
  // doing (until this goes: then their handling is as it was).
  void InstallSignals();
  // A process that ends with exit() while this lives (Qt's, when the display's
  // connection is lost: from the moment Qt says so) runs AtExit on the thread that
  // called it (the settings are saved), says so in the log and ends at once: the
  // devices' threads are not waited for, nor are they cancelled.
  void EndAtExit(std::function<void()> AtExit);

  // Asks for the end (GUI thread); Why names who asked ("SIGTERM"). A second request
  // changes nothing.
  void Request(const std::string& Why);
  bool Requested() const { return FRequested; }
  // Nothing more is waited for: the main window closed, or the time for it is over. The
  // event loops have been told to end (one not yet started must not start).
  bool Done() const { return FDone; }

  // Ends every event loop once nothing more is waited for (a test keeps its own).
  std::function<void()> EndLoops = [] { QCoreApplication::exit(0); };

  // Milliseconds from the request (a test waits otherwise).
  static int RetryMs;
  static int ForceMs;
  static int GiveUpMs;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  // The end EndAtExit armed, now; nothing when none is.
  static void EndNow();
  void Step();
  void CancelBoxes();
  // Every window is asked, not only those before the first that refuses: each may
  // have a load to stop. True when the main window closed.
  bool CloseWindows();
  std::vector<std::string> OpenWindows() const;
  // What the watch says was left, should the process end by it.
  void SetLeft(const std::string& Left);
  void Finish();

  QWidget& FWindow;
  QMdiArea& FArea;
  std::function<void(const std::string&, TSeverity)> FSay;
  std::unique_ptr<TDialogService> FDialogs;
  TDialogService* FPreviousDialogs = nullptr;
  QTimer FTimer;
  QElapsedTimer FSince;
  bool FRequested = false;
  bool FDone = false;
  bool FLastWindowClosed = false;  // the user closed the program: its quit is no session's
  std::unique_ptr<TEndWatch> FWatch;  // last: its thread calls into this object
};

// Start-up of the unit: its language group "ProgramEnd" and version line.
void InitProgramEnd();

}  // namespace corvanta
