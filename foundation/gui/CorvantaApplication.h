#pragma once
// The application object of every windowed program and of the windowed tests.
// An exception (corvanta::Exception or any std::exception) thrown by the program's
// code is caught where Qt calls that code (posted messages, timers, slots connected
// through Guarded) and its message handed to the exception handler; the event loop
// goes on. Qt's event delivery is not exception-safe, so notify catching one that
// unwound through it is only the last net. The main program sets a handler that
// writes the message pane's error line; the default writes to stderr.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <QApplication>

namespace corvanta {

using TExceptionHandler = std::function<void(const std::string& Message)>;

class TCorvantaApplication : public QApplication {
public:
  TCorvantaApplication(int& argc, char** argv);

  // nullptr-free: an empty handler puts the default back.
  void SetExceptionHandler(TExceptionHandler Handler);
  bool notify(QObject* Receiver, QEvent* Event) override;

  // The running application object (nullptr when the program made a plain QApplication).
  static TCorvantaApplication* Instance();

  // Hands the exception being handled (inside a catch block) to the handler of the
  // running application, or to stderr without one.
  static void ReportCurrentException();

private:
  TExceptionHandler FHandler;
};

// The toolkit's own switches, which the application object takes out of the command
// line (written with one dash or two; "--style=Fusion" too): no unknown switches.
bool IsToolkitSwitch(std::string_view Switch);

// "--help", "--version" and an unknown "--switch" of a windowed program, answered
// before its application object is made, so without a display too: the status to
// end with, or -1 when the program is to start.
int AnswerBeforeStart(int argc, char** argv, std::string_view Name, std::string_view Version,
                      std::string_view Usage);

// Runs Fn and reports an exception it throws instead of letting it into Qt.
template <class F>
void RunGuarded(F&& Fn) {
  try {
    std::forward<F>(Fn)();
  } catch (...) {
    TCorvantaApplication::ReportCurrentException();
  }
}

// A slot for connect() that reports what Fn throws, e.g.
// connect(button, &QPushButton::clicked, this, Guarded([this] { Open(); }));
// Callable with exactly the arguments Fn takes, so Qt drops the signal's extra ones.
template <class F>
class TGuardedSlot {
public:
  explicit TGuardedSlot(F Fn) : FFn(std::move(Fn)) {}
  template <class... A>
  auto operator()(A&&... Args) -> decltype(std::declval<F&>()(std::forward<A>(Args)...), void()) {
    RunGuarded([&] { FFn(std::forward<A>(Args)...); });
  }

private:
  F FFn;
};

template <class F>
TGuardedSlot<F> Guarded(F Fn) {
  return TGuardedSlot<F>(std::move(Fn));
}

}  // namespace corvanta
