#pragma once
#include <memory>
#include <string>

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
  // COMTRADE set under fileName, with the loaded recording's header. The copy reads
  // the samples where they are, so the run never holds them twice; afterwards rec
  // keeps its channels' names, units and rates, its sample arrays are left empty.
  void SaveCopy(TWorkRecording& rec, const std::string& fileName);

private:
  std::unique_ptr<TComtrade> FRec;
};

// "x_X.cfg" for "x.cfg".
std::string CopyFileName(const std::string& fileName);

}  // namespace corvanta
