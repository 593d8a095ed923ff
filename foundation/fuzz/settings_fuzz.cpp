// Fuzz target of the settings tree and the expression evaluator: any bytes loaded as
// a ".set" file must load or fail with a result, never crash; a loaded tree must check
// its values, write and read back its text list, compare, report and evaluate its own
// rules with results or clear errors. The bytes after the first zero byte are also
// evaluated as an expression on their own.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "Equations.h"
#include "Exception.h"
#include "SettingsTools.h"
#include "XObject.h"

using namespace corvanta;

namespace {

void Ignore(const std::string&) {}

// Rules, display texts and checks of every item below Group.
void VisitItems(TSettGroup& Group, int64_t& RepeatLines) {
  for (size_t i = 0; i < Group.ChildCount(); ++i) {
    if (Group.IsGroup(i)) {
      VisitItems(*Group.FGetSettGroup(i), RepeatLines);
      continue;
    }
    if (!Group.IsItem(i)) continue;
    TSettItem& item = *Group.FGetSettItem(i);
    RepeatLines += item.FGetRepeatCnt();
    TBaseXCfgTool& tool = item.Tool();
    for (const std::string& rule : {tool.FGetEnabRegule(), tool.FGetVisibRegule()}) {
      try {
        (void)Group.CheckRegule(rule);
      } catch (const Exception&) {
      }
    }
    try {
      (void)tool.ReadAsDisplayTxt();
      std::string msg;
      (void)tool.WriteAsDisplayTxt(tool.ReadAsString(), msg);
      (void)tool.ReadAsDateTime();
    } catch (const Exception&) {
    }
    (void)tool.GetHwdValue();
    (void)tool.GetHwdDefValue();
    (void)tool.GetDeviceValue();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    InitXObject();
    InitSettingsTools();
    return true;
  }();
  (void)started;

  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const size_t nul = all.find('\0');
  const std::string_view set = all.substr(0, nul);
  const std::string_view expr = nul == std::string_view::npos ? std::string_view() : all.substr(nul + 1);

  auto root = NewNode<TSettGroup>(nullptr, "GROUP", Ignore);
  std::istringstream in{std::string(set)};
  if (root->LoadFromStream(in)) {
    int64_t repeatLines = 0;
    VisitItems(*root, repeatLines);
    TStringList list;
    root->WriteToTxt(list);
    (void)root->UpDateFromTxtList(list);
    auto copy = NewNode<TSettGroup>(nullptr, "GROUP", Ignore);
    std::istringstream again{std::string(set)};
    (void)copy->LoadFromStream(again);
    (void)root->CompareToOutList(copy.get(), nullptr);
    (void)root->CompareTo(copy.get(), Ignore);
    TTxtStream diff;
    root->GetDifferencesKey(copy.get(), diff);
    root->WriteReport(0, Ignore, 0.0);
    // The address report writes one line per repetition: keep the fuzzer's memory low.
    if (repeatLines < 100000) {
      TStringList sl;
      try {
        (void)root->GenerRaport(sl, 0);
      } catch (const Exception&) {
      }
    }
    try {
      root->FiltrLang("PL");  // a foreign element in the tree is refused with an error
    } catch (const Exception&) {
    }
    std::string saved;
    root->SaveToStr(saved, true, 0, true);
  }

  TEquations equations;
  equations.SetOperators("=<>*/&|+-;");
  equations.OnGetSymbValue = [](const std::string& Text, TValue& Value) { Value = TValue(Text); };
  equations.OnExecFunction = [](const std::string&, double Argument, TValue& Result) { Result = TValue(Argument); };
  equations.MsgOut = Ignore;
  equations.Debug = !expr.empty() && expr.front() == 'D';
  try {
    TValue result;
    equations.Evaluate(expr, result);
  } catch (const Exception&) {
  }
  return 0;
}
