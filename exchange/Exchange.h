#pragma once
#include "ServerTarget.h"
#include "SharedArea.h"
#include "Stellan.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace corvanta {

// What Stellan does for one process: attaching to the shared area when loaded,
// detaching when unloaded, and the operations behind the exports (Stellan.h).
// Every field of the area is read and written under the semaphore.
class Exchange {
public:
  explicit Exchange(const std::string& prefix);

  bool Load();
  void Unload();

  int32_t Connect(int32_t clientHandle, const char* text1, const char* text2, const char* text3);
  int32_t DisConnect(int32_t slot);
  bool LogicEQ(int32_t slot, char* dest, int32_t maxLen);
  int32_t CommStart(int32_t slot) { return Comm(slot, 1); }
  int32_t CommStop(int32_t slot) { return Comm(slot, 0); }
  bool GetNetValue(int32_t key, TNetValue* value);
  void GetMessage(int32_t slot, int32_t* code, char* dest, int32_t maxLen);
  void GetFlashItem(int32_t slot, char* dest1, int32_t len1, char* dest2, int32_t len2,
                    int32_t* value1, int32_t* value2);
  int32_t SetSvr(int32_t window, const char* name);
  int32_t GetSvrHandle();
  void GetSvrName(char* dest, int32_t maxLen);
  int32_t GetClientCnt();
  int32_t GetClientHandle(int32_t slot);
  int32_t GetCliInfo(int32_t slot, int32_t* processId, int32_t* clientHandle, char* dest1,
                     int32_t len1, char* dest2, int32_t len2, char* dest3, int32_t len3);
  void SetReplyTxt(int32_t slot, const char* text);
  bool SetNetValue(int32_t key, const TNetValue* value);
  void GetNetTabInfo(TNetTabInfo* info);
  void PutMessage(int32_t slot, int32_t code, const char* text);
  void PutFlashItem(int32_t slot, const char* text1, const char* text2, int32_t value1,
                    int32_t value2);
  static bool GetErrorStr(int32_t code, char* dest, int32_t maxLen);

private:
  bool Attach();
  void SayWhy(const std::string& why);
  bool Ready();
  int32_t Comm(int32_t slot, int32_t start);
  // The registered server's endpoint, -1 when none; a dead server's registration is freed.
  int32_t ServerWindow();
  bool Post(int32_t window, int32_t msg, int32_t wParam, int32_t lParam);
  int32_t Send(int32_t window, int32_t msg, int32_t wParam, int32_t lParam);
  // Under the lock: frees the slots and the server registration of processes that ended;
  // the freed slots.
  std::vector<int32_t> FreeDeadOwners();
  void TellSlotsFreed(const std::vector<int32_t>& slots);
  int32_t PurgeStale(uint32_t now);
  XchgClientSlot& Slot(int32_t slot) { return Area_.Data().Slots[slot]; }
  XchgHeader& Header() { return Area_.Data().Header; }

  SharedArea Area_;
  std::string Prefix_;
  std::mutex AttachMutex_;
  bool Attached_ = false;
  std::string Said_;
};

}  // namespace corvanta
