#include "MarkerDlg.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>
#include <iterator>

#include "AccessibleNames.h"
#include "DialogService.h"
#include "Exception.h"
#include "FormatText.h"
#include "GrphUtils.h"
#include "GuiConvert.h"
#include "ReadableColour.h"
#include "Language.h"
#include "Markers.h"
#include "ModuleVersions.h"
#include "VkBase.h"
#include "VkChart.h"

namespace corvanta {

namespace {

const char* const kMarkerDlgGroup = "frmMarkerDlgU";

constexpr TLangText kMarkerDlgTexts[] = {
    {"STR_MARKER_PROPS", "Właściwości znacznika czasu:"},
    {"STR_MARKER_KIND", "Rodzaj znacznika: "},
    {"STR_REF_MARKER", "znacznik zera osi czasu"},
    {"STR_AUXILIARY_MARKER", "znacznik pomiarowy"},
    {"STR_RELATIVE_TIME", "odległość od punktu zero osi czasu:"},
    {"STR_ABSOLUTE_DATE", "data"},
    {"STR_ABSOLUTE_TIME", "godzina"},
    {"STR_TIMEWINDOW_POS", "położenie okna pomiarowego:"},
    {"STR_TIMEWINDOW_LEFT", "z lewej"},
    {"STR_TIMEWINDOW_CENTER", "centralne"},
    {"STR_TIMEWINDOW_RIGHT", "z prawej"},
    {"STR_MARKER_COLOR", "kolor znacznika"},
    {"STR_TIMEWINDOW_WIDTH", "szerokość okna pomiarowego"},
    {"STR_OK", "OK"},
    {"STR_CANCEL", "Anuluj"},
    {"STR_APPLY", "Zastosuj"},
    {"STR_ERROR", "Błąd"},
    {"STR_INVALID_ABSOLUTE_TIME", "Nieprawidłowa godzina znacznika"},
    {"STR_NEGATIVE_WIDTH", "Szerokość okna pomiarowego nie może być ujemna: %s"},
    {"STR_COLOR_BLACK", "Czarny"},
    {"STR_COLOR_MAROON", "Bordowy"},
    {"STR_COLOR_GREEN", "Zielony"},
    {"STR_COLOR_OLIVE", "Oliwkowy"},
    {"STR_COLOR_NAVY", "Granatowy"},
    {"STR_COLOR_PURPLE", "Purpurowy"},
    {"STR_COLOR_TEAL", "Morski"},
    {"STR_COLOR_GRAY", "Szary"},
    {"STR_COLOR_SILVER", "Srebrny"},
    {"STR_COLOR_RED", "Czerwony"},
    {"STR_COLOR_LIME", "Limonkowy"},
    {"STR_COLOR_YELLOW", "Żółty"},
    {"STR_COLOR_BLUE", "Niebieski"},
    {"STR_COLOR_FUCHSIA", "Fuksja"},
    {"STR_COLOR_AQUA", "Turkusowy"},
    {"STR_COLOR_WHITE", "Biały"},
    {"STR_COLOR_MONEY_GREEN", "Szarozielony"},
    {"STR_COLOR_SKY_BLUE", "Błękitny"},
    {"STR_COLOR_CREAM", "Kremowy"},
    {"STR_COLOR_MEDIUM_GRAY", "Średnioszary"},
};

std::string MarkerDlgText(const char* Key) { return LangText(kMarkerDlgGroup, Key); }

// The colour box's colours, each named by its key: the standard sixteen and a few more.
const std::pair<const char*, TColor> kColors[] = {
    {"STR_COLOR_BLACK", 0x000000},       {"STR_COLOR_MAROON", 0x000080},    {"STR_COLOR_GREEN", 0x008000},
    {"STR_COLOR_OLIVE", 0x008080},       {"STR_COLOR_NAVY", 0x800000},      {"STR_COLOR_PURPLE", 0x800080},
    {"STR_COLOR_TEAL", 0x808000},        {"STR_COLOR_GRAY", 0x808080},      {"STR_COLOR_SILVER", 0xC0C0C0},
    {"STR_COLOR_RED", 0x0000FF},         {"STR_COLOR_LIME", 0x00FF00},      {"STR_COLOR_YELLOW", 0x00FFFF},
    {"STR_COLOR_BLUE", 0xFF0000},        {"STR_COLOR_FUCHSIA", 0xFF00FF},   {"STR_COLOR_AQUA", 0xFFFF00},
    {"STR_COLOR_WHITE", 0xFFFFFF},       {"STR_COLOR_MONEY_GREEN", 0xC0DCC0}, {"STR_COLOR_SKY_BLUE", 0xF0CAA6},
    {"STR_COLOR_CREAM", 0xF0FBFF},       {"STR_COLOR_MEDIUM_GRAY", 0xA4A0A0},
};

const QDate kZeroDate(1899, 12, 30);

}  // namespace

void InitMarkerDlgTexts() {
  TXLangCfg& dict = GlobDictionary();
  if (dict.Find(kMarkerDlgGroup)) return;
  RegisterModuleVersion("$Id: MarkerDlg.cpp marker properties dialog $");
  RegisterLangGroup(dict, kMarkerDlgGroup, kMarkerDlgTexts);
}

TfrmMarkerDlg::TfrmMarkerDlg(QWidget* Owner) : QDialog(Owner) {
  InitMarkerDlgTexts();
  setObjectName("frmMarkerDlg");
  auto* pnlMain = new QWidget(this);
  pnlMain->setObjectName("pnlMain");
  auto* scroll = new QScrollArea(pnlMain);
  scroll->setObjectName("ScrollBox1");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* panel = new QWidget;
  panel->setObjectName("Panel1");
  auto* form = new QFormLayout(panel);
  auto label = [&](const char* name) {
    auto* l = new QLabel(panel);
    l->setObjectName(name);
    return l;
  };
  lbMarkerKindHdr = label("lbMarkerKindHdr");
  lbRelativeTime = label("lbRelativeTime");
  lbAbsoluteDate = label("lbAbsoluteDate");
  lbAbsoluteTime = label("lbAbsoluteTime");
  lbTimeWindowKind = label("lbTimeWindowKind");
  lbTimeWindowWidth = label("lbTimeWindowWidth");
  lbMarkerColor = label("lbMarkerColor");
  edRelativeTime = new QLineEdit(panel);
  edRelativeTime->setObjectName("edRelativeTime");
  edAbsoluteDate = new QDateEdit(panel);
  edAbsoluteDate->setObjectName("edAbsoluteDate");
  edAbsoluteDate->setCalendarPopup(true);
  edAbsoluteDate->setDisplayFormat("yyyy-MM-dd");
  edAbsoluteTime = new QLineEdit(panel);
  edAbsoluteTime->setObjectName("edAbsoluteTime");
  cbTimeWindowKind = new QComboBox(panel);
  cbTimeWindowKind->setObjectName("cbTimeWindowKind");
  edTimeWindowWidth = new QLineEdit(panel);
  edTimeWindowWidth->setObjectName("edTimeWindowWidth");
  cbMarkerColor = new QComboBox(panel);
  cbMarkerColor->setObjectName("cbMarkerColor");
  for (const auto& [key, color] : kColors) {
    QPixmap swatch(12, 12);
    swatch.fill(ToQColor(color));
    cbMarkerColor->addItem(QIcon(swatch), QString(), color);
  }
  SelectColor(ColorGreen);
  btnSelColor = new QPushButton("...", panel);
  btnSelColor->setObjectName("btnSelColor");
  btnSelColor->setAutoDefault(false);  // Enter belongs to the time field
  form->addRow(lbMarkerKindHdr);
  form->addRow(lbRelativeTime, edRelativeTime);
  form->addRow(lbAbsoluteDate, edAbsoluteDate);
  form->addRow(lbAbsoluteTime, edAbsoluteTime);
  form->addRow(lbTimeWindowKind, cbTimeWindowKind);
  form->addRow(lbTimeWindowWidth, edTimeWindowWidth);
  auto* colorRow = new QHBoxLayout;
  colorRow->addWidget(cbMarkerColor, 1);
  colorRow->addWidget(btnSelColor);
  form->addRow(lbMarkerColor, colorRow);
  scroll->setWidget(panel);
  auto* mainLayout = new QVBoxLayout(pnlMain);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  mainLayout->addWidget(scroll);

  auto* pnlBottom = new QWidget(this);
  pnlBottom->setObjectName("pnlBottom");
  acOK = new QAction(this);
  acCancel = new QAction(this);
  acApply = new QAction(this);
  auto button = [&](const char* name, QAction* action) {
    auto* b = new QPushButton(pnlBottom);
    b->setObjectName(name);
    b->setAutoDefault(false);  // Enter belongs to the time field
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    return b;
  };
  btnOK = button("btnOK", acOK);
  btnCancel = button("btnCancel", acCancel);
  btnApply = button("btnApply", acApply);
  auto* bottom = new QHBoxLayout(pnlBottom);
  bottom->addStretch();
  bottom->addWidget(btnOK);
  bottom->addWidget(btnCancel);
  bottom->addWidget(btnApply);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pnlMain, 1);
  layout->addWidget(pnlBottom);

