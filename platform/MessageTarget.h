#pragma once
#include <any>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace corvanta {

// One posted window message: its number and two pointer-wide parameters, and an object
// that travels with it as a typed field (empty for none): a receiver takes an object
// from there, never from a number.
struct TMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  uintptr_t LParam = 0;
  std::any Object{};
};

// Where core code posts window messages. The windowed program delivers them through
// its event loop with the same numbers; posting never blocks and may come from any
// thread. False when the target no longer takes messages.
class TMessageTarget {
public:
  virtual ~TMessageTarget() = default;
  virtual bool PostMessage(uint32_t msg, uintptr_t wParam, uintptr_t lParam) = 0;
  // The same with the message's object; a target that keeps none drops it.
  virtual bool PostObject(TMessage Message) { return PostMessage(Message.Msg, Message.WParam, Message.LParam); }
};

// A target that queues the messages, for tests and for threads without a window.
class TQueueMessageTarget : public TMessageTarget {
public:
  bool PostMessage(uint32_t msg, uintptr_t wParam, uintptr_t lParam) override;
  bool PostObject(TMessage Message) override;
  // Takes the oldest message, waiting up to timeout for one; empty on time-out.
  std::optional<TMessage> WaitMessage(std::chrono::milliseconds timeout);
  std::optional<TMessage> TryGetMessage();
  size_t Count() const;
  // After Close the target refuses new messages (the window is gone).
  void Close();

private:
  mutable std::mutex FLock;
  std::condition_variable FPosted;
  std::deque<TMessage> FQueue;
  bool FClosed = false;
};

// Window handles as numbers: a handle is an opaque non-zero id for a target, so that
// code given a handle (a number in a command text) can post to it. The map is
// per module; a target must be unregistered before it goes.
uintptr_t RegisterMessageTarget(TMessageTarget* target);
void UnregisterMessageTarget(uintptr_t handle);
// False when the handle names no target (as posting to a closed window).
bool PostMessageTo(uintptr_t handle, uint32_t msg, uintptr_t wParam, uintptr_t lParam);
bool PostMessageTo(uintptr_t handle, TMessage Message);

}  // namespace corvanta
