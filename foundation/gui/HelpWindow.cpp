#include "HelpWindow.h"

#include <QApplication>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "GuiConvert.h"
#include "HelpTopics.h"
#include "LanguageCode.h"
#include "ModulePath.h"

namespace corvanta {

namespace {
std::string gHelpFolder;
QPointer<THelpWindow> gWindow;
}  // namespace

THelpWindow::THelpWindow(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setObjectName("HelpWindow");
  // The program ends with its main window, whether the guide is open or not.
  setAttribute(Qt::WA_QuitOnClose, false);
  FBrowser = new QTextBrowser(this);
  FBrowser->setObjectName("HelpBrowser");
  // Only the guide's own pages: a link elsewhere is neither fetched nor handed out.
  FBrowser->setOpenExternalLinks(false);
  FBrowser->setOpenLinks(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FBrowser);
  connect(FBrowser, &QTextBrowser::sourceChanged, this, [this] {
    const QString title = FBrowser->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Corvanta") : title);
  });
  // Escape closes the guide as it closes a dialog.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setObjectName("CloseKey");
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  resize(760, 620);
}

std::string HelpFolder() { return gHelpFolder.empty() ? ModulePath() + "help" : gHelpFolder; }

void SetHelpFolder(const std::string& Folder) { gHelpFolder = Folder; }

THelpWindow* OpenHelpWindow() { return gWindow; }

bool ShowHelp(int Context) {
  const THelpTopic topic = HelpFile(HelpFolder(), ActiveLanguageCode(LanguageList()), Context);
  if (topic.Page.empty()) return false;
  // A modal dialog keeps every other window from the user: the guide opens over it.
  QWidget* owner = QApplication::activeModalWidget();
  // Closed, the window only hides and serves the next topic; over a modal dialog it goes
  // with the dialog.
  if (gWindow && gWindow->parentWidget() != owner) delete gWindow.data();
  if (!gWindow) gWindow = new THelpWindow(owner);
  QUrl url = QUrl::fromLocalFile(ToQ(topic.Page));
  if (!topic.Anchor.empty()) url.setFragment(ToQ(topic.Anchor));
  gWindow->Browser()->setSource(url);
  gWindow->show();
  gWindow->raise();
  gWindow->activateWindow();
  return true;
}

void AddHelpKey(QWidget& Window, int Context) {
  // A dialog shown again keeps its one key: two would make F1 ambiguous.
  if (Window.findChild<QShortcut*>("HelpKey", Qt::FindDirectChildrenOnly)) return;
  auto* key = new QShortcut(QKeySequence(Qt::Key_F1), &Window);
  key->setObjectName("HelpKey");
  QObject::connect(key, &QShortcut::activated, &Window, [Context] { ShowHelp(Context); });
}

}  // namespace corvanta
