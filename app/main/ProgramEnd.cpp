#include "ProgramEnd.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include <QApplication>
#include <QDialog>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include "DialogService.h"
#include "FormatText.h"
#include "GuiConvert.h"
#include "Language.h"
#include "ModuleVersions.h"
#include "PipeWrite.h"
#include "SettingsTools.h"
#include "TreeActDevice.h"

namespace corvanta {

namespace {

constexpr std::string_view kProgramEndGroup = "ProgramEnd";

std::string EndText(std::string_view Key, std::initializer_list<TFmtArg> Args = {}) {
  return FormatText(LangText(kProgramEndGroup, Key), Args);
}

// The signals that ask for the end; their handler only writes the signal's number to a
// pipe, which the watch reads.
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
int gSignalPipe[2] = {-1, -1};

void TakeEndSignal(int Signal) {
  const int saved = errno;
  const char c = static_cast<char>(Signal);
  ssize_t n = write(gSignalPipe[1], &c, 1);
  (void)n;
  errno = saved;
}

std::string SignalName(int Signal) {
  switch (Signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(Signal);
  }
}

// Every box asked for while the program ends is answered at once as Esc answers it,
// unshown: nobody may be there to answer, and the end must not wait. What it would
// have asked goes to the log.
class TEndingDialogService : public TDialogService {
public:
  explicit TEndingDialogService(std::function<void(const std::string&, TSeverity)> Say) : FSay(std::move(Say)) {}
  TModalResult MessageDlg(const std::string& Text, const std::string& Caption, TMsgDlgType, TMsgDlgButtons Buttons,
                          TModalResult) override {
    NotAsked(Caption.empty() ? Text : Caption + ": " + Text);
    return EscapeResult(Buttons);
  }
  bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string&, bool) override {
    NotAsked(Caption + ": " + Prompt);
    return false;
  }
  bool OpenFile(TFileDialogRequest& Request) override { return NotAsked(Request.Title); }
  bool SaveFile(TFileDialogRequest& Request) override { return NotAsked(Request.Title); }
  bool SelectFolder(const std::string& Title, std::string&) override { return NotAsked(Title); }
  bool ChooseFont(TFontInfo&) override { return false; }
  bool ChooseColor(int32_t&) override { return false; }

protected:
  int RunModal(QDialog& Dialog) override {
    NotAsked(FromQ(Dialog.windowTitle()));
    return QDialog::Rejected;
  }

private:
  bool NotAsked(const std::string& What) {
    FSay(EndText("TXT_NotAsked", {What}), TSeverity::Warning);
    return false;
  }
  std::function<void(const std::string&, TSeverity)> FSay;
};

}  // namespace

// The thread that takes the signals and keeps the end's time. It needs nothing of the
// GUI thread, which may be busy or stuck when the time is over.
class TEndWatch {
public:
  TEndWatch(int PaneFd, std::function<void(int Signal)> OnSignal)
      : FPaneFd(PaneFd >= 0 ? fcntl(PaneFd, F_DUPFD_CLOEXEC, 0) : -1), FOnSignal(std::move(OnSignal)) {
    if (pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) FWake[0] = FWake[1] = -1;
    FThread = std::thread([this] { Run(); });
  }
  ~TEndWatch() {
    RestoreSignals();
    FStop = true;
    Wake();
    FThread.join();
    for (int fd : {FWake[0], FWake[1], FPaneFd})
      if (fd >= 0) close(fd);
  }
  TEndWatch(const TEndWatch&) = delete;
  TEndWatch& operator=(const TEndWatch&) = delete;

  void InstallSignals() {
    if (FInstalled) return;
    if (gSignalPipe[0] < 0 && pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa = {};
    sa.sa_handler = TakeEndSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kEndSignals); ++i) sigaction(kEndSignals[i], &sa, &FOld[i]);
    FInstalled = true;
    Wake();  // the thread watches the pipe from now on
  }
  // The time runs from the first call; Status: the process's status should it end by it.
  void Start(int Status) {
    {
      std::lock_guard g(FLock);
      if (FDeadline) return;
      FDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TProgramEnd::GiveUpMs);
      FStatus = Status;
    }
    Wake();
  }
  // The line the log gets should the time be over.
  void SetLeft(std::string Line) {
    std::lock_guard g(FLock);
    FLeft = std::move(Line);
  }

