#pragma once
// The task-list window of a device: its job queue, refreshed every 500 ms, with the
// running job's progress; the user cancels the running job or drops queued ones.
#include <cstdint>
#include <string>
#include <vector>

#include "GuiTimer.h"
#include "TrvkParent.h"

class QAction;
class QTreeWidget;

namespace corvanta {

class TXWorkList;

// One row of the list: the job it stands for and its texts.
struct TTaskRow {
  int32_t Id = 0;
  std::string Caption;
  std::string Progress;  // "%.2f" while the job runs, else empty
  std::string Command;
};

// Brings Rows up to the queue: rows of jobs no longer queued go, listed jobs get their
// progress again (captions and commands stay as first listed), new jobs are appended
// in queue order.
void UpdateTaskRows(std::vector<TTaskRow>& Rows, const TXWorkList& Queue);

class TActionListForm : public TTrvkParentForm {
public:
  explicit TActionListForm(QWidget* Parent = nullptr);
  // The size a new window opens with, before its class has a remembered one.
  QSize sizeHint() const override { return {440, 240}; }

  void GetCaption(std::string& Caption) override;
  std::string_view LayoutClassName() const override { return "TActionListForm"; }
  void AfterShow() override;
  void ApplyAppFont(const TAppFont& AppFont) override;

  // One refresh from the device's queue (the timer's tick); nothing without a device or
  // while the queue cannot be read.
  void Timer1Timer();
  // Cancels the running job (the driver gets CANCEL=1).
  void DelCurrJobActExecute();
  // Drops the selected jobs that are still waiting; a job that has started runs on.
  void DelJobsActExecute();
  // Cancelling needs a row, dropping more than one.
  void UpdateActions();
  const std::vector<TTaskRow>& Rows() const { return FRows; }

  QAction* DelCurrJobAct;
  QAction* DelJobsAct;
  QTreeWidget* ActionListView;
  TGuiTimer Timer1;

private:
  void ShowRows();
  std::vector<TTaskRow> FRows;
};

// Start-up: the language group "ActionListUnit" and the window kind of the task-list
// action.
void InitActionListForm();

}  // namespace corvanta
