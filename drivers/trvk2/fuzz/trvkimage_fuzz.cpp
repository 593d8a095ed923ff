// Fuzz target of what the Trvk recorders hand the driver as files: recording images of
// the version-2 and version-3 recorders (from memory, or card files with their text
// header), converted into COMTRADE sets; the card's list "SPIS.TXT" and its folder
// lines; the event definitions. Any bytes must give a result code or a list, never a
// crash, in time that grows with the size of the input. The first byte chooses the
// reader and its options.

#include <cstddef>
#include <cstdint>
#include <string>

#include "DeviceV2Func.h"
#include "DeviceV3Func.h"
#include "DriverExports.h"
#include "FuzzFolder.h"
#include "XmlNode.h"
#include "XmlTools.h"

using namespace corvanta;

namespace {

// One folder for the sets the images become, made once: each run writes over the last.
const std::string& OutFolder() { return fuzz::FuzzFolder("trvkfuzz"); }

template <class Fn>
void ForEachLine(const std::string& text, Fn fn) {
  for (size_t from = 0; from <= text.size();) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    fn(text.substr(from, end - from));
    from = end + 1;
  }
}

}  // namespace

// The driver library's start-up, which registers the formats a converted image is saved
// in: without them every image good enough to be saved ended the program, and the
// conversion past the parse was never reached.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitDriverFramework();
  (void)OutFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool text = choice & 0x10, binary = choice & 0x20;
  std::string out = OutFolder() + "/rec.cfg";
  switch (choice % 5) {
    case 0: {
      TDeviceV2Func v2(nullptr);
      (void)v2.ConvertImage(bytes, out, text, binary);
      break;
    }
    case 1: {
      TDeviceV3Func v3(nullptr);
      (void)v3.ConvertV3Recording(bytes, out, text, binary);
      break;
    }
    case 2: {
      TDeviceV3Func v3(nullptr);
      auto list = NewNode<TRecorderInfoList>();
      ForEachLine(bytes, [&](const std::string& line) { v3.AddSpsLine("B:\\RZ_0001", line, *list); });
      TTextStream xml;
      list->SaveToStream(xml, true, 0, true);
      break;
    }
    case 3: {
      auto list = NewNode<TRecorderInfoList>();
      ForEachLine(bytes, [&](const std::string& line) { TDeviceV3Func::AddDirLine("B:\\RZ_0001", line, text, *list); });
      TTextStream xml;
      list->SaveToStream(xml, true, 0, true);
      break;
    }
    case 4: {
      auto list = NewNode<TXEvDefList>();
      uint16_t last = 0;
      (void)TDeviceV3Func::AddEvDefLines(bytes, *list, last);
      break;
    }
  }
  return 0;
}
