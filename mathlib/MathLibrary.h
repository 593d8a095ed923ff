#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "MathPlugin.h"
#include "MathTable.h"

namespace corvanta {

// The state of one loaded math library and what its six exports do. Texts are kept
// and handed out in code page 1250. Not thread-safe: the host makes one call at a
// time. No exception leaves ExecFunc or GetFunctProp.
class TMathLibrary {
public:
  TMathLibrary();

  void LibIdentify(unsigned char* guid) const;
  const char* GetLibDescrypt() const { return FDescription.c_str(); }
  const char* GetFunctList() const { return FFunctList.c_str(); }
  bool GetFunctProp(const char* name, TFunctProp* prop) const;
  bool ExecFunc(const char* name, TMathCallBlock* block);
  const char* GetErrStr() const { return FErrStr.c_str(); }

  // Table position (0-based) of an exactly matching name, or -1.
  int FindFunct(std::string_view name) const;
  // The frequency function's quarter period: 10 after loading, then that of the
  // last FREQ50 call.
  int FreqQuarter() const { return FFreqQuarter; }

private:
  struct TEntry {
    std::string Name, Inputs, Params, Defaults, ShortDescr, LongDescr;
    int InputCount, ParamCount;
    TMathRoutine Routine;
  };

  void BuildFunctList();
  void CheckBlock(const TEntry& f, const TMathCallBlock* block) const;
  void SetError(std::string_view utf8) noexcept;

  std::vector<TEntry> FFuncts;
  std::string FDescription;
  std::string FFunctList;
  std::string FErrStr;
  int FFreqQuarter = 10;
};

}  // namespace corvanta
