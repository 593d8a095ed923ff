#include "SettControlTools.h"

#include <algorithm>
#include <charconv>

#include <QComboBox>
#include <QCompleter>
#include <QFontMetrics>
#include <QLineEdit>
#include <QWidget>

#include "GuiConvert.h"
#include "Registry.h"
#include "SerialPorts.h"
#include "SettingsTools.h"

namespace corvanta {

int FloatPrec(TSettItem& Item, int Absent) {
  TFloatXCfgTool& t = Item.FGetFTool();
  return t.PrecExist() ? t.FGetPrec() : Absent;
}

std::string RangeText(TSettItem& Item, const char* Sep, int FloatPrecAbsent) {
  switch (Item.FGetSettType()) {
    case xmINT: {
      TIntXCfgTool& t = Item.FGetITool();
      if (!t.MinMaxExist()) return "";
      return std::to_string(t.FGetMinVal()) + Sep + std::to_string(t.FGetMaxVal());
    }
    case xmFLOAT: {
      TFloatXCfgTool& t = Item.FGetFTool();
      if (!t.MinMaxExist()) return "";
      const int prec = FloatPrec(Item, FloatPrecAbsent);
      return FixedText(t.FGetMinVal(), prec) + Sep + FixedText(t.FGetMaxVal(), prec);
    }
    default:
      return "";
  }
}

bool IsEditType(int SettType) {
  return SettType == xmINT || SettType == xmFLOAT || SettType == xmSTR || SettType == xmIP;
}

int MaxEditLength(TSettItem& Item, int Numbers) {
  switch (Item.FGetSettType()) {
    case xmSTR: return Item.FGetSTool()->FGetMaxStrLen();
    case xmIP: return 16;
    default: return Numbers;
  }
}

std::vector<std::string> ShownItemTexts(const TSettItem& Item) {
  std::vector<std::string> list;
  const std::string shown = Item.FGetSelTool().GetItemDescr();
  for (int i = 0;; ++i) {  // empty entries are dropped, so "" is the end
    std::string s = GetSelectItemStr(shown, i);
    if (s.empty()) break;
    list.push_back(std::move(s));
  }
  return list;
}

QStringList ShownItems(TSettItem& Item) {
  QStringList list;
  for (const std::string& s : ShownItemTexts(Item)) list << ToQ(s);
  return list;
}

int SelectIndexOf(TSettItem& Item, const QString& Text) {
  if (int i = static_cast<int>(ShownItems(Item).indexOf(Text)); i >= 0) return i;
  return std::max(0, Item.FGetSelTool().GetItemNrByText(FromQ(Text)));
}

namespace {
// The device a port name stands for; "" when the list has no such port (or the store
// cannot be read).
std::string DeviceOfPort(const std::string& Com) {
  try {
    return SerialPortDevice(Registry(), Com);
  } catch (const std::exception&) {
    return "";
  }
}
}  // namespace

QStringList SerialPortNames() {
  QStringList list;
  std::vector<TSerialPortName> ports;
  try {
    ports = SerialPortList(Registry());
  } catch (const std::exception&) {
    return list;  // an unreadable store names no port
  }
  for (const TSerialPortName& p : ports) list << ToQ(SerialPortCaption(p.Com, p.Device));
  return list;
}

std::string ComNrValue(const QString& Text) {
  QString text = Text;
  // The device shown beside the port ("COM3 (/dev/ttyUSB0)") is no part of its number.
  if (const qsizetype open = text.lastIndexOf(" ("); open > 0 && text.endsWith(')')) text = text.left(open);
  return FromQ(text.startsWith("COM", Qt::CaseInsensitive) ? text.mid(3).trimmed() : text);
}

QString ComNrText(const std::string& Value) {
  const QString text = ToQ(Value);
  const QString com = text.startsWith("COM", Qt::CaseInsensitive) ? text : "COM" + text;
  return ToQ(SerialPortCaption(FromQ(com), DeviceOfPort(FromQ(com))));
}

int ComNrBoxWidth(const QComboBox& Combo) {
  const QFontMetrics metrics(Combo.font());
  int widest = metrics.horizontalAdvance(Combo.currentText());
  for (int i = 0; i < Combo.count(); ++i)
    widest = std::max(widest, metrics.horizontalAdvance(Combo.itemText(i)));
  return std::max(100, widest + 40);
}

// A setting's check names the setting by its node path ("...dla nastawy:GROUP\ITEM"),
// which says nothing to a user: the box shows the setting's own caption there instead.
std::string ReadableRefusal(const TSettItem& Item, std::string Msg) {
  const std::string path = Item.GetIdPath();
  const size_t at = path.empty() ? std::string::npos : Msg.find(path);
  if (at == std::string::npos) return Msg;
  std::string name = Item.FGetDescr();
  if (at > 0 && Msg[at - 1] == ':') name = " " + name;
  Msg.replace(at, path.size(), name);
  return Msg;
}

void SetBaseColor(QWidget* W, const QColor& C) {
  QPalette p = W->palette();
  p.setColor(QPalette::Base, C);
  W->setPalette(p);
}

void SilenceControl(QWidget* Control) {
  if (!Control) return;
  Control->blockSignals(true);
  if (auto* combo = qobject_cast<QComboBox*>(Control); combo && combo->lineEdit()) combo->lineEdit()->blockSignals(true);
}

void FillComNrBox(QComboBox& Combo, const std::string& Value) {
  Combo.setEditable(true);
  Combo.setInsertPolicy(QComboBox::NoInsert);
  Combo.addItems(SerialPortNames());
  Combo.setEditText(ComNrText(Value));

  if (QCompleter* completer = Combo.completer()) completer->setCompletionMode(QCompleter::PopupCompletion);
}

}  // namespace corvanta
