#pragma once
// Window messages on the GUI thread.
//
// A window that takes posted messages owns one TQtMessageTarget and gives it its
// WndProc-like handler. Any thread may post (by the number from Handle() through
// PostMessageTo, or directly); each post becomes one Qt event, delivered on the GUI
// thread in posting order to the handler, with the same number and parameters.
// The target unregisters and refuses posts from the moment it is closed or destroyed,
// so a late reply never reaches a window that is gone.
//
// An object travelling with a message is the typed field Object (a std::any): the
// receiver takes it with ObjectAs<T>(), and a message without one of that type is
// simply not for it. No integer is ever taken as an address.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "MessageTarget.h"

class QObject;

namespace corvanta {

// Message numbers shared by the main window and its child windows.
constexpr uint32_t WM_MDICHILD_QUERY = 0x4C8;    // 1224: answered with 1 by every child form
constexpr uint32_t WM_MDICHILD_REFRESH = 0x4C9;  // 1225: the child runs AfterShow
constexpr uint32_t WM_MDICHILD_SETFONT = 0x4CA;  // 1226: Object holds the fonts (TAppFontPtr)
constexpr uint32_t WM_APP_FONT = 2029;           // Object holds the fonts (TAppFontPtr)

// One message as the handler sees it. Result is what a synchronous Perform returns.
struct TGuiMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  uintptr_t LParam = 0;
  std::any Object{};
  intptr_t Result = 0;

  // The object carried by the message when it is a T, else nullptr.
  template <class T>
  const T* ObjectAs() const {
    return std::any_cast<T>(&Object);
  }
};

using TGuiMessageHandler = std::function<void(TGuiMessage&)>;

class TQtMessageTarget : public TMessageTarget {
public:
  // Must be made on the GUI thread; Handler runs there for every message.
  explicit TQtMessageTarget(TGuiMessageHandler Handler);
  ~TQtMessageTarget() override;
  TQtMessageTarget(const TQtMessageTarget&) = delete;
  TQtMessageTarget& operator=(const TQtMessageTarget&) = delete;

  // The registered number other code posts to with PostMessageTo; 0 after Close.
  uintptr_t Handle() const;

  // Any thread; false once closed.
  bool PostMessage(uint32_t msg, uintptr_t wParam, uintptr_t lParam) override;
  bool PostObject(TMessage Message) override;
  bool Post(TGuiMessage Message);

  // Delivers at once on the calling (GUI) thread, past the queue; returns Result.
  intptr_t Perform(TGuiMessage& Message);

  // Unregisters and refuses every later post; messages still queued are dropped.
  // Called by the destructor; an owner calls it first when it goes before this.
  void Close();
  bool Closed() const;

private:
  class TReceiver;
  mutable std::mutex FLock;
  uintptr_t FHandle = 0;
  bool FClosed = false;
  TGuiMessageHandler FHandler;
  TReceiver* FReceiver = nullptr;  // a QObject on the GUI thread, deleted on Close
};

}  // namespace corvanta
