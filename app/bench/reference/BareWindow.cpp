// The reference of the program's start: the least a Qt Widgets main window of its kind
// is (a menu bar, a tool bar, a tree beside an MDI area and a status bar), in a program
// that links Qt alone, of the size the program's main window first takes (most of the
// screen, centred), so that both paint as many pixels. It stays until it is ended; with
// "--exit-when-shown" it ends once its first events after showing are handled (the
// start-up benchmark's empty start).
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QScreen>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("BareWindow");
  QMenu* file = window.menuBar()->addMenu("File");
  QAction* open = file->addAction("Open");
  window.menuBar()->addMenu("Window");
  QToolBar* tools = window.addToolBar("Tools");
  tools->addAction(open);
  tools->addAction("Close");
  auto* split = new QSplitter;
  auto* tree = new QTreeWidget;
  tree->setHeaderLabel("Devices");
  new QTreeWidgetItem(tree, QStringList("Device"));
  split->addWidget(tree);
  split->addWidget(new QMdiArea);
  window.setCentralWidget(split);
  window.statusBar()->showMessage("Ready");
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    const QSize size(area.width() * 9 / 10, area.height() * 9 / 10);
    window.setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
  }
  window.show();
  if (argc > 1 && std::strcmp(argv[1], "--exit-when-shown") == 0) {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    std::_Exit(0);
  }
  return QApplication::exec();
}
