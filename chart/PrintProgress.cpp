/*
 * Prints a chart page by page from inside a dialog that shows the progress and takes the user's
 * abort. Showing the dialog starts a one-shot timer, and its tick runs the whole job in DoPrint,
 * which closes the dialog at the end. FPrinting steers the other ways out: while it is set,
 * closing or Escape only asks the chart to abort, and the dialog stays until DoPrint is through. A
 * failure is kept as text for the caller to read afterwards.
 */
#include "PrintProgress.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "ComtradeLang.h"
#include "FormatText.h"
#include "GuiConvert.h"
#include "Language.h"
#include "ModuleVersions.h"
#include "VkChart.h"

namespace corvanta {

namespace {

const char* const kPrintProgressGroup = "TFrmProgress";

// The keys are looked up by name in this dialog. In PAGE_OF_DD the page number comes first and the
// page count second, the order in which DoPrint passes them.
constexpr TLangText kPrintProgressTexts[] = {
    {"PRINTING", "Trwa drukowanie ..."},
    {"PAGE_PROGRESS", "Zaawansowanie wydruku strony"},
    {"TOTAL_PROGRESS", "Zaawansowanie zadania"},
    {"ABORT", "Przerwij"},
    {"PAGE_OF_DD", "Strona %d z %d"},
    {"PRINT_NOT_STARTED", "Nie można rozpocząć wydruku."},
};

QString PrintProgressText(const char* Key) { return ToQ(LangText(kPrintProgressGroup, Key)); }

}  // namespace

void InitProgressTexts() {
  TXLangCfg& dict = GlobDictionary();
  // The group's presence in the dictionary is the only sign that it was registered, so repeated
  // calls do nothing.
  if (dict.Find(kPrintProgressGroup)) return;
  RegisterModuleVersion("$Id: PrintProgress.cpp print progress dialog $");
  RegisterLangGroup(dict, kPrintProgressGroup, kPrintProgressTexts);
}

TfrmProgress::TfrmProgress(TVkChart& Chart, QPrinter& Printer, QWidget* Owner)
    : QDialog(Owner), FChart(Chart), FPrinter(Printer) {
  // Has to come before the first PrintProgressText, which looks its key up in this group.
  InitProgressTexts();
  setObjectName("frmProgress");
  setWindowTitle(PrintProgressText("PRINTING"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowContextHelpButtonHint);
  auto* layout = new QVBoxLayout(this);
  auto* panel1 = new QWidget(this);
  panel1->setObjectName("Panel1");
  auto* p1 = new QVBoxLayout(panel1);
  lbPageProgress = new QLabel(PrintProgressText("PAGE_PROGRESS"), panel1);
  lbPageProgress->setObjectName("lbPageProgress");
  PageProgressBar = new QProgressBar(panel1);
  PageProgressBar->setObjectName("PageProgressBar");
  lbTotalProgress = new QLabel(panel1);
  lbTotalProgress->setObjectName("lbTotalProgress");
  RaportProgressBar = new QProgressBar(panel1);
  RaportProgressBar->setObjectName("RaportProgressBar");
  for (QWidget* w : {static_cast<QWidget*>(lbPageProgress), static_cast<QWidget*>(PageProgressBar),
                     static_cast<QWidget*>(lbTotalProgress), static_cast<QWidget*>(RaportProgressBar)})
    p1->addWidget(w);
  PageProgressBar->setRange(0, 100);
  RaportProgressBar->setRange(0, 100);
  auto* panel2 = new QWidget(this);
  panel2->setObjectName("Panel2");
  auto* p2 = new QHBoxLayout(panel2);
  btnAbort = new QPushButton(PrintProgressText("ABORT"), panel2);
  btnAbort->setObjectName("btnAbort");
  // In a dialog, Qt makes push buttons auto-default, and Enter would then press Abort.
  btnAbort->setAutoDefault(false);
  p2->addStretch();
  p2->addWidget(btnAbort);
  p2->addStretch();
  layout->addWidget(panel1, 1);
  layout->addWidget(panel2);
  connect(btnAbort, &QPushButton::clicked, this, [this] { btnAbortClick(); });
  Timer1 = new QTimer(this);
  Timer1->setInterval(1);
  // One show gives one tick, so a job is not started a second time while it runs.
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, [this] { DoPrint(); });
  // FormCreate
  FAborted = false;
  lbTotalProgress->clear();
  resize(360, sizeHint().height());
}

void TfrmProgress::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Texts are fetched again at each show, so they follow the dictionary as it is then. The total
  // label, empty until now, gets its first text here.
  setWindowTitle(PrintProgressText("PRINTING"));
  lbPageProgress->setText(PrintProgressText("PAGE_PROGRESS"));
  lbTotalProgress->setText(PrintProgressText("TOTAL_PROGRESS"));
  btnAbort->setText(PrintProgressText("ABORT"));
  // Centred over the owner's top-level window; without an owner the dialog stays where it is put.
  if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr)
    move(main->geometry().center() - rect().center());
  // DoPrint then runs from the event loop, after this handler has returned, and not in the middle
  // of showing the dialog.
  Timer1->start();
}

