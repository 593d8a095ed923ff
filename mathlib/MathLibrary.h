#pragma once
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "MathParams.h"
#include "MathPlugin.h"
#include "MathTable.h"

namespace corvanta {

// The state of one loaded math library and what its exports do. Texts are kept
// and handed out in code page 1250. Not thread-safe: the host makes one call at a
// time. No exception leaves ExecFunc or GetFunctProp.
class TMathLibrary {
public:
  TMathLibrary();
  TMathLibrary(const TMathLibrary&) = delete;  // FTexts points into FAllTexts
  TMathLibrary& operator=(const TMathLibrary&) = delete;

  void LibIdentify(unsigned char* guid) const;
  const char* GetLibDescrypt() const { return FTexts->Description.c_str(); }
  const char* GetFunctList() const { return FFunctList.c_str(); }
  bool GetFunctProp(const char* name, TFunctProp* prop) const;
  bool ExecFunc(const char* name, TMathCallBlock* block);
  const char* GetErrStr() const { return FErrStr.c_str(); }
  // The descriptions and error texts in Language (UTF-8): the built-in texts overlaid
  // with those of the language file beside ModuleFile ("LANG/MathLibHx_EN.lng"); a
  // language without a file gives the built-in texts. Texts handed out earlier stay valid.
  void SetLanguage(const std::string& ModuleFile, std::string_view Language);

  // Table position (0-based) of an exactly matching name, or -1.
  int FindFunct(std::string_view name) const;
  // The frequency function's quarter period: 10 after loading, then that of the
  // last FREQ50 call.
  int FreqQuarter() const { return FFreqQuarter; }

private:
  struct TEntry {
    std::string Name, Inputs, Params, Defaults;
    int InputCount, ParamCount;
    TMathRoutine Routine;
  };
  // The descriptions of one language, code page 1250, position for position with FFuncts,
  // and its error texts by key (UTF-8, to be filled in).
  struct TTexts {
    std::string Description;
    std::vector<std::string> ShortDescr, LongDescr;
    std::map<std::string, std::string, std::less<>> Messages;
    bool operator==(const TTexts&) const = default;
  };

  void BuildFunctList();
  void CheckBlock(const TEntry& f, const TMathCallBlock* block) const;
  void SetError(const TMathMsg& msg, std::string_view arg = {}) noexcept;
  void SetErrorText(std::string_view utf8) noexcept;

  std::vector<TEntry> FFuncts;
  // Every set of texts handed out, kept while the library is loaded; FTexts is the
  // current one.
  std::deque<TTexts> FAllTexts;
  const TTexts* FTexts = nullptr;
  std::string FFunctList;
  std::string FErrStr;
  int FFreqQuarter = 10;
};

}  // namespace corvanta
