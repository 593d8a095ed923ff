// The translation editor: one window over a language file of the suite, opened from the
// command line or from the recent files.
#include <csignal>
#include <string>
#include <vector>

#include "CorvantaApplication.h"
#include "DialogService.h"
#include "Language.h"
#include "MainForm.h"

using namespace corvanta;

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  TCorvantaApplication app(argc, argv);
  // An exception out of a handler is the program's standard error box; the loop goes on.
  app.SetExceptionHandler([](const std::string& Message) {
    DialogService().MessageDlg(Message, "VkTranslator", mtError, mbOK);
  });
  InitTranslator();
  // "-BuildLanguage": the built-in texts are written into the program's language file.
  for (int i = 1; i < argc; ++i)
    if (QString(argv[i]).compare("-BuildLanguage", Qt::CaseInsensitive) == 0) LanguageList().ServiceMode = true;
  TMainForm form;
  return RunTranslator(form, std::vector<std::string>(argv + 1, argv + argc));
}