private:
  void Wake() {
    const char c = 0;
    if (FWake[1] >= 0) {
      ssize_t n = write(FWake[1], &c, 1);
      (void)n;
    }
  }
  void RestoreSignals() {
    if (!FInstalled) return;
    for (size_t i = 0; i < std::size(kEndSignals); ++i) sigaction(kEndSignals[i], &FOld[i], nullptr);
    FInstalled = false;
  }
  void Run() {
    while (!FStop) {
      int timeout = -1;
      {
        std::lock_guard g(FLock);
        if (FDeadline) {
          const auto left = std::chrono::ceil<std::chrono::milliseconds>(*FDeadline - std::chrono::steady_clock::now());
          timeout = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
      }
      pollfd fds[2] = {{FWake[0], POLLIN, 0}, {gSignalPipe[0], POLLIN, 0}};
      const nfds_t count = FInstalled && gSignalPipe[0] >= 0 ? 2 : 1;
      const int ready = poll(fds, count, timeout);
      if (FStop) return;
      char buf[16];
      if (ready > 0 && (fds[0].revents & POLLIN))
        while (read(FWake[0], buf, sizeof buf) > 0) {
        }
      if (ready > 0 && count > 1 && (fds[1].revents & POLLIN)) {
        ssize_t n;
        while ((n = read(gSignalPipe[0], buf, sizeof buf)) > 0)
          for (ssize_t i = 0; i < n; ++i) {
            Start(128 + buf[i]);
            FOnSignal(buf[i]);
          }
      }
      std::unique_lock g(FLock);
      if (FDeadline && std::chrono::steady_clock::now() >= *FDeadline) GiveUp(g);
    }
  }
  // The line to the pane's pipe, whose reader thread writes it to the log as it comes,
  // and to standard error; then the process ends.
  [[noreturn]] void GiveUp(std::unique_lock<std::mutex>& Lock) {
    const std::string line = FLeft;
    const int status = FStatus;
    Lock.unlock();
    if (FPaneFd >= 0) WriteToPipe(FPaneFd, PaneLine(TSeverity::Error, "CorvantaV3", line, TLineEnd::LineFeed));
    const std::string err = "CorvantaV3: " + line + "\n";
    ssize_t n = write(STDERR_FILENO, err.data(), err.size());
    (void)n;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the reader's moment to log it
    _exit(status);
  }

  const int FPaneFd;
  std::function<void(int)> FOnSignal;
  int FWake[2] = {-1, -1};
  struct sigaction FOld[std::size(kEndSignals)] = {};
  std::atomic<bool> FInstalled{false};
  std::atomic<bool> FStop{false};
  std::mutex FLock;
  std::optional<std::chrono::steady_clock::time_point> FDeadline;
  int FStatus = 1;
  std::string FLeft;
  std::thread FThread;  // last: it runs with everything above made
};

int TProgramEnd::RetryMs = 50;
int TProgramEnd::ForceMs = 1500;
int TProgramEnd::GiveUpMs = 2600;

namespace {

// The end that an exit() of the process's own runs first (one at a time).
TProgramEnd* gAtExitEnd = nullptr;
std::function<void()> gAtExit;
QtMessageHandler gQtMessages = nullptr;  // the handler before the end's

}  // namespace

TProgramEnd::TProgramEnd(QWidget& Window, QMdiArea& Area, std::function<void(const std::string&, TSeverity)> Say,
                         int PaneFd)
    : FWindow(Window), FArea(Area), FSay(std::move(Say)) {
  FDialogs = std::make_unique<TEndingDialogService>(FSay);
  FTimer.setInterval(RetryMs);
  connect(&FTimer, &QTimer::timeout, this, [this] { Step(); });
  // The session manager's end comes as a quit; the user's own close of the last window
  // too, which needs nothing more.
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::lastWindowClosed, this, [this] { FLastWindowClosed = true; });
  FWatch = std::make_unique<TEndWatch>(PaneFd, [this](int Signal) {
    const std::string why = SignalName(Signal);
    QMetaObject::invokeMethod(this, [this, why] { Request(why); }, Qt::QueuedConnection);
  });
  // Should the GUI thread never take the request.
  SetLeft(EndText("TXT_LeftBusy"));
}

TProgramEnd::~TProgramEnd() {
  if (gAtExitEnd == this) {
    gAtExitEnd = nullptr;
    gAtExit = nullptr;
  }
  FWatch.reset();
  qApp->removeEventFilter(this);
  if (FPreviousDialogs) SetDialogService(FPreviousDialogs);
}

void TProgramEnd::InstallSignals() { FWatch->InstallSignals(); }

void TProgramEnd::EndAtExit(std::function<void()> AtExit) {
  static const bool registered = [] {
    std::atexit([] { EndNow(); });
    // Qt ends the process with exit() when the display's connection breaks, and says so
    // first: said, the program ends here, before the exit frees what modules loaded later
    // still have in use on the devices' threads (they are freed before anything this
    // registered).
    gQtMessages = qInstallMessageHandler([](QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
      if (gQtMessages) gQtMessages(Type, Context, Text);
      else fprintf(stderr, "%s\n", Text.toLocal8Bit().constData());
      if (Type != QtDebugMsg && Type != QtInfoMsg && Text.startsWith("The X11 connection broke")) EndNow();
    });
    return true;
  }();
  (void)registered;
  gAtExitEnd = this;
  gAtExit = std::move(AtExit);
}

