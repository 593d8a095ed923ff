#pragma once
// The program settings dialog: moves the values of a TProgCfg into its controls and
// back, and checks the numbers. The main window applies what it returns (on OK and on
// Apply, through OnApply).
#include <functional>
#include <map>
#include <string>

#include <QDialog>

#include "ProgCfg.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace corvanta {

class TUstProgDlg : public QDialog {
public:
  explicit TUstProgDlg(QWidget* Parent = nullptr);

  void LoadFrom(TProgCfg& Cfg);
  // Writes the controls into Cfg (its fonts too, not the work folder's creation);
  // throws Exception with the validation text of the first field that is not valid.
  void SaveTo(TProgCfg& Cfg);
  // SaveTo into a scratch settings object; a failure's text in a message box.
  bool Validate();
  void Retranslate();
  // Sets the box and then runs its click handler, whatever the state was.
  void SetCheck(QCheckBox* Box, bool Value);
  // A font dialog starting at the sample's font; OK gives the sample the chosen one.
  void ChooseFont(QLabel* Sample);
  const TFontInfo& SampleFont(QLabel* Sample) const { return FSampleFonts.at(Sample); }

  // The Apply button's callback (the main window's ApplySettings).
  std::function<void(TUstProgDlg&)> OnApply;

  QTabWidget* PageControl;
  QWidget *MainSheet, *FontSheet, *TabSheet2, *TabSheet4, *EventSheet, *TabSheet3;
  QPushButton *OKBtn, *CancelBtn, *HelpBtn, *ApplyBtn;
  // General
  QLabel* SavePathLabel;
  QLineEdit* SavePathTxt;
  QPushButton* SavePathBtn;
  QCheckBox *SysTrayBox, *ShowWorkStatusBarBox, *DeviceMonitorBox, *AutoShowStatusFrmBox, *ShowTaskOnFrameBox;
  QCheckBox* DelToTrashBox;  // DelToTrash: deleted recordings go to the trash
  // Fonts
  QGroupBox *FontEditBox, *FontLabelBox, *FontTreeBox, *FontListBox;
  QPushButton *SelectEditBtn, *SelectLabelBtn, *SelectTreeBtn, *SelectListBtn;
  QLabel *FontEditText, *FontLabelText, *FontTreeText, *FontListText;
  // Disturbance recorder
  QCheckBox* ScanBox;
  QLabel* ScanTimeLabel;
  QLineEdit* ScanTimeTxt;
  QCheckBox *RekordSchowBox, *ZaznaczBox, *PlaySndBox;
  QLabel* WavFileNameLabel;
  QLineEdit* WavFileNameTxt;
  QPushButton* WavFileNameBtn;
  QGroupBox* ComtradeTypeBox;
  QRadioButton *ComtradeBinBtn, *ComtradeTxtBtn;
  QLabel* EquFragmentLabel;
  QLineEdit* EquFragmentEdit;
  // Measurements and events
  QLabel* PomiarTimeLabel;
  QLineEdit* PomiarTimeTxt;
  QLabel* ShowEventCntLabel;
  QLineEdit* ShowEventCntTxt;
  // Chart
  QLabel* ViewerLabel;
  QComboBox* DefaultComtradeViewerBox;
  QGroupBox* OpenGroup;
  QCheckBox* ShowAnalogBox;
  QLineEdit* ShowAnalogValue;
  QLabel* ShowAnalogLabel;
  QCheckBox* ShowDigitBox;
  QTabWidget* ViewerPages;
  QGroupBox* WorkGroup;
  QCheckBox *ShowPointsBox, *EquFragmentBox;
  QRadioButton *ConnectByLibBox, *ConnectByStairsBox;
  QCheckBox *ShowPointsBox_V2, *ZoomLimitOn_V2;
  QRadioButton *ConnectByLibBox_V2, *ConnectByStairsBox_V2;
  QLabel* ZoomLimitLabel;
  QLineEdit* ZoomLimitValue_V2;

  // Button handlers, public for the main window and the tests.
  void OKBtnClick();
  void ApplyBtnClick();
  void HelpBtnClick();
  void SavePathBtnClick();
  void WavFileNameBtnClick();
  void ScanBoxClick();
  void PlaySndBoxClick();

  // Help has nowhere to go on this platform; the main window says so.
  std::function<void(int Context)> OnHelp;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  QLabel* AddSample(QGroupBox* Box, QPushButton*& Button);
  void SetSampleFont(QLabel* Sample, const TFontInfo& Font);
  std::string NumberText(double Value) const;
  double ParseNumber(QLineEdit* Edit, const char* Key) const;
  double ParsePositive(QLineEdit* Edit, const char* Key, const char* PositiveKey) const;
  // Raises the validation text Key with the typed text and remembers the field.
  [[noreturn]] void Refuse(QLineEdit* Edit, const char* Key) const;
  mutable QLineEdit* FRefusedEdit = nullptr;

  std::map<QLabel*, TFontInfo> FSampleFonts;
  std::map<QCheckBox*, std::function<void()>> FClickHandlers;
};

// Start-up of the unit: the language group "UstProgUnit".
void InitUstProg();

}  // namespace corvanta
