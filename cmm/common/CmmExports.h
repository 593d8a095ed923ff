#pragma once
// What the exports of every communication module do alike: the identity handshake, the
// description in its two forms, keeping exceptions inside, and the error-text lookup.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "CmmText.h"
#include "Cp1250.h"
#include "ModuleInterface.h"

namespace corvanta {

// LibIdentify: the interface identity into the caller's 16 bytes; their address back.
inline const uint8_t* CmmLibIdentify(uint8_t* Guid) {
  static constexpr uint8_t guid[CMM_GUID_SIZE] = CMM_LIB_GUID_BYTES;
  if (Guid) std::memcpy(Guid, guid, sizeof guid);
  return Guid;
}

// SetEmulateVer and GetLibProperty: version 1 asks for the CMM_DESCR form, any other
// value for the LIB_DESCR form; 0 until set.
class TCmmDescription {
public:
  TCmmDescription(const char* CmmDescr, const char* LibDescr) : FCmmDescr(CmmDescr), FLibDescr(LibDescr) {}
  int32_t SetEmulateVer(int32_t Ver) {
    FVer = Ver;
    return Ver;
  }
  const char* Text() const { return FVer == 1 ? FCmmDescr.load() : FLibDescr.load(); }
  // Both documents anew (after a language change); the caller keeps the texts alive while
  // the module is loaded, since a caller may still hold the earlier ones.
  void Set(const char* CmmDescr, const char* LibDescr) {
    FCmmDescr = CmmDescr;
    FLibDescr = LibDescr;
  }

private:
  std::atomic<const char*> FCmmDescr;
  std::atomic<const char*> FLibDescr;
  std::atomic<int32_t> FVer{0};
};

// Runs Body; what it throws leaves as a result code: NoMemory for a failed allocation,
// Failure for anything else.
template <class Body>
int32_t CmmGuarded(int32_t NoMemory, int32_t Failure, Body&& B) {
  try {
    return B();
  } catch (const std::bad_alloc&) {
    return NoMemory;
  } catch (...) {
    return Failure;
  }
}

// GetErrStr: the module's own text for the code (UTF-8, from OwnText) when it has one;
// otherwise AskDevice, which writes the device's text into Buf and says whether the
// device knew the code; otherwise the generic text. Buf holds BufLen + 1 bytes. Non-zero
// when the module or the device knew the code.
template <class OwnFn, class AskFn, class GenericFn>
int32_t CmmErrStr(char* Buf, int32_t BufLen, OwnFn&& OwnText, AskFn&& AskDevice, GenericFn&& GenericText) {
  if (!Buf || BufLen < 0) return 0;
  try {
    if (std::optional<std::string> text = OwnText()) {
      CopyCmmText(Utf8ToCp1250(*text), Buf, BufLen);
      return 1;
    }
    if (AskDevice()) return 1;
    CopyCmmText(Utf8ToCp1250(GenericText()), Buf, BufLen);
  } catch (...) {
    Buf[0] = 0;
  }
  return 0;
}

}  // namespace corvanta
