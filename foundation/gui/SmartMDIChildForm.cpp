#include "SmartMDIChildForm.h"

#include <algorithm>
#include <climits>
#include <exception>

#include <QCloseEvent>
#include <QWindowStateChangeEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "CoolBar.h"
#include "DialogService.h"
#include "ExtIniFile.h"
#include "PaneMarkup.h"

namespace corvanta {

namespace {

std::function<std::string()>& PlaceFileSource() {
  static std::function<std::string()> source;
  return source;
}

std::string PlaceFile() { return PlaceFileSource() ? PlaceFileSource()() : std::string(); }

}  // namespace

void SetMdiPlaceFileSource(std::function<std::string()> Source) { PlaceFileSource() = std::move(Source); }

TSmartMDIChildForm::TSmartMDIChildForm(QWidget* Parent)
    : QWidget(Parent),
      FLayout(new QVBoxLayout(this)),
      FChildToolBar(new QToolBar(this)),
      FClientArea(new QScrollArea(this)),
      FClient(new QWidget),
      FTarget([this](TGuiMessage& m) { WndProc(m); }) {
  setAttribute(Qt::WA_DeleteOnClose);  // a closed child frees itself
  FLayout->setContentsMargins(0, 0, 0, 0);
  FLayout->setSpacing(0);
  FChildToolBar->setObjectName("ChildToolBar");
  FChildToolBar->setMovable(false);
  FChildToolBar->setFloatable(false);
  FChildToolBar->setIconSize(QSize(16, 16));
  FLayout->addWidget(FChildToolBar);
  // The area follows the window while the controls fit; below their least size it shows
  // scroll bars. It is no Tab stop of its own, and it brings a control given the focus
  // into view.
  FClientArea->setObjectName("ClientArea");
  FClientArea->setFrameShape(QFrame::NoFrame);
  FClientArea->setFocusPolicy(Qt::NoFocus);
  FClientArea->setWidgetResizable(true);
  FClientArea->setWidget(FClient);
  FLayout->addWidget(FClientArea, 1);
}

QToolBar* TSmartMDIChildForm::ChildToolBar() const { return FChildToolBar; }

namespace {

// Menu gets Bar's commands: its actions themselves, a button with a drop-down as that
// drop-down under the button's text; other controls of the bar are reached by Tab.
void AddToolBarCommands(QMenu& Menu, const QToolBar& Bar) {
  for (QAction* a : Bar.actions()) {
    if (!a->isVisible()) continue;
    if (a->isSeparator()) {
      Menu.addSeparator();
      continue;
    }
    auto* button = qobject_cast<QToolButton*>(Bar.widgetForAction(a));
    if (button && button->defaultAction() != a && button->menu()) {
      QMenu* sub = button->menu();
      sub->setTitle(button->text());
      sub->setEnabled(button->isEnabled());
      Menu.addMenu(sub);
    } else if (button && button->defaultAction()) {
      Menu.addAction(button->defaultAction());
    } else if (button && !button->defaultAction()) {
      // A button that only clicks: an item that clicks it.
      QAction* item = Menu.addAction(button->icon(), button->text().isEmpty() ? button->toolTip() : button->text());
      item->setEnabled(button->isEnabled());
      QObject::connect(item, &QAction::triggered, button, &QToolButton::click);
    } else if (!Bar.widgetForAction(a) || button) {
      Menu.addAction(a);
    }
  }
}

}  // namespace

QMenu* TSmartMDIChildForm::ChildMenu() {
  if (FChildMenu) return FChildMenu;
  FChildMenu = new QMenu(this);
  FChildMenu->setObjectName("ChildMenu");
  connect(FChildMenu, &QMenu::aboutToShow, this, [this] {
    FChildMenu->clear();
    if (FChildToolBar) AddToolBarCommands(*FChildMenu, *FChildToolBar);
    const QList<QAction*> extra = MenuOnlyActions();
    if (!extra.isEmpty() && !FChildMenu->isEmpty()) FChildMenu->addSeparator();
    FChildMenu->addActions(extra);
  });
  FChildMenu->menuAction()->setEnabled(!FChildToolBar || FChildToolBar->isEnabled());
  return FChildMenu;
}

TSmartMDIChildForm::~TSmartMDIChildForm() {
  FTarget.Close();
  // A toolbar still in a band is not our child: take it with us (its band lets go of
  // it). The main window is not asked: it may be going itself.
  if (FChildToolBar && FChildToolBar->parentWidget() != this) delete FChildToolBar.data();
}

void TSmartMDIChildForm::MsgOut(const std::string& Text) {
  if (OnMsgOut) OnMsgOut(Text);
}

void TSmartMDIChildForm::MsgOutLn(const std::string& Text) { MsgOut(PaneLine(TSeverity::Normal, Text)); }

void TSmartMDIChildForm::EnableAllControls(bool Enabled) {
  for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(Enabled);
  if (FChildToolBar) {  // also while it sits in the main window's band
    FChildToolBar->setEnabled(Enabled);
    for (QWidget* w : FChildToolBar->findChildren<QWidget*>()) w->setEnabled(Enabled);
  }
  if (FChildMenu) FChildMenu->menuAction()->setEnabled(Enabled);
}

void TSmartMDIChildForm::WndProc(TGuiMessage& Message) {
  switch (Message.Msg) {
    case WM_MDICHILD_QUERY:
      Message.Result = 1;
      break;
    case WM_MDICHILD_REFRESH:
      AfterShow();
      break;
    case WM_MDICHILD_SETFONT:
      if (const TAppFontPtr* fonts = Message.ObjectAs<TAppFontPtr>(); fonts && *fonts) ApplyAppFont(**fonts);
      break;
  }
}

void TSmartMDIChildForm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  HookSubWindow();
  // AfterShow runs from the loop, once the window is on screen. A minimised frame hides
  // the form; bringing it back is no new show.
  if (Event->spontaneous()) return;
  if (FRestoring) FRestoring = false;
  else PostMessage(WM_MDICHILD_REFRESH);
}

