#pragma once
// What the settings editors share when they put a setting into a control: the texts a
// setting shows (numbers with "." whatever the locale, ranges, list entries) and the
// serial ports a COM_NR setting offers.
#include <string>
#include <vector>

#include <QColor>
#include <QStringList>

#include "DotNumber.h"

class QComboBox;

class QWidget;

namespace corvanta {

class TSettItem;

// The colour of an edit whose text the setting refused.
inline const QColor RefusedEditColor(255, 208, 208);

// PREC of a FLOAT setting, Absent when it has none.
int FloatPrec(TSettItem& Item, int Absent);
// The range of an INT or FLOAT setting with both limits, as "<min><Sep><max>"; "" else.
std::string RangeText(TSettItem& Item, const char* Sep, int FloatPrecAbsent);
// INT, FLOAT, STR and IP settings are edited as a line of text.
bool IsEditType(int SettType);
// The longest text a setting's edit takes: STR its MAX, IP 16, numbers Numbers.
int MaxEditLength(TSettItem& Item, int Numbers);
// The texts a SELECT list shows: ITEMDESCR, else ITEMS.
std::vector<std::string> ShownItemTexts(const TSettItem& Item);
QStringList ShownItems(TSettItem& Item);
// The index of Text among the shown texts, else among ITEMS; 0 when neither has it.
int SelectIndexOf(TSettItem& Item, const QString& Text);
// The machine's serial ports as "COM n" names, each with the device it stands for:
// "COM3 (/dev/ttyUSB0)".
QStringList SerialPortNames();
// The value a COM_NR combo text stands for: "COM5" stores 5 (also "COM5 (/dev/ttyS4)");
// a bare number stays whole.
std::string ComNrValue(const QString& Text);
// The combo text of a COM_NR value: "5" shows as "COM5"; a value that names its port
// already ("COM 5", as a connection text may hold it) shows as it is; the device of a
// port the machine has follows in brackets.
QString ComNrText(const std::string& Value);
// A width that shows the longest of a COM_NR combo's texts (at least 100 pixels).
int ComNrBoxWidth(const QComboBox& Combo);
// An editable list of the platform's serial ports showing Value: a port may also be
// typed. Its completion pops up while typing and never keeps the Enter that a dialog's
// default button waits for (inline completion took the first Enter of a selected text).
void FillComNrBox(QComboBox& Combo, const std::string& Value);
// A check's message with the setting's path replaced by its caption, which the user
// knows it by.
std::string ReadableRefusal(const TSettItem& Item, std::string Msg);
void SetBaseColor(QWidget* W, const QColor& C);
// Before a control goes with its window or view: a control going away loses the focus,
// which is no entry the user finished, so its signals (and those of a list's edit) stop
// and nothing typed reaches the setting. Nothing for nullptr.
void SilenceControl(QWidget* Control);

}  // namespace corvanta
