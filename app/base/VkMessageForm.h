#pragma once
// A child window that shows a text file or a two-column list; Esc closes it.
#include <string>

#include "InfoList.h"
#include <QToolBar>  // before SmartMDIChildForm.h, whose inline ChildToolBar() needs it

#include "SmartMDIChildForm.h"

class QPlainTextEdit;

namespace corvanta {

class TVkMessage : public TSmartMDIChildForm {
public:
  explicit TVkMessage(QWidget* Parent = nullptr);

  void SetCaption(const std::string& Text);
  void AddInfo(const std::string& Caption, const std::string& Value) { FInfoList.Add(Caption, Value); }
  // The memo shows the list, each caption padded with dots to the longest.
  void ShowInfo();
  // Caption := FileName, the memo shows the file's text. A file that cannot be read
  // throws EFileError and leaves the memo empty.
  void ShowFile(const std::string& FileName);
  const TInfoList& InfoList() const { return FInfoList; }

  QPlainTextEdit* InfoMemo;

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  TInfoList FInfoList;
};

}  // namespace corvanta
