#pragma once
// The recording chart as a widget: TChartCore with its window, scroll bars, fonts, back
// buffer, the drawing of its frame and plots, and its redraw thread. Markers, mouse
// modes, actions and dialogs join it at the places marked below.
#include <QFont>
#include <QIcon>
#include <array>
#include <string_view>
#include <vector>
#include <QImage>
#include <QPointer>
#include <QStaticText>
#include <QToolBar>
#include <QWidget>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "ChartCore.h"
#include "ChartModes.h"
#include "TraceWalk.h"

class QAction;
class QMenu;
class QToolBar;
class QScrollBar;
class QPrinter;

namespace corvanta {

class TChartThrd;
class TMarker;
class TMarkers;
class TVectorCharts;
class TVectorChart;
class TZeroMarker;
class TQtMessageTarget;
class TChartCanvas;
struct TGuiMessage;

class TVkChart : public QWidget, public TChartCore {
public:
  explicit TVkChart(QWidget* Parent = nullptr);
  ~TVkChart() override;

  TControlProps ControlProps() const override;

  QScrollBar* TimeScrollBar() const { return FTimeScroll; }
  QScrollBar* AnalogScrollBar() const { return FAnalogScroll; }
  QScrollBar* BinaryScrollBar() const { return FBinaryScroll; }
  const QImage& BackBitmap() const { return FBackBitmap; }
  const QFont& HeaderFont() const { return FHeaderFont; }
  // The bottom of the header's text rows on screen (title and time lines): markers are
  // drawn below it so that the texts stay readable.
  int HeaderTextBottom();
  // Where the relative time grid's zero label ("0ms") was last written on the screen
  // (empty when it was not): the trigger marker's lines leave it clear.
  QRect ZeroLabelBox() const { return FZeroLabelBox; }

  // The selection frame around a plot: drawn in inverting mode, so that drawing it a
  // second time removes it.
  static void DrawRubberBand(QPainter& Painter, const TRect& PlotRect);

  // The lines of a signal's label as a cell of that size on the screen holds them.
  std::vector<QString> SignalLabelLines(TSignal& Signal, int Width, int Height);
  // One redraw cycle as the redraw thread asks for it: nothing while updating or before
  // the chart was first shown; else rebuild when asked, render and paint.
  void DoRedraw();
  // Cycles that ran (rendered) and the thread's polls, for the owner's tests.
  uint64_t CyclesRun() const { return FCyclesRun.load(); }
  // Plot pictures drawn on the screen, not taken from their cache, for the same tests.
  uint64_t PlotsDrawn() const { return FPlotsDrawn; }
  uint64_t RedrawPolls() const;
  bool RedrawRequestPending() const;
  // A change the user made is drawn without waiting for the thread's next poll.
  void WakeRedraw();
  // The printer's side of a drawing context: orientation (landscape for the roll mode,
  // else by PageOrientation), resolutions, printable area, sheet and offsets in device
  // pixels, colour count. False when the printer cannot be asked (the fields it did not
  // reach stay).
  bool SetupDrawContext(QPrinter& Printer, TDrawContext& Context);
  // SetupDrawContext and the printer layout.
  bool CalcLayout(QPrinter& Printer, TDrawContext& Context);
  using TChartCore::CalcLayout;
  // Dots per inch of the drawing surface (the back bitmap's, not the screen's).
  int SurfaceDpi() const;
  // Renders the frame into the back bitmap with the current layout.
  void RenderBackBitmap();
  // Draws one plot's contents in PlotRect (trace, grids, signals).
  void DrawPlotContents(QPainter& Painter, TPlot& Plot, const TRect& PlotRect);
  // The same on any surface: a printer page's context or the picture copy's.
  void DrawPlotContents(QPainter& Painter, const TDrawContext& Context, TPlot& Plot, const TRect& PlotRect);
  // A value label of a plot's axis (Caption: the unit, "[kV]") and the box it is
  // written in: within the trace, clear of the other labels; traces pass under it.
  struct TValueLabel {
    std::string Text;
    TRect Box;
    int LineY = 0;  // the grid line it names (the caption's: its own middle)
    bool Caption = false;
  };
  // The labels of Plot's value axis in Trace, measured with Metrics (the surface's).
  std::vector<TValueLabel> ValueLabels(const QFontMetrics& Metrics, TPlot& Plot, const TRect& Trace);
  // The title's rows in the header's time-axis box Axis, measured on Canvas (the header font):
  // three at most on screen, where the header grows by the rows past the first; one on a
  // printed page, whose header keeps its height.
  std::vector<std::string> TitleRows(TChartCanvas& Canvas, const TRect& Axis, TSurfaceKind Surface = skScreen);
  // The header box with the title, the time lines and the time axis of Context.
  void DrawHeader(QPainter& Painter, const TDrawContext& Context);

