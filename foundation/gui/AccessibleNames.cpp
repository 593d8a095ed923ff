#include "AccessibleNames.h"

#include <QAbstractItemView>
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

}  // namespace corvanta
