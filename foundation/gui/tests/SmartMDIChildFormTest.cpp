/*
 * Runs MDI child windows inside a test main window and checks what they do when shown, maximised,
 * sent messages, closed or given a remembered frame. Most tests put a TProbeChild on a
 * TTestMainForm, often through ChildOnMain, and read the probe's counters or the main window's
 * collected lines. Much of the work happens later, from the event loop, so a test waits for a
 * result before it checks what depends on it. Tests of remembered frames set a file source shared
 * by the whole process and must clear it again. Window placing and status panels are also checked
 * on their own, without a child.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QFile>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "CoolBar.h"
#include "GuiImages.h"
#include "SmartMDIChildForm.h"
#include "StatusPanel.h"
#include "TestMainForm.h"

using namespace corvanta;

namespace {

// A child as the program's windows are: a few controls, toolbar buttons, and counters
// of the base's calls.
class TProbeChild : public TSmartMDIChildForm {
public:
  // The controls go into Client(), not into the form itself, because the client is the part that
  // scrolls when the window is too small. No size and no PlaceSection are set here; a test that
  // needs them sets them before AddMdiChild.
  TProbeChild() {
    auto* layout = new QVBoxLayout(Client());
    Edit = new QLineEdit("123", Client());
    Label = new QLabel("Nazwa:", Client());
    Tree = new QTreeWidget(Client());
    layout->addWidget(Label);
    layout->addWidget(Edit);
    layout->addWidget(Tree);
    ChildToolBar()->addAction("Read");
    ChildToolBar()->addAction("Save");
    setWindowTitle("Probe");
  }
  // Notes the visibility at the moment of the call, since a later look could not tell whether the
  // call came before the window was shown.
  void AfterShow() override {
    ++AfterShows;
    VisibleAtAfterShow = isVisible();
  }
  void ApplyAppFont(const TAppFont& Fonts) override {
    ++FontCalls;
    LastFonts = Fonts;
  }

  QLineEdit* Edit;
  QLabel* Label;
  QTreeWidget* Tree;
  int AfterShows = 0;
  bool VisibleAtAfterShow = false;
  int FontCalls = 0;
  TAppFont LastFonts;
};

// Main is declared first and so destroyed last. The two QPointers own nothing: the child goes with
// its frame, and the pointers turn null by themselves, which the closing tests wait for.
struct ChildOnMain {
  TTestMainForm Main;
  QPointer<TProbeChild> Child = new TProbeChild;
  QPointer<QMdiSubWindow> Sub;
  explicit ChildOnMain(int bands = 2) : Main(bands) {
    Main.show();
    Sub = AddMdiChild(Main, Child);
  }
  // Null while the band is empty. Band 1 holds the main window's own control, so a child's toolbar
  // docks in band 2.
  QWidget* Band2() { return Main.CoolBar()->BandControl(2); }
};

}  // namespace

TEST(SmartMDIChildForm, AfterShowRunsFromTheLoopOnceAfterShowingAndOnEachRefresh) {
  TTestMainForm main;
  main.show();
  auto* child = new TProbeChild;
  AddMdiChild(main, child);
  EXPECT_EQ(child->AfterShows, 0) << "not from the show itself";
  ASSERT_TRUE(QTest::qWaitFor([&] { return child->AfterShows == 1; }));
  EXPECT_TRUE(child->VisibleAtAfterShow);
  // Leaves time for a second, unwanted call to arrive before the count is checked again.
  QTest::qWait(20);
  EXPECT_EQ(child->AfterShows, 1);
  // One refresh goes through the object and one through its handle. Both must count and not be
  // merged: 1 + 2 = 3.
  child->PostMessage(WM_MDICHILD_REFRESH);
  ASSERT_TRUE(PostMessageTo(child->Handle(), WM_MDICHILD_REFRESH, 0, 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return child->AfterShows == 3; }));
}

TEST(SmartMDIChildForm, MinimisingAndRestoringIsNoNewShow) {
  ChildOnMain w;
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Child->AfterShows == 1; }));
  w.Sub->showMinimized();
  w.Sub->showNormal();
  QTest::qWait(20);
  EXPECT_EQ(w.Child->AfterShows, 1);
  // Hiding, unlike minimising, ends the show, so the next show() counts as a new one and AfterShow
  // runs a second time.
  w.Sub->hide();
  w.Sub->show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.Child->AfterShows == 2; })) << "shown again after hiding";
}

TEST(SmartMDIChildForm, SetFontAppliesTheFontsCarriedAndIgnoresAMessageWithoutThem) {
  ChildOnMain w;
  auto fonts = std::make_shared<TAppFont>();
  fonts->ListFont.Name = "Courier";
  fonts->ListFont.Bold = true;
  TGuiMessage m;
  m.Msg = WM_MDICHILD_SETFONT;
  // The fonts travel as a shared pointer inside the message, so they stay alive until the message
  // is handled, however late that is.
  m.Object = TAppFontPtr(fonts);
  w.Child->Post(m);
  w.Child->PostMessage(WM_MDICHILD_SETFONT, 0, reinterpret_cast<uintptr_t>(fonts.get()));  // a number is no object
  TGuiMessage wrong;
  wrong.Msg = WM_MDICHILD_SETFONT;
  wrong.Object = std::string("fonts");
  w.Child->Post(wrong);
  // A copy of the good message with the right type of object but a null pointer in it. Of the four
  // messages posted, the first alone may reach ApplyAppFont.
  TGuiMessage empty = m;
  empty.Object = TAppFontPtr();
  w.Child->Post(empty);
  QTest::qWait(30);
  EXPECT_EQ(w.Child->FontCalls, 1);
  EXPECT_EQ(w.Child->LastFonts, *fonts);
}

TEST(SmartMDIChildForm, AnswersTheQueryWithOne) {
  ChildOnMain w;
  TGuiMessage q;
  q.Msg = WM_MDICHILD_QUERY;
  // Perform hands the answer back directly, so unlike the posted messages this needs no wait.
  EXPECT_EQ(w.Child->Perform(q), 1);
}

TEST(SmartMDIChildForm, MaximisingDocksTheToolBarInBandTwoAndRestoringBringsItBack) {
  ChildOnMain w;
  QToolBar* bar = w.Child->ChildToolBar();
  EXPECT_EQ(bar->parentWidget(), w.Child);
  EXPECT_EQ(w.Band2(), nullptr);

  w.Sub->showMaximized();
  // Docking comes from the event loop, hence the wait. Undocking further down is checked straight
  // after showNormal(), so it must be finished when that call returns.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Band2() == bar; }));
  EXPECT_TRUE(w.Sub->isMaximized());
  EXPECT_EQ(bar->parentWidget(), w.Main.CoolBar()->Band(2));
  // Asks whether the bar would show if the main window did, so a bar that was moved but left
  // hidden fails here.
  EXPECT_TRUE(bar->isVisibleTo(&w.Main));
  SaveTestImage(w.Main.grab().toImage(), "mdi-child-maximised");

  w.Sub->showNormal();
  EXPECT_EQ(w.Band2(), nullptr);
  EXPECT_EQ(bar->parentWidget(), w.Child);
  EXPECT_TRUE(bar->isVisibleTo(w.Child));
  EXPECT_EQ(bar->geometry().top(), 0) << "at the top of the child";
  SaveTestImage(w.Main.grab().toImage(), "mdi-child-normal");
}

TEST(SmartMDIChildForm, ClosingAMaximisedChildLeavesBandTwoEmpty) {
  ChildOnMain w;
  w.Sub->showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Band2() != nullptr; }));
  // Taken before closing, because w.Child is null afterwards and the toolbar could no longer be
  // reached through it.
  QPointer<QToolBar> bar = w.Child->ChildToolBar();
  w.Sub->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Sub.isNull() && w.Child.isNull(); }));
  EXPECT_EQ(w.Band2(), nullptr);
  EXPECT_TRUE(bar.isNull()) << "the toolbar went with its window";
  EXPECT_NE(w.Main.CoolBar()->BandControl(1), nullptr) << "the main window's own band stays";
}

TEST(SmartMDIChildForm, ADeletedMaximisedChildTakesItsToolBarOutOfTheBand) {
  ChildOnMain w;
  w.Sub->showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Band2() != nullptr; }));
  QPointer<QToolBar> bar = w.Child->ChildToolBar();
  // No close event is sent this way, so emptying the band can't depend on one. The checks follow
  // without a wait: the band must be empty as soon as the delete returns.
  delete w.Sub.data();  // gone without closing
  EXPECT_TRUE(bar.isNull());
  EXPECT_EQ(w.Band2(), nullptr);
  // And a main window that goes with a maximised child in its band.
  auto main = std::make_unique<TTestMainForm>();
  main->show();
  AddMdiChild(*main, new TProbeChild)->showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return main->CoolBar()->BandControl(2) != nullptr; }));
  // The main window, its bands and the maximised child are destroyed together here. There is
  // nothing left to compare; the test passes if the teardown runs through.
  main.reset();
}

TEST(SmartMDIChildForm, AMainWindowWithOneBandLeavesTheToolBarInTheChild) {
  ChildOnMain w(1);
  w.Sub->showMaximized();
  // Gives a docking that waits in the event loop its chance to run, so that the toolbar's place is
  // checked after it and not before.
  QCoreApplication::processEvents();
  EXPECT_EQ(w.Child->ChildToolBar()->parentWidget(), w.Child);
  EXPECT_EQ(w.Main.CoolBar()->BandCount(), 1);
}

TEST(SmartMDIChildForm, BandNumberZeroNeverDocks) {
  ChildOnMain w;
  // Set before maximising, since that is what starts the docking. Left alone, the child docks in
  // band 2, as the tests above show.
  w.Child->CoolBandNr = 0;
  w.Sub->showMaximized();
  EXPECT_EQ(w.Band2(), nullptr);
  EXPECT_EQ(w.Child->ChildToolBar()->parentWidget(), w.Child);
}

TEST(SmartMDIChildForm, WithTwoMaximisedChildrenTheActiveOnesToolBarHoldsTheBand) {
  ChildOnMain w;
  w.Sub->showMaximized();
  auto* second = new TProbeChild;
  QMdiSubWindow* sub2 = AddMdiChild(w.Main, second);
  w.Main.MdiArea()->setActiveSubWindow(sub2);
  // Nothing here maximised the second window: QMdiArea passes the maximised state on to the window
  // that becomes active. Both children then want the band, and the one that loses it must get its
  // toolbar back as its own child.
  ASSERT_TRUE(sub2->isMaximized());
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.Band2() == second->ChildToolBar(); }));
  w.Main.MdiArea()->setActiveSubWindow(w.Sub);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.Band2() == w.Child->ChildToolBar(); }));
  EXPECT_EQ(second->ChildToolBar()->parentWidget(), second);
}

TEST(SmartMDIChildForm, EnableAllControlsReachesEveryControlAndTheDockedToolBar) {
  ChildOnMain w;
  w.Sub->showMaximized();
  // The test needs the toolbar docked first. It is then no descendant of the child, so the
  // findChildren loops below miss it and it has to be checked by name.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Band2() != nullptr; }));
  w.Child->EnableAllControls(false);
  for (QWidget* c : std::initializer_list<QWidget*>{w.Child->Edit, w.Child->Label, w.Child->Tree,
                                                    w.Child->ChildToolBar(), w.Child->Client()})
    EXPECT_FALSE(c->isEnabled()) << c->metaObject()->className();
  for (QWidget* c : w.Child->findChildren<QWidget*>()) EXPECT_FALSE(c->isEnabled());
  w.Child->EnableAllControls(true);
  for (QWidget* c : w.Child->findChildren<QWidget*>()) EXPECT_TRUE(c->isEnabled());
  EXPECT_TRUE(w.Child->ChildToolBar()->isEnabled());
}

TEST(SmartMDIChildForm, MsgOutReachesTheMainWindowAndMsgOutLnAddsTheLineMarker) {
  ChildOnMain w;
  w.Child->MsgOut("a");
  w.Child->MsgOutLn("Odczyt zakończony");
  // The marker is a backslash and the letter n, two characters, not a line break. MsgOut passes
  // its text on without it.
  EXPECT_EQ(w.Main.Lines, (std::vector<std::string>{"a", "Odczyt zakończony\\n"}));
  TProbeChild alone;
  alone.MsgOut("nowhere");  // no sink: nothing happens
}

TEST(SmartMDIChildForm, AClosedChildFreesItselfAndRefusesLateReplies) {
  ChildOnMain w;
  // Kept as a number, as a late sender would hold it. Once the child is gone, posting to it must
  // return false and touch nothing.
  uintptr_t handle = w.Child->Handle();
  ASSERT_TRUE(PostMessageTo(handle, 1400, 0, 0));
  w.Sub->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Child.isNull(); }));
  EXPECT_FALSE(PostMessageTo(handle, 1400, 0, 0));
}

TEST(SmartMDIChildForm, PostToMdiChildrenReachesEveryChild) {
  ChildOnMain w;
  auto* second = new TProbeChild;
  AddMdiChild(w.Main, second);
  // The calls from the first show must be over before the refresh is sent; otherwise one of them
  // could pass for a refresh that never arrived.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Child->AfterShows == 1 && second->AfterShows == 1; }));
  TGuiMessage m;
  m.Msg = WM_MDICHILD_REFRESH;
  EXPECT_EQ(PostToMdiChildren(*w.Main.MdiArea(), m), 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Child->AfterShows == 2 && second->AfterShows == 2; }));
}

// The remembered frame against settings it cannot use: nonsense values leave the frame
// as the area gives it, and a file that cannot be written is reported, never thrown.
TEST(SmartMDIChildForm, APlaceItCannotUseLeavesTheFrameAsGivenAndAFailedSaveIsReported) {
  QTemporaryDir dir;
  const std::string file = dir.path().toStdString() + "/prog.ini";
  {
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Width and height are unusable but the left edge is fine. The frame is still refused as a
    // whole: the position 12 is not applied by itself.
    f.write("[WIN_TProbe]\nWinWidth=-5\nWinHeight=abc\nWinLeft=12\nWinMaximized=0\n");
  }
  // Built before the file source is set and without a PlaceSection, so its frame is the plain one
  // to compare with.
  ChildOnMain given;  // no section: the frame as the area gives it
  // Clears the source on every way out, including the early return of a failed ASSERT. The source
  // captures a local string by reference, so leaving it set would give later tests a dangling
  // reference.
  struct TForget {
    ~TForget() { SetMdiPlaceFileSource(nullptr); }
  } forget;
  SetMdiPlaceFileSource([&] { return file; });
  {
    TTestMainForm main;
    main.show();
    auto* child = new TProbeChild;
    child->PlaceSection = "WIN_TProbe";
    QMdiSubWindow* sub = AddMdiChild(main, child);
    EXPECT_EQ(sub->geometry(), given.Sub->geometry());
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_TRUE(main.Lines.empty());
  }
  // The folder "gone" is never made, so the file can't be created and the save on closing must
  // fail.
  const std::string lost = dir.path().toStdString() + "/gone/prog.ini";
  SetMdiPlaceFileSource([&] { return lost; });
  {
    TTestMainForm main;
    main.show();
    auto* child = new TProbeChild;
    child->PlaceSection = "WIN_TProbe";
    QPointer<QMdiSubWindow> sub = AddMdiChild(main, child);
    sub->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sub.isNull(); }));
    ASSERT_EQ(main.Lines.size(), 1u);
    // rfind with start 0 matches at the beginning alone, so the line must open with the file's
    // path. It must end in the literal characters \e\n, the markers the message window gets.
    EXPECT_EQ(main.Lines[0].rfind(lost + ": ", 0), 0u) << main.Lines[0];
    EXPECT_TRUE(main.Lines[0].ends_with("\\e\\n")) << main.Lines[0];
  }
}


// A frame takes the size its child gave itself, or fills the area when it gave none,
// and is shown with its caption already set.
TEST(SmartMDIChildForm, OpensAtTheChildsSizeOrFillsTheAreaWithItsCaptionFirst) {
  TTestMainForm main;
  main.resize(1200, 900);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  const QSize room = main.MdiArea()->viewport()->size();

  auto* sized = new TProbeChild;
  sized->resize(808, 579);
  // Has to exist before AddMdiChild, as it records the title and client size at the first show.
  // The title set in the callback must already be there, not follow later.
  TFirstShowProbe probe;
  QMdiSubWindow* sub = AddMdiChild(main, sized, [&] { sized->setWindowTitle("rec.cfg"); });
  ASSERT_EQ(probe.Shown.size(), 1u);
  EXPECT_EQ(probe.Shown[0].Title, "rec.cfg");
  EXPECT_EQ(probe.Shown[0].Client, QSize(808, 579));
  EXPECT_EQ(sub->windowTitle(), "rec.cfg");
  EXPECT_EQ(sized->size(), QSize(808, 579));
  EXPECT_FALSE(sub->isMaximized());

  // Alone in the area (a window beside it would move it a step down the cascade).
  sub->close();
  auto* unsized = new TProbeChild;
  QPointer<QMdiSubWindow> filling = AddMdiChild(main, unsized);
  EXPECT_EQ(filling->size(), room);
  EXPECT_NE(filling->windowTitle(), "SmartMDIChildForm");

  // Never larger than the area.
  filling->close();
  // The closed window has to be gone first, or the next one would be cascaded from it and could
  // not fill the whole area.
  ASSERT_TRUE(QTest::qWaitFor([&] { return filling.isNull(); }));
  auto* huge = new TProbeChild;
  huge->resize(5000, 4000);
  EXPECT_EQ(AddMdiChild(main, huge)->size(), room);
}

// A window made smaller than its controls need (a small screen, a large scale) keeps each
// control at its least size, one beside another, and scrolls them; a control reached
// with Tab is brought into view.
TEST(SmartMDIChildForm, AWindowSmallerThanItsControlsScrollsThemInsteadOfSqueezingThem) {
  ChildOnMain w;
  w.Main.resize(900, 700);
  QWidget* last = new QLineEdit("last", w.Child->Client());
  w.Child->Client()->layout()->addWidget(last);
  // Makes the controls at least 300 high in a frame of 160, so they can't fit whatever the font or
  // style.
  w.Child->Tree->setMinimumHeight(300);
  w.Sub->resize(220, 160);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.Main));
  QApplication::processEvents();

  const std::vector<QWidget*> controls{w.Child->Label, w.Child->Edit, w.Child->Tree, last};
  for (size_t i = 0; i < controls.size(); ++i) {
    EXPECT_GE(controls[i]->height(), controls[i]->minimumSizeHint().height()) << i;
    if (i > 0) {
      // QRect::bottom() is top + height - 1, so controls that touch still pass and an overlap of
      // two or more pixels fails.
      EXPECT_LE(controls[i - 1]->geometry().bottom(), controls[i]->geometry().top()) << i;
    }
  }
  auto* area = w.Child->findChild<QScrollArea*>("ClientArea");
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(area->verticalScrollBar()->isVisible());
  // The scroll area takes no focus, so Tab goes from control to control without stopping on it.
  EXPECT_EQ(area->focusPolicy(), Qt::NoFocus);

  // Maps the control into the viewport and asks for all of it, so a control cut at the edge counts
  // as not shown.
  auto shown = [&](QWidget* c) {
    return area->viewport()->rect().contains(QRect(c->mapTo(area->viewport(), QPoint(0, 0)), c->size()));
  };
  EXPECT_FALSE(shown(last));
  w.Child->Tree->setFocus();
  QTest::keyClick(w.Child->Tree, Qt::Key_Tab);
  ASSERT_TRUE(last->hasFocus());
  EXPECT_TRUE(shown(last));

  // With room enough the controls fill the window as before, with no scroll bar.
  w.Sub->resize(700, 560);
  QApplication::processEvents();
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  EXPECT_EQ(w.Child->Client()->size(), area->viewport()->size());
}

// A frame remembered while collapsed (shaded, or a size that holds only the title and
// the toolbar) is not used again; collapsing does not overwrite a usable one.
TEST(SmartMDIChildForm, ASizeRememberedWhileCollapsedIsNotReused) {
  QTemporaryDir dir;
  const std::string file = dir.path().toStdString() + "/prog.ini";
  {
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A height of 63 has room for the title and toolbar but not for controls. The frame must be
    // refused and the child's own 700 x 500 used.
    f.write("[WIN_TProbe]\nWinWidth=326\nWinHeight=63\nWinLeft=10\nWinTop=10\nWinMaximized=0\n");
  }
  struct TForget {
    ~TForget() { SetMdiPlaceFileSource(nullptr); }
  } forget;
  SetMdiPlaceFileSource([&] { return file; });
  TTestMainForm main;
  main.resize(1200, 900);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  auto* child = new TProbeChild;
  child->PlaceSection = "WIN_TProbe";
  child->resize(700, 500);
  QPointer<QMdiSubWindow> sub = AddMdiChild(main, child);
  EXPECT_EQ(child->size(), QSize(700, 500));

  // A usable size comes first and the shading after it, so the close finds the window collapsed.
  // The height line written above must still be in the file then.
  sub->resize(640, 480);
  sub->showShaded();
  ASSERT_TRUE(sub->isShaded());
  sub->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sub.isNull(); }));
  QFile f(QString::fromStdString(file));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(text.contains("WinHeight=63")) << text.toStdString();
}

// Where a window opens: inside its area, cascaded from the last one, its wanted corner
// only where the whole window shows there on no other window's corner.
TEST(SmartMDIChildForm, PlaceWindowKeepsEveryWindowInsideItsAreaAndCascades) {
  const QRect area(0, 0, 1200, 800);
  // Taken holds the corners of the windows already open, Last the one to cascade from, or nothing.
  // With Last at (0, 0) and a step of 24 the next corner is (24, 24), and (48, 48) if that is
  // taken. From (700, 500) a window of 600 x 400 would start at (724, 524) and run past 1200 x
  // 800, so the cascade starts again at the area's corner. An oversized window is cut to what is
  // left: 1200 - 24 = 1176.
  const struct {
    QRect Wanted;
    bool KeepCorner;
    std::vector<QPoint> Taken;
    std::optional<QPoint> Last;
    QRect Placed;
  } cases[] = {
      {{100, 50, 600, 400}, true, {}, std::nullopt, {100, 50, 600, 400}},                      // fits: kept
      {{1512, 0, 908, 600}, true, {}, std::nullopt, {0, 0, 908, 600}},                         // from a larger screen
      {{1512, 0, 908, 600}, true, {{0, 0}}, QPoint(0, 0), {24, 24, 908, 600}},                 // cascaded from the last
      {{100, 50, 600, 400}, true, {{100, 50}}, QPoint(100, 50), {124, 74, 600, 400}},          // not on another one
      {{0, 0, 5000, 4000}, false, {}, std::nullopt, {0, 0, 1200, 800}},                        // never larger
      {{0, 0, 5000, 4000}, false, {{0, 0}}, QPoint(0, 0), {24, 24, 1176, 776}},                // not over the last
      {{10, 10, 600, 400}, false, {{700, 500}}, QPoint(700, 500), {0, 0, 600, 400}},           // the cascade wraps
      {{10, 10, 600, 400}, false, {{0, 0}, {24, 24}}, QPoint(0, 0), {48, 48, 600, 400}},       // past both
      {{-30, 20, 600, 400}, true, {}, std::nullopt, {0, 0, 600, 400}},                          // left of the area
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlaceWindow(area, c.Wanted, c.KeepCorner, c.Taken, c.Last, 24), c.Placed) << c.Wanted.x() << "," << c.Wanted.y();
  // A screen's area need not start at 0.
  EXPECT_EQ(PlaceWindow(QRect(1920, 0, 1366, 768), QRect(0, 0, 800, 600), true, {}, std::nullopt, 24),
            QRect(1920, 0, 800, 600));
}

// Windows whose remembered place came from a larger screen open inside the area, each
// cascaded from the one before, never one exactly over another.
TEST(SmartMDIChildForm, RememberedPlacesFromALargerScreenOpenInsideTheAreaCascaded) {
  QTemporaryDir dir;
  const std::string file = dir.path().toStdString() + "/prog.ini";
  {
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[WIN_TProbe]\nWinWidth=908\nWinHeight=600\nWinLeft=1512\nWinTop=0\nWinMaximized=0\n");
  }
  // Declared before the main window, so it is destroyed after it: the source is still set while
  // the three open children go down with main.
  struct TForget {
    ~TForget() { SetMdiPlaceFileSource(nullptr); }
  } forget;
  SetMdiPlaceFileSource([&] { return file; });
  TTestMainForm main;
  main.resize(1366, 768);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  const QRect room(QPoint(0, 0), main.MdiArea()->viewport()->size());
  std::vector<QRect> placed;
  for (int i = 0; i < 3; ++i) {
    auto* child = new TProbeChild;
    child->PlaceSection = "WIN_TProbe";
    QMdiSubWindow* sub = AddMdiChild(main, child);
    EXPECT_TRUE(room.contains(sub->geometry())) << i;
    for (const QRect& r : placed) EXPECT_NE(sub->pos(), r.topLeft()) << i;
    if (!placed.empty()) { EXPECT_GT(sub->x(), placed.back().x()) << i; }
    EXPECT_LE(sub->width(), std::min(908, room.width())) << i;
    // A window may shrink to fit beside the cascade, but to no less than three quarters of its
    // width: 908 * 3 / 4 = 681.
    EXPECT_GE(sub->width() * 4, std::min(908, room.width()) * 3) << i;
    placed.push_back(sub->geometry());
  }
}

// Status panels on a bar narrower than their widths: each stays inside the bar and beside
// the one before it, its text cut at the end with the whole in its tip.
TEST(StatusPanel, PanelsOnANarrowBarGiveWayInsteadOfOverlapping) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* bar = new QStatusBar(&window);
  layout->addWidget(bar);
  std::vector<TStatusPanel*> panels;
  for (const char* text : {"Recording.", "Not locked", "NORMAL mode"}) {
    // Asks for the width of its text plus 12, so on the wide bar the whole text fits and nothing
    // is cut.
    auto* panel = new TStatusPanel(bar->fontMetrics().horizontalAdvance(text) + 12, bar);
    panel->setText(text);
    bar->addWidget(panel);
    panels.push_back(panel);
  }
  window.resize(900, 60);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QApplication::processEvents();
  for (TStatusPanel* p : panels) {
    EXPECT_EQ(p->width(), p->sizeHint().width());
    EXPECT_FALSE(p->Cut());
  }
  // Far less than the three panels ask for together. They must share the 150 pixels in order,
  // without leaving the bar or covering one another, and the last one must end up cut.
  window.resize(150, 60);
  QApplication::processEvents();
  for (size_t i = 0; i < panels.size(); ++i) {
    const QRect at(panels[i]->mapTo(bar, QPoint(0, 0)), panels[i]->size());
    EXPECT_TRUE(bar->rect().contains(at)) << i;
    if (i > 0) {
      EXPECT_LE(panels[i - 1]->geometry().right(), panels[i]->geometry().left()) << i;
    }
  }
  EXPECT_TRUE(panels[2]->Cut());
}
