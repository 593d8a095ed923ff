#include "SetTimeForm.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "AccessibleNames.h"
#include "DialogService.h"
#include "GuiConvert.h"
#include "Language.h"
#include "QtLanguage.h"

namespace corvanta {

namespace {
constexpr std::string_view kSetTimeFormGroup = "SetTimeUnit";
std::string SetTimeFormText(std::string_view Key) { return LangText(kSetTimeFormGroup, Key); }

// A time typed over the whole selected text replaces it from the hours on, as in any
// edit; the picker alone would type into the part the caret was in and keep the rest.
class TClockTimeEdit : public QTimeEdit {
public:
  using QTimeEdit::QTimeEdit;

protected:
  void keyPressEvent(QKeyEvent* Event) override {
    QLineEdit* line = lineEdit();
    const QString typed = Event->text();
    if (typed.size() == 1 && typed[0].isDigit() && !line->text().isEmpty() && line->selectedText() == line->text()) {
      setCurrentSection(QDateTimeEdit::HourSection);
      setSelectedSection(QDateTimeEdit::HourSection);
    }
    // A separator typed just after the picker moved on by itself is the one passed.
    const int at = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
    if (typed == ":" && at > 0 && line->text().at(at - 1) == ':') return;
    QTimeEdit::keyPressEvent(Event);
  }
};

}  // namespace

TSetTimeForm::TSetTimeForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName("SetTimeForm");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  MonthCalendar = new QCalendarWidget(this);
  MonthCalendar->setObjectName("MonthCalendar");
  MonthCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  // Month and day names in the program's language.
  MonthCalendar->setLocale(QtLanguageLocale());
  TimePicker = new TClockTimeEdit(this);
  TimePicker->setObjectName("TimePicker");
  TimePicker->setDisplayFormat("HH:mm:ss");
  TimePicker->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  OkBtn = new QPushButton(this);
  OkBtn->setObjectName("OkBtn");
  OkBtn->setDefault(true);
  OkBtn->setAutoDefault(true);
  CancelBtn = new QPushButton(this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setAutoDefault(false);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(TimePicker);
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  auto* box = new QVBoxLayout(this);
  box->addWidget(MonthCalendar);
  box->addLayout(buttons);
  box->setSizeConstraint(QLayout::SetFixedSize);
  setWindowTitle(ToQ(SetTimeFormText("TXT_Caption")));
  OkBtn->setText(ToQ(SetTimeFormText("TXT_OK")));
  CancelBtn->setText(ToQ(SetTimeFormText("TXT_Cancel")));
  // The calendar and the time have no label beside them: named for a screen reader.
  SetAccessibleLabel(*MonthCalendar, ToQ(SetTimeFormText("TXT_Date")));
  SetAccessibleLabel(*TimePicker, ToQ(SetTimeFormText("TXT_Time")));
  // A time that stood still from the opening would set the device late by the time the
  // dialog was open.
  FTimer = new QTimer(this);
  FTimer->setInterval(1000);
  connect(FTimer, &QTimer::timeout, this, [this] { Tick(QDateTime::currentDateTime()); });
  connect(TimePicker, &QTimeEdit::timeChanged, this, [this] { Edited(); });
  connect(MonthCalendar, &QCalendarWidget::selectionChanged, this, [this] { Edited(); });
}

void TSetTimeForm::Show(const QDateTime& Time) {
  FShowing = true;
  MonthCalendar->setSelectedDate(Time.date());
  TimePicker->setTime(Time.time());
  FShowing = false;
}

void TSetTimeForm::Edited() {
  if (FShowing) return;
  const QDateTime shown(MonthCalendar->selectedDate(), TimePicker->time());
  FOffset = QDateTime::currentDateTime().secsTo(shown);
}

void TSetTimeForm::Tick(const QDateTime& Now) {
  if (TimePicker->hasFocus()) return;  // not under the user's typing
  Show(Now.addSecs(FOffset));
}

void TSetTimeForm::showEvent(QShowEvent* Event) {
  FOffset = 0;
  Show(QDateTime::currentDateTime());
  FTimer->start();
  setWindowTitle(ToQ(SetTimeFormText("TXT_Caption")));
  OkBtn->setText(ToQ(SetTimeFormText("TXT_OK")));
  CancelBtn->setText(ToQ(SetTimeFormText("TXT_Cancel")));
  QDialog::showEvent(Event);
  OkBtn->setFocus();
}

TDateTime TSetTimeForm::GetDateTime() const {
  const QDate d = MonthCalendar->selectedDate();
  const QTime t = TimePicker->time();
  TDateTime result = 0;
  TryEncodeDateTime({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), 0}, result);
  return result;
}

bool ExecSetTimeDlg(TDateTime& DateTime) {
  TSetTimeForm dialog(QApplication::activeWindow());
  if (DialogService().ShowModal(dialog) != QDialog::Accepted) return false;
  DateTime = dialog.GetDateTime();
  return true;
}

void InitSetTimeForm() {
  static constexpr TLangText texts[] = {{"TXT_Caption", "Podaj czas"}, {"TXT_Cancel", "&Anuluj"}, {"TXT_OK", "&OK"},
                                        {"TXT_Date", "Data"},          {"TXT_Time", "Godzina"}};
  RegisterLangGroup(kSetTimeFormGroup, texts);
}

}  // namespace corvanta