  // ---- markers and mouse modes
  TMarkers& Markers() { return *FMarkers; }
  TMarker* Marker1() const { return FMarker1; }
  TMarker* Marker2() const { return FMarker2; }
  TZeroMarker* ZeroMarker() const { return FZeroMarker; }
  TModeManager& Modes() { return *FModes; }
  // The measuring window of a marker as the measurements read it.
  TMeasureWindow MeasureWindowOf(const TMarker* Marker) const;
  // Where the mouse went down, was last and is now (chart coordinates), and the window
  // offset at the press.
  QPoint MouseDownPoint, LastMousePoint, CurrentMousePoint;
  double DownWindowOffset = 0;
  // The cursor's place in chart coordinates; tests may supply their own.
  std::function<QPoint()> CursorPosProvider;
  QPoint CursorClientPos() const;
  // The mouse as the modes see it: the root mode first, then the current mode.
  void ChartMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void ChartMouseMove(TShiftState Shift, int X, int Y);
  void ChartMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  // True when a mode handled the wheel.
  bool ChartMouseWheel(TShiftState Shift, int WheelDelta, QPoint MousePos);
  void SetModeCursor(int16_t Cursor);
  int16_t ModeCursor() const { return FModeCursor; }
  // The plot whose lower edge lies under P; nullptr when none.
  TPlot* PlotSeparatorAt(QPoint P);
  // Layout and scroll bars at once (a drag changed a height or the splitter).
  void RelayoutNow();
  // Makes the marker-placing mode current for marker 0 (the zero marker), 1 or 2.
  void PlaceMarker(int Number);

  // ---- actions, images, menu and toolbar
  const std::vector<QAction*>& ActionList() const { return FActions; }
  QAction* FindAction(std::string_view Name) const;
  static const std::vector<std::string>& ImageNames();
  // The position of Name in the image list (without regard to case); -1 when absent.
  static int ImageIndex(std::string_view Name);
  const std::vector<QIcon>& Images() const { return FImages; }
  // Enabled and checked states of every action.
  void UpdateActions();
  // The state a checkable action shows (a mode, a shown element, a measured value, the
  // tool box); nothing for an action that is not checkable.
  std::optional<bool> ActionChecked(std::string_view Name) const;
  QMenu* PopupMenu();
  // The properties of each marker placed, at the end of Menu (the chart's menu).
  void AddMarkerItems(QMenu& Menu);
  // LabelLineHeight from the chart's font.
  void FollowFont();
  // The floating tool box: a window of rows of buttons, nil until first opened.
  QWidget* ToolBox() const { return FToolBox; }
  // Its rows, top to bottom, and their actions (separators included) in order.
  std::vector<QToolBar*> ToolBoxRows() const;
  QList<QAction*> ToolBoxActions() const;
  void ToggleToolBar();
  void FocusChart();
  // A key as the chart takes it: the actions in list order (a disabled one still takes
  // its key), else the current mode. True when an action took it.
  bool HandleKey(QKeyCombination Key);
  // The action whose key this is (a disabled one too); nullptr when none has it.
  QAction* KeyAction(QKeyCombination Key) const;
  // The slice's signals of the selected plots into a CSV file the user names.
  void SaveSelectionToCsv();

  // ---- overlays: labels, measurement boxes, marker lines and time boxes
  void BuildLabelItems(TSignal& Signal, TTextItemList& List);
  // On a printer context the boxes are white, the colours mapped for black-and-white
  // printers and the measuring windows left out.
  void DrawSignalLabels(QPainter& Painter, const TDrawContext& Context, const TRect& TextRect,
                        const TRect& TraceRect, TPlot& Plot);
  void DrawMeasureBoxes(QPainter& Painter, const TDrawContext& Context, const TRect& PlotRect, TPlot& Plot);
  void DrawMarkers(QPainter& Painter, const TDrawContext& Context, TChartTime WindowStart, TChartTime WindowEnd,
                   const TRect& LineExtent, const TRect& AxisRect);
  // The texts of the time boxes ("t1=...", "t2=...", "dt=..."), empty where not shown.
  std::array<std::string, 3> MarkerTimeTexts();

