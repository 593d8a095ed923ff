#pragma once
// A text panel of a status bar: its own width where the window has room, narrower where a
// small screen or a large scale or font leaves less (its text then cut at the end with an
// ellipsis, the whole in its tip), and never over its neighbours. A status bar squeezes
// panels of a fixed width over one another instead.
#include <QLabel>

namespace corvanta {

class TStatusPanel : public QLabel {
public:
  TStatusPanel(int Width, QWidget* Parent);
  // The width it takes where there is room.
  void SetWidth(int Width);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Whether the text is wider than the panel shows.
  bool Cut() const;

protected:
  void paintEvent(QPaintEvent* Event) override;
  bool event(QEvent* Event) override;

private:
  int FWidth = 0;
};

}  // namespace corvanta
