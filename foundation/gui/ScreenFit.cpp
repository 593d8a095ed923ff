#include "ScreenFit.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace corvanta {

namespace {

constexpr const char* kFitterName = "ScreenFitter";
constexpr const char* kScrollName = "ScreenFitScroll";

QMargins FrameAround(const QWidget& Window) {
  const QRect inner = Window.geometry();
  const QRect outer = Window.frameGeometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

// The window manager's frame around Window: its own once it is shown, else that of
// another shown window of the program (as a dialog places itself), else a title bar of
// the style's height.
QMargins FrameOf(const QWidget& Window) {
  if (Window.isVisible()) return FrameAround(Window);
  for (const QWidget* w : QApplication::topLevelWidgets())
    if (w != &Window && w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
      return FrameAround(*w);
  return {0, Window.style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0};
}

QRect FreeArea(const QWidget& Window) {
  const QScreen* screen = Window.screen() ? Window.screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

// What the window itself may take of the screen's free area.
QSize Room(const QWidget& Window) {
  const QMargins frame = FrameOf(Window);
  return FreeArea(Window).size().shrunkBy(frame);
}

bool Fits(QSize Size, QSize Room) { return Size.width() <= Room.width() && Size.height() <= Room.height(); }

bool HoldsButtonsOnly(QLayout& Layout);

// Buttons (or a button box), or a layout or a panel of buttons and spacers alone.
bool IsButtons(QLayoutItem& Item) {
  if (QLayout* layout = Item.layout()) return HoldsButtonsOnly(*layout);
  QWidget* w = Item.widget();
  if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QDialogButtonBox*>(w)) return true;
  return w && w->layout() && HoldsButtonsOnly(*w->layout());
}

bool HoldsButtonsOnly(QLayout& Layout) {
  bool any = false;
  for (int i = 0; i < Layout.count(); ++i) {
    QLayoutItem* item = Layout.itemAt(i);
    if (item->spacerItem()) continue;
    if (!IsButtons(*item)) return false;
    any = true;
  }
  return any;
}

// The item of Top that holds the dialog's buttons: a button box, else a last row of
// buttons; -1 when there is none.
int ButtonRow(QLayout& Top) {
  for (int i = 0; i < Top.count(); ++i)
    if (qobject_cast<QDialogButtonBox*>(Top.itemAt(i)->widget())) return i;
  const int last = Top.count() - 1;
  return last >= 0 && IsButtons(*Top.itemAt(last)) ? last : -1;
}

QScrollArea* ScrollOf(QWidget& Window) {
  return Window.findChild<QScrollArea*>(kScrollName, Qt::FindDirectChildrenOnly);
}

// Moves the window's controls but its buttons into a scrolling area; the buttons stay
// below it, where the layout had them.
void Wrap(QWidget& Window) {
  QLayout* top = Window.layout();
  const QMargins margins = top->contentsMargins();
  const int minWidth = Window.minimumWidth();
  const int row = ButtonRow(*top);
  QLayoutItem* buttons = row >= 0 ? top->takeAt(row) : nullptr;
  auto* content = new QWidget;
  content->setObjectName("ScreenFitContent");
  content->setLayout(top);  // takes the layout, and its controls, from the window
  content->setMinimumWidth(minWidth);
  auto* scroll = new QScrollArea(&Window);
  scroll->setObjectName(kScrollName);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  Window.setMinimumSize(0, 0);
  auto* outer = new QVBoxLayout(&Window);
  outer->setContentsMargins(0, 0, 0, buttons ? margins.bottom() : 0);
  outer->addWidget(scroll, 1);
  if (buttons) {
    auto* holder = new QHBoxLayout;
    holder->setContentsMargins(margins.left(), 0, margins.right(), 0);
    if (QLayout* layout = buttons->layout()) {
      holder->addLayout(layout);
    } else {
      holder->addWidget(buttons->widget());
      delete buttons;
    }
    outer->addLayout(holder);
  }
  if (Window.isVisible()) scroll->show();
}

// Keeps a shown window's frame inside the free area.
void KeepInside(QWidget& Window) {
  if (!Window.isVisible()) return;
  const QRect area = FreeArea(Window);
  const QRect frame = Window.frameGeometry();
  const int x = std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1));
  const int y = std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1));
  if (x != frame.left() || y != frame.top()) Window.move(x, y);
}

void Fit(QWidget& Window) {
  QLayout* layout = Window.layout();
  const QSize room = Room(Window);
  if (!layout || room.isEmpty()) return;
  layout->activate();
  const QSize least = Window.minimumSize().expandedTo(Window.minimumSizeHint());
  QSize want = (Window.testAttribute(Qt::WA_Resized) ? Window.size() : Window.sizeHint()).expandedTo(least);
  if (Fits(want, room)) return KeepInside(Window);
  if (!Fits(least, room) && !ScrollOf(Window)) {
    Wrap(Window);
    // The controls as they asked, and room for the scroll bar beside them.
    want.rwidth() += Window.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  }
  Window.resize(want.boundedTo(room));
  KeepInside(Window);
}

// Fits its window again when it is shown and when its content changes size.
class TScreenFitter : public QObject {
public:
  explicit TScreenFitter(QWidget& Window) : QObject(&Window), FWindow(Window) {
    setObjectName(kFitterName);
    Window.installEventFilter(this);
  }

  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched == &FWindow && (Event->type() == QEvent::Show || Event->type() == QEvent::LayoutRequest)) Later();
    return false;
  }

private:
  // After the window has laid out what changed.
  void Later() {
    if (FPending) return;
    FPending = true;
    QTimer::singleShot(0, this, [this] {
      FPending = false;
      Fit(FWindow);
    });
  }

  QWidget& FWindow;
  bool FPending = false;
};

}  // namespace

void FitToScreen(QWidget& Window) {
  if (!Window.findChild<QObject*>(kFitterName, Qt::FindDirectChildrenOnly)) new TScreenFitter(Window);
  Fit(Window);
}

}  // namespace corvanta
