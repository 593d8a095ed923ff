#pragma once
// The message pane: a read-only text box that shows the program's and the drivers'
// messages in colour by level, side buttons (hide, clear, log on and off), a context
// menu, a log file with rotating backups, and the pipe through which driver code on
// any thread writes its messages. Knows nothing of the window that holds it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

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
  // A message of the program's own as one line, at its severity: shown and logged as
  // the same message through the pipe is, whatever its texts hold.
  void AddMessage(const TPaneMessage& Message);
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
  // The log takes every line of the pipe on the reader thread, as it arrives, whatever
  // the text box can show; the program's own lines as they are shown.
  std::string LogFileName() const;
  void SetLogFileName(const std::string& Name);
  bool Logging() const { return FLogging; }
  void SetLogging(bool Value);
  bool LogOpen() const;
  int64_t MaxLogFileSize() const;
  void SetMaxLogFileSize(int64_t Value);
  int LogHistoryDeep() const;
  void SetLogHistoryDeep(int Value);
  // For tests: a fixed time stamp in the log.
  void SetLogTimeStamp(std::function<std::string()> Stamp);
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
  // The reader thread's part: each line of a pipe piece into the log.
  void LogPipePiece(std::string_view Piece);
  // Who wrote the log's last line: only its own writer continues a line left open.
  enum class TLogWriter { None, Pipe, Program };
  // Under FLogLock: Text as a line of Writer's, continuing its open line when Continues.
  TPaneLog::TWriteResult LogLocked(const std::string& Text, TLogWriter Writer, bool Continues, std::string& Error);
  // Under FLogLock: the texts the log writes itself, in the current language.
  void TakeLogTexts();
  // What the reader thread's logging has to show: a new log's first line, a log that failed.
  void ShowLogNotes();
  void OpenLog();
  void ApplyFont(const QFont& Font);

  TCircularBuffer FBuffer{kBufferSize};
  TPaneTextParser FParser;
  // The log and what the reader thread keeps of it, shared with the main thread.
  mutable std::mutex FLogLock;
  TPaneLog FLog;
  TPaneTextParser FLogParser;        // the pipe's text as the log reads it (reader thread)
  bool FPipeLineOpen = false;        // the pipe's last piece left its line open
  TLogWriter FLogLast = TLogWriter::None;
  std::string FLogStartText;         // KEY_STARTING_LOG, for a log rotated on the reader thread
  struct TLogNote {
    int Level;
    std::string Text;
    bool Failed;  // the log could not be written and is closed
  };
  std::vector<TLogNote> FLogNotes;   // for the main thread to show
  bool FFromPipe = false;            // the drained text is logged already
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
