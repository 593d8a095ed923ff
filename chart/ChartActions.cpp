// The chart's commands: one action each, with its group, keys, caption and image; the
// key dispatch, the context menu and the floating toolbar built from them.
#include <QAction>
#include <QApplication>
#include <QScrollBar>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "ChartModes.h"
#include "ChartIcons.h"
#include "ChartTexts.h"
#include "DialogService.h"
#include "ExportSignals.h"
#include "GuiConvert.h"
#include "HelpTopics.h"
#include "HelpWindow.h"
#include "Markers.h"
#include "ChartConfigDlg.h"
#include "VkChart.h"

namespace corvanta {

namespace {

// Also what GroupOf gives for an action whose data was not set, since an invalid QVariant converts
// to 0. PopupMenu reports such an action in the debug text and still adds it to the menu.
constexpr int kNoGroup = 0;
// On an action: toggled, and no click (trigger) has claimed the toggle yet.
constexpr const char* kToggledAlone = "toggledAlone";

// One row of the action list: its name (the name of its image), group, keys and
// caption (a key of the group "VkChart", or a fixed text).
struct TActionDef {
  // Ties everything together: it becomes the action's object name, selects the image through
  // ImageIndex, finds the caption in TranslateActions and the branch in ExecuteAction. Renaming a
  // row means changing all of these.
  const char* Name;
  int Group;
  std::vector<QKeyCombination> Keys;
  // Each row fills either this or FixedCaption and leaves the other null. TranslateActions falls
  // back to FixedCaption when this is null, so a row with neither would pass a null pointer on as
  // its caption.
  const char* CaptionKey;
  const char* FixedCaption;
};

const QKeyCombination K(Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier) { return QKeyCombination(m, key); }
constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Alt = Qt::AltModifier;
constexpr auto Pad = Qt::KeypadModifier;

// The Alt keys are letters that no menu of the main window takes in Polish ("Plik",
// "Drzewo", "Urządzenie", "Okno", "Pomoc") or in English ("File", "Tree", "Device",
// "Window", "Help"): a menu's letter opens its menu whatever window is active.
const std::vector<TActionDef>& ActionDefs() {
  // The order of the rows carries meaning. The menus and the toolbar list the actions in it, and a
  // key given to two rows goes to the earlier one. The toolbar puts a separator wherever the group
  // differs from that of the action before, so B_XZOOMIN (103) between B_PREVTAB (104) and
  // B_ARRLEFT (104) starts a section of its own.
  static const std::vector<TActionDef> defs = {
      // Ctrl+Q quits the program, as everywhere on the desktop.
      {"B_TOOLS", 101, {K(Qt::Key_T, Ctrl)}, "STR_CHART_DEBUG_TOOLS", nullptr},
      {"B_HANDGRAB", 102, {K(Qt::Key_W, Ctrl)}, "STR_CHART_DEBUG_MOUSE", nullptr},
      {"B_MEASURE", 102, {K(Qt::Key_Escape)}, "STR_CHART_DEBUG_MEAS", nullptr},
      {"B_PTXZOOMIN", 102, {}, "STR_CHART_DEBUG_PZOOM", nullptr},
      {"B_PTXZOOMOUT", 102, {}, "STR_CHART_DEBUG_PZOOMO", nullptr},
      {"B_KEEP_MEASURES", 102, {}, "STR_KEEP_MEAS_VISIBLE", nullptr},
      {"B_FITALL", 103, {K(Qt::Key_End, Shift)}, "STR_CHART_DEBUG_JAMP", nullptr},
      {"B_RSTTIME", 103, {}, "STR_CHART_DEBUG_JTIME", nullptr},
      {"B_RSTALL", 103, {K(Qt::Key_Home, Shift)}, "STR_CHART_DEBUG_RESALL", nullptr},
      {"B_FITONE", 103, {K(Qt::Key_End)}, "STR_CHART_DEBUG_JSEL", nullptr},
      {"B_RSTONE", 103, {K(Qt::Key_Home)}, "STR_CHART_DEBUG_RESONE", nullptr},
      {"B_YZOOMIN", 103, {K(Qt::Key_Up, Ctrl)}, "STR_CHART_DEBUG_INC", nullptr},
      {"B_YZOOMOUT", 103, {K(Qt::Key_Down, Ctrl)}, "STR_CHART_DEBUG_DEC", nullptr},
      {"B_OFSUP", 103, {K(Qt::Key_Down, Shift)}, "STR_CHART_DEBUG_UP", nullptr},
      {"B_OFSDOWN", 103, {K(Qt::Key_Up, Shift)}, "STR_CHART_DEBUG_DN", nullptr},
      {"B_FIRST", 104, {K(Qt::Key_Home, Ctrl)}, "STR_CHART_DEBUG_FIR", nullptr},
      {"B_LAST", 104, {K(Qt::Key_End, Ctrl)}, "STR_CHART_DEBUG_LAST", nullptr},
      // Tab and Shift+Tab move the focus on, as everywhere: the plots have the keys of a
      // next and previous page of tabs.
      {"B_NEXTTAB", 104, {K(Qt::Key_PageDown, Ctrl)}, "STR_CHART_DEBUG_ACTN", nullptr},
      {"B_PREVTAB", 104, {K(Qt::Key_PageUp, Ctrl)}, "STR_CHART_DEBUG_ACTP", nullptr},
      {"B_XZOOMIN", 103, {K(Qt::Key_Plus, Pad), K(Qt::Key_Right, Shift)}, "STR_CHART_DEBUG_SPR", nullptr},
      {"B_XZOOMOUT", 103, {K(Qt::Key_Minus, Pad), K(Qt::Key_Left, Shift)}, "STR_CHART_DEBUG_SH", nullptr},
      {"B_ARRLEFT", 104, {K(Qt::Key_Left)}, "STR_CHART_DEBUG_SLEFT", nullptr},
      {"B_ARRRIGHT", 104, {K(Qt::Key_Right)}, "STR_CHART_DEBUG_SRG", nullptr},
      {"B_ARRUP", 104, {K(Qt::Key_Up)}, "STR_CHART_DEBUG_SUP", nullptr},
      {"B_ARRDOWN", 104, {K(Qt::Key_Down)}, "STR_CHART_DEBUG_SDN", nullptr},
      {"B_PGUP", 104, {K(Qt::Key_PageUp)}, "STR_CHART_DEBUG_SPUP", nullptr},
      {"B_PGDOWN", 104, {K(Qt::Key_PageDown)}, "STR_CHART_DEBUG_SPDN", nullptr},
      {"B_HELP", 100, {K(Qt::Key_F1)}, "STR_CHART_DEBUG_HELP", nullptr},
      {"B_TRIG", 105, {}, "STR_CHART_DEBUG_IGNP", nullptr},
      {"B_RMS", 106, {}, nullptr, "RMS"},
      {"B_AVR", 106, {}, nullptr, "AVR"},
      {"B_RMZ", 106, {}, nullptr, "RMS AC"},
      {"B_MAX", 106, {}, "STR_CHART_DEBUG_MAX", nullptr},
      {"B_MIN", 106, {}, "STR_CHART_DEBUG_MIN", nullptr},
      {"B_STDDEV", 106, {}, nullptr, "STD DEV"},
      {"B_MEASWIN", 105, {}, "STR_DRAW_MARKER_WINDOW", nullptr},
      {"B_VECTORS", 100, {}, "STR_CHART_DEBUG_VEC", nullptr},
      {"B_CURRENT", 106, {}, nullptr, "Y(t)"},
      {"B_POINTS", 105, {}, "STR_CHART_DEBUG_MPNT", nullptr},
      {"B_LABEL_KIND", 105, {K(Qt::Key_L, Alt)}, "LABEL_KIND", nullptr},
      {"B_NAMES", 105, {K(Qt::Key_N, Alt)}, "SIGNAL_NAME_VISIBLE", nullptr},
      {"B_DESCRIPTIONS", 105, {K(Qt::Key_E, Alt)}, "SIGNAL_DESCR_VISIBLE", nullptr},
      {"B_DEVICE_NAMES", 105, {}, "DEVICE_NAME_VISIBLE", nullptr},
      {"B_STATION_NAMES", 105, {K(Qt::Key_S, Alt)}, "STATION_NAME_VISIBLE", nullptr},
      {"B_UNITS", 105, {K(Qt::Key_J, Alt)}, "STR_CHART_DEBUG_UNIT", nullptr},
      {"B_COMMENTS", 105, {K(Qt::Key_K, Alt)}, "STR_CHART_DEBUG_COMM", nullptr},
      {"B_SHOW_AMP", 105, {K(Qt::Key_Z, Alt)}, "STR_CHART_DEBUG_MAG", nullptr},
      {"B_XGRIDS", 105, {}, "STR_CHART_DEBUG_GRIDX", nullptr},
      {"B_YGRIDS", 105, {K(Qt::Key_Y, Alt)}, "STR_CHART_DEBUG_GRIDY", nullptr},
      {"B_FRAMES", 105, {K(Qt::Key_A, Alt)}, "STR_CHART_DEBUG_FRM", nullptr},
      {"B_GROUP", 100, {K(Qt::Key_J, Ctrl)}, "STR_JOIN_SIGNALS", nullptr},
      {"B_UNGROUP", 100, {K(Qt::Key_K, Ctrl)}, "STR_UNJOIN_SIGNALS", nullptr},
      {"B_PLACE_MARKER0", 100, {K(Qt::Key_0, Ctrl)}, "TXT_PLACE_MARKER_0", nullptr},
      {"B_PLACE_MARKER1", 100, {K(Qt::Key_1, Ctrl)}, "STR_PLACE_MARKER1", nullptr},
      {"B_PLACE_MARKER2", 100, {K(Qt::Key_2, Ctrl)}, "STR_PLACE_MARKER2", nullptr},
      {"B_FAULT_LOC", 100, {}, "TXT_FAULT_LOC", nullptr},
      {"B_PROPERTY", 100, {}, "STR_CHART_DEBUG_PROP", nullptr},
      {"B_PRINT", 109, {K(Qt::Key_P, Ctrl)}, "STR_PRINT", nullptr},
      {"B_LOAD_OPTS", 109, {}, "STR_CHART_DEBUG_LOAD", nullptr},
      {"B_EDIT_OPTS", 109, {}, "STR_CHART_DEBUG_EDIT", nullptr},
      {"B_SAVE_OPTS", 109, {}, "STR_CHART_DEBUG_SAVE", nullptr},
      {"B_SEL_ALL", 107, {K(Qt::Key_A, Ctrl)}, "STR_SELECT_ALL", nullptr},
      {"B_DESEL_ALL", 107, {}, "STR_DESELECT_ALL", nullptr},
      {"B_COPY", 107, {K(Qt::Key_C, Ctrl)}, "STR_COPY_TO_CLP", nullptr},
      {"B_SAVE_TO_CSV", 107, {K(Qt::Key_E, Ctrl)}, "TXT_SAVE_TO_CSV", nullptr},
      {"B_SWITCH_TM_GRID", 100, {K(Qt::Key_G, Alt)}, "TXT_SWITCH_TM_GRID", nullptr},
  };
  return defs;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 127 can have.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The toggles of what is drawn, with the option each flips.
const std::pair<const char*, TViewOption> kViewToggles[] = {
    {"B_TRIG", voTrigPoints},     {"B_MEASWIN", voMarkerWindow},  {"B_POINTS", voPoints},
    {"B_NAMES", voSignalName},    {"B_DESCRIPTIONS", voSignalDescr}, {"B_DEVICE_NAMES", voDevName},
    {"B_STATION_NAMES", voStationName}, {"B_UNITS", voUnits},     {"B_COMMENTS", voComments},
    {"B_SHOW_AMP", voZoom},       {"B_XGRIDS", voXGrids},          {"B_YGRIDS", voYGrids},
    {"B_FRAMES", voFrames},
};
// The values are bit positions, not masks: ActionChecked and ExecuteAction shift 1u by them to
// reach the bit in InfoFileds().
const std::pair<const char*, TInfoField> kInfoToggles[] = {
    {"B_RMS", ifRMS}, {"B_AVR", ifAVR}, {"B_RMZ", ifRMZ},         {"B_MAX", ifMAX},
    {"B_MIN", ifMIN}, {"B_STDDEV", ifStdDev}, {"B_CURRENT", ifCurrent},
};
// These act as a choice of one, not as independent toggles: ExecuteAction sets the mode, and
// ActionChecked compares it with the current one, so at most one of the four is checked after
// UpdateActions.
const std::pair<const char*, TGraphMode> kModeActions[] = {
    {"B_HANDGRAB", gmHandGrab}, {"B_MEASURE", gmMeasure}, {"B_PTXZOOMIN", gmZoomIn}, {"B_PTXZOOMOUT", gmZoomOut}};

std::string NameOf(const QAction* a) { return a->objectName().toStdString(); }
int GroupOf(const QAction* a) { return a->data().toInt(); }
// The picture of the context menu's submenu of a group; null for a submenu without one.
const char* SubmenuImage(int Group) { return Group == 103 ? "B_TUNE" : Group == 107 ? "B_EDIT" : nullptr; }

}  // namespace

// The position in this list is the image index. InkImages fills FImages in the same order, so an
// index from ImageIndex is valid for both. It also names images that belong to no action, such as
// B_TUNE and B_EDIT, which the submenus use.
const std::vector<std::string>& TVkChart::ImageNames() {
  static const std::vector<std::string> names = {
      "B_SHOW_AMP", "B_FONT", "B_SHOW_AXIS", "B_XGRIDS", "B_YGRIDS", "B_TUNE", "B_HANDGRAB", "B_NEXTTAB",
      "B_PREVTAB", "B_FITONE", "B_RSTONE", "B_FITALL", "B_RSTALL", "B_YZOOMIN", "B_YZOOMOUT", "B_XZOOMIN",
      "B_XZOOMOUT", "B_ARRLEFT", "B_ARRRIGHT", "B_HELP", "B_ONEVISIBLE", "B_ALLVISIBLE", "B_ARRUP", "B_ARRDOWN",
      "B_PGUP", "B_PGDOWN", "B_OFSUP", "B_OFSDOWN", "B_REFRESH", "B_FIRST", "B_LAST", "B_POINTS", "B_NAMES",
      "B_COMMENTS", "B_DESCRIPTIONS", "B_UNITS", "B_TOOLS", "B_EDIT", "B_PRINT", "B_EXPORT", "B_EDITBOX",
      "B_MEASURE", "B_PTXZOOMIN", "B_PTXZOOMOUT", "B_RSTTIME", "B_VECTORS", "B_CURRENT", "B_RMS", "B_AVR", "B_RMZ",
      "B_MAX", "B_MIN", "B_STDDEV", "B_FRAMES", "B_LOAD_OPTS", "B_EDIT_OPTS", "B_SAVE_OPTS", "B_PROPERTY", "B_TRIG",
      "B_GROUP", "B_UNGROUP", "B_SEL_ALL", "B_DESEL_ALL", "B_COPY", "B_KEEP_MEASURES", "B_MEASWIN",
      "B_PLACE_MARKER0", "B_PLACE_MARKER1", "B_PLACE_MARKER2", "B_FAULT_LOC", "B_TM_LOCAL", "B_TM_UTC",
      "B_SWITCH_TM_GRID"};
  return names;
}

// Compares without regard to case and returns -1 for a name that has no image. B_LABEL_KIND is
// such an action: it keeps -1 in its "imageIndex" property and InkImages gives it no icon.
int TVkChart::ImageIndex(std::string_view Name) {
  const std::string want = Lower(Name);
  const auto& names = ImageNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (Lower(names[i]) == want) return static_cast<int>(i);
  return -1;
}

// Draws the whole image list again in the palette's text colour and hands the icons out to the
// actions and, if the context menu has been built, to its submenus. It can be called again after a
// palette change, as it clears the list first. PopupMenu takes its submenu icons from FImages, so
// this has to run before it.
void TVkChart::InkImages() {
  const QColor ink = palette().color(QPalette::WindowText);
  FImages.clear();
  for (const std::string& name : ImageNames()) FImages.push_back(ChartIcon(name, ink));
  for (QAction* a : FActions) {
    const int image = a->property("imageIndex").toInt();
    if (image >= 0 && !FImages[image].isNull()) a->setIcon(FImages[image]);
  }
  if (FPopupMenu)
    for (QMenu* m : FPopupMenu->findChildren<QMenu*>())
      if (const char* image = SubmenuImage(m->property("group").toInt())) m->setIcon(FImages[ImageIndex(image)]);
}

// Builds FActions from the list in three passes: create each action and connect its click, then
// make the toggles checkable, then set icons, captions and states. UpdateActions comes last
// because it looks actions up by name and relies on B_FAULT_LOC being there. Each call appends to
// FActions, so it is meant for a chart that has none yet.
void TVkChart::CreateActions() {
  for (const TActionDef& d : ActionDefs()) {
    auto* a = new QAction(this);
    a->setObjectName(d.Name);
    a->setData(d.Group);
    QList<QKeySequence> keys;
    for (QKeyCombination k : d.Keys) keys.append(QKeySequence(k));
    a->setShortcuts(keys);
    // The chart matches the keys itself, in list order; Qt must not fire them as well.
    a->setShortcutContext(Qt::WidgetShortcut);
    a->setProperty("imageIndex", ImageIndex(d.Name));
    const std::string name = d.Name;
    // Both clicks and HandleKey's trigger() arrive here. UpdateActions has to follow ExecuteAction
    // because Qt has already flipped the check of a checkable action. A click on the button of the
    // current mode, for example, unchecks it, and UpdateActions checks it again from EditMode().
    QObject::connect(a, &QAction::triggered, this, [this, a, name] {
      a->setProperty(kToggledAlone, false);  // the click's own toggle
      ExecuteAction(name);
      UpdateActions();
    });
    FActions.push_back(a);
  }
  for (QAction* a : FActions) {
    const std::string name = NameOf(a);
    // Tests whether the optional holds a value, not whether the value is true: a toggle that is
    // off now still becomes checkable, while a plain command returns nullopt and is skipped.
    if (!ActionChecked(name)) continue;
    a->setCheckable(true);
    // A screen reader toggles a tool button (which checks its action) instead of
    // clicking it. A toggle that no click follows, and that the chart did not make to
    // show its own state, is the user's: once the click would have come, the chart
    // takes the checked state.
    QObject::connect(a, &QAction::toggled, this, [this, a, name] {
      // setChecked in UpdateActions emits toggled too. Without this guard, showing a state would
      // look like the user's own toggle.
      if (FShowingActionStates) return;
      a->setProperty(kToggledAlone, true);
      // On a click Qt emits toggled before triggered, so at this point it is unknown whether a
      // click is behind the toggle. The queued call runs after triggered has had its chance to
      // clear the mark. If the mark is still set, no click came, and the action is executed from
      // here.
      QMetaObject::invokeMethod(this, [this, a, name] {
        if (!a->property(kToggledAlone).toBool()) return;
        a->setProperty(kToggledAlone, false);
        // Executing flips the option, so it must happen only when the chart and the check differ.
        // Two toggles in a row before the queue runs bring the check back to the chart's state,
        // and nothing is executed.
        if (ActionChecked(name) == a->isChecked()) return;
        ExecuteAction(name);
        UpdateActions();
      }, Qt::QueuedConnection);
    });
  }
  InkImages();
  TranslateActions();
  UpdateActions();
}

// Sets each text that depends on the language and can be called again at any time after the
// actions exist. The toolbar window, the scroll bars and the context menu may still be missing and
// are then passed over. PopupMenu creates its submenus without titles and calls this to fill them
// in.
void TVkChart::TranslateActions() {
  for (QAction* a : FActions) {
    for (const TActionDef& d : ActionDefs()) {
      if (NameOf(a) != d.Name) continue;
      const QString caption = ToQ(d.CaptionKey ? ChartText(d.CaptionKey) : d.FixedCaption);
      a->setText(caption);
      a->setToolTip(caption);
      a->setStatusTip(caption);
    }
  }
  if (FToolBox) FToolBox->setWindowTitle(ToQ(ChartText("STR_CHART_DEBUG_TOOLS")));
  // The scroll bars say what they move.
  const std::pair<QScrollBar*, const char*> bars[] = {
      {FTimeScroll, "STR_A11Y_TIME_SCROLL"}, {FAnalogScroll, "STR_A11Y_ANALOG_SCROLL"}, {FBinaryScroll, "STR_A11Y_BINARY_SCROLL"}};
  for (const auto& [bar, key] : bars)
    if (bar) bar->setAccessibleName(ToQ(ChartText(key)));
  if (!FPopupMenu) return;
  const std::pair<const char*, const char*> menus[] = {
      {"mnuMode", "STR_CHART_MNU_MODE"},         {"mnuScale", "STR_CHART_MNU_SCALE"},
      {"mnuLoc", "STR_CHART_MNU_LOC"},           {"mnuVisible", "TXT_VISIBLE_ELEMENTS"},
      {"mnuMeasures", "STR_MEASURES"},           {"mnuEdit", "STR_CHART_MNU_EDIT"},
      {"mnuFile", "STR_FILE_ROOT"}};
  for (const auto& [name, key] : menus)
    if (auto* m = FPopupMenu->findChild<QMenu*>(name)) m->setTitle(ToQ(ChartText(key)));
  if (auto* m = FPopupMenu->findChild<QMenu*>("mnuLoc")) m->setToolTip(ToQ(ChartText("STR_CHART_MNU_HLOC")));
}

// Matches the object name exactly, case included, unlike ImageIndex. Returns null for an unknown
// name, so callers have to check unless they rely on a row of ActionDefs.
QAction* TVkChart::FindAction(std::string_view Name) const {
  for (QAction* a : FActions)
    if (a->objectName() == QLatin1String(Name.data(), static_cast<qsizetype>(Name.size()))) return a;
  return nullptr;
}

// Brings the enabled, checked and visible states in line with the chart. HandleKey calls it before
// it looks at isEnabled(), so the states need not be kept current between calls. An action that is
// not named here, such as B_PROPERTY, keeps the enabled state it has.
void TVkChart::UpdateActions() {
  const bool data = GetPlotCount() > 0;
  const bool analogArea = !AnalogPlots().empty();
  TPlot* active = GetActivePlot();
  // The value zoom and offset commands need an analog active plot; with a binary plot active they
  // are disabled even if the chart has analog plots.
  const bool analogActive = analogArea && active && active->GetKind() == pskAnalog;
  const bool length = GetLengthSec() > 0;
  auto set = [&](const char* name, bool enabled) {
    if (QAction* a = FindAction(name)) a->setEnabled(enabled);
  };
  for (const char* name : {"B_HANDGRAB", "B_MEASURE", "B_PTXZOOMIN", "B_PTXZOOMOUT", "B_RSTTIME", "B_FIRST",
                           "B_LAST", "B_NEXTTAB", "B_PREVTAB", "B_ARRUP", "B_ARRDOWN", "B_PGUP", "B_PGDOWN",
                           "B_SEL_ALL", "B_DESEL_ALL"})
    set(name, data);
  for (const char* name : {"B_FITALL", "B_RSTALL"}) set(name, analogArea);
  for (const char* name : {"B_FITONE", "B_RSTONE", "B_YZOOMIN", "B_YZOOMOUT", "B_OFSUP", "B_OFSDOWN"})
    set(name, analogActive);
  for (const char* name : {"B_XZOOMIN", "B_XZOOMOUT", "B_ARRLEFT", "B_ARRRIGHT", "B_PLACE_MARKER0",
                           "B_PLACE_MARKER1", "B_PLACE_MARKER2"})
    set(name, length);
  set("B_GROUP", Plots().SelectedCount >= 2);
  set("B_UNGROUP", active && active->SignalCount() > 1);
  set("B_SAVE_TO_CSV", Selection.IsValid());
  set("B_PRINT", length);
  set("B_COPY", Selection.IsValid());
  set("B_VECTORS", Plots().SelectedCount > 0);
  set("B_SWITCH_TM_GRID", true);
  set("B_HELP", true);
  // Marks the setChecked calls below as the chart's own, so that the toggled handlers ignore them.
  // The earlier value is put back instead of false, which keeps the mark up for an outer call if
  // this one is nested.
  const bool showing = std::exchange(FShowingActionStates, true);
  for (QAction* a : FActions)
    if (const std::optional<bool> state = ActionChecked(NameOf(a))) a->setChecked(*state);
  FShowingActionStates = showing;
  // Hidden rather than disabled while no handler is set. The pointer is used unchecked, so the
  // action must already have been created.
  FindAction("B_FAULT_LOC")->setVisible(static_cast<bool>(OnExecFaultLoc()));
}

// The chart is the source of a toggle's state and the action merely shows it. The result is
// nullopt for a plain command, and CreateActions uses that to tell toggles from commands, so a new
// toggle needs an entry here as well as in ExecuteAction.
std::optional<bool> TVkChart::ActionChecked(std::string_view Name) const {
  for (const auto& [name, mode] : kModeActions)
    if (Name == name) return EditMode() == mode;
  for (const auto& [name, option] : kViewToggles)
    if (Name == name) return HasOption(DisplayOptions2(), option);
  for (const auto& [name, field] : kInfoToggles)
    if (Name == name) return (InfoFileds() & (1u << field)) != 0;
  if (Name == "B_KEEP_MEASURES") return KeepMeasuresVisible;
  if (Name == "B_TOOLS") return FToolBox && FToolBox->isVisible();
  return std::nullopt;
}

namespace {

// The area that holds the active plot; without one the analog area when it has plots.
TPlotArea AreaOfActive(TVkChart& chart) {
  TPlot* p = chart.GetActivePlot();
  if (p) {
    const auto& a = chart.AnalogPlots();
    if (std::find(a.begin(), a.end(), p) != a.end()) return TPlotArea::Analog;
    return TPlotArea::Binary;
  }
  return chart.AnalogPlots().empty() ? TPlotArea::Binary : TPlotArea::Analog;
}

// Moves the active plot by one in the direction of Step, 1 or -1, within its own area. It passes
// over hidden plots and wraps at the ends. If no plot of the list is visible, the active plot
// stays as it is.
void ActivateNeighbour(TVkChart& chart, int Step) {
  const TPlotArea area = AreaOfActive(chart);
  const auto& list = area == TPlotArea::Analog ? chart.AnalogPlots() : chart.BinaryPlots();
  if (list.empty()) return;
  const int n = static_cast<int>(list.size());
  int at = static_cast<int>(std::find(list.begin(), list.end(), chart.GetActivePlot()) - list.begin());
  // find gave the end, so no plot of this list is active. Starting just outside the list makes the
  // first step land on its edge: with n = 3, -1 + 1 gives 0 going forward and 3 - 1 gives 2 going
  // back.
  if (at >= n) at = Step > 0 ? -1 : n;
  for (int i = 1; i <= n; ++i) {
    // In C++ the remainder of a negative number is negative, hence the added n. With n = 3, at = 0
    // and Step = -1, the first try is (-1 % 3 + 3) % 3 = 2, the last plot. The loop runs to i = n,
    // so the last try is the active plot itself when it is in the list.
    const int k = ((at + Step * i) % n + n) % n;
    if (!list[k]->Visible()) continue;
    chart.ActiveArea = area;
    chart.SetActivePlot(list[k], true);
    break;
  }
  chart.RequestRepaint();
}

}  // namespace

// Runs a command by its name, whoever asked for it. The three tables are tried first and return on
// a match; the other commands are told apart in the chain below, and those that do not return
// early end with the time scroll bar updated and the focus on the chart. A name found nowhere gets
// just that ending. Checked and enabled states are left to the caller, which calls UpdateActions
// afterwards.
void TVkChart::ExecuteAction(const std::string& Name) {
  for (const auto& [name, mode] : kModeActions)
    if (Name == name) {
      SetEditMode(mode);
      FocusChart();
      return;
    }
  for (const auto& [name, option] : kViewToggles)
    if (Name == name) {
      // The exclusive or flips the one option and leaves the others, so the same command switches
      // it on and off.
      SetDisplayOptions2(DisplayOptions2() ^ OptionBit(option));
      RequestRebuild();
      FocusChart();
      return;
    }
  for (const auto& [name, field] : kInfoToggles)
    if (Name == name) {
      SetInfoFileds(InfoFileds() ^ (1u << field));
      FocusChart();
      RequestRepaint();
      return;
    }
  auto eachSelected = [this](auto fn) {
    for (int i = 0; i < Plots().Count(); ++i)
      if (Plots().GetPlot(i)->Selected) fn(*Plots().GetPlot(i));
  };
  // The offset is moved first, then normalized, then shown, so the scroll bar is set from the
  // normalized position and not from the raw sum.
  auto areaScroll = [this](TPlotArea area, double mm) {
    if (area == TPlotArea::Analog) {
      AnalogScrollMm += mm;
      NormalizeAnalogScroll();
      UpdateAnalogScrollBar();
    } else {
      BinaryScrollMm += mm;
      NormalizeBinaryScroll();
      UpdateBinaryScrollBar();
    }
    RequestRebuild();
  };
  if (Name == "B_TOOLS") {
    ToggleToolBar();
  } else if (Name == "B_KEEP_MEASURES") {
    KeepMeasuresVisible = !KeepMeasuresVisible;
    RequestRepaint();
  } else if (Name == "B_FITALL") {
    BeginUpdate();
    for (int i = 0; i < Plots().Count(); ++i) ZoomToFit(*Plots().GetPlot(i));
    EndUpdate();
    RequestRebuild();
  } else if (Name == "B_RSTTIME") {
    ShowWholeRecording();
  } else if (Name == "B_RSTALL") {
    for (int i = 0; i < Plots().Count(); ++i) SetValueWindow(*Plots().GetPlot(i), 0, 100);
  } else if (Name == "B_FITONE") {
    if (TPlot* p = GetActivePlot()) ZoomToFit(*p);
    RequestRebuild();
  } else if (Name == "B_RSTONE") {
    if (TPlot* p = GetActivePlot()) SetValueWindow(*p, 0, 100);
  } else if (Name == "B_YZOOMIN" || Name == "B_YZOOMOUT") {
    const bool in = Name == "B_YZOOMIN";
    eachSelected([&](TPlot& p) {
      // Zooms about the middle of the window. From offset 0 and size 100, zooming in gives size 90
      // and offset 0 + (100 - 90) / 2 = 5. Zooming out from there gives size 90 / 0.9 = 100 and
      // offset 5 + (90 - 100) / 2 = 0, the window it started from.
      const double n = in ? p.Size * 0.9 : p.Size / 0.9;
      SetValueWindow(p, p.Offset + (p.Size - n) / 2, n);
    });
  } else if (Name == "B_OFSUP" || Name == "B_OFSDOWN") {
    const double fraction = Name == "B_OFSUP" ? -0.02 : 0.02;
    eachSelected([&](TPlot& p) { ShiftValueWindow(p, fraction); });
  } else if (Name == "B_FIRST" || Name == "B_LAST") {
    const bool first = Name == "B_FIRST";
    if (!first && ActiveArea == TPlotArea::None) return;
    const TPlotArea area = first ? AreaOfActive(*this) : ActiveArea;
    const auto& list = area == TPlotArea::Analog ? AnalogPlots() : BinaryPlots();
    if (list.empty()) return;
    ActiveArea = area;
    const int index = first ? 0 : static_cast<int>(list.size()) - 1;
    SetActivePlot(list[index], true);
    (area == TPlotArea::Analog ? AnalogFirst : BinaryFirst) = index;
    (area == TPlotArea::Analog ? AnalogScrollMm : BinaryScrollMm) = 0;
    RequestRebuild();
  } else if (Name == "B_NEXTTAB" || Name == "B_PREVTAB") {
    ActivateNeighbour(*this, Name == "B_NEXTTAB" ? 1 : -1);
  } else if (Name == "B_XZOOMIN") {
    ZoomInMiddle();
  } else if (Name == "B_XZOOMOUT") {
    ZoomOutMiddle();
  } else if (Name == "B_ARRLEFT" || Name == "B_ARRRIGHT") {
    // While the time scroll bar has the focus the arrow does not step the chart, and returning
    // here skips FocusChart below, which would take the focus from the bar.
    if (TimeScrollBar()->hasFocus()) return;
    Name == "B_ARRLEFT" ? StepLeft() : StepRight();
  } else if (Name == "B_ARRUP" || Name == "B_ARRDOWN") {
    // Without an active plot the arrows scroll the analog area, even when it has no plots;
    // AreaOfActive would choose the binary area in that case.
    const TPlotArea area = GetActivePlot() ? AreaOfActive(*this) : TPlotArea::Analog;
    areaScroll(area, Name == "B_ARRUP" ? -DXStep : DXStep);
  } else if (Name == "B_PGUP" || Name == "B_PGDOWN") {
    const bool up = Name == "B_PGUP";
    const TDrawContext& c = Screen();
    // Paging goes by the mouse pointer and not by the active plot. The right and bottom edges are
    // outside, so a point on the border between two touching areas belongs to one of them.
    auto in = [this](const TRect& r) {
      return LastMousePoint.x() >= r.Left && LastMousePoint.x() < r.Right && LastMousePoint.y() >= r.Top &&
             LastMousePoint.y() < r.Bottom;
    };
    TPlotArea area = TPlotArea::None;
    if (up) area = in(c.Analog) ? TPlotArea::Analog : in(c.Binary) ? TPlotArea::Binary : TPlotArea::None;
    else area = in(c.Binary) ? TPlotArea::Binary : in(c.Analog) ? TPlotArea::Analog : TPlotArea::None;
    // With the pointer over neither area nothing scrolls, and the return leaves the focus where it
    // is.
    if (area == TPlotArea::None) return;
    areaScroll(area, (up ? -10 : 10) * DYStep);
  } else if (Name == "B_PRINT") {
    Print(true, true);
  } else if (Name == "B_COPY") {
    CopySelectionToClipboard();
  } else if (Name == "B_VECTORS") {
    ShowVectors();
  } else if (Name == "B_PROPERTY" || Name == "B_EDIT_OPTS") {
    ShowChartConfig(*this, Name == "B_PROPERTY");
  } else if (Name == "B_HELP") {
    if (!ShowHelp(hcChart)) DialogService().MessageDlg(ChartText("HELP_NOT_AVAILABLE"), "", mtInformation, mbOK);
  } else if (Name == "B_LABEL_KIND") {
    // Steps through the three label kinds and starts over: 0, 1, 2, then (2 + 1) % 3 = 0.
    SetLabelKind(static_cast<TLabelKind>((LabelKind() + 1) % 3));
  } else if (Name == "B_GROUP") {
    JoinSelectedPlots();
  } else if (Name == "B_UNGROUP") {
    SplitActivePlot();
  } else if (Name == "B_PLACE_MARKER0" || Name == "B_PLACE_MARKER1" || Name == "B_PLACE_MARKER2") {
    // The marker number is the last character of the name: "B_PLACE_MARKER2" gives '2' - '0' = 2.
    // It works for a single digit, and the condition above lets through just 0, 1 and 2.
    PlaceMarker(Name.back() - '0');
  } else if (Name == "B_FAULT_LOC") {
    if (OnExecFaultLoc()) OnExecFaultLoc()();
  } else if (Name == "B_SWITCH_TM_GRID") {
    SetTimeGridKind(TimeGridKind() == tsAbsolute ? tsRelative : tsAbsolute);
  } else if (Name == "B_SEL_ALL") {
    SelectAllPlots();
    RequestRepaint();
  } else if (Name == "B_DESEL_ALL") {
    DeselectAllPlots();
    RequestRepaint();
  } else if (Name == "B_SAVE_TO_CSV") {
    SaveSelectionToCsv();
  } else if (Name == "B_LOAD_OPTS" || Name == "B_SAVE_OPTS") {
    TFileDialogRequest r;
    r.Filter = ChartText("FILTER_XML");
    r.DefaultExt = "xml";
    const bool load = Name == "B_LOAD_OPTS";
    if (load ? DialogService().OpenFile(r) : DialogService().SaveFile(r)) {
      const std::string file = r.FileName;
      // Both results are dropped; the casts give the two branches the common type void.
      if (!file.empty()) load ? (void)LoadSettingsFile(file, false) : (void)SaveSettingsFile(file, false);
    }
  }
  UpdateTimeScrollBar();
  FocusChart();
}

// Needs at least one selected plot and a time selection, which GetSelection puts into start and
// end. Without them, or when the dialog is cancelled or gives no file name, it returns without a
// message.
void TVkChart::SaveSelectionToCsv() {
  TChartTime start = 0, end = 0;
  if (Plots().SelectedCount < 1 || !GetSelection(start, end)) return;
  TFileDialogRequest r;
  r.Filter = ChartText("FILTER_CSV");
  r.DefaultExt = "csv";
  if (!DialogService().SaveFile(r) || r.FileName.empty()) return;
  std::string error;
  // The export can fail in two ways, by returning false with a text in error or by throwing. Both
  // end in the one message box below, and success returns before it.
  try {
    if (ExportSelectedSignals(*this, r.FileName, error, start, end)) return;
  } catch (const std::exception& e) {
    error = e.what();
  }
  DialogService().MessageDlg(error, "", mtError, mbOK);
}

// Arms the marker mode; the marker itself is not moved here. Number 0 means the zero marker, 1 the
// first, and any other value the second. The mode must be registered under gmMoveMarker, as the
// result of FindByKind is used unchecked, and it gets its number and marker before SetMode makes
// it current.
void TVkChart::PlaceMarker(int Number) {
  auto* mode = static_cast<TMoveMarkerMode*>(Modes().FindByKind(gmMoveMarker));
  mode->MarkerNumber = Number;
  mode->Marker = Number == 0 ? static_cast<TMarker*>(ZeroMarker()) : Number == 1 ? Marker1() : Marker2();
  Modes().SetMode(mode);
}

void TVkChart::FocusChart() {
  if (isVisible() && !hasFocus()) setFocus(Qt::OtherFocusReason);
}

// Built on the first call and kept, so later calls return the same menu. Group 101 comes first,
// then the submenus in the order of subs, then the single actions of group 100. It needs the
// actions and images from CreateActions. A new group has to be added to subs, or its actions will
// not appear in the menu.
QMenu* TVkChart::PopupMenu() {
  if (FPopupMenu) return FPopupMenu;
  FPopupMenu = new QMenu(this);
  FPopupMenu->setObjectName("PopupMenu");
  const std::pair<int, const char*> subs[] = {{102, "mnuMode"}, {103, "mnuScale"},    {104, "mnuLoc"},
                                              {105, "mnuVisible"}, {106, "mnuMeasures"}, {107, "mnuEdit"},
                                              {109, "mnuFile"}};
  for (QAction* a : FActions)
    if (GroupOf(a) == 101) FPopupMenu->addAction(a);
  for (const auto& [group, name] : subs) {
    QMenu* m = FPopupMenu->addMenu(QString());
    m->setObjectName(name);
    m->setProperty("group", group);
    if (const char* image = SubmenuImage(group)) m->setIcon(FImages[ImageIndex(image)]);
    for (QAction* a : FActions)
      if (GroupOf(a) == group) m->addAction(a);
  }
  for (QAction* a : FActions) {
    if (GroupOf(a) == 100) FPopupMenu->addAction(a);
    if (GroupOf(a) == kNoGroup) {
      WriteDebugText("Warning: Action with TAG=0, (ImageIndex=" + std::to_string(a->property("imageIndex").toInt()) +
                     ")\n");
      FPopupMenu->addAction(a);
    }
  }
  TranslateActions();
  return FPopupMenu;
}

void TVkChart::AddMarkerItems(QMenu& Menu) {
  // A marker's own menu opens on a right click on its thin line alone: the chart's menu
  // names each marker placed, so the keyboard reaches its properties too.
  constexpr const char* kMarkerItem = "markerItem";
  // The items of the last call go first, as the markers may have changed since. Deleting an action
  // also takes it out of the menu, and the loop runs over the list that actions() returned, so the
  // removal does not disturb it.
  for (QAction* a : Menu.actions())
    if (a->property(kMarkerItem).toBool()) delete a;
  std::vector<TMarker*> markers;
  if (FZeroMarker) markers.push_back(FZeroMarker);
  for (int i = 0; FMarkers && i < FMarkers->Count(); ++i) markers.push_back(FMarkers->Items(i));
  // Markers that are not shown or not placed get no item. If that leaves none, no separator is
  // added either.
  for (TMarker* m : markers) {
    if (!m->Shown() || !m->Placed()) continue;
    // Adds one separator ahead of the first marker item. It carries the mark itself, so from then
    // on the last action is marked and the condition is false; the mark also lets the next call
    // delete it.
    if (Menu.actions().isEmpty() || !Menu.actions().back()->property(kMarkerItem).toBool())
      Menu.addSeparator()->setProperty(kMarkerItem, true);
    const QString name = m->Name.empty() ? QString::number(m->Number) : ToQ(m->Name);
    QAction* a = Menu.addAction(ToQ(ChartText("STR_EDIT_MARKER_PROPS")) + " " + name);
    a->setProperty(kMarkerItem, true);
    // The marker is the context of the connection, so Qt drops it when the marker is destroyed,
    // and a leftover item cannot call into a dead marker.
    QObject::connect(a, &QAction::triggered, m, [m] { m->ShowEditDialog(); });
  }
}

// The first call builds the window and shows it; later calls switch its visibility. B_TOOLS reads
// as checked from that visibility, hence the UpdateActions at the end.
void TVkChart::ToggleToolBar() {
  if (FToolBox) {
    FToolBox->setVisible(!FToolBox->isVisible());
  } else {
    // A floating tool window beside the chart's top-right corner, owned by the chart's
    // window so that it stays above it. Its buttons wrap into rows of at most half the
    // screen's width, so that every one of them shows.
    FToolBox = new QWidget(window(), Qt::Tool);
    FToolBox->setObjectName("ChartToolBox");
    FToolBox->setWindowTitle(ToQ(ChartText("STR_CHART_DEBUG_TOOLS")));
    auto* rows = new QVBoxLayout(FToolBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QScreen* screen = this->screen();
    const int limit = screen ? screen->availableGeometry().width() / 2 : 640;
    QToolBar* row = nullptr;
    auto newRow = [&] {
      row = new QToolBar(FToolBox);
      row->setMovable(false);
      row->setFloatable(false);
      row->setIconSize(QSize(16, 16));
      row->setToolButtonStyle(Qt::ToolButtonIconOnly);
      rows->addWidget(row);
    };
    newRow();
    int previousGroup = -1;
    for (QAction* a : FActions) {
      // Leaves out the command that opens and closes this very window.
      if (GroupOf(a) == 101) continue;
      if (SeparateToolButtons && previousGroup != -1 && GroupOf(a) != previousGroup) row->addSeparator();
      row->addAction(a);
      // The button is added first and measured with the row, as the width is known from the size
      // hint alone. If the row has become too wide, the button moves to a new row, and a separator
      // left at the end of the old one is removed. A row's single button stays even when it is
      // wider than the limit, so no row is left empty.
      if (row->actions().size() > 1 && row->sizeHint().width() > limit) {
        row->removeAction(a);
        if (row->actions().back()->isSeparator()) row->removeAction(row->actions().back());
        newRow();
        row->addAction(a);
      }
      previousGroup = GroupOf(a);
    }
    if (SeparateToolButtons && previousGroup != -1) row->addSeparator();
    FToolBox->resize(FToolBox->sizeHint());
    // The window has to have its final size here: its width is subtracted from the chart's
    // top-right corner, so that its right edge meets the chart's. For a 300 wide window and a
    // corner at x = 1000 the left edge goes to 700.
    FToolBox->move(mapToGlobal(QPoint(width(), 0)) - QPoint(FToolBox->width(), 0));
    FToolBox->show();
  }
  UpdateActions();
  FocusChart();
}

// Empty until the toolbar has been opened once; a hidden toolbar still gives its rows.
std::vector<QToolBar*> TVkChart::ToolBoxRows() const {
  std::vector<QToolBar*> rows;
  if (FToolBox)
    for (QToolBar* row : FToolBox->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) rows.push_back(row);
  return rows;
}

// The separators are in the result too, since Qt keeps them as actions of the row.
QList<QAction*> TVkChart::ToolBoxActions() const {
  QList<QAction*> all;
  for (QToolBar* row : ToolBoxRows()) all += row->actions();
  return all;
}

namespace {

// The key as the actions' shortcuts name it: Shift+Tab for Backtab, the keypad only for
// its plus and minus.
QKeyCombination ActionKey(QKeyCombination Key) {
  Qt::Key key = Key.key();
  Qt::KeyboardModifiers mods = Key.keyboardModifiers();
  if (key == Qt::Key_Backtab) {
    key = Qt::Key_Tab;
    mods |= Qt::ShiftModifier;
  }
  // Other keys lose the keypad mark, so Ctrl with 1 on the keypad finds the shortcut Ctrl+1. Plus
  // and minus keep it because B_XZOOMIN and B_XZOOMOUT are listed with it, and the same signs on
  // the main keys do not match them.
  if (key != Qt::Key_Plus && key != Qt::Key_Minus) mods &= ~Qt::KeypadModifier;
  return QKeyCombination(mods, key);
}

// The action one of whose shortcuts is the key already named as the shortcuts name it.
QAction* ActionOfKey(const std::vector<QAction*>& Actions, QKeyCombination Named) {
  // Takes the first match in list order and expects a key that has been through ActionKey; a raw
  // Backtab would find nothing listed as Shift+Tab. Whether the action is enabled does not matter
  // here.
  const QKeySequence pressed(Named);
  for (QAction* a : Actions)
    for (const QKeySequence& k : a->shortcuts())
      if (k == pressed) return a;
  return nullptr;
}

}  // namespace

// Looks the action up without running it or updating any state, so a disabled action is returned
// as well.
QAction* TVkChart::KeyAction(QKeyCombination Key) const { return ActionOfKey(FActions, ActionKey(Key)); }

// Gives the key to the matching action, or else to the current mode. True means that an action
// owns the key, even if it is disabled and nothing was run, so a disabled command's key does not
// go on to the mode. After the mode's KeyDown the result is false, whatever the mode did with the
// key.
bool TVkChart::HandleKey(QKeyCombination Key) {
  const QKeyCombination named = ActionKey(Key);
  const Qt::Key key = named.key();
  const Qt::KeyboardModifiers mods = named.keyboardModifiers();
  UpdateActions();
  if (QAction* a = ActionOfKey(FActions, named)) {
    if (a->isEnabled()) a->trigger();
    return true;
  }
  if (FModes->Current) {
    // The mode gets a copy of the key, so a change it makes to the variable has no effect here,
    // and the modifiers are translated into the mode's own shift flags.
    int k = key;
    TShiftState s = 0;
    if (mods & Qt::ShiftModifier) s |= ssShift;
    if (mods & Qt::AltModifier) s |= ssAlt;
    if (mods & Qt::ControlModifier) s |= ssCtrl;
    FModes->Current->KeyDown(k, s);
  }
  return false;
}

}  // namespace corvanta
