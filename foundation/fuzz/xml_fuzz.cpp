// Fuzz target of the XML reader: any bytes must load or fail with an XML error,
// never crash; whatever loads must save, and a saved text must read back to the
// same text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "XObject.h"
#include "XmlNode.h"

using namespace corvanta;

namespace {

void CheckRoundTrip(TLhXmlDocument& doc, bool utf) {
  std::string first;
  doc.SaveToStr(first, utf);
  // The main element's name is taken as read, without the name rule; only names
  // the writer can express must come back the same.
  if (!doc.MainNode || doc.MainNode->NodeName().empty() || !CheckName(doc.MainNode->NodeName())) return;
  TLhXmlDocument again;
  again.LoadFromStr(first, frForceBase);  // must not throw
  std::string second;
  again.SaveToStr(second, utf);
  if (first != second) __builtin_trap();
  if (again.CutShort()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (TForceBaseClass force : {frForceBase, frNoForceBase}) {
    TLhXmlDocument doc([](const std::string&) {});
    try {
      doc.LoadFromStr(text, force);
    } catch (const XLhException&) {
      continue;
    }
    CheckRoundTrip(doc, true);
    CheckRoundTrip(doc, false);
  }
  auto node = NewNode<TXObject>();
  node->LoadFromStr(text, "");
  std::string saved;
  node->SaveToStr(saved, true, 0, true);

  // The value and word functions on their own.
  (void)XMLtoStr(text);
  (void)XmlValueToText(text, true);
  (void)XmlValueToText(text, false);
  bool b = false;
  TBoolConf conf;
  (void)TryStrXToBool(text, b, conf, true);
  const size_t cut = size ? data[0] % (size + 1) : 0;
  (void)TXObject::ExtractLangStr(text.substr(0, cut % 4), "|", text.substr(cut));
  return 0;
}