void TProgramEnd::EndNow() {
  TProgramEnd* end = gAtExitEnd;
  std::function<void()> atExit = std::move(gAtExit);
  gAtExitEnd = nullptr;
  if (!end) return;
  end->FWatch->Start(1);
  end->SetLeft(EndText("TXT_LeftSettings"));
  end->FSay(EndText("TXT_ExitAtOnce"), TSeverity::Warning);
  if (!end->FPreviousDialogs) end->FPreviousDialogs = SetDialogService(end->FDialogs.get());
  if (atExit) atExit();
  // The rest of an exit would free what the devices' threads and modules still use: the
  // process ends here.
  _exit(1);
}

void TProgramEnd::Request(const std::string& Why) {
  if (FRequested) return;
  FRequested = true;
  FSince.start();
  FWatch->Start(1);
  FSay(EndText("TXT_Ending", {Why}), TSeverity::Info);
  FPreviousDialogs = SetDialogService(FDialogs.get());
  FTimer.start();
  Step();
}

bool TProgramEnd::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == qApp && Event->type() == QEvent::Quit && !FLastWindowClosed && !FDone) {
    Request(EndText("TXT_SessionEnd"));
    return true;
  }
  return QObject::eventFilter(Watched, Event);
}

void TProgramEnd::Step() {
  if (FDone) return;
  CancelBoxes();
  if (CloseWindows()) {
    Finish();
    return;
  }
  const std::vector<std::string> open = OpenWindows();
  if (FSince.elapsed() < ForceMs) {
    std::string names;
    for (const std::string& w : open) names += (names.empty() ? "" : ", ") + w;
    SetLeft(EndText("TXT_LeftWindows", {names}));
    return;
  }
  for (const std::string& w : open) FSay(EndText("TXT_WindowLeft", {w}), TSeverity::Warning);
  Finish();
}

void TProgramEnd::CancelBoxes() {
  // Innermost first: each runs a loop of its own inside the one before.
  for (int i = 0; i < 64 && QApplication::activePopupWidget(); ++i) QApplication::activePopupWidget()->close();
  for (int i = 0; i < 64; ++i) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) break;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    else modal->hide();
    if (QApplication::activeModalWidget() == modal) break;
  }
}

bool TProgramEnd::CloseWindows() {
  const QList<QMdiSubWindow*> subs = FArea.subWindowList(QMdiArea::StackingOrder);
  for (QMdiSubWindow* sub : subs) sub->close();
  return FWindow.close();
}

std::vector<std::string> TProgramEnd::OpenWindows() const {
  std::vector<std::string> open;
  for (QMdiSubWindow* sub : FArea.subWindowList()) open.push_back(FromQ(sub->windowTitle()));
  return open;
}

void TProgramEnd::SetLeft(const std::string& Left) {
  FWatch->SetLeft(EndText("TXT_GaveUp", {FromQ(QLocale().toString(GiveUpMs / 1000.0, 'f', 1)), Left}));
}

void TProgramEnd::Finish() {
  FDone = true;
  FTimer.stop();
  // The devices are told to end with the main window: what they still had to do is
  // broken off, and said.
  for (size_t i = 0; i < DeviceList().Count(); ++i) {
    TVCLDevice* device = DeviceList().GetItem(i);
    int count = 0;
    const std::string head = device->DevThread().GetQueueHead(count);
    if (count <= 0) continue;
    std::string name;
    device->GetName(name);
    FSay(EndText("TXT_JobsLeft", {name, std::to_string(count), head}), TSeverity::Warning);
  }
  SetLeft(EndText("TXT_LeftDevices"));
  if (EndLoops) EndLoops();
}

void InitProgramEnd() {
  RegisterLangGroup(kProgramEndGroup,
                    {
                        {"TXT_Ending", "Program kończy pracę na żądanie z zewnątrz (%s)"},
                        {"TXT_SessionEnd", "koniec sesji"},
                        {"TXT_ExitAtOnce", "Program kończy pracę natychmiast (np. po utracie połączenia z ekranem): "
                                           "zapisuje ustawienia, nie czeka na urządzenia"},
                        {"TXT_NotAsked", "Pytanie pominięte, bo program kończy pracę: %s"},
                        {"TXT_WindowLeft", "Okno nie zamknęło się na czas i zostało zamknięte razem z programem: %s"},
                        {"TXT_JobsLeft", "%s: nie dokończono zadań (%s), pierwsze z nich: %s"},
                        {"TXT_LeftWindows", "zamykanie okien (%s)"},
                        {"TXT_LeftDevices", "kończenie pracy urządzeń i zapis ustawień"},
                        {"TXT_LeftBusy", "program był zajęty inną pracą"},
                        {"TXT_LeftSettings", "zapis ustawień"},
                        {"TXT_GaveUp", "Program zakończony po %s s od żądania bez dokończenia: %s"},
                    });
  RegisterModuleVersion("$Id: ProgramEnd.cpp the program's end on request $");
}

}  // namespace corvanta