  // ---- phasor windows
  TVectorCharts& VectorCharts() { return *FVectorCharts; }
  // The first phasor window (made when there is none) with every analog signal of the
  // selected plots at order 1, recalculated and shown.
  TVectorChart* ShowVectors();

  // ---- printing and the picture copy
  // The chart's printer (a PDF writer here); the print dialog sets it up.
  QPrinter& Printer();
  // Prints the visible window (WindowOnly) or the whole recording behind the progress
  // dialog; ShowDialog asks with the printer dialog first. Nothing without data.
  void Print(bool ShowDialog, bool WindowOnly);
  // The pages for the chart's printer (its context laid out anew).
  void BuildPages(bool WindowOnly);
  using TChartCore::BuildPages;
  // One page of the plan on a painter open on the printer; Progress gets the percent
  // of the page's plots drawn. Pending events are processed between plots.
  void PrintPage(QPainter& Painter, int Index, const std::function<void(int)>& Progress);
  // Stops the job: the page being drawn ends after its current plot, no page follows.
  void AbortPrint();
  void BeginPrintJob();
  bool AbortRequested() const { return FAbortRequested; }
  bool PrintingNow() const { return FPrinting; }
  // Told after every printed plot: page index and the page's percent (also for owners
  // that show progress elsewhere).
  std::function<void(int Page, int Percent)> OnPrintProgress;
  // The selected plots over the selected slice as a picture: the header and the
  // selected visible plots, analog before binary. Null when there is nothing to copy.
  QImage SelectionPicture();
  void CopySelectionToClipboard();

