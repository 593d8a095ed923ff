/*
 * Loads the math plug-ins of one folder on first demand and runs their functions on analog
 * channels of a recording. Load passes each library file to LoadLibrary, which checks its identity
 * and collects its functions, and then asks for the functions' inputs, parameters and texts.
 * RunFunction does not touch those lists: it works from the function it is given, copies the
 * inputs into plain buffers, makes the call through one block and turns the output buffer into a
 * new channel. Texts are UTF-8 on this side and code page 1250 on the plug-in's.
 */
#include "MathEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "ComtradeEdit.h"
#include "ComtradeLang.h"
#include "ComtradeText.h"
#include "Cp1250.h"
#include "DateTime.h"
#include "FormatText.h"
#include "Language.h"
#include "ModulePath.h"
#include "XmlLightFormat.h"

namespace corvanta {

namespace {

// The cast matters for code-page text: with a signed char a Polish letter such as 0xF3 would be
// -13 and pass as a blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

void SkipBlanks(std::string_view s, size_t& i) {
  while (i < s.size() && IsBlank(s[i])) ++i;
}

// Code-page text cut to fit a field of size bytes with its terminating zero.
void PutText(char* field, size_t size, const std::string& utf8) {
  // Converted before it is cut, so the limit counts the bytes the field really holds; the code
  // page has one byte per character, so no letter is split. The size must be at least 1, or size -
  // 1 wraps round.
  std::string bytes = Utf8ToCp1250(utf8);
  size_t n = std::min(bytes.size(), size - 1);
  std::memcpy(field, bytes.data(), n);
  field[n] = 0;
}

std::string FieldText(const char* field, size_t size) {
  // The plug-in may have filled the field to its last byte, so the length is searched no further
  // than the field's size.
  return Cp1250ToUtf8(std::string_view(field, strnlen(field, size)));
}

std::string PluginText(const char* p) { return p ? Cp1250ToUtf8(p) : std::string(); }

std::vector<std::string> PluginList(const char* p) {
  // Split while still in the code page and converted item by item; a null list gives no items.
  std::vector<std::string> items = SplitFuncList(p ? std::string_view(p) : std::string_view());
  for (std::string& s : items) s = Cp1250ToUtf8(s);
  return items;
}

// Analog and digital channels count as one set of names, so a new analog channel may not repeat a
// digital one's.
bool NameTaken(const TComtrade& c, const std::string& name) {
  for (const TAnalogDescr* a : c.AnList())
    if (XmlSameText(a->Name(), name)) return true;
  for (const TCyfrDescr* d : c.CyfList())
    if (XmlSameText(d->Name(), name)) return true;
  return false;
}

constexpr size_t kChannelNameChars = 64;
// The engine runs without the editor too, so its texts are registered where they are read.
std::string MathText(const char* Key) {
  AddComtradeEditLanguageGroup();
  return CeText(Key);
}

}  // namespace

// Reads one item per turn, then the blanks and at most one ";" behind it. Blanks alone also
// separate: "a b" gives a and b. An unquoted item can be empty only at a ";", which is consumed
// afterwards, so the loop moves on each time. For example ";;" gives three empty items: one before
// each ";" and one from the trailing rule.
std::vector<std::string> SplitFuncList(std::string_view s) {
  std::vector<std::string> items;
  size_t i = 0;
  SkipBlanks(s, i);
  if (i >= s.size()) return items;
  for (;;) {
    std::string item;
    if (s[i] == '"') {
      ++i;
      while (i < s.size()) {
        if (s[i] != '"') {
          // A quote that is never closed takes the rest of the text as its item.
          item += s[i++];
        } else if (i + 1 < s.size() && s[i + 1] == '"') {
          item += '"';
          i += 2;
        } else {
          ++i;
          break;
        }
      }
    } else {
      while (i < s.size() && s[i] != ';' && !IsBlank(s[i])) item += s[i++];
    }
    items.push_back(std::move(item));
    SkipBlanks(s, i);
    if (i >= s.size()) break;
    if (s[i] == ';') {
      ++i;
      SkipBlanks(s, i);
      if (i >= s.size()) {
        items.emplace_back();  // the trailing ";" ends an empty item
        break;
      }
    }
  }
  return items;
}

// ---------------------------------------------------------------- TMathFunc

bool TMathFunc::Exec(TMathCallBlock& block) const {
  auto exec = Handle ? Handle->Function<TExecFuncProc>("ExecFunc") : nullptr;
  if (!exec) return false;
  // Only the low byte of the result decides: 0x100 counts as failure, 0x101 as success.
  return (exec(Utf8ToCp1250(Name).c_str(), &block) & 0xFF) != 0;
}

std::string TMathFunc::GetErrorText() const {
  auto err = Handle ? Handle->Function<TGetErrStrProc>("GetErrStr") : nullptr;
  if (!err) return MathText("MATH_NO_ERROR_TEXT");
  return PluginText(err());
}

// ---------------------------------------------------------------- TMathEngine

TMathEngine::TMathEngine(std::string folder) : FFolder(std::move(folder)) {
  if (FFolder.empty()) {
    FFolder = ProgramFileName();
    // Keeps the "/" at the end. Without any "/" in the name, npos + 1 is 0 and the folder becomes
    // empty; the scan then finds nothing.
    FFolder.erase(FFolder.rfind('/') + 1);
  }
  if (!FFolder.empty() && FFolder.back() != '/') FFolder += '/';
}

TMathEngine::~TMathEngine() = default;

int TMathEngine::FuncCount() {
  Load();
  return static_cast<int>(FFuncs.size());
}

TMathFunc* TMathEngine::GetFunc(int i) {
  Load();
  // An index out of range, a negative one included, throws std::out_of_range. The engine keeps
  // ownership; the pointer holds for the engine's life, as the list is filled once and SetLanguage
  // changes the functions in place.
  return FFuncs.at(i).get();
}

std::string TMathEngine::GetLibDescription(const std::string& libName) {
  Load();
  for (auto it = FLibs.rbegin(); it != FLibs.rend(); ++it)
    if ((*it)->Name == libName) return (*it)->Description;
  return {};
}

void TMathEngine::SetLanguage(const std::string& language) {
  if (language.empty() || language == FLanguage) return;
  FLanguage = language;
  if (!FLoaded) return;  // the libraries hear it when they are loaded
  for (auto& lib : FLibs) {
    // The library hears the language before its texts are asked for, here as in LoadLibrary; the
    // other way round they would come in the old one.
    TellLanguage(*lib);
    if (auto descr = lib->Handle.Function<TGetLibDescryptProc>("GetLibDescrypt")) lib->Description = PluginText(descr());
  }
  // Only the two descriptions are read again. Inputs, Params and Defaults keep what Load read, so
  // their counts stay as they were for a function already chosen.
  for (auto& f : FFuncs)
    if (f->PropsOk) ReadDescriptions(*f);
}

void TMathEngine::TellLanguage(TMathLib& lib) const {
  // Optional: a plug-in without it keeps its own texts.
  if (auto set = lib.Handle.Function<TMathSetLanguageProc>("SetLanguage"); set && !FLanguage.empty())
    set(Utf8ToCp1250(FLanguage).c_str());
}

void TMathEngine::ReadDescriptions(TMathFunc& f) {
  auto prop = f.Handle->Function<TGetFunctPropProc>("GetFunctProp");
  TFunctProp p{};
  // On failure the earlier descriptions stay.
  if (!prop || (prop(Utf8ToCp1250(f.Name).c_str(), &p) & 0xFF) == 0) return;
  f.ShortDescr = PluginText(p.ShortDescr);
  f.LongDescr = PluginText(p.LongDescr);
}

void TMathEngine::Load() {
  if (FLoaded) return;
  FLoaded = true;  // once per run, even when the scan fails part-way
  if (FLanguage.empty()) FLanguage = GlobDictionary().CurrentLanguage();
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code a folder that cannot be opened gives an empty range instead of an
  // exception, so the engine just has no functions.
  for (const auto& e : std::filesystem::directory_iterator(FFolder, ec)) {
    std::string n = e.path().filename().string();
    const std::string suffix = kSharedLibSuffix;
    if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        !e.is_directory(ec))
      names.push_back(n);
  }
  // The order in which a folder lists its files is unspecified; sorting gives the functions the
  // same indexes for the same set of plug-ins.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    try {
      LoadLibrary(n);
    } catch (const std::exception&) {
      // A library that fails while it is examined is not a plug-in.
    }
  }
  for (auto& f : FFuncs) {
    auto prop = f->Handle->Function<TGetFunctPropProc>("GetFunctProp");
    TFunctProp p{};
    // A function whose properties cannot be read stays in the list, with PropsOk false and no
    // inputs or parameters. The struct starts zeroed, so a text the plug-in leaves out is null and
    // becomes "".
    f->PropsOk = prop && (prop(Utf8ToCp1250(f->Name).c_str(), &p) & 0xFF) != 0;
    if (!f->PropsOk) continue;
    f->ShortDescr = PluginText(p.ShortDescr);
    f->LongDescr = PluginText(p.LongDescr);
    f->Inputs = PluginList(p.Inputs);
    f->Params = PluginList(p.Params);
    f->Defaults = PluginList(p.Defaults);
  }
}

