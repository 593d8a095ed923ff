// A communication module with only a few exports: identification, description, AddDev
// and SeGetDir2. Every other call of a driver must find the export missing.

#include <atomic>
#include <cstring>
#include <string>

#include "Export.h"
#include "ModuleInterface.h"

CORVANTA_EXPORT TCmmLibIdentify LibIdentify;
CORVANTA_EXPORT TCmmGetLibProperty GetLibProperty;
CORVANTA_EXPORT TCmmAddDev AddDev;
CORVANTA_EXPORT TCmmSeGetDir2 SeGetDir2;

namespace {
std::atomic<int32_t> gNextId{1};
// A device listing with an apostrophe and a double quote in its names.
constexpr const char* kListing = "R0001.CFG\r\nIT'S.CFG\r\nR0002.CFG\r\n\r\nA\"B.CFG\r\nR0003.CFG\r\n";
}  // namespace

const uint8_t* LibIdentify(uint8_t* Guid) {
  static const uint8_t kGuid[CMM_GUID_SIZE] = CMM_LIB_GUID_BYTES;
  std::memcpy(Guid, kGuid, CMM_GUID_SIZE);
  return Guid;
}

// Without SetEmulateVer the module has only the newer description form.
const char* GetLibProperty() {
  return "<?xml version=\"1.0\" standalone=\"yes\"?>"
         "<CMM_DESCR><CMM_INFO TYPE=\"RS\" DESCR=\"Minimal test module\" SIGN=\"TMIN\"/><GROUP/></CMM_DESCR>";
}

int32_t AddDev(const char* ConnStr) {
  if (!ConnStr || std::strncmp(ConnStr, "TMIN", 4) != 0) return -1;
  return gNextId++;
}

int32_t SeGetDir2(int32_t, int32_t, const char*, uint8_t, char** List, TCmmGetMemFn GetMemFn) {
  const size_t size = std::strlen(kListing) + 1;
  if (!GetMemFn) return 0;
  char* block = static_cast<char*>(GetMemFn(static_cast<int32_t>(size)));
  if (!block) return 30;
  std::memcpy(block, kListing, size);
  *List = block;
  return 0;
}
