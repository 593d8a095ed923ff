// The harmonic-analysis and resampling modes of the recording editor.
#include <cmath>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ComtradeEditForm.h"
#include "ComtradeLang.h"
#include "DialogService.h"
#include "FormatText.h"
#include "GuiConvert.h"
#include "HarmonChart.h"
#include "Resample.h"

namespace corvanta {

namespace {

// Stored as the data of each series item so that FillChart can find and drop them. The fixed items
// carry no data, which reads as 0, so they stay.
constexpr int kSeriesGroup = 100;  // the chart menu's items of the series

// A list as one text, each item quoted when it holds blanks, commas or quotes.
QString CommaText(const QStringList& items) {
  // An empty item is written as "" so that it still shows between the commas. A quote inside an
  // item is doubled: the items A and B, 5" become A,"B, 5""".
  QStringList out;
  for (const QString& s : items) {
    bool quote = s.isEmpty();
    for (QChar c : s) quote = quote || c.unicode() <= ' ' || c == ',' || c == '"';
    out << (quote ? '"' + QString(s).replace("\"", "\"\"") + '"' : s);
  }
  return out.join(',');
}

// A date-time in the user's short date form with the year in full, and the time.
QString DateTimeText(TDateTime t) {
  // The value counts days from 30 December 1899, with the time of day as the fraction: 2.25 gives
  // 1 January 1900, 06:00:00. Rounding to whole milliseconds keeps a value a hair below a full
  // second from showing as the second before.
  const QDateTime dt = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(qint64(std::llround(t * 86400000.0)));
  QString fmt = QLocale().dateFormat(QLocale::ShortFormat);
  // The test comes first because replacing in a format that already has yyyy would double it to
  // eight letters. dd.MM.yy becomes dd.MM.yyyy.
  if (!fmt.contains("yyyy")) fmt.replace("yy", "yyyy");
  return QLocale().toString(dt.date(), fmt) + " " + dt.time().toString("hh:mm:ss");
}

}  // namespace

// Needs HarmonSheet and FLabels to exist already. The labels, the button and the page tabs are
// created without text here, and the values of the fields come from ShowHarmonics.
void TComtradeEditForm::BuildHarmonSheet() {
  auto* v = new QVBoxLayout(HarmonSheet);
  auto* g = new QGridLayout;
  TLabels& l = *FLabels;
  l.RelateLabel = new QLabel(HarmonSheet);
  RelateSygBox = new QComboBox(HarmonSheet);
  RelateSygBox->setObjectName("RelateSygBox");
  ShowAngleBox = new QCheckBox(HarmonSheet);
  l.ModeLabel = new QLabel(HarmonSheet);
  HarmModeBox = new QComboBox(HarmonSheet);
  // The position in this list is the display mode itself: ShowHarmonics selects by
  // FHarm.DisplayMode and Recompute hands the index back, so the order must match the modes of the
  // harmonic model.
  HarmModeBox->addItems({"bezwzgl.", "% h1", "% RMS"});
  l.CountLabel = new QLabel(HarmonSheet);
  HarmCntEdit = new QLineEdit(HarmonSheet);
  HarmCntEdit->setMaxLength(64);
  l.RmsLabel = new QLabel(HarmonSheet);
  MinProcRmsEdit = new QLineEdit(HarmonSheet);
  l.RangeLabel = new QLabel(HarmonSheet);
  MinProcZkrEdit = new QLineEdit(HarmonSheet);
  ReSolveBtn = new QPushButton(HarmonSheet);
  g->addWidget(l.RelateLabel, 0, 0);
  g->addWidget(RelateSygBox, 0, 1);
  g->addWidget(ShowAngleBox, 0, 2);
  g->addWidget(l.ModeLabel, 0, 3);
  g->addWidget(HarmModeBox, 0, 4);
  g->addWidget(l.CountLabel, 1, 0);
  g->addWidget(HarmCntEdit, 1, 1);
  g->addWidget(l.RmsLabel, 1, 2);
  g->addWidget(MinProcRmsEdit, 1, 3);
  g->addWidget(l.RangeLabel, 1, 4);
  g->addWidget(MinProcZkrEdit, 1, 5);
  g->addWidget(ReSolveBtn, 0, 5);
  v->addLayout(g);
  connect(ReSolveBtn, &QPushButton::clicked, this, [this] { Recompute(); });

  l.HarmPages = new QTabWidget(HarmonSheet);
  HarmGrid = new QTableWidget(HarmonSheet);
  HarmGrid->setObjectName("HarmGrid");
  QFont courier("Courier");
  courier.setStyleHint(QFont::TypeWriter);
  HarmGrid->setFont(courier);
  HarmGrid->horizontalHeader()->hide();
  HarmGrid->verticalHeader()->hide();
  HarmGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  HarmonChart = new THarmonChart(HarmonSheet);
  HarmonChart->setObjectName("HarmonChart");
  // With this policy the chart emits a signal instead of handling the menu itself. The position
  // arrives in chart coordinates, while the popup needs screen coordinates.
  HarmonChart->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(HarmonChart, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { OpenChartMenu(HarmonChart->mapToGlobal(pos)); });
  l.HarmPages->addTab(HarmGrid, QString());
  l.HarmPages->addTab(HarmonChart, QString());
  v->addWidget(l.HarmPages, 1);
  BuildChartMenu();
}

void TComtradeEditForm::BuildChartMenu() {
  ChartMenu = new QMenu(this);
  ChartMenu->setObjectName("ChartMenu");
  // Adds one fixed item. With reopen set, the menu comes back after the action, so that several
  // view settings can be tried in a row; items that open a dialog or copy pass false.
  auto item = [this](const QString& text, bool reopen, auto fn) {
    QAction* a = ChartMenu->addAction(text);
    connect(a, &QAction::triggered, this, [this, fn, reopen] {
      fn();
      if (reopen) ReopenChartMenu();
    });
    return a;
  };
  QAction* view3D = item("3D", true, [this] { HarmonChart->SetView3D(!HarmonChart->View3D()); });
  view3D->setCheckable(true);
  // Qt flips the check mark on each trigger while the handler flips the chart's own value. The two
  // agree only if the mark starts in the chart's initial state; the same holds for the marks item
  // below.
  view3D->setChecked(true);
  QAction* marks = item(ToQ(CeText("HARM_LABELS")), true, [this] { HarmonChart->SetMarks(!HarmonChart->Marks()); });
  marks->setCheckable(true);
  marks->setChecked(true);
  item(ToQ(CeText("HARM_SHOW_ALL")), true, [this] { HarmonChart->UndoZoom(); });
  item(ToQ(CeText("HARM_SHOW_START")), true, [this] { HarmonChart->ZoomToBeginning(); });
  for (int w : {2, 5, 10, 20}) item(QString("W%1").arg(w), true, [this, w] { HarmonChart->SetBarWidthPercent(w); });
  item(ToQ(CeText("HARM_TITLE")), false, [this] {
    // The title lines are offered as one comma-separated text, and the answer is set as a single
    // title line. Cancelling leaves the title alone.
    std::string text = FromQ(CommaText(HarmonChart->Title()));
    if (DialogService().InputQuery(CeText("TXS_010"), CeText("TXS_011"), text)) HarmonChart->SetTitle({ToQ(text)});
  });
  item(ToQ(CeText("HARM_SAVE")), false, [this] {
    TFileDialogRequest r;
    r.Filter = CeText("HARM_BITMAPS") + "|*.bmp|" + CeText("TXT_SVG_FILTER") + "|*.svg";
    r.FilterIndex = 1;
    r.OverwritePrompt = true;
    if (!DialogService().SaveFile(r)) return;
    // The filter index counts from 1 and is read back after the dialog, so 2 means that the user
    // chose the second filter, SVG. The filter decides the format, even when the typed name has
    // another extension.
    const bool svg = r.FilterIndex == 2;
    QString name = ToQ(r.FileName);
    // Only a name without any extension gets one.
    if (QFileInfo(name).suffix().isEmpty()) name += svg ? ".svg" : ".bmp";
    if (!(svg ? HarmonChart->SaveSvg(name) : HarmonChart->SaveBitmap(name)))
      ShowError(CeText("HARM_SAVE_FAILED") + FromQ(name));
  });
  item(ToQ(CeText("HARM_COPY")), false, [this] {
    // The clipboard takes ownership of the data object, so it is not deleted here. It offers the
    // picture in two forms, and the pasting program picks the one it understands.
    auto* data = new QMimeData;
    data->setImageData(HarmonChart->ToImage());
    data->setData("image/svg+xml", HarmonChart->SvgData());
    QApplication::clipboard()->setMimeData(data);
  });
  item(ToQ(CeText("HARM_PRINT")), false, [this] {
    TFileDialogRequest r;
    r.Filter = "PDF|*.pdf";
    r.DefaultExt = "pdf";
    if (!DialogService().SaveFile(r)) return;
    if (!HarmonChart->PrintPdf(ToQ(r.FileName))) ShowError(CeText("HARM_PRINT_FAILED") + r.FileName);
  });
  // FillChart appends the series items at the end of the menu, so they land below this separator.
  ChartMenu->addSeparator();
}

void TComtradeEditForm::OpenChartMenu(const QPoint& globalPos) {
  // Kept so that ReopenChartMenu can put the menu back in the same place.
  FChartMenuPos = globalPos;
  ChartMenu->popup(globalPos);
}

void TComtradeEditForm::ReopenChartMenu() {
  // The menu is still closing while an action's handler runs, so the popup waits for the next turn
  // of the event loop. The visibility test keeps the menu from appearing when the form is hidden,
  // for instance when an item is triggered from code.
  QTimer::singleShot(0, this, [this] {
    if (isVisible()) ChartMenu->popup(FChartMenuPos);
  });
}

void TComtradeEditForm::ChartMenuItem(const QString& text) {
  // Compares the full text, case included, and triggers the first match only; a series titled like
  // a fixed item is therefore not reached. An unknown text does nothing.
  for (QAction* a : ChartMenu->actions())
    if (a->text() == text) {
      a->trigger();
      return;
    }
}

int TComtradeEditForm::ShowHarmonics() {
  SetMode(mdHarmonics);
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  // Each opening starts from the default settings; values entered in an earlier session of the
  // same form are dropped. The fields are then filled from these defaults so that both agree.
  FHarm = THarmSettings();
  const char sep = DecimalSep();
  HarmCntEdit->setText(ToQ(HarmFieldText(FHarm, THarmField::HarmCount, sep)));
  MinProcRmsEdit->setText(ToQ(HarmFieldText(FHarm, THarmField::MinPercentRms, sep)));
  MinProcZkrEdit->setText(ToQ(HarmFieldText(FHarm, THarmField::MinPercentRange, sep)));
  ShowAngleBox->setChecked(FHarm.ShowPhase);
  HarmModeBox->setCurrentIndex(FHarm.DisplayMode);
  RelateSygBox->clear();
  if (FComtrade)
    for (const TAnalogDescr* a : FComtrade->AnList()) RelateSygBox->addItem(ToQ(a->Name()));
  // The first analog channel is the initial reference. ComputeAndShow takes the reference from
  // this box, so it has to be filled and selected before that call.
  RelateSygBox->setCurrentIndex(RelateSygBox->count() > 0 ? 0 : -1);
  ComputeAndShow();  // an error ends the mode before the window opens
  return RunModal();
}

void TComtradeEditForm::ComputeAndShow() {
  if (!FComtrade) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The name must be read before the box is cleared. The list is rebuilt because the channels may
  // have changed, and the same name is selected again; if it is gone, the box ends up with no
  // selection, yet the computation still receives the old name.
  const QString ref = RelateSygBox->currentText();
  RelateSygBox->clear();
  for (const TAnalogDescr* a : FComtrade->AnList()) RelateSygBox->addItem(ToQ(a->Name()));
  RelateSygBox->setCurrentIndex(RelateSygBox->findText(ref, Qt::MatchExactly | Qt::MatchCaseSensitive));
  try {
    ComputeHarmonics(*FComtrade, FHarm, FromQ(ref));
  } catch (...) {
    // Override cursors are stacked, so the wait cursor must be taken off before the error leaves.
    // The table and chart are not refilled then and keep their previous contents.
    QApplication::restoreOverrideCursor();
    throw;
  }
  FillHarmTable();
  FillChart();
  QApplication::restoreOverrideCursor();
}

void TComtradeEditForm::FillHarmTable() {
  const THarmTable t = BuildHarmTable(*FComtrade, FHarm, CeText("TXS_008"), CeText("TXS_009"), DecimalSep());
  HarmGrid->clear();
  HarmGrid->setRowCount(int(t.size()));
  // The first row sets the number of columns; an empty table gets none.
  HarmGrid->setColumnCount(t.empty() ? 0 : int(t[0].size()));
  const QFontMetrics fm(HarmGrid->font());
  int width = 0;
  for (size_t r = 0; r < t.size(); ++r)
    for (size_t c = 0; c < t[r].size(); ++c) {
      const QString text = ToQ(t[r][c]);
      HarmGrid->setItem(int(r), int(c), new QTableWidgetItem(text));
      width = std::max(width, fm.horizontalAdvance(text));
    }
  HarmGrid->verticalHeader()->setDefaultSectionSize(fm.height() + 4);
  // One width for every column: the widest text of the whole table with the margins a
  // cell draws its text in (each side) and the grid line, so that no text is cut.
  const int margin = HarmGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, HarmGrid) + 1;
  // With a widest text of 60 pixels and a style margin of 2, margin is 3 and every column becomes
  // 60 + 6 + 2 = 68 pixels wide.
  width += 2 * margin + 2;
  HarmGrid->horizontalHeader()->setDefaultSectionSize(width);
  // Also sets the columns that exist now, whatever width they had before.
  for (int c = 0; c < HarmGrid->columnCount(); ++c) HarmGrid->setColumnWidth(c, width);
}

