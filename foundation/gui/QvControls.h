#pragma once
// The suite's own edit controls, placed by the settings editors, the chart's
// configuration dialog and the fault-location window.
//
// Every control has a colour set (TQvColors, stored blue-green-red numbers) and shows
// its state by it: background and a flat one-pixel frame for enabled, disabled and
// read-only. Read-only keeps the control focusable, selectable and copyable but
// refuses every change from the keyboard, the clipboard, the context menu and drops;
// programmatic changes go through SetTextA (edit) or SetText/SetItemIndex (combo box),
// which always work. TQvEdit and TQvFlatComboBox call OnNewVal once when the user
// commits a changed text (focus leaves, or Enter). The settings editor switches
// read-only through IQvEditControl.
#include <cstdint>
#include <functional>
#include <string>

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>

#include "DateTime.h"
#include "FlatComboBox.h"
#include "QvTimeText.h"

class QToolButton;

namespace corvanta {

struct TQvColors {
  int32_t EnabledColor = 0xFFFFFF;
  int32_t DisabledColor = 0xAEAEAE;
  int32_t ReadOnlyColor = 0xD3D3D3;
  int32_t EnabledBorderColor = 0x808080;
  int32_t DisabledBorderColor = 0x858585;
  int32_t ReadOnlyBorderColor = 0xBAC4C9;
  int32_t InnerHintColor = 0xBAC4C9;
};
void InitQvColors(TQvColors& Colors);
int32_t QvStateColor(const TQvColors& Colors, bool Enabled, bool ReadOnly);
int32_t QvStateBorderColor(const TQvColors& Colors, bool Enabled, bool ReadOnly);

// Sender is the control.
using TNotifyEvent = std::function<void(QWidget* Sender)>;

// The read-only switch of the edit controls, as the settings editor sees them.
class IQvEditControl {
public:
  virtual ~IQvEditControl() = default;
  virtual QWidget* GetHandle() = 0;
  virtual bool GetReadOnly() const = 0;
  virtual void SetReadOnly(bool Value) = 0;
  virtual std::string GetText() const = 0;
  virtual void Repaint() = 0;
};

class TQvFrame;

// What the frame over a control shows.
struct TQvLook {
  TBorderStyle Style = bsSingle;
  int32_t FrameColor = 0;
  std::string Text;  // the inner hint, when shown
  int32_t TextColor = 0;
};

// What the edit controls share: the colour set and the inner hint, painted by the
// frame over the control. A change applies the state colours again and redraws.
class TQvDecoration {
public:
  const TQvColors& Colors() const { return FColors; }
  void SetColors(const TQvColors& Colors);
  void SetShowInnerHint(bool Value);
  void SetInnerHint(const std::string& Value);

protected:
  virtual ~TQvDecoration() = default;
  virtual void ApplyStateColors() = 0;
  // The frame in FrameColor, with the hint while the control is Empty.
  TQvLook Look(TBorderStyle Style, int32_t FrameColor, bool Empty) const;
  void Redraw();

  TQvColors FColors;
  bool FShowInnerHint = false;
  std::string FInnerHint;
  TQvFrame* FFrame = nullptr;
};

class TQvEdit : public QLineEdit, public TQvDecoration, public IQvEditControl {
public:
  explicit TQvEdit(QWidget* Parent = nullptr);

  TNotifyEvent OnNewVal;

  bool ReadOnly() const { return FReadOnly; }
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);

  std::string Text() const;
  // Refused while read-only, as the user's changes are; raises no OnNewVal.
  void SetText(const std::string& Value);
  // Always changes the text (read-only lifted for it); raises no OnNewVal.
  void SetTextA(const std::string& Value);
  // OnNewVal when the text differs from the last committed one.
  void CheckNewVal();

  QWidget* GetHandle() override { return this; }
  bool GetReadOnly() const override { return FReadOnly; }
  void SetReadOnly(bool Value) override;
  std::string GetText() const override { return Text(); }
  void Repaint() override { update(); }

protected:
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  bool event(QEvent* Event) override;
  void ApplyStateColors() override;

private:
  bool FReadOnly = false;
  TBorderStyle FBorderStyle = bsSingle;
  QString FLastText;
  int FTraceLeft = 0;
};

class TQvCheckBox : public QCheckBox {
public:
  explicit TQvCheckBox(QWidget* Parent = nullptr);
  explicit TQvCheckBox(const QString& Caption, QWidget* Parent = nullptr);
  bool ReadOnly() const { return FReadOnly; }
  // The keyboard cannot toggle a read-only box; the mouse still can.
  void SetReadOnly(bool Value) { FReadOnly = Value; }

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;

private:
  bool FReadOnly = false;
};

class TQvFlatComboBox : public TFlatComboBox, public TQvDecoration {
public:
  explicit TQvFlatComboBox(QWidget* Parent = nullptr);

