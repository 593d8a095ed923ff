/*
 * Passes messages between threads through a locked queue, and reaches targets by number through
 * one map. A post by handle finds the target in the map and calls its PostObject; in the queue
 * target that appends the message and wakes the waiters, and WaitMessage or TryGetMessage takes it
 * from the front. Messages queued before Close can still be taken.
 */
#include "MessageTarget.h"

#include <unordered_map>

namespace corvanta {

bool TQueueMessageTarget::PostMessage(uint32_t msg, uintptr_t wParam, uintptr_t lParam) {
  return PostObject({msg, wParam, lParam});
}

bool TQueueMessageTarget::PostObject(TMessage Message) {
  {
    std::lock_guard<std::mutex> guard(FLock);
    if (FClosed) return false;
    FQueue.push_back(std::move(Message));
  }
  // Notified after the lock is released, so a woken thread does not at once block on FLock.
  FPosted.notify_all();
  return true;
}

std::optional<TMessage> TQueueMessageTarget::WaitMessage(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(FLock);
  if (!FPosted.wait_for(lock, timeout, [this] { return !FQueue.empty(); })) return std::nullopt;
  TMessage m = FQueue.front();
  FQueue.pop_front();
  return m;
}

std::optional<TMessage> TQueueMessageTarget::TryGetMessage() {
  std::lock_guard<std::mutex> guard(FLock);
  if (FQueue.empty()) return std::nullopt;
  TMessage m = FQueue.front();
  FQueue.pop_front();
  return m;
}

size_t TQueueMessageTarget::Count() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FQueue.size();
}

void TQueueMessageTarget::Close() {
  std::lock_guard<std::mutex> guard(FLock);
  FClosed = true;
}

namespace {

struct THandleMap {
  std::mutex Lock;
  std::unordered_map<uintptr_t, TMessageTarget*> Targets;
  uintptr_t Next = 0;
};

THandleMap& Handles() {
  static THandleMap map;
  return map;
}

}  // namespace

uintptr_t RegisterMessageTarget(TMessageTarget* target) {
  THandleMap& h = Handles();
  std::lock_guard<std::mutex> guard(h.Lock);
  // Counting up before use makes the first handle 1, so 0 is not handed out at the start.
  uintptr_t handle = ++h.Next;
  h.Targets[handle] = target;
  return handle;
}

void UnregisterMessageTarget(uintptr_t handle) {
  THandleMap& h = Handles();
  std::lock_guard<std::mutex> guard(h.Lock);
  h.Targets.erase(handle);
}

bool PostMessageTo(uintptr_t handle, uint32_t msg, uintptr_t wParam, uintptr_t lParam) {
  return PostMessageTo(handle, {msg, wParam, lParam});
}

bool PostMessageTo(uintptr_t handle, TMessage Message) {
  THandleMap& h = Handles();
  // Held through the post, so UnregisterMessageTarget cannot return while the target is in use.
  // The mutex is not recursive: a target's PostObject must not call back into these functions.
  std::lock_guard<std::mutex> guard(h.Lock);
  auto it = h.Targets.find(handle);
  return it != h.Targets.end() && it->second->PostObject(std::move(Message));
}

}  // namespace corvanta
