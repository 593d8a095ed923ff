#pragma once
// Names a screen reader speaks for controls without a text of their own (lists, trees,
// grids, edit fields): the text of the label that stands for them, in the window's
// language. Call again after the texts change (a language switch).
#include <QString>

class QLabel;
class QWidget;

namespace corvanta {

// A label's text as it is spoken: without its Alt-key "&" and a closing ":".
QString SpokenLabel(const QString& LabelText);
// W is called Text (as spoken).
void SetAccessibleLabel(QWidget& W, const QString& Text);
// Label stands for Control: its buddy (on Linux a screen reader names a list by the
// label it is labelled by) and the text of Control's name. A "&" of the label's plain
// text stays an "&" (a buddy's label would read one as its Alt key), in a text set
// again too (by NameBuddiesFromLabels); Control's name follows the label's.
void SetLabelFor(QLabel& Label, QWidget& Control);
// Every label under Root that has a buddy gives the buddy its name; a buddy named
// otherwise (by SetAccessibleLabel) keeps its own.
void NameBuddiesFromLabels(QWidget& Root);
// Every list, tree and table under Root without a name of its own is called Text (a
// window's lists after the window's caption).
void NameViewsAfter(QWidget& Root, const QString& Text);

// W draws what it shows (a lamp's colour, a painted box): a screen reader reads Value,
// that state in words, as its value and, where W has no description of its own, as its
// description (which the AT-SPI bridge passes on for any control). Called when W is made,
// before anything asks for its interface, and again whenever the state changes.
void SetSpokenValue(QWidget& W, const QString& Value);
QString SpokenValue(const QWidget& W);

}  // namespace corvanta
