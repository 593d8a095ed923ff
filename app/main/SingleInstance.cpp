#include "SingleInstance.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include <QLocalServer>
#include <QLocalSocket>

#include "PrivateFiles.h"
#include "SafeFile.h"

namespace corvanta {

namespace {
std::string UserName() {
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
  return std::to_string(getuid());
}

// One line each way: the message number (or kOpen and a file's path), then the answer.
constexpr std::string_view kOpen = "OPEN ";
// The longest line taken: kOpen and the longest path the system opens. A sender whose
// line runs on beyond it is cut off instead of filling memory until it goes.
constexpr qint64 kMaxLine = 8192;

std::string ReadLine(QLocalSocket& Socket, int TimeoutMs) {
  while (!Socket.canReadLine())
    if (!Socket.waitForReadyRead(TimeoutMs)) return "";
  return Socket.readLine().trimmed().toStdString();
}
}  // namespace

TSingleInstance::TSingleInstance(std::string Name) : FName(std::move(Name) + "-" + UserName()) {}

TSingleInstance::~TSingleInstance() {
  FServer.reset();
  if (FLockFd >= 0) close(FLockFd);
}

// The lock and the socket are trusted only in a folder of this user alone: where another
// user can make files, a planted lock would make every start end as "already running"
// and a planted socket would receive the recordings the user opens.
std::string TSingleInstance::Folder() const {
  if (!FFolderChosen) {
    FFolder = UserRuntimeFolder("corvanta", FFolderRefusal);
    FFolderChosen = true;
  }
  return FFolder;
}

std::string TSingleInstance::LockFileName() const {
  const std::string folder = Folder();
  return folder.empty() ? "" : folder + "/" + FName + ".lock";
}
std::string TSingleInstance::ServerName() const {
  const std::string folder = Folder();
  return folder.empty() ? "" : folder + "/" + FName;
}

TSingleInstance::TResult TSingleInstance::Acquire() {
  if (Folder().empty()) {
    FError = FFolderRefusal;
    return Failed;
  }
  // Close-on-exec: programs this one starts must not keep the lock after it ends.
  bool made = false;
  FLockFd = OpenOwnFile(LockFileName(), made, FError);
  if (FLockFd < 0) return Failed;
  if (flock(FLockFd, LOCK_EX | LOCK_NB) == 0) return First;
  int code = errno;
  close(FLockFd);
  FLockFd = -1;
  if (code == EWOULDBLOCK) return Another;
  FError = LockFileName() + ": " + ErrnoText(code);
  return Failed;
}

bool TSingleInstance::Listen(std::function<intptr_t()> OnActivate,
                             std::function<void(const std::string&)> OnOpen) {
  if (Folder().empty()) {
    FError = FFolderRefusal;
    return false;
  }
  FServer = std::make_unique<QLocalServer>();
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket file left by a crashed instance: the lock says nobody listens on it.
  QLocalServer::removeServer(QString::fromStdString(ServerName()));
  if (!FServer->listen(QString::fromStdString(ServerName()))) {
    FError = ServerName() + ": " + FServer->errorString().toStdString();
    return false;
  }
  QLocalServer* server = FServer.get();
  QObject::connect(server, &QLocalServer::newConnection, server, [server, OnActivate, OnOpen] {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      socket->setReadBufferSize(kMaxLine);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, OnActivate, OnOpen] {
        while (socket->canReadLine()) {
          QByteArray line = socket->readLine();
          line.chop(line.endsWith('\n') ? 1 : 0);
          intptr_t result = 0;  // anything not known gets 0
          if (line.startsWith(QByteArray(kOpen.data(), kOpen.size()))) {
            std::string path = line.mid(kOpen.size()).toStdString();
            if (OnOpen && !path.empty()) {
              OnOpen(path);
              result = 1;
            }
          } else {
            bool ok = false;
            uint32_t msg = line.trimmed().toUInt(&ok);
            if (ok && msg == WM_APP_ACTIVATE) result = OnActivate();
          }
          socket->write(QByteArray::number(static_cast<qlonglong>(result)) + "\n");
          socket->flush();
        }
        if (socket->bytesAvailable() >= kMaxLine) socket->abort();
      });
    }
  });
  return true;
}

intptr_t TSingleInstance::SendActivate(int TimeoutMs, const std::vector<std::string>& Files) {
  if (Folder().empty()) return -1;
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(ServerName()));
  if (!socket.waitForConnected(TimeoutMs)) return -1;
  socket.write(QByteArray::number(WM_APP_ACTIVATE) + "\n");
  socket.flush();
  std::string answer = ReadLine(socket, TimeoutMs);
  bool ok = false;
  qlonglong value = QString::fromStdString(answer).toLongLong(&ok);
  for (const std::string& file : Files) {
    if (file.find('\n') != std::string::npos) continue;  // cannot be said in one line
    socket.write(QByteArray(kOpen.data(), kOpen.size()) + QByteArray::fromStdString(file) + "\n");
    socket.flush();
    ReadLine(socket, TimeoutMs);
  }
  return ok ? static_cast<intptr_t>(value) : -1;
}

}  // namespace corvanta
