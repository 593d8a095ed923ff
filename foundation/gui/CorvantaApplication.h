#pragma once
// The application object of every windowed program and of the windowed tests.
// An exception (corvanta::Exception or any std::exception) thrown out of an event
// handler, slot, timer or posted message is caught in notify and its message handed
// to the exception handler; the event loop goes on. The main program sets a handler
// that writes the message pane's error line; the default writes to stderr.
#include <functional>
#include <string>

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

private:
  TExceptionHandler FHandler;
};

}  // namespace corvanta
