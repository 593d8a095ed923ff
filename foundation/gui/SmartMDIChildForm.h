#pragma once
// The base of every MDI child window, and what it needs of the main window.
//
// A child derives from TSmartMDIChildForm, puts its controls into Client() and its
// buttons into ChildToolBar, and overrides:
//   AfterShow      - refresh texts and content; runs from the event loop after every
//                    show (the form posts WM_MDICHILD_REFRESH to itself) and on each
//                    WM_MDICHILD_REFRESH the main window posts;
//   ApplyAppFont   - take the program fonts; runs on WM_MDICHILD_SETFONT carrying a
//                    TAppFontPtr (a message without one is ignored);
//   WndProc        - its own message numbers, calling the base for the rest.
// The main window (any QMainWindow implementing IMdiMainForm) adds it with AddMdiChild.
// While the child is maximised its ChildToolBar sits in band CoolBandNr of the main
// window's cool bar, otherwise at the child's top. A closed child deletes itself.
// MsgOut/MsgOutLn pass texts to OnMsgOut (AddMdiChild sets it to the main window's).
// A child with a PlaceSection opens at the size, place and maximised state the last
// window of that section closed with, kept in the settings file SetMdiPlaceFileSource names.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "AppFont.h"
#include "QtMessageTarget.h"

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QScrollArea;
class QToolBar;
class QVBoxLayout;

namespace corvanta {

class TCoolBar;

// A text sink: the message pane's line format ("...\n", "\e\n" for errors).
using TMsgOutEvent = std::function<void(const std::string& Text)>;

// What a child form needs of the main window.
class IMdiMainForm {
public:
  virtual ~IMdiMainForm() = default;
  virtual QMdiArea* MdiArea() = 0;
  // The band row that takes a maximised child's toolbar; nullptr when there is none.
  virtual TCoolBar* CoolBar() = 0;
  // The band row that takes the devices' status strips: the cool bar unless the window
  // keeps the strips in a place of their own.
  virtual TCoolBar* StatusFrameBar() { return CoolBar(); }
  // The program's message output.
  virtual void MsgOut(const std::string& Text) = 0;
};

class TSmartMDIChildForm : public QWidget {
public:
  explicit TSmartMDIChildForm(QWidget* Parent = nullptr);
  ~TSmartMDIChildForm() override;

  TMsgOutEvent OnMsgOut;
  // The main window's band (from 1) for ChildToolBar; 0 or less: never docked.
  int CoolBandNr = 2;
  // Flat toolbar at the child's top; moves into the cool bar while maximised.
  QToolBar* ChildToolBar() const;
  // The window's menu: the commands of its toolbar in the bar's order (a button's
  // drop-down as a sub-menu under the button's text), then MenuOnlyActions; filled again
  // each time it opens, so it follows the bar. The main window shows it in its menu bar
  // while the window is active: every button has its route from the keyboard, with its
  // shortcut shown, through the same action.
  QMenu* ChildMenu();
  // The menu's title; empty: the main window gives one.
  virtual QString ChildMenuTitle() const { return {}; }
  // Where a descendant puts its controls (below the toolbar). A window made smaller than
  // its controls need (a small screen, a large scale) scrolls them rather than squeezing
  // them over one another.
  QWidget* Client() const { return FClient; }

  void MsgOut(const std::string& Text);
  void MsgOutLn(const std::string& Text);  // appends the line marker "\n" (backslash, n)

  // The settings section ("WIN_" + class name) that remembers this window's frame;
  // empty: the frame is not remembered.
  std::string PlaceSection;
  // Sizes and places the frame as remembered, inside its area (PlaceSubWindow); true
  // when it was closed maximised.
  bool LoadPlace();
  // Remembers the frame: size and place when normal, only the flag when maximised,
  // nothing when minimised (a failure goes to the message output).
  void SavePlace();

  // Enables or disables every control of the form, the toolbar included.
  virtual void EnableAllControls(bool Enabled);
  virtual void AfterShow() {}
  virtual void ApplyAppFont(const TAppFont& AppFont) { (void)AppFont; }