void TMathEngine::LoadLibrary(const std::string& fileName) {
  // Held here until the end: each early return, and an exception, frees it and so unloads a
  // library that is no plug-in.
  auto lib = std::make_unique<TMathLib>();
  lib->Path = FFolder + fileName;
  lib->Name = fileName.substr(0, fileName.rfind('.'));
  std::string error;
  if (!lib->Handle.TryLoad(lib->Path, error)) return;
  auto identify = lib->Handle.Function<TLibIdentifyProc>("LibIdentify");
  if (!identify) return;
  unsigned char guid[MATH_PLUGIN_GUID_SIZE] = {};
  const unsigned char expected[MATH_PLUGIN_GUID_SIZE] = MATH_PLUGIN_GUID_INIT;
  identify(guid);
  // Bytes 4 to 7 may differ between versions of the interface.
  if (std::memcmp(guid, expected, 4) != 0 || std::memcmp(guid + 8, expected + 8, 8) != 0) return;
  TellLanguage(*lib);
  if (auto descr = lib->Handle.Function<TGetLibDescryptProc>("GetLibDescrypt")) lib->Description = PluginText(descr());
  TFuncList funcs;
  if (auto list = lib->Handle.Function<TGetFunctListProc>("GetFunctList")) {
    std::vector<std::string> items = PluginList(list());
    for (size_t i = 0; i < items.size(); ++i) {
      auto f = std::make_unique<TMathFunc>();
      // The library object is on the heap, so this address stays good when its unique_ptr is moved
      // into FLibs.
      f->Handle = &lib->Handle;
      f->Index = static_cast<int>(i);
      f->Name = items[i];
      f->LibName = lib->Name;
      funcs.push_back(std::move(f));
    }
  }
  // Library and functions join the lists together, so no function outlives its library.
  FLibs.reserve(FLibs.size() + 1);
  // Both reserves come before the first push_back, since they are the steps that can run out of
  // memory; if one throws, neither list has changed and the library goes again.
  FFuncs.reserve(FFuncs.size() + funcs.size());
  FLibs.push_back(std::move(lib));
  for (auto& f : funcs) FFuncs.push_back(std::move(f));
}

