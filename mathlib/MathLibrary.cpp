#include "MathLibrary.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Cp1250.h"
#include "FormatText.h"
#include "Language.h"
#include "MathCall.h"
#include "MathParams.h"

namespace corvanta {

namespace {

int ListLength(std::string_view list) {
  return list.empty() ? 0 : static_cast<int>(std::count(list.begin(), list.end(), ';')) + 1;
}

// Every text of the plug-in by its language key, built in.
std::vector<std::pair<std::string, std::string>> MathBuiltInTexts() {
  std::vector<std::pair<std::string, std::string>> texts{{kMathLangLibDescr, LibDescription()}};
  for (const TFunctDescr& d : FunctTable()) {
    texts.emplace_back(MathShortKey(d.Name), d.ShortDescr);
    texts.emplace_back(MathLongKey(d.Name), d.LongDescr);
  }
  for (const TMathMsg& m : MathMessages()) texts.emplace_back(m.Key, m.BuiltIn);
  return texts;
}

// The texts in Language from the file beside ModuleFile, read as the program reads it.
TLangTexts ReadMathTexts(const std::string& ModuleFile, std::string_view Language) {
  if (ModuleFile.empty()) return {};
  const auto texts = MathBuiltInTexts();
  std::vector<TLangText> builtIn;
  for (const auto& [key, text] : texts) builtIn.push_back({key, text});
  return ReadLangGroup(ModuleFile, Language, kMathLangGroup, builtIn);
}

}  // namespace

TMathLibrary::TMathLibrary() {
  for (const TFunctDescr& d : FunctTable()) {
    FFuncts.push_back({Utf8ToCp1250(d.Name), Utf8ToCp1250(d.Inputs), Utf8ToCp1250(d.Params),
                       Utf8ToCp1250(d.Defaults), ListLength(d.Inputs), ListLength(d.Params), d.Routine});
  }
  BuildFunctList();
  SetLanguage({}, {});
}

void TMathLibrary::SetLanguage(const std::string& ModuleFile, std::string_view Language) {
  const TLangTexts lang = ReadMathTexts(ModuleFile, Language);
  // A text the file leaves empty keeps the built-in one: the plug-in has no other words.
  auto utf8 = [&](const std::string& key, const char* builtIn) {
    auto it = lang.find(key);
    return std::string(it != lang.end() && !it->second.empty() ? std::string_view(it->second) : builtIn);
  };
  auto text = [&](const std::string& key, const char* builtIn) { return Utf8ToCp1250(utf8(key, builtIn)); };
  TTexts texts;
  texts.Description = text(kMathLangLibDescr, LibDescription());
  for (const TFunctDescr& d : FunctTable()) {
    texts.ShortDescr.push_back(text(MathShortKey(d.Name), d.ShortDescr));
    texts.LongDescr.push_back(text(MathLongKey(d.Name), d.LongDescr));
  }
  for (const TMathMsg& m : MathMessages()) texts.Messages[m.Key] = utf8(m.Key, m.BuiltIn);
  // Switching back and forth reuses the texts already handed out.
  for (const TTexts& t : FAllTexts)
    if (t == texts) {
      FTexts = &t;
      return;
    }
  FTexts = &FAllTexts.emplace_back(std::move(texts));
}

void TMathLibrary::BuildFunctList() {
  FFunctList.clear();
  for (const TEntry& f : FFuncts) {
    if (!FFunctList.empty()) FFunctList += ';';
    FFunctList += '"' + f.Name + "\" ";
  }
}

void TMathLibrary::LibIdentify(unsigned char* guid) const {
  static const unsigned char kGuid[MATH_PLUGIN_GUID_SIZE] = MATH_PLUGIN_GUID_INIT;
  if (guid) std::memcpy(guid, kGuid, sizeof kGuid);
}

int TMathLibrary::FindFunct(std::string_view name) const {
  // Searching from the end: a name listed twice would run its last entry.
  for (int i = static_cast<int>(FFuncts.size()) - 1; i >= 0; --i)
    if (FFuncts[i].Name == name) return i;
  return -1;
}

bool TMathLibrary::GetFunctProp(const char* name, TFunctProp* prop) const {
  if (!name || !prop) return false;
  int i = FindFunct(name);
  if (i < 0) return false;
  const TEntry& f = FFuncts[i];
  prop->Size = sizeof(TFunctProp);
  prop->Inputs = f.Inputs.c_str();
  prop->Params = f.Params.c_str();
  prop->Defaults = f.Defaults.c_str();
  prop->ShortDescr = FTexts->ShortDescr[i].c_str();
  prop->LongDescr = FTexts->LongDescr[i].c_str();
  return true;
}

// The host always sends well-formed blocks; anything else is refused before a
// routine could read or write past the caller's arrays.
void TMathLibrary::CheckBlock(const TEntry& f, const TMathCallBlock* block) const {
  if (!block || block->Size != static_cast<int32_t>(sizeof(TMathCallBlock))) throw EMathError(MathMsg::kBadBlock);
  if (block->InputCount != f.InputCount || block->ParamCount != f.ParamCount) throw EMathError(MathMsg::kBadCounts);
  if (!block->Signals || (block->ParamCount > 0 && !block->Params)) throw EMathError(MathMsg::kBadBlock);
  if (block->SampleCount <= 0) throw EMathError(MathMsg::kNoSamples);
  for (int i = 0; i <= block->InputCount; ++i) {
    const TMathSignalRec& s = block->Signals[i];
    if (s.Size != static_cast<int32_t>(sizeof(TMathSignalRec))) throw EMathError(MathMsg::kBadSignal);
    if (!s.Samples) throw EMathError(MathMsg::kNoSamples);
  }
}

bool TMathLibrary::ExecFunc(const char* name, TMathCallBlock* block) {
  if (!name) return false;
  int i = FindFunct(name);
  if (i < 0) return false;  // an unknown name keeps the previous error text
  const TEntry& f = FFuncts[i];
  try {
    CheckBlock(f, block);
    TMathCall call(*block, FFreqQuarter);
    f.Routine(call);
    return true;
  } catch (const EMathError& e) {
    SetError(e.Msg(), e.Arg());
  } catch (const std::bad_alloc&) {
    SetError(MathMsg::kOutOfMemory);
  } catch (const std::exception& e) {
    SetErrorText(e.what());
  } catch (...) {
    SetError(MathMsg::kInvalidOp);
  }
  return false;
}

// The message in the current language, its variable part filled in.
void TMathLibrary::SetError(const TMathMsg& msg, std::string_view arg) noexcept {
  try {
    auto it = FTexts->Messages.find(msg.Key);
    SetErrorText(FormatText(it != FTexts->Messages.end() ? it->second : msg.BuiltIn, {arg}));
  } catch (...) {
    FErrStr.clear();
  }
}

void TMathLibrary::SetErrorText(std::string_view utf8) noexcept {
  try {
    FErrStr = Utf8ToCp1250(utf8);
  } catch (...) {
    FErrStr.clear();  // out of memory while keeping the message: at least no stale text
  }
}

}  // namespace corvanta