  QObject::connect(acOK, &QAction::triggered, this, [this] {
    if (Apply()) accept();
  });
  QObject::connect(acCancel, &QAction::triggered, this, [this] { reject(); });
  QObject::connect(acApply, &QAction::triggered, this, [this] { Apply(); });
  QObject::connect(edRelativeTime, &QLineEdit::textChanged, this, [this] { ControlChanged(); });
  QObject::connect(edAbsoluteTime, &QLineEdit::textChanged, this, [this] { ControlChanged(); });
  QObject::connect(edAbsoluteTime, &QLineEdit::returnPressed, this, [this] { TimeEntered(); });
  QObject::connect(cbTimeWindowKind, &QComboBox::currentIndexChanged, this, [this] { ControlChanged(); });
  QObject::connect(edTimeWindowWidth, &QLineEdit::textChanged, this, [this] { ControlChanged(); });
  QObject::connect(cbMarkerColor, &QComboBox::currentIndexChanged, this, [this] { ControlChanged(); });
  QObject::connect(btnSelColor, &QPushButton::clicked, this, [this] {
    int32_t c = SelectedColor();
    if (DialogService().ChooseColor(c)) SelectColor(c);
  });
  TranslateDialog();
  UpdateActions();
}

void TfrmMarkerDlg::BindMarker(TMarker* Marker) {
  FMarker = Marker;
  FTime = Marker ? Marker->Time() : 0;
  TranslateDialog();
}