  // This window's message target (its number for PostMessageTo is Handle()).
  TQtMessageTarget& MessageTarget() { return FTarget; }
  uintptr_t Handle() const { return FTarget.Handle(); }
  bool PostMessage(uint32_t Msg, uintptr_t WParam = 0, uintptr_t LParam = 0) {
    return FTarget.PostMessage(Msg, WParam, LParam);
  }
  bool Post(TGuiMessage Message) { return FTarget.Post(std::move(Message)); }
  intptr_t Perform(TGuiMessage& Message) { return FTarget.Perform(Message); }

  // The main window this child lives in, or nullptr.
  IMdiMainForm* MainForm() const;
  // The sub-window that frames it, or nullptr.
  QMdiSubWindow* SubWindow() const;
  // Closes the window with its frame (closing the child alone leaves an empty frame
  // behind). False when the window refuses, e.g. its user kept unsaved edits.
  bool CloseWithFrame();

protected:
  // Commands of the window that are no button of its bar but belong in its menu.
  virtual QList<QAction*> MenuOnlyActions() const { return {}; }
  // Every message of this window; descendants handle theirs and call the base.
  virtual void WndProc(TGuiMessage& Message);
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  // For the closeEvent of a window that asks to save its edits first: SaveQuestion gives
  // its answer (a TModalResult: Yes saved, No dropped them, Cancel keeps the window).
  // False, with the event ignored, when the window stays: on Cancel, and when the question
  // throws (the reason then goes to the message output).
  bool SaveQuestionLetsClose(QCloseEvent* Event, const std::function<int()>& SaveQuestion);
  bool event(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void HookSubWindow();
  void DockToolBar(bool Maximised);
  void UndockFromBand();
  TCoolBar* Band(int& BandNr) const;

  QVBoxLayout* FLayout;
  QPointer<QToolBar> FChildToolBar;
  QPointer<QMenu> FChildMenu;
  QScrollArea* FClientArea;
  QWidget* FClient;
  QPointer<QObject> FHooked;  // the frame watched; a plain object while it is being destroyed
  bool FRestoring = false;  // the frame comes back from minimised: no new show
  TQtMessageTarget FTarget;
};

// The settings file that remembers window frames; without a source (or an empty name)
// nothing is remembered.
void SetMdiPlaceFileSource(std::function<std::string()> Source);

// Whether a remembered frame size shows more than a title and a toolbar: a frame
// saved while collapsed is not used again.
bool UsableFrameSize(int Width, int Height);

// Where a window opens in Area (the MDI area's viewport, or a screen's free area): at
// Wanted's size where that fits, else no larger than the area; at Wanted's corner when
// KeepCorner and the window lies wholly inside there on no other window's corner (Taken),
// else cascaded by Step from Last (the corner of the window opened before it, giving up
// at most a quarter of its width or height to stay inside), else from the area's corner
// on the first free step. The one rule every window that restores a place follows.
QRect PlaceWindow(const QRect& Area, const QRect& Wanted, bool KeepCorner, const std::vector<QPoint>& Taken,
                  std::optional<QPoint> Last, int Step);
// PlaceWindow for a sub-window of its MDI area, cascaded from the area's other frames;
// nothing while the area has no usable size.
void PlaceSubWindow(QMdiSubWindow& Sub, bool KeepCorner);

// Frames Child in a sub-window of the main window's MDI area (deleted on close), gives
// it the main window's message output when it has none, runs BeforeShow (which loads
// the window and sets its caption), and shows it where its class was last closed
// (maximised when it was); never placed before, its frame holds the size the child
// gave itself, or fills the area when it gave none, within the area either way
// (PlaceSubWindow).
QMdiSubWindow* AddMdiChild(IMdiMainForm& Main, TSmartMDIChildForm* Child,
                           const std::function<void()>& BeforeShow = {});
// The child form a sub-window holds, or nullptr.
TSmartMDIChildForm* SmartChild(QMdiSubWindow* Window);
// Posts a copy of Message to every child form of the area; returns how many took it.
int PostToMdiChildren(QMdiArea& Area, const TGuiMessage& Message);

}  // namespace corvanta
