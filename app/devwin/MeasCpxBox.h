#pragma once
// The measurement panel: a tree of the measurement groups and items on the left (a
// click on a node's icon hides or shows its views) and the item views in up to five
// columns on the right, filled from the last column backwards by equal shares.
#include <array>
#include <map>
#include <string>

#include <QFont>
#include <QWidget>

#include "MeasCpxBoxViews.h"

class QMenu;
class QScrollArea;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class QLabel;
class QLineEdit;

namespace corvanta {

// The panel of one view: a caption, and a lamp or a read-only edit box.
class TMyPanel : public QWidget {
public:
  TMyPanel(TGraphBase& AView, QWidget* Focus);
  void Update();
  void SetLabelFont(const QFont& Font);
  void SetEditFont(const QFont& Font);
  // A lamp's state as a screen reader says it (empty for other views).
  QString SpokenState() const;
  TGraphBase& View;
  QLabel* Label = nullptr;
  QLineEdit* Edit = nullptr;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

private:
  QWidget* FFocus;
};

class TXMeasCpxBox : public QWidget {
public:
  explicit TXMeasCpxBox(QWidget* Parent = nullptr);
  ~TXMeasCpxBox() override;

  TMsgOutEvent MsgOut;

  void LoadDef(const std::string& Text);
  bool HasItems() const { return List.Count() > 0; }
  void ShowData(bool Ok, const std::string* Stream);
  int ColumnCount() const { return FColumnCount; }
  // 1 to 5; other values are ignored.
  void SetColumnCount(int V);
  TDisplCaptionMode DisplCaptionMode() const { return List.CaptionMode; }
  void SetDisplCaptionMode(TDisplCaptionMode M);
  bool TreeVisible() const;
  void SetTreeVisible(bool V);
  int TreeWidth() const;
  void SetTreeWidth(int W);
  void SetEditFont(const QFont& F);
  void SetLabelFont(const QFont& F);
  void SetTreeFont(const QFont& F);
  void SetCustConfIniName(const std::string& Name);
  void Relayout();
  // Toggles a view's Shown (a group sets all its children), as a click on its icon.
  void ToggleShown(TGraphBase& View);
  TMyPanel* PanelOf(const TGraphBase& View) const;
  QTreeWidgetItem* NodeOf(const TGraphBase& View) const;

  QTreeWidget* Tree;
  QSplitter* Client;
  std::array<QScrollArea*, 5> Boxes{};
  QMenu* ColumnMenu;
  TGraphList List;
  TMeasDefinition Definition;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  void Rebuild(const std::string& Text);
  // The tree as wide as its labels (up to half the panel) until a width is chosen.
  void FitTree();
  void ArrangeColumns();
  void UpdateImages();

  QSplitter* FSplitter;
  bool FTreeWidthSet = false;  // a stored width holds; otherwise the tree fits its labels
  std::array<QVBoxLayout*, 5> FBoxLayouts{};
  int FColumnCount = 5;
  QFont FLabelFont, FEditFont;
  std::string FCustConfIniName;
  std::map<const TGraphBase*, TMyPanel*> FPanels;
  std::map<const TGraphBase*, QTreeWidgetItem*> FNodes;
};

// The panel's language group (texts of its configuration pages, kept for translators).
void InitMeasCpxBox();

}  // namespace corvanta
