// Fuzz target of what a later start of the program says to the running one: any bytes
// over the instance's local socket must be answered line by line, or the connection cut
// off when a line runs on too long, never a crash, a hang or memory without bound. The
// running instance listens as the program's does, in a runtime folder of this run; each
// input comes over a connection of its own, followed by a line that names a file only
// this harness sends, whose arrival shows that every line before it was handled.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>

#include "FuzzFolder.h"
#include "SingleInstance.h"

using namespace corvanta;

namespace {

const std::string kLast = "\x01last";

struct TRunning {
  int Argc = 1;
  char Name[16] = "instance_fuzz";
  char* Argv[2] = {Name, nullptr};
  QCoreApplication App{Argc, Argv};
  TSingleInstance Instance{"fuzz"};
  std::function<void()> OnLast;
  size_t Opened = 0;

  TRunning() {
    if (Instance.Acquire() != TSingleInstance::First) abort();
    const bool listening = Instance.Listen([] { return intptr_t(7); },
                                           [this](const std::string& Path) {
                                             if (Path == kLast && OnLast) OnLast();
                                             Opened += Path.size();
                                           });
    if (!listening) abort();
  }
};

TRunning& Running() {
  static TRunning r;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The instance's lock and socket in a folder of this run alone.
  setenv("XDG_RUNTIME_DIR", fuzz::FuzzFolder("instancefuzz").c_str(), 1);
  (void)Running();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TRunning& r = Running();
  QLocalSocket client;
  QEventLoop loop;
  bool answered = false, cut = false;
  r.OnLast = [&] {
    answered = true;
    loop.quit();
  };
  QObject::connect(&client, &QLocalSocket::disconnected, &loop, [&] {
    cut = true;
    loop.quit();
  });
  // A connection the running instance neither answers nor cuts off is a hang.
  QTimer::singleShot(10000, &loop, [] { __builtin_trap(); });
  client.connectToServer(QString::fromStdString(r.Instance.ServerName()));
  if (!client.waitForConnected(5000)) __builtin_trap();
  client.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  client.write(QByteArray::fromStdString("\nOPEN " + kLast + "\n"));
  loop.exec();
  r.OnLast = nullptr;
  if (!answered && !cut) __builtin_trap();
  client.abort();
  // The instance's side of the connection goes with the next events.
  QCoreApplication::processEvents();
  return 0;
}
