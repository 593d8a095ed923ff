#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WorkRecording.h"

namespace corvanta {

class TComtrade;

// The recording file behind the working recording: loads a COMTRADE set into the
// working channels (primary values as doubles) and writes the working recording
// back as a COMTRADE copy with its auxiliary signals.
class TWorkComtrade {
public:
  TWorkComtrade();
  ~TWorkComtrade();

  // Loads fileName (its extension may differ in letter case) and fills rec:
  // channels, rates, header texts and times. Throws the reader's message, or a
  // clear one for rates and samples the locator cannot work with.
  void Load(const std::string& fileName, TWorkRecording& rec);
  // Saves every channel of rec, visible and rescaled from its samples, as a BINARY
  // COMTRADE set under fileName, with the loaded recording's header. A channel
  // without samples gets them from make (when given) just before it is written,
  // with the extremes of the samples it made.
  // The channels listed in compact are taken first, one at a time in that order,
  // each put in the file's form and its samples freed (list first those make needs
  // for nothing); the others are read where they are, so the copy never holds the
  // recording twice. Afterwards rec keeps its channels' names, units and rates, its
  // sample arrays are left empty.
  using TMakeSignal = std::function<bool(int channel, TSignal& dst, TSampleExtremes& extremes)>;
  void SaveCopy(TWorkRecording& rec, const std::string& fileName, const TMakeSignal& make = {},
                const std::vector<int>& compact = {});

private:
  std::unique_ptr<TComtrade> FRec;
};

// "x_X.cfg" for "x.cfg".
std::string CopyFileName(const std::string& fileName);

}  // namespace corvanta