  // The scroll bars follow the window and the plot offsets; a bar that still has the
  // focus after its scroll gives it back to the chart.
  void UpdateTimeScrollBar();
  void UpdatePlotsScrollBar(bool Analog);
  void UpdateAnalogScrollBar() { UpdatePlotsScrollBar(true); }
  void UpdateBinaryScrollBar() { UpdatePlotsScrollBar(false); }

protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  bool event(QEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void EditModeChanged() override;
  void TimeGridKindChanged() override;
  void TimeWindowChanged(bool Silent) override;
  void ContentCleared() override;
  void TranslateActions() override;
  void AfterEndUpdate() override;
  void ControlChanged() override;
  bool ResetCycleDone() override;

private:
  void WndProc(TGuiMessage& Message);
  void LayoutScrollBars();
  void ReturnFocusFrom(QScrollBar* Bar);
  void Relayout();
  void DrawTimeGrid(QPainter& Painter, const TDrawContext& Context, bool WithLabels, const TRect& LabelRect, const TRect& TickRect);
  void DrawAbsoluteGrid(QPainter& Painter, const TDrawContext& Context, bool WithLabels, const TRect& TickRect, int UpperTop, int LowerTop,
                        int RightLimit, const std::function<int(TChartTime, bool)>& Tick,
                        const std::function<void(int, int, const std::string&, bool)>& Centred);
  void DrawValueGrid(QPainter& Painter, const TDrawContext& Context, TPlot& Plot, const TRect& Trace,
                     const std::vector<TValueLabel>& Labels);
  void DrawValueLabels(QPainter& Painter, TPlot& Plot, const TRect& Trace, const std::vector<TValueLabel>& Labels);
  void DrawPlotList(QPainter& Painter, const std::vector<TPlot*>& List, const TRect& Area, int First,
                    double ScrollMm);
  void PaintPlot(QPainter& Painter, TPlot& Plot, const TRect& Rect, const TRect& Area);
  static void DrawEmptyArea(QPainter& Painter, const TRect& Area);
  // The scroll bars: the time bar at the end of a scroll, the plot bars at every step.
  void TimeScrolled();
  // The selected time slice, inverted over the plot areas.
  void InvertSelection(QPainter& Painter);
  void PlotsScrolled(bool Analog, int Position);

  void CreateActions();
  // The action pictures in the chart's own palette, given to its actions and menus.
  void InkImages();
  void ExecuteAction(const std::string& Name);
  // A label's pieces, each where it goes in its cell: a text, or a colour bar.
  struct TLabelPiece {
    QPoint At;
    QStaticText Text;  // shaped when first drawn, then drawn as shaped
    QRect Bar;         // a colour bar where not null
    QColor BarColour;
  };
  // Label writing of one cell in style 0 (whole pieces), 1 (at blanks) or 2 (anywhere);
  // false when the label does not fit. MeasureOnly draws only the colour bar, and not
  // even that where Pieces is given: Pieces receives what would be drawn. Lines, when
  // given, receives the text written on each line.
  bool WriteLabel(QPainter& Painter, const TDrawContext& Context, TSignal& Signal, const TRect& Cell, int Style,
                  bool MeasureOnly, std::vector<QString>* Lines = nullptr, std::vector<TLabelPiece>* Pieces = nullptr);
  // A signal's label on screen as last laid out: drawn again from its pieces while its
  // items, cell, font and resolution stay, so that a zoom or scroll step measures no text.
  struct TLabelLayout {
    std::vector<TTextItem> Items;
    QSize Cell;
    QFont Font;
    int DpiX = 0, DeviceDpiX = 0, DeviceDpiY = 0;
    std::vector<TLabelPiece> Pieces;
  };
  void ForgetLabelsOfGoneSignals();
  const TLabelLayout& LaidOutLabel(QPainter& Painter, const TDrawContext& Context, TSignal& Signal, const TRect& Cell);
  // The first style (0, 1, then 2) in which the label fits the cell.
  int LabelStyle(QPainter& Painter, const TDrawContext& Context, TSignal& Signal, const TRect& Cell);
  // A colour as Context draws it (grey or Substitute for black-and-white printing).
  QColor ContextColor(const TDrawContext& Context, TColor Color, TColor Substitute) const;

  // Creation order: markers, phasor windows and mouse modes come before the scroll
  // bars; the actions and the popup menu after them; the redraw thread last.
  std::unique_ptr<TMarkers> FMarkers;
  TMarker* FMarker1 = nullptr;
  TMarker* FMarker2 = nullptr;
  TZeroMarker* FZeroMarker = nullptr;
  std::unique_ptr<TVectorCharts> FVectorCharts;
  std::unique_ptr<TModeManager> FModes;
  int16_t FModeCursor = 0;
  std::vector<QAction*> FActions;
  bool FShowingActionStates = false;  // UpdateActions checks the actions: not the user's toggles
  std::vector<QIcon> FImages;
  QMenu* FPopupMenu = nullptr;
  QPointer<QWidget> FToolBox;  // a window of the chart's window, which may delete it first
  QScrollBar* FTimeScroll = nullptr;
  QScrollBar* FAnalogScroll = nullptr;
  QScrollBar* FBinaryScroll = nullptr;
  QImage FBackBitmap;
  // The pixel columns the plots of one render share; live only inside that render.
  TColumnStartsCache FColumns;
  bool FColumnsLive = false;
  QFont FHeaderFont;
  int FHeaderTextBottom = 0;  // on screen, set as the header is drawn
  QRect FZeroLabelBox;        // on screen, the relative grid's zero label as last drawn
  std::map<const TPlot*, QImage> FPlotImages;
  std::map<const TSignal*, TLabelLayout> FLabelLayouts;  // of the signals drawn on screen
  bool FShown = false;
  std::atomic<bool> FCycleDone{false};
  std::atomic<uint64_t> FCyclesRun{0};
  uint64_t FPlotsDrawn = 0;
  std::unique_ptr<QPrinter> FPrinter;
  bool FAbortRequested = false, FAbortDrawing = false, FPrinting = false;
  int FPageProgress = 0;
  int FPrintingPage = 0;
  std::unique_ptr<TQtMessageTarget> FTarget;
  std::unique_ptr<TChartThrd> FThread;
};

// A vertical line from Top to Bottom that leaves Gap (a text it would cross) clear.
void DrawLineAround(QPainter& Painter, int X, int Top, int Bottom, const QRect& Gap);

}  // namespace corvanta