void TComtradeEditForm::FillChart() {
  // Drops the series items of the previous computation. actions() returns its own copy of the
  // list, so removing from the menu does not disturb the loop.
  for (QAction* a : ChartMenu->actions())
    if (a->data().toInt() == kSeriesGroup) {
      ChartMenu->removeAction(a);
      delete a;
    }
  std::vector<THarmSeries> series = BuildHarmSeries(*FComtrade, FHarm);
  for (size_t i = 0; i < series.size(); ++i) {
    QAction* a = ChartMenu->addAction(ToQ(series[i].Title));
    a->setCheckable(true);
    a->setChecked(true);
    a->setData(kSeriesGroup);
    a->setProperty("tag", series[i].ChannelIndex);
    // The index i ties the item to a series by position, so the menu must be built in the same
    // order as the list given to SetSeries below. The handler looks the series up in the chart,
    // because the local list has been moved away by then.
    connect(a, &QAction::triggered, this, [this, a, i] {
      if (HarmonChart->Series().at(i).Bars.empty()) {
        // Qt has already flipped the mark when the handler runs, so flipping it once more restores
        // it. For the same reason isChecked() below is the newly wanted state.
        a->setChecked(!a->isChecked());  // a series without bars stays as it is
        return;
      }
      HarmonChart->SetSeriesActive(int(i), a->isChecked());
      ReopenChartMenu();
    });
  }
  // Moves the list away, so it comes after the loop that reads the titles and channel indexes.
  HarmonChart->SetSeries(std::move(series));
  std::vector<std::string> title = HarmChartTitle(*FComtrade, FromQ(DateTimeText(FComtrade->FileParam.StartPomTime())), DecimalSep());
  QStringList lines;
  for (const std::string& s : title) lines << ToQ(s);
  HarmonChart->SetTitle(lines);
}

