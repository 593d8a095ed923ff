#include "QtMessageTarget.h"

#include "CorvantaApplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace corvanta {

namespace {

QEvent::Type MessageEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

class TMessageEvent : public QEvent {
public:
  explicit TMessageEvent(TGuiMessage m) : QEvent(MessageEventType()), Message(std::move(m)) {}
  TGuiMessage Message;
};

}  // namespace

// Lives on the GUI thread and turns each event back into a handler call. It may
// outlive its target for a moment (closed from inside its own handler), so it only
// dispatches while attached.
class TQtMessageTarget::TReceiver : public QObject {
public:
  explicit TReceiver(TQtMessageTarget* owner) : FOwner(owner) {}
  void Detach() {
    FOwner = nullptr;
    if (FDepth > 0) deleteLater();
    else delete this;
  }

protected:
  bool event(QEvent* e) override {
    if (e->type() != MessageEventType()) return QObject::event(e);
    if (!FOwner) return true;
    ++FDepth;
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{FDepth};
    RunGuarded([&] { FOwner->FHandler(static_cast<TMessageEvent*>(e)->Message); });
    return true;
  }

private:
  TQtMessageTarget* FOwner;
  int FDepth = 0;
};

TQtMessageTarget::TQtMessageTarget(TGuiMessageHandler Handler)
    : FHandler(std::move(Handler)), FReceiver(new TReceiver(this)) {
  FHandle = RegisterMessageTarget(this);
}

TQtMessageTarget::~TQtMessageTarget() { Close(); }

uintptr_t TQtMessageTarget::Handle() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FClosed ? 0 : FHandle;
}

bool TQtMessageTarget::PostMessage(uint32_t msg, uintptr_t wParam, uintptr_t lParam) {
  return PostObject({msg, wParam, lParam});
}

bool TQtMessageTarget::PostObject(TMessage Message) {
  TGuiMessage m;
  m.Msg = Message.Msg;
  m.WParam = Message.WParam;
  m.LParam = Message.LParam;
  m.Object = std::move(Message.Object);
  return Post(std::move(m));
}

bool TQtMessageTarget::Post(TGuiMessage Message) {
  std::lock_guard<std::mutex> guard(FLock);
  if (FClosed) return false;
  // Same receiver, same priority: Qt keeps the posting order.
  QCoreApplication::postEvent(FReceiver, new TMessageEvent(std::move(Message)));
  return true;
}

intptr_t TQtMessageTarget::Perform(TGuiMessage& Message) {
  if (Closed()) return 0;
  FHandler(Message);
  return Message.Result;
}

void TQtMessageTarget::Close() {
  uintptr_t handle;
  TReceiver* receiver;
  {
    std::lock_guard<std::mutex> guard(FLock);
    if (FClosed) return;
    FClosed = true;
    handle = FHandle;
    receiver = FReceiver;
    FReceiver = nullptr;
  }
  // Outside our lock: a post through the handle map holds the map's lock while it
  // takes ours, so taking them the other way round could deadlock.
  UnregisterMessageTarget(handle);
  receiver->Detach();  // drops the messages still queued
}

bool TQtMessageTarget::Closed() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FClosed;
}

}  // namespace corvanta
