#pragma once
// The user guide in a window of the program: one window, used again for every topic,
// showing the guide's HTML pages (help/<language>/ beside the program) at the topic of a
// help context, in the active language where the guide is translated into it. No
// network and no other program: links lead only to the guide's own pages.
#include <string>

#include <QWidget>

class QTextBrowser;
class QWidget;

namespace corvanta {

class THelpWindow : public QWidget {
public:
  explicit THelpWindow(QWidget* Parent = nullptr);
  QTextBrowser* Browser() const { return FBrowser; }

private:
  QTextBrowser* FBrowser;
};

// The folder holding the guide's language folders; by default "help/" beside the
// program. Tests name the repository's.
std::string HelpFolder();
void SetHelpFolder(const std::string& Folder);

// Shows the guide at Context's topic (HelpTopics.h) and brings its window up; false,
// and nothing shown, when the guide is not there.
bool ShowHelp(int Context);
// The guide's window when one is open.
THelpWindow* OpenHelpWindow();

// F1 in Window (a dialog, which keeps the main window's keys from it) shows Context;
// once: a window that has its key keeps it.
void AddHelpKey(QWidget& Window, int Context);

}  // namespace corvanta