// Checks the arguments, fills the call block, runs the plug-in and only then adds the channel, so
// a function that fails leaves no half-made channel behind. The time base given to a new recording
// is set earlier and stays even then.
bool TMathEngine::RunFunction(TComtrade& c, const TMathFunc& func, const TMathRunArgs& args,
                              std::vector<TAnalogDescr*>* added) {
  const size_t inputCount = func.Inputs.size();
  const size_t paramCount = func.Params.size();
  if (args.InputChannels.size() != inputCount)
    throw EMathError(FormatText(MathText("MATH_INPUT_COUNT_SS"), {func.Name, std::to_string(inputCount)}));
  for (const TAnalogDescr* a : args.InputChannels)
    if (!a) throw EMathError(MathText("MATH_NO_INPUT"));

  TRateList& rates = c.RateList();
  if (rates.Count() == 0 && c.FileName.empty()) {
    // A new recording gets a time base for generated signals.
    TRateDescr* r = rates.AddRate();
    r->Freq = 4000;
    r->SetEndSamplNumber(10000);
    c.FileParam.NominalLineFreq = 50;
    const TDateTime now = LocalNow();
    c.FileParam.SetStartPomTime(now);
    c.FileParam.SetWzwTime(now);
  }
  const int32_t sampleCount = c.GetProbCnt();
  if (sampleCount <= 0 || rates.Count() == 0) throw EMathError(MathText("MATH_NO_SAMPLES"));

  // Value-initialised: every record and text starts zero-filled.
  std::vector<TMathSignalRec> records(inputCount + 1);
  // The block and the records hold raw pointers into these vectors. None may grow or be resized
  // after its address is taken; they live until the samples have been copied into the channel.
  std::vector<TMathParamStr> params(paramCount);
  std::vector<std::vector<double>> buffers(inputCount + 1);
  TMathCallBlock block{};
  block.Size = sizeof(TMathCallBlock);
  block.SampleCount = sampleCount;
  block.SampleRate = rates.Items(0)->Freq;
  block.LineFreq = c.FileParam.NominalLineFreq;
  block.InputCount = static_cast<int32_t>(inputCount);
  block.ParamCount = static_cast<int32_t>(paramCount);
  block.Signals = records.data();
  block.Params = paramCount ? params.data() : nullptr;

  // Set before the loop, so the samples and limits of all inputs are read in one mode.
  c.SetDataMode(dmPrimary);
  for (size_t i = 0; i < inputCount; ++i) {
    const TAnalogDescr& a = *args.InputChannels[i];
    std::vector<double>& buf = buffers[i];
    buf.resize(sampleCount);
    for (int32_t k = 0; k < sampleCount; ++k) buf[k] = a.GetValue(k);  // "Data no Exist" when short
    TMathSignalRec& r = records[i];
    r.Size = sizeof(TMathSignalRec);
    r.Samples = buf.data();
    r.Max = a.GetMaxValue();
    r.Min = a.GetMinValue();
    // For example 110000 primary to 100 secondary gives 1100; a secondary of 0 gives 1 instead of
    // a division by zero.
    r.Ratio = a.Secondary != 0 ? a.Primary / a.Secondary : 1;
    PutText(r.Name, sizeof r.Name, a.Name());
    PutText(r.Unit, sizeof r.Unit, a.Units());
    PutText(r.Description, sizeof r.Description, a.Opis());
  }
  // The output is the record after the last input: with two inputs it is records[2]. The host sets
  // neither its Max, Min nor Ratio, so they are 0 unless the plug-in writes them.
  TMathSignalRec& out = records[inputCount];
  buffers[inputCount].assign(sampleCount, 0.0);
  out.Size = sizeof(TMathSignalRec);
  out.Samples = buffers[inputCount].data();
  PutText(out.Name, sizeof out.Name, CutChars(args.NewName, kChannelNameChars));
  PutText(out.Description, sizeof out.Description, args.NewDescription);
  PutText(out.Unit, sizeof out.Unit, args.NewUnit);
  // Fewer texts than parameters are accepted, unlike the inputs; the remaining ones reach the
  // plug-in empty.
  for (size_t j = 0; j < paramCount && j < args.ParamTexts.size(); ++j)
    PutText(params[j].Text, sizeof params[j].Text, args.ParamTexts[j]);

  if (!func.Exec(block)) throw EMathError(func.GetErrorText());

  // The plug-in's own limits, unless AdjustScale replaces them with those of its samples.
  double max = out.Max, min = out.Min;
  if (args.AdjustScale) AdjustedRange(out.Samples, sampleCount, max, min);
  const std::string name =
      UniqueChannelName(c, args.ForceTexts ? args.NewName : FieldText(out.Name, sizeof out.Name));
  // Added after the name was settled, so the search for a free name cannot meet the new channel
  // itself.
  TAnalogDescr* ch = c.AnList().AddSyg(mmDOUBLE);
  // Passed on before the samples are stored, so the caller also learns of a channel whose storing
  // fails below.
  if (added) added->push_back(ch);
  ch->SetName(name);
  ch->SetUnits(args.ForceTexts ? args.NewUnit : FieldText(out.Unit, sizeof out.Unit));
  ch->SetOpis(args.ForceTexts ? args.NewDescription : FieldText(out.Description, sizeof out.Description));
  // Scaled as for 16-bit storage, so the channel saves like a recorded one.
  ch->RangMin = -32768;
  ch->RangMax = 32767;
  // With max 50 and min -50 the offset is 0 and the step 100 / 65536, about 0.0015: raw -32768
  // stands for -50 and raw 32767 for just under 50.
  ch->Offset = (max + min) / 2;
  ch->Multipl = (max - min) / 65536;
  ch->Secondary = max;
  ch->Primary = max * out.Ratio;
  ch->PS = svPrimary;
  // A failure here does not undo the channel: it is reported through OnMessage, if set, and the
  // run still returns true.
  try {
    ch->FSetBufferSize(sampleCount);
    for (int32_t k = 0; k < sampleCount; ++k) ch->FSetValue(k, out.Samples[k]);
  } catch (const std::bad_alloc&) {
    if (OnMessage) OnMessage(FormatText(MathText("TXT_MATH_NO_MEMORY"), {name}));
  } catch (const std::exception& e) {
    // The message box's own text: a carriage return at its end, which the old boxes
    // showed as a blank line, would stand in it as a stray character.
    if (OnMessage) OnMessage(e.what());
  }
  return true;
}

