#pragma once
// A phrase may be megabytes long (a damaged or hostile file): the grid shows and
// measures only its start, so that laying out its cells costs the screen's width, not
// the text's length. The phrase itself, and what an edit of its cell starts from, stay
// whole.
#include <QString>
#include <QStyledItemDelegate>

namespace corvanta {

// More characters than any grid column shows.
constexpr qsizetype kShownChars = 1024;

inline QString ShownPart(const QString& Text) {
  return Text.size() > kShownChars ? Text.left(kShownChars) + QChar(0x2026) : Text;
}

class TLongTextDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QString displayText(const QVariant& Value, const QLocale& Locale) const override {
    return ShownPart(QStyledItemDelegate::displayText(Value, Locale));
  }
};

}  // namespace corvanta
