#pragma once
// The message pane: a read-only text box that shows the program's and the drivers'
// messages in colour by level, side buttons (hide, clear, log on and off), a context
// menu, a log file with rotating backups, and the pipe through which driver code on
// any thread writes its messages. Knows nothing of the window that holds it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QTextCharFormat>
#include <QWidget>

#include "PaneLog.h"
#include "PanePipe.h"
#include "PaneText.h"
#include "QtMessageTarget.h"

class QMenu;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace corvanta {

class TGuiTimer;

constexpr uint32_t WM_PANE_VISCHANGED = 0x400;
constexpr uint32_t WM_PANE_DRAIN = 0x401;

class TExtMemo : public QWidget {
public:
  explicit TExtMemo(QWidget* Parent = nullptr);
  ~TExtMemo() override;

  // A piece of text in the pane's markup; an unended last line stays open and the
  // next piece continues it.
  void AddText(const std::string& Text);
  // One line at a level 0 (normal) ... 3 (error, which also shows the pane); other
  // levels keep the current colour.
  void AddLevelLine(int Level, const std::string& Text);
  // One line in the current colour (or the open line continued).
  void AddLine(const std::string& Text);
  // A side button under the others.
  QToolButton* AddButton(const QString& Caption, const QString& Hint, std::function<void()> OnClick);
  void Clear();

  // The pipe's write end for the drivers; -1 when it could not be made.
  int PipeWriteHandle() const { return FRider ? FRider->WriteHandle() : -1; }
  // Bytes the reader took from the pipe so far.
  uint64_t PipeReceived() const { return FRider ? FRider->Received() : 0; }
  // Shows what waits in the ring buffer (WM_PANE_DRAIN).
  void Drain();

  std::function<void(TExtMemo& Sender, bool Visible)> OnVisChange;
  std::string LogFileName() const { return FLog.LogFileName; }
  void SetLogFileName(const std::string& Name) { FLog.LogFileName = Name; }
  bool Logging() const { return FLogging; }
  void SetLogging(bool Value);
  bool LogOpen() const { return FLog.IsOpen(); }
  int64_t MaxLogFileSize() const { return FLog.MaxLogFileSize; }
  void SetMaxLogFileSize(int64_t Value) { FLog.MaxLogFileSize = Value; }
  int LogHistoryDeep() const { return FLog.LogHistoryDeep; }
  void SetLogHistoryDeep(int Value) { FLog.LogHistoryDeep = Value; }
  // For tests: a fixed time stamp in the log.
  void SetLogTimeStamp(std::function<std::string()> Stamp) { FLog.TimeStamp = std::move(Stamp); }
  bool AutoShow = false;
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  bool DebugOn = true;
  // Set at the first showing; before it nothing scrolls and AutoShow waits (the
  // pipe's text is shown and logged all the same; an error line shows the pane).
  bool Ready() const { return FReady; }

  QPlainTextEdit* TextBox() const { return FTextBox; }
  QToolButton* LogButton() const { return FLogButton; }
  QMenu* ContextMenu() const { return FMenu; }
  // The text box's text, as a plain text edit gives it.
  QString toPlainText() const;
  // The character format a level paints with.
  static QTextCharFormat LevelFormat(int Level);
  // The texts of the side buttons and the menu from the language.
  void RefreshTexts();
  // The font dialog of the context menu (Apply applies at once).
  void ChooseFont();

  static constexpr int kBufferSize = 65536;
  static constexpr int kMaxLines = 5000;
  static constexpr int kTrimLines = 20;
  static constexpr int kContinueLimit = 200;

protected:
  bool event(QEvent* Event) override;

private:
  void WndProc(TGuiMessage& Message);
  void TrimLines();
  void ScrollToEnd();
  void SayDropped();
  void WriteLog(const std::string& Text, bool NewLine);
  void OpenLog();
  void ApplyFont(const QFont& Font);

  TCircularBuffer FBuffer{kBufferSize};
  TPaneTextParser FParser;
  TPaneLog FLog;
  TQtMessageTarget FTarget;
  std::unique_ptr<TGuiTimer> FFlushTimer;
  QWidget* FSidePanel;
  QVBoxLayout* FSideLayout;
  QPlainTextEdit* FTextBox;
  QToolButton* FHideButton;
  QToolButton* FClearButton;
  QToolButton* FLogButton;
  QMenu* FMenu;
  QTextCharFormat FFormat;
  bool FLogging = false;
  bool FFlat = false;
  bool FLineOpen = false;
  bool FInUpdate = false;
  std::atomic<bool> FReady{false};
  std::atomic<bool> FDrainPosted{false};
  std::unique_ptr<TPipeRider> FRider;  // last: its thread may post at once
};

// Start-up of the unit: its version line and the language group "TExtMemo".
void InitExtMemo();

}  // namespace corvanta