TMathEngine& GlobMathEngine() {
  // Making the engine scans nothing yet; that waits for the first call that needs the lists.
  static TMathEngine engine;
  return engine;
}

std::string UniqueChannelName(const TComtrade& c, const std::string& name) {
  std::string candidate = StrValidate(name, kChannelNameChars);
  for (int n = 3; NameTaken(c, candidate); ++n) {
    const std::string suffix = "(" + std::to_string(n) + ")";
    // The name is cut, not the suffix, or a long name would lose its number and stay taken: "(3)"
    // leaves 61 of the 64 characters, "(10)" leaves 60.
    candidate = StrValidate(CutChars(name, kChannelNameChars - suffix.size()) + suffix, kChannelNameChars);
  }
  return candidate;
}

void AdjustedRange(const double* samples, int32_t count, double& max, double& min) {
  double h = 0, l = 0;
  bool any = false;
  for (int32_t k = 0; k < count; ++k) {
    const double v = samples[k];
    // One infinite or NaN sample would otherwise spoil the whole range.
    if (!std::isfinite(v)) continue;
    h = any ? std::max(h, v) : v;
    l = any ? std::min(l, v) : v;
    any = true;
  }
  // Samples from -2 to 10 give h 50 and l -10, so the range is -50 to 50; from -10 to 2 it is the
  // same, through the other branch. An extreme on the far side of zero is not multiplied: 2 to 10
  // leaves l at 2, and h decides.
  if (h > 0) h *= 5;
  if (l < 0) l *= 5;
  if (std::fabs(h) > std::fabs(l)) {
    max = h;
    min = -h;
  } else {
    min = l;
    max = -l;
  }
}

}  // namespace corvanta
