#pragma once
// The clock dialog: a date and a time of day, preset with the computer's clock when
// shown, asked before a device's clock is set.
#include <QDateTime>
#include <QDialog>
#include <QTimer>

#include "DateTime.h"

class QCalendarWidget;
class QPushButton;
class QTimeEdit;

namespace corvanta {

class TSetTimeForm : public QDialog {
public:
  explicit TSetTimeForm(QWidget* Parent = nullptr);

  // The calendar's date with the picker's time of day.
  TDateTime GetDateTime() const;

  QCalendarWidget* MonthCalendar;
  QTimeEdit* TimePicker;
  QPushButton* OkBtn;
  QPushButton* CancelBtn;

  // The clock runs while the dialog is open: every second the shown date and time move
  // on to Now plus what the user set apart from it (nothing while the time has the focus).
  void Tick(const QDateTime& Now);

protected:
  // Today and the time now, and the texts of the dictionary.
  void showEvent(QShowEvent* Event) override;

private:
  void Show(const QDateTime& Time);
  void Edited();
  qint64 FOffset = 0;  // seconds the user set the clock apart from the computer's
  bool FShowing = false;
  QTimer* FTimer;
};

// Shows the dialog modally; on OK DateTime becomes the chosen date and time and the
// result is true, on Cancel DateTime stays as it was.
bool ExecSetTimeDlg(TDateTime& DateTime);

// Start-up: the language group "SetTimeUnit".
void InitSetTimeForm();

}  // namespace corvanta