bool TSmartMDIChildForm::SaveQuestionLetsClose(QCloseEvent* Event, const std::function<int()>& SaveQuestion) {
  int answer = mrYes;
  try {
    answer = SaveQuestion();
  } catch (const std::exception& e) {
    MsgOut(PaneLine(TSeverity::Error, e.what()));
    answer = mrCancel;
  }
  if (answer != mrCancel) return true;
  Event->ignore();
  return false;
}

void TSmartMDIChildForm::closeEvent(QCloseEvent* Event) {
  QWidget::closeEvent(Event);
  if (!Event->isAccepted()) return;
  SavePlace();
  UndockFromBand();
}

bool TSmartMDIChildForm::LoadPlace() {
  QMdiSubWindow* sub = SubWindow();
  if (!sub) return false;
  const std::string file = PlaceSection.empty() ? std::string() : PlaceFile();
  bool corner = false, maximised = false;
  if (!file.empty()) {
    try {
      const TExtIniFile ini(file);
      const std::string& s = PlaceSection;
      const int w = ini.ReadInteger(s, "WinWidth", 0), h = ini.ReadInteger(s, "WinHeight", 0);
      if (UsableFrameSize(w, h)) sub->resize(w, h);
      const int x = ini.ReadInteger(s, "WinLeft", INT_MIN), y = ini.ReadInteger(s, "WinTop", INT_MIN);
      corner = x != INT_MIN && y != INT_MIN;
      if (corner) sub->move(x, y);
      maximised = ini.ReadBool(s, "WinMaximized", false);
    } catch (const std::exception& e) {
      MsgOut(PaneLine(TSeverity::Error, file, e.what()));
    }
  }
  // A place left from another area size is kept only where it shows the whole frame.
  PlaceSubWindow(*sub, corner);
  return maximised;
}

