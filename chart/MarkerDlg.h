#pragma once
// The properties dialog of a time marker: its kind, distance from the zero of the
// time axis, date and time, measuring window and colour.
#include <QDialog>
#include <string>

#include "ChartTypes.h"

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvanta {

class TMarker;

// Registers the dialog's language group "frmMarkerDlgU" (once per dictionary).
void InitMarkerDlgTexts();

class TfrmMarkerDlg : public QDialog {
public:
  explicit TfrmMarkerDlg(QWidget* Owner);
  void BindMarker(TMarker* Marker);
  // Shows the dialog modally (through the dialog service); true when closed with OK.
  bool Execute();
  void TranslateDialog();
  // Writes the controls to the marker; false (after its message) when a value is bad.
  bool Apply();
  bool Modified() const { return FModified; }
  // The Apply action's state, as the action list's update sets it.
  void UpdateActions();

  QLabel* lbMarkerKindHdr;
  QLabel* lbRelativeTime;
  QLabel* lbAbsoluteDate;
  QLabel* lbAbsoluteTime;
  QLabel* lbTimeWindowKind;
  QLabel* lbTimeWindowWidth;
  QLabel* lbMarkerColor;
  QLineEdit* edRelativeTime;
  QDateEdit* edAbsoluteDate;
  QLineEdit* edAbsoluteTime;
  QComboBox* cbTimeWindowKind;
  QLineEdit* edTimeWindowWidth;
  QComboBox* cbMarkerColor;
  QPushButton* btnSelColor;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  QPushButton* btnApply;
  QAction* acOK;
  QAction* acCancel;
  QAction* acApply;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void FormShow();
  void ControlChanged();
  void SelectColor(TColor Color);
  TColor SelectedColor() const;
  // Enter in the time field: the time is checked and joins the stored date.
  void TimeEntered();

  TMarker* FMarker = nullptr;
  TChartTime FTime = 0;
  bool FFilling = false;
  bool FModified = false;
  std::string FTimeText;
};

}  // namespace corvanta