  TNotifyEvent OnNewVal;

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);

  // Programmatic changes: work while read-only, raise no OnNewVal.
  std::string Text() const;
  void SetText(const std::string& Value);
  int ItemIndex() const { return currentIndex(); }
  void SetItemIndex(int Index);

  void StoreText();
  void CheckNewVal();
  // Puts the last committed text back and selects the item whose name part equals it.
  void RestoreText();
  // The list drops down also while read-only; a choice from it is refused.
  void showPopup() override;

protected:
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  bool event(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void ApplyStateColors() override;

private:
  int ItemByNamePart(const QString& Text) const;
  void GuardEdit();
  void KeepOrRevert(int Index);
  bool FReadOnly = false;
  int FProgrammatic = 0;
  int FKeptIndex = -1;
  QString FKeptText;
  QString FLastText;
  QLineEdit* FGuardedEdit = nullptr;
};

class TQvDateEdit : public QDateEdit, public TQvDecoration, public IQvEditControl {
public:
  explicit TQvDateEdit(QWidget* Parent = nullptr);

  // The date as a date-time value (whole days).
  TDateTime Date() const;
  void SetDate(TDateTime Value);

  QWidget* GetHandle() override { return this; }
  bool GetReadOnly() const override { return isReadOnly(); }
  void SetReadOnly(bool Value) override;
  std::string GetText() const override { return text().toStdString(); }
  void Repaint() override { update(); }

protected:
  void changeEvent(QEvent* Event) override;
  void ApplyStateColors() override;

private:
};

// A line edit with up and down buttons for "hh:mm:ss.fff" times (fractions beyond
// milliseconds, which QTimeEdit cannot show).
class TQvTimeEdit : public QLineEdit, public TQvDecoration, public IQvEditControl {
public:
  explicit TQvTimeEdit(QWidget* Parent = nullptr);

  std::function<void()> OnChange;
  // The clock that stepping an unreadable text starts from; the system's by default.
  std::function<TDateTime()> Now;

  int NumDigits() const { return FLayout.NumDigits; }
  void SetNumDigits(int Value);
  bool Hour12() const { return FLayout.Hour12; }
  void SetHour12(bool Value);
  const TQvTimeLayout& Layout() const { return FLayout; }

  // The time of day of the text; 0 when it does not read.
  TDateTime Time() const;
  void SetTime(TDateTime Value);
  void Step(bool Up);
  void BeginUpdate() { ++FUpdating; }
  void EndUpdate();

  QWidget* GetHandle() override { return this; }
  bool GetReadOnly() const override { return FReadOnly; }
  void SetReadOnly(bool Value) override;
  std::string GetText() const override { return text().toStdString(); }
  void Repaint() override { update(); }

  QToolButton* DownButton() const { return FDown; }

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void ApplyStateColors() override;

private:
  TQvTimeLayout FLayout;
  bool FReadOnly = false;
  int FUpdating = 0;
  QToolButton* FUp;
  QToolButton* FDown;
};

// A date edit and a time edit side by side, made when first shown; the value is kept
// until then.
class TQvDateTimeEdit : public QWidget {
public:
  explicit TQvDateTimeEdit(QWidget* Parent = nullptr);

  TDateTime DateTime() const;
  void SetDateTime(TDateTime Value);
  TDateTime Date() const;
  void SetDate(TDateTime Value);
  TDateTime Time() const;
  void SetTime(TDateTime Value);

  TQvDateEdit* DateEdit() const { return FDateEdit; }
  TQvTimeEdit* TimeEdit() const { return FTimeEdit; }

protected:
  void showEvent(QShowEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  void PlaceChildren();
  void ShowValue(bool Date, bool Time);
  TDateTime FValue;
  int FUpdating = 0;
  TQvDateEdit* FDateEdit = nullptr;
  TQvTimeEdit* FTimeEdit = nullptr;
};

// A line edit with a "..." button that picks a file through the dialog service.
class TQvFileNameEdit : public QLineEdit, public TQvDecoration, public IQvEditControl {
public:
  explicit TQvFileNameEdit(QWidget* Parent = nullptr);

  // What the "..." button asks for.
  std::string Filter;
  int FilterIndex = 1;
  std::string DefaultExt;
  std::string InitialDir;
  std::string DialogTitle;

  int32_t BorderColor() const { return FBorderColor; }
  // Until the state colours are applied again.
  void SetBorderColor(int32_t Value);
  // Programmatic change; works while read-only.
  void SetTextA(const std::string& Value);
  // Runs the file dialog (the "..." button); nothing while read-only.
  void Browse();

  QWidget* GetHandle() override { return this; }
  bool GetReadOnly() const override { return FReadOnly; }
  void SetReadOnly(bool Value) override;
  std::string GetText() const override { return ""; }
  void Repaint() override { update(); }

  QToolButton* Button() const { return FButton; }

protected:
  void resizeEvent(QResizeEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void ApplyStateColors() override;

private:
  int32_t FBorderColor = 0x808080;
  bool FReadOnly = false;
  QToolButton* FButton;
};

}  // namespace corvanta