void TSmartMDIChildForm::SavePlace() {
  QMdiSubWindow* sub = SubWindow();
  const bool collapsed = sub && (sub->isMinimized() || sub->isShaded());
  const std::string file = PlaceSection.empty() || !sub || collapsed ? std::string() : PlaceFile();
  if (file.empty()) return;
  try {
    TExtIniFile ini(file);
    const std::string& s = PlaceSection;
    // A maximised frame has no place of its own: the normal one stays as it was.
    ini.WriteBool(s, "WinMaximized", sub->isMaximized());
    if (!sub->isMaximized()) {
      const QRect r = sub->geometry();
      ini.WriteInteger(s, "WinLeft", r.x());
      ini.WriteInteger(s, "WinTop", r.y());
      ini.WriteInteger(s, "WinWidth", r.width());
      ini.WriteInteger(s, "WinHeight", r.height());
    }
    ini.UpdateFile();
  } catch (const std::exception& e) {
    MsgOut(PaneLine(TSeverity::Error, file, e.what()));
  }
}

bool TSmartMDIChildForm::event(QEvent* Event) {
  if (Event->type() == QEvent::ParentChange) HookSubWindow();
  return QWidget::event(Event);
}

// The frame's state changes tell maximised from restored (as the size messages did).
void TSmartMDIChildForm::HookSubWindow() {
  QMdiSubWindow* sub = SubWindow();
  if (sub == FHooked) return;
  if (FHooked) FHooked->removeEventFilter(this);
  FHooked = sub;
  if (sub) sub->installEventFilter(this);
}

bool TSmartMDIChildForm::eventFilter(QObject* Watched, QEvent* Event) {
  auto* sub = Event->type() == QEvent::WindowStateChange && Watched == FHooked ? qobject_cast<QMdiSubWindow*>(Watched)
                                                                               : nullptr;
  if (sub) {
    // Seen before the frame acts on it, so before it shows the form again.
    const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(Event)->oldState();
    const Qt::WindowStates now = sub->windowState();
    if ((old & Qt::WindowMinimized) && !(now & Qt::WindowMinimized)) FRestoring = true;
    else if (now & Qt::WindowMinimized) FRestoring = false;
    if (now & Qt::WindowMaximized) {
      // Taking the toolbar out of the form while the frame is still maximising makes
      // a shown frame fall back to its normal state: dock once the change is done.
      QMetaObject::invokeMethod(
          this,
          [this] {
            auto* hooked = qobject_cast<QMdiSubWindow*>(FHooked.data());
            if (hooked && hooked->isMaximized()) DockToolBar(true);
          },
          Qt::QueuedConnection);
    } else {
      DockToolBar(false);
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

TCoolBar* TSmartMDIChildForm::Band(int& BandNr) const {
  BandNr = CoolBandNr;
  if (BandNr < 1) return nullptr;
  IMdiMainForm* main = MainForm();
  TCoolBar* bar = main ? main->CoolBar() : nullptr;
  return bar && bar->BandCount() >= BandNr ? bar : nullptr;
}

void TSmartMDIChildForm::DockToolBar(bool Maximised) {
  int nr;
  TCoolBar* bar = Band(nr);
  if (!bar || !FChildToolBar) return;
  if (Maximised) {
    bar->SetBandControl(nr, FChildToolBar);
    return;
  }
  UndockFromBand();
  if (FChildToolBar->parentWidget() != this) {
    FChildToolBar->setParent(this);
    FLayout->insertWidget(0, FChildToolBar);
  }
  FChildToolBar->show();
}

// Clears the band only while it holds our toolbar: with maximised children the next
// child may have taken the band already.
void TSmartMDIChildForm::UndockFromBand() {
  int nr;
  TCoolBar* bar = Band(nr);
  if (bar && FChildToolBar && bar->BandControl(nr) == FChildToolBar) bar->SetBandControl(nr, nullptr);
}

IMdiMainForm* TSmartMDIChildForm::MainForm() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* main = dynamic_cast<IMdiMainForm*>(w)) return main;
  return nullptr;
}

QMdiSubWindow* TSmartMDIChildForm::SubWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

bool TSmartMDIChildForm::CloseWithFrame() {
  if (QMdiSubWindow* sub = SubWindow()) return sub->close();
  return close();
}

bool UsableFrameSize(int Width, int Height) { return Width >= 200 && Height >= 150; }

QRect PlaceWindow(const QRect& Area, const QRect& Wanted, bool KeepCorner, const std::vector<QPoint>& Taken,
                  std::optional<QPoint> Last, int Step) {
  const QSize size = Wanted.size().boundedTo(Area.size());
  auto taken = [&](const QPoint& p) { return std::find(Taken.begin(), Taken.end(), p) != Taken.end(); };
  if (KeepCorner && Area.contains(QRect(Wanted.topLeft(), size)) && !taken(Wanted.topLeft()))
    return QRect(Wanted.topLeft(), size);
  // A cascaded window may give up a quarter of its size to stay inside the area; a window
  // as large as the area is so never placed exactly over the one before it.
  auto at = [&](const QPoint& p) -> std::optional<QRect> {
    if (!Area.contains(p) || taken(p)) return std::nullopt;
    const QSize room(Area.right() - p.x() + 1, Area.bottom() - p.y() + 1);
    const QSize fitted = size.boundedTo(room);
    if (fitted.width() * 4 < size.width() * 3 || fitted.height() * 4 < size.height() * 3) return std::nullopt;
    return QRect(p, fitted);
  };
  const QPoint step(Step, Step);
  if (Last)
    if (auto r = at(*Last + step)) return *r;
  for (size_t k = 0; k <= Taken.size(); ++k)
    if (auto r = at(Area.topLeft() + step * int(k))) return *r;
  return QRect(Area.topLeft(), size);
}

void PlaceSubWindow(QMdiSubWindow& Sub, bool KeepCorner) {
  QMdiArea* area = Sub.mdiArea();
  if (!area) return;
  const QSize room = area->viewport()->size();
  if (!UsableFrameSize(room.width(), room.height())) return;
  std::vector<QPoint> taken;
  std::optional<QPoint> last;
  for (QMdiSubWindow* other : area->subWindowList(QMdiArea::CreationOrder)) {
    if (other == &Sub || !other->isVisible() || other->isMaximized() || other->isMinimized()) continue;
    taken.push_back(other->pos());
    last = other->pos();
  }
  const int step = Sub.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &Sub);
  Sub.setGeometry(PlaceWindow(QRect(QPoint(0, 0), room), Sub.geometry(), KeepCorner, taken, last, std::max(step, 16)));
}