void TComtradeEditForm::Recompute() {
  const char sep = DecimalSep();
  THarmSettingTexts texts{FromQ(HarmCntEdit->text()), FromQ(MinProcRmsEdit->text()), FromQ(MinProcZkrEdit->text()),
                          ShowAngleBox->isChecked(), HarmModeBox->currentIndex()};
  const THarmField bad = ReadHarmSettings(texts, sep, FHarm);
  if (bad != THarmField::None) {
    QLineEdit* edits[] = {HarmCntEdit, MinProcRmsEdit, MinProcZkrEdit};
    // Relies on THarmField numbering the count, RMS and range fields 0, 1 and 2 in the order of
    // this array. None has been ruled out above, as it has no edit.
    QLineEdit* e = edits[int(bad)];
    // The rejected text is replaced by the value still held in FHarm, then selected so that typing
    // overwrites it. Nothing is computed in this case.
    e->setText(ToQ(HarmFieldText(FHarm, bad, sep)));
    e->selectAll();
    e->setFocus();
    return;
  }
  try {
    // While the form is open, an error is shown and the form stays, unlike in ShowHarmonics, where
    // it goes to the caller. The completion message appears only after a successful computation.
    ComputeAndShow();
  } catch (const std::exception& e) {
    ShowError(e.what());
    return;
  }
  DialogService().MessageDlg(CeText("TXS_014"), CeText("TXS_015"), mtInformation, mbOK);
}

