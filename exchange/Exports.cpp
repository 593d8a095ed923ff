// The exports of Stellan.so: each one runs the process's Exchange and never lets an
// exception cross into the caller.
#include "Exchange.h"
#include "Export.h"
#include "Stellan.h"

#include <cstdlib>

namespace {

// Null until StellanLoad has built the object and again after StellanUnload; in both states the
// guarded exports return their failure value.
corvanta::Exchange* Instance = nullptr;

// Exchange calls that give a result pass through here. The failure value also fixes the return
// type, which is why exports failing with STELLAN_TIME_OUT name int32_t explicitly.
template <typename R, typename F>
R Guarded(R failure, F&& call) {
  if (!Instance) return failure;
  try {
    return call(*Instance);
  } catch (...) {
    return failure;
  }
}

// For exports without a result: a failure is silent, and output arguments may be left as the
// caller set them.
template <typename F>
void Guarded(F&& call) {
  if (!Instance) return;
  try {
    call(*Instance);
  } catch (...) {
  }
}

// Loading the library attaches the process to the area; unloading detaches it.
__attribute__((constructor)) void StellanLoad() {
  // An unset variable gives an empty prefix.
  const char* prefix = std::getenv(STELLAN_PREFIX_ENV);
  try {
    // Instance is assigned before Load runs, so a failed or throwing Load still leaves an object
    // whose operations attach later through Ready.
    Instance = new corvanta::Exchange(prefix ? prefix : "");
    Instance->Load();
  } catch (...) {
  }
}

__attribute__((destructor)) void StellanUnload() {
  if (!Instance) return;
  try {
    Instance->Unload();
  } catch (...) {
  }
  // Reached even when Unload throws, and the pointer is cleared so that an export called later in
  // the shutdown does not touch a deleted object.
  delete Instance;
  Instance = nullptr;
}

}  // namespace

using corvanta::Exchange;

// Fails with the same code that Exchange::Connect uses when the area cannot be reached, so callers
// need one check for both.
CORVANTA_EXPORT int32_t Connect(int32_t ClientHandle, const char* Text1, const char* Text2,
                                const char* Text3) {
  return Guarded<int32_t>(STELLAN_TIME_OUT,
                 [&](Exchange& x) { return x.Connect(ClientHandle, Text1, Text2, Text3); });
}

CORVANTA_EXPORT int32_t DisConnect(int32_t Slot) {
  return Guarded(0, [&](Exchange& x) { return x.DisConnect(Slot); });
}

// When the guard itself fails, Dest may stay unwritten; the explanatory texts come only from
// Exchange::LogicEQ.
CORVANTA_EXPORT bool LogicEQ(int32_t Slot, char* Dest, int32_t MaxLen) {
  return Guarded(false, [&](Exchange& x) { return x.LogicEQ(Slot, Dest, MaxLen); });
}

CORVANTA_EXPORT int32_t CommStart(int32_t Slot) {
  return Guarded(0, [&](Exchange& x) { return x.CommStart(Slot); });
}

CORVANTA_EXPORT int32_t CommStop(int32_t Slot) {
  return Guarded(0, [&](Exchange& x) { return x.CommStop(Slot); });
}

// False can mean that the value has merely been requested from the server, so callers should ask
// again.
CORVANTA_EXPORT bool GetNetValue(int32_t Key, TNetValue* Value) {
  return Guarded(false, [&](Exchange& x) { return x.GetNetValue(Key, Value); });
}

CORVANTA_EXPORT void GetMessage(int32_t Slot, int32_t* Code, char* Dest, int32_t MaxLen) {
  Guarded([&](Exchange& x) { x.GetMessage(Slot, Code, Dest, MaxLen); });
}

CORVANTA_EXPORT void GetFlashItem(int32_t Slot, char* Dest1, int32_t Len1, char* Dest2,
                                  int32_t Len2, int32_t* Value1, int32_t* Value2) {
  Guarded([&](Exchange& x) { x.GetFlashItem(Slot, Dest1, Len1, Dest2, Len2, Value1, Value2); });
}

CORVANTA_EXPORT int32_t SetSvr(int32_t WindowHandle, const char* Name) {
  return Guarded<int32_t>(STELLAN_TIME_OUT, [&](Exchange& x) { return x.SetSvr(WindowHandle, Name); });
}

// -1 stands for both a failure and the lack of a server.
CORVANTA_EXPORT int32_t GetSvrHandle(void) {
  return Guarded(-1, [&](Exchange& x) { return x.GetSvrHandle(); });
}

// Without an Instance, Dest is not written at all, whereas Exchange::GetSvrName gives an empty
// text when it cannot attach.
CORVANTA_EXPORT void GetSvrName(char* Dest, int32_t MaxLen) {
  Guarded([&](Exchange& x) { x.GetSvrName(Dest, MaxLen); });
}

CORVANTA_EXPORT int32_t GetClientCnt(void) {
  return Guarded(0, [&](Exchange& x) { return x.GetClientCnt(); });
}

CORVANTA_EXPORT int32_t GetClientHandle(int32_t Slot) {
  return Guarded(-1, [&](Exchange& x) { return x.GetClientHandle(Slot); });
}

CORVANTA_EXPORT int32_t GetCliInfo(int32_t Slot, int32_t* ProcessId, int32_t* ClientHandle,
                                   char* Dest1, int32_t Len1, char* Dest2, int32_t Len2,
                                   char* Dest3, int32_t Len3) {
  return Guarded<int32_t>(STELLAN_TIME_OUT, [&](Exchange& x) {
    return x.GetCliInfo(Slot, ProcessId, ClientHandle, Dest1, Len1, Dest2, Len2, Dest3, Len3);
  });
}

CORVANTA_EXPORT void SetReplyTxt(int32_t Slot, const char* Text) {
  Guarded([&](Exchange& x) { x.SetReplyTxt(Slot, Text); });
}

CORVANTA_EXPORT bool SetNetValue(int32_t Key, const TNetValue* Value) {
  return Guarded(false, [&](Exchange& x) { return x.SetNetValue(Key, Value); });
}

// Without an Instance even Capacity stays unset.
CORVANTA_EXPORT void GetNetTabInfo(TNetTabInfo* Info) {
  Guarded([&](Exchange& x) { x.GetNetTabInfo(Info); });
}

CORVANTA_EXPORT void PutMessage(int32_t Slot, int32_t Code, const char* Text) {
  Guarded([&](Exchange& x) { x.PutMessage(Slot, Code, Text); });
}

CORVANTA_EXPORT void PutFlashItem(int32_t Slot, const char* Text1, const char* Text2,
                                  int32_t Value1, int32_t Value2) {
  Guarded([&](Exchange& x) { x.PutFlashItem(Slot, Text1, Text2, Value1, Value2); });
}

// Bypasses Guarded because Exchange::GetErrorStr is static: error texts are available even when
// the library failed to build its Instance.
CORVANTA_EXPORT bool GetErrorStr(int32_t Code, char* Dest, int32_t MaxLen) {
  try {
    return Exchange::GetErrorStr(Code, Dest, MaxLen);
  } catch (...) {
    return false;
  }
}
