#pragma once
// The user guide's topics: the help contexts of the program's windows and where each is
// described in the guide, a folder of HTML pages per language beside the program
// ("help/pl/", "help/en/").
#include <string>
#include <string_view>

namespace corvanta {

enum THelpContext : int {
  hcContents = 0,
  hcMainWindow = 1,
  hcSettings = 20,
  hcDeviceTree = 30,
  hcAddDevice = 31,
  hcDeviceWindows = 32,
  hcRecordings = 40,
  hcViewer = 41,
  hcChart = 42,
  hcRecordingEditor = 43,
  hcOlderViewer = 44,
  hcFaultLocation = 50,
  hcConfigEditor = 60,
  hcTextWindow = 61,
  hcTranslator = 70,
};

struct THelpTopic {
  std::string Page;    // "main.html"
  std::string Anchor;  // "settings"; empty for the page's top
};

// Where Context is described; an unknown context gives the contents.
THelpTopic HelpTopic(int Context);

// The help context of a window by its form name ("QvViewComtradeForm"); the contents
// for a form the guide does not name.
int FormHelpContext(std::string_view FormName);

// The guide's page for Context under HelpFolder in the language Code ("en", "pl"): the
// language's own pages where the guide is translated into it, else the English, else
// the Polish ones. An empty Page when HelpFolder holds no guide.
THelpTopic HelpFile(const std::string& HelpFolder, const std::string& Code, int Context);

}  // namespace corvanta
