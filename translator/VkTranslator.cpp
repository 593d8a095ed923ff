// The translation editor: one window over a language file of the suite, opened from the
// command line or from the recent files.
#include <csignal>
#include <string>
#include <vector>

#include "CorvantaApplication.h"
#include "DialogService.h"
#include "Language.h"
#include "LanguageCode.h"
#include "LargeBlocks.h"
#include "MainForm.h"

using namespace corvanta;

namespace {

const char* const kUsage =
    "Usage: VkTranslator [SWITCH]... [FILE.lng]\n"
    "Translates the texts of a language file of the Corvanta suite (LANG/..._XX.lng);\n"
    "without a file, the one opened last.\n"
    "\n"
    "  -BuildLanguage   the program's own texts are written into its language file\n"
    "  --help           this text\n"
    "  --version        the version of the program\n";

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (int status = AnswerBeforeStart(argc, argv, "VkTranslator", CORVANTA_VERSION, kUsage); status >= 0)
    return status;
  PrepareHeapForLargeFiles();
  TCorvantaApplication app(argc, argv);
  // An exception out of a handler is the program's standard error box; the loop goes on.
  app.SetExceptionHandler([](const std::string& Message) {
    DialogService().MessageDlg(Message, "VkTranslator", mtError, mbOK);
  });
  InitTranslator();
  // "-BuildLanguage": the built-in texts are written into the program's language file.
  for (int i = 1; i < argc; ++i)
    if (QString(argv[i]).compare("-BuildLanguage", Qt::CaseInsensitive) == 0) LanguageList().ServiceMode = true;
  // Until a language is chosen and stored, the user's own.
  TMainForm form(nullptr, FirstStartLanguage());
  return RunTranslator(form, std::vector<std::string>(argv + 1, argv + argc));
}