QMdiSubWindow* AddMdiChild(IMdiMainForm& Main, TSmartMDIChildForm* Child, const std::function<void()>& BeforeShow) {
  if (!Child->OnMsgOut) Child->OnMsgOut = [&Main](const std::string& text) { Main.MsgOut(text); };
  // A frame takes its widget's size hint, which for a chart is hardly more than the
  // toolbar: the size the child gave itself is its client size.
  const QSize client = Child->testAttribute(Qt::WA_Resized) ? Child->size() : QSize();
  QMdiArea* area = Main.MdiArea();
  QMdiSubWindow* sub = area->addSubWindow(Child);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  const QSize room = area->viewport()->size();
  const bool roomKnown = UsableFrameSize(room.width(), room.height());
  QSize frame = client.isValid() ? client.grownBy(sub->contentsMargins()) : room;
  if (roomKnown) frame = frame.boundedTo(room);
  if (UsableFrameSize(frame.width(), frame.height())) sub->resize(frame);
  if (BeforeShow) BeforeShow();
  sub->setWindowTitle(Child->windowTitle());
  if (Child->LoadPlace()) sub->showMaximized();
  else sub->show();
  return sub;
}

TSmartMDIChildForm* SmartChild(QMdiSubWindow* Window) {
  return Window ? dynamic_cast<TSmartMDIChildForm*>(Window->widget()) : nullptr;
}

int PostToMdiChildren(QMdiArea& Area, const TGuiMessage& Message) {
  int count = 0;
  for (QMdiSubWindow* sub : Area.subWindowList())
    if (TSmartMDIChildForm* child = SmartChild(sub); child && child->Post(Message)) ++count;
  return count;
}

}  // namespace corvanta
