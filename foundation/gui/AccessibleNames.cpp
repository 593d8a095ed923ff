#include "AccessibleNames.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>

namespace corvanta {

namespace {

// Set on a name that came from a buddy label, so that a new label text replaces it
// while a name given by hand stays.
constexpr const char* kFromLabel = "accessibleNameFromLabel";
// On a label of plain text: its text as last escaped. Another text was set since, and
// its "&" is escaped in turn; one label standing for several controls is escaped once.
constexpr const char* kEscapedText = "plainLabelEscapedText";

void EscapePlainLabel(QLabel& Label) {
  if (Label.property(kEscapedText).toString() == Label.text()) return;
  Label.setText(QString(Label.text()).replace("&", "&&"));
  Label.setProperty(kEscapedText, Label.text());
}

}  // namespace

QString SpokenLabel(const QString& LabelText) {
  QString text;
  text.reserve(LabelText.size());
  for (int i = 0; i < LabelText.size(); ++i) {
    if (LabelText[i] == '&' && i + 1 < LabelText.size()) ++i;  // "&&" is one "&"
    text += LabelText[i];
  }
  text = text.trimmed();
  if (text.endsWith(':')) text.chop(1);
  return text.trimmed();
}

void SetAccessibleLabel(QWidget& W, const QString& Text) {
  W.setAccessibleName(SpokenLabel(Text));
  W.setProperty(kFromLabel, QVariant());
}

namespace {

// A name given by hand stays; one taken from a label follows the label.
void NameFrom(QWidget& W, const QString& Text) {
  if (!W.accessibleName().isEmpty() && !W.property(kFromLabel).toBool()) return;
  W.setAccessibleName(SpokenLabel(Text));
  W.setProperty(kFromLabel, true);
}

}  // namespace

void SetLabelFor(QLabel& Label, QWidget& Control) {
  EscapePlainLabel(Label);
  Label.setBuddy(&Control);
  Control.setAccessibleName(SpokenLabel(Label.text()));
  Control.setProperty(kFromLabel, true);
}

void NameBuddiesFromLabels(QWidget& Root) {
  for (QLabel* label : Root.findChildren<QLabel*>()) {
    QWidget* buddy = label->buddy();
    if (!buddy) continue;
    if (label->property(kEscapedText).isValid()) EscapePlainLabel(*label);
    NameFrom(*buddy, label->text());
  }
}

void NameViewsAfter(QWidget& Root, const QString& Text) {
  for (QAbstractItemView* view : Root.findChildren<QAbstractItemView*>()) {
    // A combo box's drop-down list is the combo box's, which has a name of its own.
    if (view->window() != Root.window() || view->inherits("QComboBoxListView")) continue;
    NameFrom(*view, Text);
  }
}

namespace {

constexpr const char* kSpokenValue = "spokenValue";

// A widget that draws its state: named as any widget, its state as its value.
class TSpokenValueAccessible : public QAccessibleWidget {
public:
  explicit TSpokenValueAccessible(QWidget* W) : QAccessibleWidget(W, QAccessible::StaticText) {}
  QString text(QAccessible::Text T) const override {
    if (T == QAccessible::Value) return SpokenValue(*widget());
    if (T == QAccessible::Description && widget()->accessibleDescription().isEmpty()) return SpokenValue(*widget());
    return QAccessibleWidget::text(T);
  }
};

QAccessibleInterface* SpokenValueFactory(const QString&, QObject* Object) {
  auto* w = qobject_cast<QWidget*>(Object);
  return w && w->property(kSpokenValue).isValid() ? new TSpokenValueAccessible(w) : nullptr;
}

}  // namespace

void SetSpokenValue(QWidget& W, const QString& Value) {
  // Installed last, the factory is asked before Qt's own for every class.
  static const bool installed = [] {
    QAccessible::installFactory(SpokenValueFactory);
    return true;
  }();
  (void)installed;
  const QVariant old = W.property(kSpokenValue);
  if (old.isValid() && old.toString() == Value) return;
  W.setProperty(kSpokenValue, Value);
  if (!old.isValid()) {
    // Naming W may have made Qt's own interface already (while a screen reader listens):
    // it gives way to the one that reads the value.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&W);
    if (iface && !dynamic_cast<TSpokenValueAccessible*>(iface))
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    return;
  }
  if (QAccessible::isActive()) {
    QAccessibleEvent changed(&W, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
  }
}

QString SpokenValue(const QWidget& W) { return W.property(kSpokenValue).toString(); }

}  // namespace corvanta