bool TfrmMarkerDlg::Execute() { return DialogService().ShowModal(*this) == QDialog::Accepted; }

void TfrmMarkerDlg::TranslateDialog() {
  setWindowTitle(ToQ(MarkerDlgText("STR_MARKER_PROPS")));
  lbMarkerKindHdr->setText(ToQ(MarkerDlgText("STR_MARKER_KIND")));
  lbRelativeTime->setText(ToQ(MarkerDlgText("STR_RELATIVE_TIME")));
  lbAbsoluteDate->setText(ToQ(MarkerDlgText("STR_ABSOLUTE_DATE")));
  lbAbsoluteTime->setText(ToQ(MarkerDlgText("STR_ABSOLUTE_TIME")));
  lbTimeWindowKind->setText(ToQ(MarkerDlgText("STR_TIMEWINDOW_POS")));
  lbTimeWindowWidth->setText(ToQ(MarkerDlgText("STR_TIMEWINDOW_WIDTH")));
  lbMarkerColor->setText(ToQ(MarkerDlgText("STR_MARKER_COLOR")));
  // Each field named by its label for a screen reader; the colour's "..." says it opens
  // a choice of the colour.
  const std::pair<QLabel*, QWidget*> fields[] = {{lbRelativeTime, edRelativeTime},     {lbAbsoluteDate, edAbsoluteDate},
                                                 {lbAbsoluteTime, edAbsoluteTime},     {lbTimeWindowKind, cbTimeWindowKind},
                                                 {lbTimeWindowWidth, edTimeWindowWidth}, {lbMarkerColor, cbMarkerColor}};
  for (const auto& [label, field] : fields) SetLabelFor(*label, *field);
  SetAccessibleLabel(*btnSelColor, SpokenLabel(lbMarkerColor->text()) + QString::fromUtf8("…"));
  const bool wasFilling = FFilling;
  FFilling = true;
  const int index = cbTimeWindowKind->currentIndex();
  cbTimeWindowKind->clear();
  for (const char* key : {"STR_TIMEWINDOW_LEFT", "STR_TIMEWINDOW_CENTER", "STR_TIMEWINDOW_RIGHT"})
    cbTimeWindowKind->addItem(ToQ(MarkerDlgText(key)));
  cbTimeWindowKind->setCurrentIndex(index);
  for (int i = 0; i < static_cast<int>(std::size(kColors)); ++i) cbMarkerColor->setItemText(i, ToQ(MarkerDlgText(kColors[i].first)));
  FFilling = wasFilling;
  for (auto [action, button, key] : {std::tuple{acOK, btnOK, "STR_OK"}, std::tuple{acCancel, btnCancel, "STR_CANCEL"},
                                     std::tuple{acApply, btnApply, "STR_APPLY"}}) {
    action->setText(ToQ(MarkerDlgText(key)));
    button->setText(action->text());
  }
}

