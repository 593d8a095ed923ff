#pragma once
// The older chart panel: bands one above the other on a common time axis, painted from
// the samples its owner gives through OnGetVal. Traces are painted into one cached image
// per band and redrawn only when that band changes; the crosshair, the drag band and the
// block inversion are painted over them, so moving the mouse reads no samples (except the
// one under the crosshair). The rules themselves live in TWykresModel.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "WykresModel.h"

class QPainter;
class QPrinter;
class QString;

namespace corvanta {

class TWykres : public QWidget {
 public:
  explicit TWykres(QWidget* parent = nullptr);

  TWykresModel& Model() { return M; }
  const TWykresModel& Model() const { return M; }

  // Sample NrProb of channel nrKan for band nrPan (see TWykresModel::OnGetVal).
  void SetOnGetVal(std::function<bool(int, int, uint32_t, double&)> f);
  std::function<void()> OnNewTimeZoom;
  std::function<void(int panel)> OnNewValZoom;
  std::function<void(bool next)> OnSelectNextControl;
  std::function<void(int panel)> OnHidenNotify;
  std::function<void()> OnTitleMouseDown;
  std::function<void()> OnDropFiles;  // names in DroppedFiles, in drop order
  std::vector<std::string> DroppedFiles;

  // The information column's width at which its lines (up to 13 characters, in the
  // left two thirds) and the value labels (up to 8, at the right) never meet.
  int InfoColumnWidth() const;

  void ResetData();
  void UpdatePanels(int heightMode);
  void SetColorMode(TColorMode m);
  void SetShowPoints(bool on);
  void SetInfoFileds(TInfoFields f);

  bool SetTimeZoom(double width, double start);
  bool SetValZoom(int panel, double span, double offset);
  void ZoomValToFit(int panel);
  void SelectBlock(int x0, int x1);
  void ClearBlock();
  void ZoomToBlock();
  void SetActivPanel(int i);

  // How many times band traces were painted from samples (a repaint from the cache adds none).
  int TracePaints() const { return TracePaintCount; }

  void PaintTo(QPainter& p, bool printing);
  // The whole control on one landscape page of a PDF file; false when it cannot be written.
  bool PrintChart(const QString& pdfFile);
  // The same on a printer the user chose.
  bool PrintChart(QPrinter& printer);
  // Repaints every band from the samples (the owner changed what OnGetVal answers).
  void Refresh() { Invalidate(); }

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  enum class TDrag { None, TimeZoom, ValZoom, Measure, TitleBorder, ColumnBorder, PanelBorder, HPage, HThumb, VThumb, VPage };

  QColor Frame() const;
  QColor BoxFill() const;
  void PaintTrace(QPainter& p, int i, bool printing);
  void DrawTrace(QPainter& p, int i, bool printing);
  void PaintPanelInfo(QPainter& p, int i, bool crossOnly);
  void PaintScrollBar(QPainter& p, const TWRect& bar, const TWRect& thumb, bool printing);
  void PaintEmpty(QPainter& p);
  void PaintHiddenNote(QPainter& p, const QFontMetrics& TitleMetrics);
  void PaintOverlays(QPainter& p);
  void Invalidate(int panel = -1);
  void AfterTimeZoom();
  void PageScroll();
  void HandleKey(int key, bool shift);
  void ApplyThumb();
  void UpdateCursor(int x, int y);

  TWykresModel M;
  std::array<QImage, TWykresModel::kPanels> Cache;
  std::array<bool, TWykresModel::kPanels> Dirty{};
  int TracePaintCount = 0;

  TDrag Drag = TDrag::None;
  int DragPanel = -1;
  QPoint DragStart, DragNow, LastMouse;
  int Grab = 0;      // grab offset of a thumb drag
  int ThumbPos = 0;  // left (horizontal) or top (vertical) of the dragged thumb
  QTimer PageTimer;
  bool PagedByTimer = false;
};

// Prints through Print, on Printer set to PDF, into the file FileName: by way of a
// temporary file in a folder of the user's alone, then WriteFileSafely, so the file is
// replaced whole and never written through another user's link. False when it fails.
bool PrintPdfSafely(QPrinter& Printer, const QString& FileName, const std::function<bool()>& Print);

}  // namespace corvanta