// ---------------------------------------------------------------- resampling

void TComtradeEditForm::BuildFreqSheet() {
  auto* v = new QVBoxLayout(FreqSheet);
  TimeListView = new QTreeWidget(FreqSheet);
  TimeListView->setObjectName("TimeListView");
  TimeListView->setRootIsDecorated(false);
  TimeListView->setColumnCount(4);
  v->addWidget(TimeListView, 1);
  FLabels->FreqLabel = new QLabel(FreqSheet);
  v->addWidget(FLabels->FreqLabel);
  NewFreqEdit = new QLineEdit(FreqSheet);
  v->addWidget(NewFreqEdit);
  auto* h = new QHBoxLayout;
  RunTimeBtn = new QPushButton(FreqSheet);
  // As the default button it also answers Enter pressed in the frequency field.
  RunTimeBtn->setDefault(true);
  RunTimeBtn->setAutoDefault(true);
  Close2Btn = new QPushButton(FreqSheet);
  h->addStretch();
  h->addWidget(RunTimeBtn);
  h->addWidget(Close2Btn);
  v->addLayout(h);
  connect(RunTimeBtn, &QPushButton::clicked, this, [this] { RunResample(); });
  connect(Close2Btn, &QPushButton::clicked, this, &QDialog::reject);
}

