// Fuzz target of language files: any bytes read as a language file, the way the
// dictionary takes one (its texts over the built-in ones) and the way the translation
// editor opens one (a plain XML tree copied into the language classes), must load or
// fail with an error, never crash, and in time that grows with the size of the text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Language.h"
#include "XmlNode.h"

using namespace corvanta;

namespace {

const TLangText kBuiltIn[] = {{"TXT_A", "Tekst A"}, {"TXT_B", "Tekst B"}, {"TX001", "Pierwszy"}};

// Every text of every group and item, so the fuzzer sees them read.
size_t Walk(const TXLangCfg& cfg) {
  size_t n = cfg.Language.size();
  for (size_t g = 0; g < cfg.ChildCount(); ++g)
    if (TXLangGroup* group = cfg.GetItem(g))
      for (size_t i = 0; i < group->ChildCount(); ++i)
        if (TXLangItem* item = group->GetItem(i)) n += item->Text.size() + item->OrgText.size();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto quiet = [](const std::string&) {};

  // The dictionary: a built-in group, then the file's texts over it.
  auto dict = NewNode<TXLangCfg>(nullptr, {}, quiet);
  RegisterLangGroup(*dict, "Main", kBuiltIn);
  auto file = NewNode<TXLangCfg>(nullptr, {}, quiet);
  if (file->LoadFromStr(text)) {
    dict->UpDateGroups(file.get());
    if (TXLangGroup* main = dict->Find("main")) (void)main->ChildCount();
  }
  volatile size_t seen = Walk(*dict);

  // The editor: the text read, then built straight into the language classes.
  TXmlParsedDoc doc(quiet);
  try {
    doc.LoadFromStr(text);
  } catch (const std::exception&) {
    return 0;
  }
  if (doc.MainElem() == TXmlParsedDoc::npos || doc.ElemName(doc.MainElem()) != TXLangCfg::ClassTName()) return 0;
  auto cfg = NewNode<TXLangCfg>(nullptr, {}, quiet);
  try {
    cfg->CopyNodes(doc, doc.MainElem(), frNoForceBase);
  } catch (const std::exception&) {
    return 0;
  }
  seen = seen + Walk(*cfg);
  return 0;
}
