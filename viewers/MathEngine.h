#pragma once
// The host side of the math plug-ins: finds them in the program folder once, lists
// their functions with the texts that describe them, and runs a function on analog
// channels of a recording, adding its output as a new channel. No Qt: the one
// message it shows goes through OnMessage.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Comtrade.h"
#include "DynLib.h"
#include "Exception.h"
#include "MathPlugin.h"

namespace corvanta {

// A function run that failed: the plug-in's error text, or the host's own reason.
class EMathError : public Exception {
public:
  using Exception::Exception;
};

// The ";"-list of the plug-in texts (function list, inputs, parameters, defaults):
// quoted items keep ";" and blanks (a doubled quote is one quote); other items end at
// ";" or at a blank or control character; ";;" and a trailing ";" give empty items.
std::vector<std::string> SplitFuncList(std::string_view text);

// One loaded plug-in. Freeing it unloads the library.
class TMathLib {
public:
  TDynLib Handle;
  std::string Path;         // folder + file name
  std::string Name;         // file name without its extension
  std::string Description;  // from GetLibDescrypt, UTF-8
};
using TLibList = std::vector<std::unique_ptr<TMathLib>>;

class TMathFunc {
public:
  // Calls the library's ExecFunc with this function's name; false when the export is
  // missing or the function failed.
  bool Exec(TMathCallBlock& block) const;
  // The library's GetErrStr text, or a fixed text when the export is missing.
  std::string GetErrorText() const;

  const TDynLib* Handle = nullptr;  // of its library
  int Index = 0;                    // position in its library's list
  bool PropsOk = false;
  std::string LibName;
  std::string Name;  // UTF-8; the library gets it back in code page 1250
  std::string ShortDescr;
  std::string LongDescr;
  std::vector<std::string> Inputs;
  std::vector<std::string> Params;
  std::vector<std::string> Defaults;  // may be shorter than Params
};
using TFuncList = std::vector<std::unique_ptr<TMathFunc>>;

// What the user chose for one run.
struct TMathRunArgs {
  std::vector<TAnalogDescr*> InputChannels;  // one per name of Func.Inputs, in order
  std::vector<std::string> ParamTexts;       // one per name of Func.Params
  std::string NewName;
  std::string NewDescription;
  std::string NewUnit;
  bool ForceTexts = false;   // the three texts replace what the plug-in names
  bool AdjustScale = false;  // the range comes from the output's samples
};

class TMathEngine {
public:
  // folder: where the plug-ins are looked for, with or without a trailing "/";
  // empty means the folder of the running program.
  explicit TMathEngine(std::string folder = {});
  ~TMathEngine();
  TMathEngine(const TMathEngine&) = delete;
  TMathEngine& operator=(const TMathEngine&) = delete;

  // Each of these scans the folder on first use.
  int FuncCount();
  TMathFunc* GetFunc(int i);
  // Description of the last library named exactly libName; "" when none.
  std::string GetLibDescription(const std::string& libName);

  // Runs func on recording and appends its output as a new analog channel (also
  // pushed to added, when given). Throws EMathError with the plug-in's error text
  // when the function fails, and the model's error when an input has no data.
  bool RunFunction(TComtrade& recording, const TMathFunc& func, const TMathRunArgs& args,
                   std::vector<TAnalogDescr*>* added = nullptr);

  // The language the user chose ("English", "Polski"): each plug-in with the optional
  // export SetLanguage is told it when loaded and on each change, and the descriptions
  // (library and functions) are read anew. Until set, the dictionary's language.
  void SetLanguage(const std::string& language);
  const std::string& Language() const { return FLanguage; }

  bool Loaded() const { return FLoaded; }
  const TLibList& Libs() const { return FLibs; }
  const std::string& Folder() const { return FFolder; }

  // The message box of a run whose samples could not all be stored.
  std::function<void(const std::string&)> OnMessage;

private:
  void Load();
  void LoadLibrary(const std::string& fileName);
  void TellLanguage(TMathLib& lib) const;
  static void ReadDescriptions(TMathFunc& f);

  std::string FFolder;
  std::string FLanguage;
  bool FLoaded = false;
  TLibList FLibs;
  TFuncList FFuncs;  // point into FLibs, so they go first
};

// The engine of the program (plug-ins beside the program), made on first use.
TMathEngine& GlobMathEngine();

// name, or name followed by "(3)", "(4)" ... so that no analog or digital channel of
// recording has it (letter case ignored); the result fits a channel name.
std::string UniqueChannelName(const TComtrade& recording, const std::string& name);

// The range AdjustScale gives samples: five times their extremes, made symmetric.
void AdjustedRange(const double* samples, int32_t count, double& max, double& min);

}  // namespace corvanta
