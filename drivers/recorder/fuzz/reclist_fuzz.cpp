// Fuzz target of the recorders' index lists (LIST.TXT of a recording container, as
// the Mrln and OP recorders send them): any bytes must give a list or be passed over,
// never crash, in time that grows with the size of the text. The first byte chooses
// the kind of list (main or test, container or archive day).

#include <cstddef>
#include <cstdint>
#include <string>

#include "HxStrUtils.h"
#include "RecorderConteners.h"
#include "XmlNode.h"
#include "XmlTools.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool test = data[0] & 1;
  const bool archive = data[0] & 2;
  TTxtStream strm(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  auto list = NewNode<TRecorderInfoList>();
  LoadRzkListFromStream(*list, test, archive, test ? 'P' : 'R', test ? "A:\\R_FAULT\\TEST\\" : "A:\\R_FAULT\\", strm);
  // What the host does with a list: every item read, the list written as its answer.
  volatile size_t seen = 0;
  for (size_t i = 0; i < list->ChildCount(); ++i)
    if (const TRecorderInfoItem* it = list->GetItem(i)) seen = seen + it->RmtName.size() + it->PcFileName.size();
  TTextStream text;
  list->SaveToStream(text, true, 0, true);
  return 0;
}