void TfrmProgress::btnAbortClick() {
  FAborted = true;
  // The chart is told only while a job runs; FAborted is set in either case.
  if (FPrinting) FChart.AbortPrint();
  btnAbort->setEnabled(false);
}

void TfrmProgress::closeEvent(QCloseEvent* Event) {
  btnAbortClick();
  // The dialog must outlive the job, as DoPrint still uses its labels, bars and painter callback.
  if (FPrinting) Event->ignore();
  else QDialog::closeEvent(Event);
}

void TfrmProgress::reject() {
  // Escape aborts like the close box; the dialog closes itself once the page is done.
  btnAbortClick();
  if (!FPrinting) QDialog::reject();
}

void TfrmProgress::DoPrint() {
  Timer1->stop();
  // The job is begun before FPrinting is set, so btnAbortClick never calls AbortPrint ahead of
  // BeginPrintJob.
  FChart.BeginPrintJob();
  FPrinting = true;
  // Declared outside the try block, so that it can still be ended after an exception.
  QPainter painter;
  try {
    if (painter.begin(&FPrinter)) {
      const int count = static_cast<int>(FChart.Pages().size());
      for (int i = 0; i < count && !FChart.AbortRequested(); ++i) {
        lbTotalProgress->setText(ToQ(FormatText(LangText(kPrintProgressGroup, "PAGE_OF_DD"), {int64_t{i + 1}, int64_t{count}})));
        FChart.PrintPage(painter, i, [this](int Percent) { PageProgressBar->setValue(Percent); });
        // A new page is asked for only between pages, twice for three pages. The second look at
        // the abort request keeps an aborted job from starting another sheet.
        if (i + 1 < count && !FChart.AbortRequested() && !FPrinter.newPage()) break;  // the printer failed
        // Counts finished pages: the first of four gives 25, the last always 100.
        RaportProgressBar->setValue(static_cast<int>(std::lround((i * 100.0 + 100) / count)));
        PageProgressBar->setValue(0);
      }
    } else {
      FFailure = LangText(kPrintProgressGroup, "PRINT_NOT_STARTED");
    }
  } catch (const std::exception& e) {
    // Kept rather than thrown on, since this runs from a timer slot and Qt does not carry
    // exceptions through its event loop.
    FFailure = e.what();
  }
  // Cleared before accept(), so that closing is no longer refused.
  FPrinting = false;
  // What was drawn so far is printed, also after an abort.
  if (painter.isActive()) painter.end();
  // Also reached after an abort or a failure: the dialog's result does not tell them apart,
  // Aborted() and Failure() do.
  accept();
}

}  // namespace corvanta
