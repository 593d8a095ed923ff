#pragma once
// The phasor window: a circle with an angle scale, one arrow per phasor, a legend, and
// a navigation bar that steps or plays the window's own marker on the chart.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "Phasor.h"

class QAction;
class QMenu;
class QToolBar;

namespace corvanta {

class TVkChart;
class TMarker;

// Posted to a phasor window when its marker came to rest: recalculate and repaint.
constexpr int WM_PHASOR_UPDATE = 1026;

class TVectorChart : public QWidget {
public:
  explicit TVectorChart(TVkChart& Chart);
  ~TVectorChart() override;

  void AddSignal(TSignal& Signal, int32_t Harmonic);
  void Recalculate();
  void ClearSignals();
  void StartPlay();
  void PausePlay();
  void StopPlay();
  void StepBack();
  void StepForward();
  void PlayTick();

  const std::vector<std::unique_ptr<TTransform>>& Phasors() const { return FPhasors; }
  TMarker* Marker() const { return FMarker; }
  void SetMarker(TMarker* Marker) { FMarker = Marker; }
  int ReferenceIndex = -1;
  bool RelativeMode = true;
  bool NavBarVisible() const;
  bool Playing() const { return FPlaying; }
  bool Paused() const { return FPaused; }
  QTimer& PlayTimer() { return FPlayTimer; }
  QAction* Action(int Index) const { return FActions.at(static_cast<size_t>(Index)); }
  QToolBar* NavBar() const { return FNavBar; }
  QMenu* PopupMenu() const { return FPopup; }
  // The layout's areas and click rows, for the owner's tests.
  const TRect& DiagramArea() const { return FDiagram; }
  const TRect& NoRefBox() const { return FNoRefBox; }
  const TRect& RelativeBox() const { return FRelBox; }
  // The centre and radius of the diagram as last painted.
  QPoint Centre() const { return FCentre; }
  int Radius() const { return FRadius; }
  // The time label ("t=..."), empty without a placed marker.
  std::string TimeText() const;
  // The angle scale's labels as last painted: upright text in boxes outside the circle.
  struct TScaleLabel {
    QString Text;
    QRect Box;
  };
  const std::vector<TScaleLabel>& ScaleLabels() const { return FScaleLabels; }
  // Where the time label was written (empty when it was not).
  QRect TimeLabelBox() const { return FTimeBox; }
  // The phasors' names in the legend as last painted: cut with "…" when too long.
  struct TLegendName {
    QString Shown, Full;
    QRect Box;
  };
  const std::vector<TLegendName>& LegendNames() const { return FLegendNames; }
  // The full name under a cut legend name (the tooltip there); empty elsewhere.
  QString LegendTipAt(QPoint Pos) const;
  // Places a marker not yet placed at t1, or at the trigger, so that the phasors show at once.
  void PlaceMarker();

protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  bool event(QEvent* Event) override;

private:
  void Relayout();
  void StepMarker(double Ms);
  void ToggleLegend();
  std::vector<TLegendName> FLegendNames;
  void ToggleNavBar();
  void UpdateActionStates();
  TColor NextPaletteColor();
  void PaintLegend(QPainter& P);
  void PaintDiagram(QPainter& P);

  TVkChart& FChart;
  QPointer<TMarker> FMarker;
  std::vector<std::unique_ptr<TTransform>> FPhasors;
  std::vector<QAction*> FActions;
  QToolBar* FNavBar = nullptr;
  QMenu* FPopup = nullptr;
  QTimer FPlayTimer;
  bool FPlaying = false, FPaused = false;
  bool FNavInitialised = false;
  bool FHideSaved = false, FSavedTimer = false, FSavedMarker = false;
  bool FLegendVisible = true;
  int FPaletteCounter = -1;
  TRect FDiagram, FLegend, FLegendHeader, FNoRefBox, FNoRefLabel, FRelBox, FRelLabel;
  QPoint FCentre;
  int FRadius = 0;
  std::vector<TScaleLabel> FScaleLabels;
  QRect FTimeBox;
};

// The chart's phasor windows: created, placed in a cascade, freed.
class TVectorCharts {
public:
  explicit TVectorCharts(TVkChart& Chart) : FChart(Chart) {}
  ~TVectorCharts() { Clear(); }
  TVectorChart* Add();
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  TVectorChart* Items(int Index) const { return FItems.at(static_cast<size_t>(Index)); }

private:
  TVkChart& FChart;
  QPoint FNext{-1, -1};
  std::vector<TVectorChart*> FItems;
};

}  // namespace corvanta
