#pragma once
// The progress callback of one device: stored by RegisterCallBackFun from any thread,
// fired on the thread of the running operation.
#include <atomic>
#include <cstdint>

#include "ModuleInterface.h"

namespace corvanta {

class TCmmProgress {
public:
  void Set(TCallBackFun Fn, intptr_t UserData) {
    FUserData = UserData;
    FCallBack = Fn;
  }
  void Event(int32_t AccId, int Ev, double Value) const {
    if (TCallBackFun fn = FCallBack.load()) fn(AccId, FUserData.load(), Ev, Value);
  }

private:
  std::atomic<TCallBackFun> FCallBack{nullptr};
  std::atomic<intptr_t> FUserData{0};
};

}  // namespace corvanta