int TComtradeEditForm::ShowResample() {
  SetMode(mdResample);
  resize(380, 330);
  FillTimeList();
  // Proposes the highest sampling rate the recording already has. Without a recording the field
  // keeps its text.
  if (FComtrade) NewFreqEdit->setText(ToQ(FloatText(LargestFrequency(FComtrade->RateList()), DecimalSep())));
  return RunModal();
}

void TComtradeEditForm::FillTimeList() {
  TimeListView->clear();
  if (!FComtrade) return;
  // Each item is created with the list as its parent, which adds it as a row and hands over
  // ownership; clear() deletes the rows again.
  for (const TRateRow& r : RateListRows(FComtrade->RateList(), DecimalSep()))
    new QTreeWidgetItem(TimeListView, {ToQ(r[0]), ToQ(r[1]), ToQ(r[2]), ToQ(r[3])});
  for (int c = 0; c < 4; ++c) TimeListView->resizeColumnToContents(c);
}

bool TComtradeEditForm::RunResample() {
  if (!FComtrade) return false;
  double freq = 0;
  // The check parses the text and fills freq, which is used only on Ok. The memory limit comes
  // from the MemoryAvailable callback when one is set, otherwise from the system.
  switch (CheckNewFrequency(*FComtrade, FromQ(NewFreqEdit->text()), DecimalSep(),
                            MemoryAvailable ? MemoryAvailable() : AvailableMemory(), freq)) {
    case TNewFreqCheck::NotANumber:
      NewFreqEdit->setFocus();
      NewFreqEdit->selectAll();
      ShowError(CeText("TXS_012"));
      return false;
    case TNewFreqCheck::TooLarge:
      ShowError(FormatText(CeText("TXT_RESAMPLE_TOO_LARGE"), {FromQ(NewFreqEdit->text().trimmed())}));
      return false;
    case TNewFreqCheck::Ok:
      break;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    FComtrade->Resample(freq);
  } catch (const std::exception& e) {
    QApplication::restoreOverrideCursor();
    ShowError(e.what());
    // The rates are read again after a failure too, so the list shows what the recording holds
    // now.
    FillTimeList();
    return false;
  }
  QApplication::restoreOverrideCursor();
  // The viewers redraw only after a successful resampling, once the normal cursor is back.
  FComtrade->DoDrawComtrade();
  FillTimeList();
  return true;
}

}  // namespace corvanta