void TfrmMarkerDlg::SelectColor(TColor Color) {
  int i = cbMarkerColor->findData(Color);
  if (i < 0) {
    QPixmap swatch(12, 12);
    swatch.fill(ToQColor(Color));
    cbMarkerColor->addItem(QIcon(swatch), QString("$%1").arg(Color, 6, 16, QChar('0')).toUpper(), Color);
    i = cbMarkerColor->count() - 1;
  }
  cbMarkerColor->setCurrentIndex(i);
}

TColor TfrmMarkerDlg::SelectedColor() const { return cbMarkerColor->currentData().toInt(); }

void TfrmMarkerDlg::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  FormShow();
}

void TfrmMarkerDlg::FormShow() {
  FFilling = true;
  try {
    const bool zero = dynamic_cast<TZeroMarker*>(FMarker) != nullptr;
    lbMarkerKindHdr->setText(ToQ(MarkerDlgText("STR_MARKER_KIND") + MarkerDlgText(zero ? "STR_REF_MARKER" : "STR_AUXILIARY_MARKER")));
    edRelativeTime->clear();
    if (FMarker) {
      auto& chart = static_cast<TVkChart&>(*FMarker->parentWidget());
      const TChartTime zeroTime = chart.ZeroMarker() ? chart.ZeroMarker()->Time() : FTime;
      edRelativeTime->setText(ToQ(LocaleFloatToStr(zero ? 0.0L : DateTimeToMSec(FTime - zeroTime))));
      edAbsoluteDate->setDate(kZeroDate.addDays(static_cast<qint64>(std::floor(static_cast<double>(FTime)))));
      edAbsoluteTime->setText(ToQ(TimeToStrPrec(6, static_cast<double>(FTime))));
      FTimeText = edAbsoluteTime->text().toStdString();
      cbTimeWindowKind->setCurrentIndex(FMarker->WindowPos());
      edTimeWindowWidth->setText(ToQ(LocaleFloatToStr(FMarker->GetWindowWidth())));
      SelectColor(FMarker->Color());
    }
    const bool readOnly = zero || !FMarker;
    edRelativeTime->setReadOnly(readOnly);
    QPalette pal = edRelativeTime->palette();
    pal.setColor(QPalette::Base, readOnly ? ToQColor(12240073) : QColor(Qt::white));
    pal.setColor(QPalette::Text, TextOn(pal.color(QPalette::Base)));  // the box's own colour is behind it
    edRelativeTime->setPalette(pal);
  } catch (...) {
    FFilling = false;
    throw;
  }
  FFilling = false;
  FModified = false;
  UpdateActions();
}

void TfrmMarkerDlg::ControlChanged() {
  if (FFilling) return;
  FModified = true;
  UpdateActions();
}

void TfrmMarkerDlg::UpdateActions() {
  acOK->setEnabled(true);
  acCancel->setEnabled(true);
  acApply->setEnabled(FModified);
  btnApply->setEnabled(FModified);
}

void TfrmMarkerDlg::TimeEntered() {
  const std::string text = edAbsoluteTime->text().toStdString();
  try {
    FTime = TruncFloat(FTime) + StrToTimeEx(text);
    FTimeText = text;
  } catch (const std::exception& e) {
    DialogService().MessageDlg(MarkerDlgText("STR_INVALID_ABSOLUTE_TIME") + ": " + e.what(), MarkerDlgText("STR_ERROR"), mtError, mbOK);
  }
}

bool TfrmMarkerDlg::Apply() {
  if (!FMarker) return false;
  try {
    const long double date = kZeroDate.daysTo(edAbsoluteDate->date());
    const TChartTime t = TruncFloat(date) + StrToTimeEx(edAbsoluteTime->text().toStdString());
    FMarker->SetTime(t);
    FTime = t;
    FMarker->SetWindowPos(static_cast<TMathWindowPos>(std::max(0, cbTimeWindowKind->currentIndex())));
    const double width = LocaleStrToFloat(edTimeWindowWidth->text().toStdString());
    // 0 keeps its meaning (one period of the line frequency); below it nothing is a window.
    if (width < 0) throw Exception(FormatText(MarkerDlgText("STR_NEGATIVE_WIDTH"), {FromQ(edTimeWindowWidth->text())}));
    FMarker->SetWindowWidth(width);
    FMarker->SetColor(SelectedColor());
    FModified = false;
    UpdateActions();
    return true;
  } catch (const std::exception& e) {
    DialogService().MessageDlg(e.what(), MarkerDlgText("STR_ERROR"), mtError, mbOK);
    return false;
  }
}

}  // namespace corvanta
