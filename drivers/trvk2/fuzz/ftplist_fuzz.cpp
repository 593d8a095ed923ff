// Fuzz target of the FTP listings the version-2 recorders' servers send for a recording
// folder: any text must give a list of recordings (lines of other files passed over),
// never a crash, in time that grows with the size of the text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "TrvkFtp.h"
#include "XmlNode.h"
#include "XmlTools.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string listing(reinterpret_cast<const char*>(data), size);
  auto list = NewNode<TRecorderInfoList>();
  TTrvkFtp::AddRecDirListing("B:\\RZ_0001", listing, *list);
  // What the driver does with the list: it answers it as the host's XML.
  TTextStream xml;
  list->SaveToStream(xml, true, 0, true);
  return 0;
}
