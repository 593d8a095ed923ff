/*
 * Shows coloured messages in a text box and copies them to a log file, fed from two sides. The
 * program's own text runs on the GUI thread through AddText, AddLevelLine and AddLine, which
 * paints the line and then hands it to WriteLog. Driver bytes arrive on the pipe's reader thread:
 * LogPipePiece logs them there, and a posted message makes Drain show them later with FFromPipe
 * set, so that they are not logged twice. FLogLock guards the log and what the reader thread
 * shares with the GUI thread. It must be released before a line is added, because AddLine can take
 * it again and the mutex is not recursive.
 */
#include "ExtMemo.h"

#include "AccessibleNames.h"

#include "CorvantaApplication.h"

#include <utility>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include "Cp1250.h"
#include "DialogService.h"
#include "FormatText.h"
#include "GuiConvert.h"
#include "ReadableColour.h"
#include "GuiTimer.h"
#include "Language.h"
#include "ModuleVersions.h"

namespace corvanta {

namespace {
constexpr std::string_view kGroup = "TExtMemo";
constexpr int kDrainPiece = 4096;
constexpr int kFlushMs = 5000;
// Colours as blue-green-red values.
constexpr int32_t kLevelColours[] = {0x000000, 0x008000, 0xFF0000, 0x0000FF};

QString Text(std::string_view Key) { return ToQ(LangText(kGroup, Key)); }

// A line as the text box shows it and the log keeps it: every character below 32 a ".".
std::string ShownLine(std::string Text) {
  // The cast matters where char is signed: the bytes of a UTF-8 letter such as 0xC4 0x85 would be
  // negative, count as below 32 and turn into dots. A tab or a line break does become a dot, so
  // the result stays one line.
  for (char& c : Text)
    if (static_cast<unsigned char>(c) < 32) c = '.';
  return Text;
}
}  // namespace

// Reads the palette at each call, so text already inserted keeps the colours it was given while
// later lines follow a changed scheme.
QTextCharFormat TExtMemo::LevelFormat(int Level) {
  QTextCharFormat format;
  // A plain line has the scheme's text; a level's colour is made readable on the scheme's
  // background (black vanished on a dark one).
  const QPalette scheme = QApplication::palette();
  // Levels outside 1 to 3 fall back to 0, which also keeps the index within the table. With the
  // red part in the low byte, 1 is green, 2 is blue and 3 is red.
  const int level = Level >= 1 && Level <= 3 ? Level : 0;
  format.setForeground(level == 0 ? scheme.color(QPalette::Text)
                                  : ReadableOn(ToQColor(kLevelColours[level]), scheme.color(QPalette::Base)));
  format.setFontWeight(Level == 3 ? QFont::Bold : QFont::Normal);
  return format;
}

TExtMemo::TExtMemo(QWidget* Parent)
    : QWidget(Parent), FTarget([this](TGuiMessage& m) { WndProc(m); }) {
  // The language group must exist before RefreshTexts asks for its texts; the check keeps a second
  // pane from registering it again.
  if (!GlobDictionary().Find(kGroup)) InitExtMemo();
  setObjectName("ExtMemo");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FSidePanel = new QWidget(this);
  FSidePanel->setObjectName("SidePanel");
  FSidePanel->setFixedWidth(24);
  FSideLayout = new QVBoxLayout(FSidePanel);
  FSideLayout->setContentsMargins(3, 4, 3, 4);
  FSideLayout->setSpacing(2);
  // The stretch stays the last item of the layout: AddButton inserts before it, which keeps the
  // buttons packed at the top.
  FSideLayout->addStretch(1);
  layout->addWidget(FSidePanel);

  // The hints are left empty because RefreshTexts sets them, here at construction and again at
  // each language change.
  FHideButton = AddButton("X", {}, [this] { hide(); });
  FClearButton = AddButton("C", {}, [this] { Clear(); });
  FLogButton = AddButton("L", {}, {});
  FLogButton->setCheckable(true);
  // Toggled rather than clicked: a screen reader toggles the button without a click.
  QObject::connect(FLogButton, &QToolButton::toggled, this, Guarded([this](bool On) { SetLogging(On); }));

  FMenu = new QMenu(this);
  // RefreshTexts finds these items by position, so their order must match its list of keys.
  auto addItem = [this](const char* name, QKeySequence key, std::function<void()> fn) {
    QAction* a = FMenu->addAction(name);
    a->setObjectName(name);
    a->setShortcut(key);
    // The keys act only while the focus is in the pane, so Ctrl+C in another part of the window is
    // not taken over.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(a, &QAction::triggered, this, Guarded(std::move(fn)));
    addAction(a);  // the shortcuts work without the menu open
  };
  addItem("Copy", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { FTextBox->copy(); });
  addItem("SelectAll", QKeySequence(Qt::CTRL | Qt::Key_A), [this] { FTextBox->selectAll(); });
  addItem("Clear", QKeySequence(Qt::CTRL | Qt::Key_X), [this] { Clear(); });
  addItem("Fonts", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { ChooseFont(); });

  FTextBox = new QPlainTextEdit(this);
  FTextBox->setObjectName("TextBox");
  FTextBox->setReadOnly(true);
  // With undo on, the document would keep the lines that TrimLines removes, and memory would grow
  // with the traffic.
  FTextBox->setUndoRedoEnabled(false);
  FTextBox->setLineWrapMode(QPlainTextEdit::NoWrap);
  FTextBox->setFocusPolicy(Qt::ClickFocus);
  FTextBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font("Courier", 10);
  font.setStyleHint(QFont::TypeWriter);
  FTextBox->setFont(font);
  FTextBox->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(FTextBox, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& p) { FMenu->popup(FTextBox->viewport()->mapToGlobal(p)); });
  layout->addWidget(FTextBox, 1);
  FFormat = LevelFormat(0);
  RefreshTexts();

  FFlushTimer = std::make_unique<TGuiTimer>();
  FFlushTimer->SetInterval(kFlushMs);
  FFlushTimer->OnTimer = [this] {
    std::lock_guard lock(FLogLock);
    FLog.Flush();
  };

  // Reader thread: only the buffer and a message; one drain message waits at a time.
  // The drain runs whether the pane shows or not: the log takes every line as it
  // comes, and an error line shows a hidden pane.
  // The log takes each piece on the reader thread before the buffer, which may drop it.
  FRider = std::make_unique<TPipeRider>(
      FBuffer,
      [this] {
        // Only the call that turns the flag from false to true posts. A burst of pieces thus
        // queues a single message, until Drain clears the flag.
        if (!FDrainPosted.exchange(true)) FTarget.PostMessage(WM_PANE_DRAIN, 0, 0);
      },
      [this](std::string_view Piece) { LogPipePiece(Piece); });
}

TExtMemo::~TExtMemo() {
  {
    // The log is closed first, so a piece that still arrives finds it closed and writes nothing.
    // The lock is released before the reader is ended, as its thread may be waiting for it in
    // LogPipePiece.
    std::lock_guard lock(FLogLock);
    TakeLogTexts();
    FLog.Close();
  }
  // The reader goes before the target, because its thread posts to that target.
  FRider.reset();
  FTarget.Close();
}

std::string TExtMemo::LogFileName() const {
  // The reader thread uses the same FLog, so these accessors lock and hand out copies rather than
  // references into it.
  std::lock_guard lock(FLogLock);
  return FLog.LogFileName;
}

void TExtMemo::SetLogFileName(const std::string& Name) {
  std::lock_guard lock(FLogLock);
  FLog.LogFileName = Name;
}

bool TExtMemo::LogOpen() const {
  std::lock_guard lock(FLogLock);
  return FLog.IsOpen();
}

int64_t TExtMemo::MaxLogFileSize() const {
  std::lock_guard lock(FLogLock);
  return FLog.MaxLogFileSize;
}

void TExtMemo::SetMaxLogFileSize(int64_t Value) {
  std::lock_guard lock(FLogLock);
  FLog.MaxLogFileSize = Value;
}

int TExtMemo::LogHistoryDeep() const {
  std::lock_guard lock(FLogLock);
  return FLog.LogHistoryDeep;
}

void TExtMemo::SetLogHistoryDeep(int Value) {
  std::lock_guard lock(FLogLock);
  FLog.LogHistoryDeep = Value;
}

void TExtMemo::SetLogTimeStamp(std::function<std::string()> Stamp) {
  std::lock_guard lock(FLogLock);
  FLog.TimeStamp = std::move(Stamp);
}

void TExtMemo::RefreshTexts() {
  FHideButton->setToolTip(Text("KEY_HIDE"));
  FClearButton->setToolTip(Text("KEY_CLEAR"));
  FLogButton->setToolTip(Text("KEY_LOG_ON"));
  // The one-letter buttons read as their hints.
  for (QToolButton* b : {FHideButton, FClearButton, FLogButton}) SetAccessibleLabel(*b, b->toolTip());
  const char* keys[] = {"KEY_COPY", "KEY_SELECT_ALL", "KEY_MENU_CLEAR", "KEY_FONTS"};
  QList<QAction*> items = FMenu->actions();
  // Items that others appended to the menu after these four keep their own texts.
  for (int i = 0; i < items.size() && i < 4; ++i) items[i]->setText(Text(keys[i]));
  // The log's texts are stored as copies, so the reader thread can use them without asking the
  // dictionary.
  std::lock_guard lock(FLogLock);
  TakeLogTexts();
}

QToolButton* TExtMemo::AddButton(const QString& Caption, const QString& Hint, std::function<void()> OnClick) {
  auto* button = new QToolButton(FSidePanel);
  button->setText(Caption);
  button->setObjectName("Button" + Caption);
  button->setFixedSize(18, 18);
  button->setAutoRaise(FFlat);
  button->setFocusPolicy(Qt::NoFocus);
  if (!Hint.isEmpty()) button->setToolTip(Hint);
  if (OnClick) QObject::connect(button, &QToolButton::clicked, this, Guarded(std::move(OnClick)));
  // The index is that of the final stretch: with three buttons the count is 4, and the new button
  // goes in at 3, below the others.
  FSideLayout->insertWidget(FSideLayout->count() - 1, button);
  return button;
}

void TExtMemo::SetFlat(bool Value) {
  FFlat = Value;
  for (QToolButton* b : FSidePanel->findChildren<QToolButton*>()) b->setAutoRaise(Value);
}

QString TExtMemo::toPlainText() const { return FTextBox->toPlainText(); }

void TExtMemo::Clear() {
  FTextBox->clear();
  // The next text must start a line of its own, as the line it would have continued is gone.
  FLineOpen = false;
}

// ---- showing text -----------------------------------------------------------------

void TExtMemo::AddText(const std::string& Text) {
  // Keeps AddLine from scrolling after each line; one scroll at the end serves the whole piece.
  FInUpdate = true;
  QTextCursor cursor(FTextBox->document());
  cursor.beginEditBlock();
  try {
    FParser.Feed(Text, [this](const TPaneLine& line, bool ended) {
      AddLevelLine(PaneLevel(line.Severity), line.Text);
      // Has to follow AddLevelLine, since AddLine closes the line. After "ab" without an end the
      // flag stays true, and a following "cd" with an end completes the line as "abcd".
      FLineOpen = !ended;
    });
  } catch (...) {
    // Both states are undone before the exception travels on: a flag left set would stop AddLine
    // from scrolling, and an edit block left open would never be completed.
    FInUpdate = false;
    cursor.endEditBlock();
    throw;
  }
  FInUpdate = false;
  TrimLines();
  cursor.endEditBlock();
  ScrollToEnd();
}

void TExtMemo::AddMessage(const TPaneMessage& Message) { AddText(PaneLine(Message)); }

void TExtMemo::AddLevelLine(int Level, const std::string& Text) {
  // The format stays in FFormat, so a later AddLine or a line at another level is painted with it
  // too.
  if (Level >= 0 && Level <= 3) FFormat = LevelFormat(Level);
  if (Level == 3) show();
  AddLine(ShownLine(Text));
}

void TExtMemo::AddLine(const std::string& Text) {
  TrimLines();
  // Taken before the flag is reset below. The log goes by this value even when the box starts a
  // new block at the length limit or DebugOn is off.
  bool newLine = !FLineOpen;
  if (DebugOn) {
    QTextDocument* doc = FTextBox->document();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    // An open line is continued only while its block is shorter than 200 characters: at 199 one
    // more piece is joined, at 200 the piece starts a new block. This bounds the length of a line
    // that never ends.
    bool continued = FLineOpen && !doc->isEmpty() && doc->lastBlock().text().size() < kContinueLimit;
    // An empty document already has one empty block; inserting another would leave a blank first
    // line.
    if (!continued && !doc->isEmpty()) cursor.insertBlock(QTextBlockFormat(), FFormat);
    cursor.insertText(ToQ(Text), FFormat);
    if (continued) {
      // A marker anywhere in a line colours all of it, also the part shown before.
      cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
      cursor.setCharFormat(FFormat);
    }
  }
  FLineOpen = false;
  if (!FFromPipe) WriteLog(Text, newLine);
  if (!FInUpdate) ScrollToEnd();
}

void TExtMemo::TrimLines() {
  QTextDocument* doc = FTextBox->document();
  if (doc->blockCount() <= kMaxLines) return;
  QTextCursor cursor(doc);
  cursor.movePosition(QTextCursor::Start);
  // Removes 20 lines at once, so trimming is not repeated for each new line: 5001 blocks become
  // 4981, and the next cut comes 20 lines later.
  cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, kTrimLines);
  cursor.removeSelectedText();
}

void TExtMemo::ScrollToEnd() {
  if (!FReady) return;
  QScrollBar* bar = FTextBox->verticalScrollBar();
  bar->setValue(bar->maximum());
  if (AutoShow && isHidden()) show();
}

void TExtMemo::Drain() {
  // Cleared before reading. Bytes that arrive during the loop then post a new message; if it were
  // cleared afterwards, bytes coming just after the last read could wait unshown until more
  // traffic came.
  FDrainPosted = false;
  char piece[kDrainPiece];
  // The pipe's text is in the log already, taken as it came.
  FFromPipe = true;
  try {
    ShowLogNotes();
    SayDropped();
    while (size_t n = FBuffer.Read(piece, sizeof piece)) {
      // A piece may end anywhere, because Cp1250 uses one byte per character and no cut can split
      // one. Dropped bytes are checked after each piece, as the writers go on during the drain.
      AddText(Cp1250ToUtf8(std::string_view(piece, n)));
      SayDropped();
    }
  } catch (...) {
    // The text still waiting is discarded and the exception goes no further, so FFromPipe is reset
    // below in this case too.
    FBuffer.Clear();
    SayDropped();
  }
  FFromPipe = false;
}

void TExtMemo::SayDropped() {
  // The writers outran the drain and the buffer lost its oldest bytes: said in the
  // pane, on a line of its own, before what is left of the text. The log has them all.
  const uint64_t dropped = FBuffer.TakeDropped();
  if (dropped == 0) return;
  // The lost bytes may have held the end of the current line, so what follows must not be joined
  // to the half-read one.
  FParser.Reset();
  FLineOpen = false;
  const std::string text = FormatText(LangText(kGroup, "KEY_LOST"), {dropped});
  // The notice is for the pane only. The old value is put back afterwards, which in a drain is
  // already true.
  const bool fromPipe = std::exchange(FFromPipe, true);
  AddLevelLine(2, text);
  FFromPipe = fromPipe;
  FFormat = LevelFormat(0);
}

// ---- log ------------------------------------------------------------------------------

void TExtMemo::SetLogging(bool Value) {
  // The button's toggle comes back here: the state is set first, so it finds it set.
  const bool changed = Value != FLogging;
  FLogging = Value;
  FLogButton->setChecked(Value);
  // When a call from the program changes the state, setChecked re-enters this method; the inner
  // call sees no change and returns here, so the log is opened or closed once.
  if (!changed) return;
  if (Value) {
    OpenLog();
  } else {
    std::lock_guard lock(FLogLock);
    TakeLogTexts();
    FLog.Close();
    FLogLast = TLogWriter::None;
  }
}

// Called on the GUI thread only. LogPipePiece, on the reader thread, relies on the texts stored
// here.
void TExtMemo::TakeLogTexts() {
  FLog.StopText = LangText(kGroup, "KEY_STOP_LOGGING");
  FLogStartText = LangText(kGroup, "KEY_STARTING_LOG");
}

void TExtMemo::OpenLog() {
  std::string error, name;
  bool opened;
  {
    std::lock_guard lock(FLogLock);
    TakeLogTexts();
    opened = FLog.Open(error);
    FLogLast = TLogWriter::None;
    name = FLog.LogFileName;
  }
  if (!opened) {
    AddLevelLine(3, error);
    return;
  }
  // Added after the lock is released. AddLine both shows the line and writes it to the log just
  // opened.
  AddLine(LangText(kGroup, "KEY_STARTING_LOG") + " " + name);
}

TPaneLog::TWriteResult TExtMemo::LogLocked(const std::string& Text, TLogWriter Writer, bool Continues,
                                           std::string& Error) {
  // A line left open continues only in its own writer's next piece: the other's line in
  // between would be cut apart.
  const bool newLine = !Continues || FLogLast != Writer;
  const TPaneLog::TWriteResult r = FLog.Write(Text, newLine, Error);
  // Example: the pipe leaves "ab" open, the program logs a line, then the pipe sends "cd". The
  // last writer is now Program, so "cd" starts a new line. After a rotation or a failure there is
  // no last writer, and whatever comes next starts afresh.
  FLogLast = r == TPaneLog::wrWritten ? Writer : TLogWriter::None;
  return r;
}

void TExtMemo::WriteLog(const std::string& Text, bool NewLine) {
  std::string error, name;
  TPaneLog::TWriteResult r;
  {
    std::lock_guard lock(FLogLock);
    if (!FLog.IsOpen()) return;
    TakeLogTexts();
    r = LogLocked(Text, TLogWriter::Program, !NewLine, error);
    name = FLog.LogFileName;
  }
  // The result is handled outside the lock, because the lines added here come back into this
  // method through AddLine.
  switch (r) {
    case TPaneLog::wrWritten:
      break;
    case TPaneLog::wrRotated:
      AddLine(LangText(kGroup, "KEY_STARTING_LOG") + " " + name);
      break;
    case TPaneLog::wrFailed:
      // The log is closed now; the pane keeps its text and says why.
      FLogging = false;
      // FLogging is already false, so the toggle this causes finds no change in SetLogging and
      // does not close the log again.
      FLogButton->setChecked(false);
      AddLevelLine(3, error);
      break;
  }
}

void TExtMemo::LogPipePiece(std::string_view Piece) {
  std::lock_guard lock(FLogLock);
  // The log has a parser of its own because it sees every byte, while FParser sees only what the
  // buffer kept and is reset after a loss.
  FLogParser.Feed(Cp1250ToUtf8(Piece), [this](const TPaneLine& Line, bool Ended) {
    const bool continues = FPipeLineOpen;
    // Updated even while no log is open, so the state is right when logging starts in the middle
    // of a line.
    FPipeLineOpen = !Ended;
    if (!FLog.IsOpen()) return;
    std::string error;
    switch (LogLocked(ShownLine(Line.Text), TLogWriter::Pipe, continues, error)) {
      case TPaneLog::wrWritten:
        break;
      case TPaneLog::wrRotated: {
        // The new log starts with its line, as one opened by the user; the pane shows it.
        const std::string start = FLogStartText + " " + FLog.LogFileName;
        // Written with no writer, so the pipe's next piece cannot continue the start line.
        if (LogLocked(start, TLogWriter::None, false, error) == TPaneLog::wrFailed)
          FLogNotes.push_back({3, error, true});
        // Widgets belong to the GUI thread, so the message is only queued here; the next Drain
        // shows it through ShowLogNotes.
        FLogNotes.push_back({0, start, false});
        break;
      }
      case TPaneLog::wrFailed:
        FLogNotes.push_back({3, error, true});
        break;
    }
  });
}

void TExtMemo::ShowLogNotes() {
  std::vector<TLogNote> notes;
  {
    std::lock_guard lock(FLogLock);
    // Swapping empties the shared list under a short lock, and the notes are then shown without
    // it. Drain calls this with FFromPipe set, so the start line, already in the log, is not
    // written a second time.
    notes.swap(FLogNotes);
  }
  for (const TLogNote& n : notes) {
    if (n.Failed) {
      FLogging = false;
      FLogButton->setChecked(false);
    }
    // A note takes a line of its own and must not be joined to pipe text left open.
    FParser.Reset();
    FLineOpen = false;
    AddLevelLine(n.Level, n.Text);
    FFormat = LevelFormat(0);
  }
}

// ---- font -----------------------------------------------------------------------------

void TExtMemo::ApplyFont(const QFont& Font) {
  QTextCursor cursor = FTextBox->textCursor();
  if (!cursor.hasSelection()) {
    FTextBox->setFont(Font);
    return;
  }
  QTextCharFormat format;
  format.setFont(Font);
  // Merging replaces the font of the selected text but keeps its colour. Without a selection the
  // font goes to the whole box, above.
  cursor.mergeCharFormat(format);
}

void TExtMemo::ChooseFont() {
  QTextCursor cursor = FTextBox->textCursor();
  QFont initial = cursor.hasSelection() ? cursor.charFormat().font() : FTextBox->font();
  QFontDialog dialog(initial, this);
  // Qt's own dialog is asked for because its button box can be found and given an Apply button; a
  // native one need not have it.
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
    QPushButton* apply = box->addButton(QDialogButtonBox::Apply);
    QObject::connect(apply, &QPushButton::clicked, this, [this, &dialog] { ApplyFont(dialog.currentFont()); });
  }
  if (DialogService().ShowModal(dialog) == QDialog::Accepted) ApplyFont(dialog.selectedFont());
}

// ---- window ---------------------------------------------------------------------------

bool TExtMemo::event(QEvent* Event) {
  bool result = QWidget::event(Event);
  switch (Event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
      // Posted rather than called, so OnVisChange runs after the show or hide has finished.
      FTarget.PostMessage(WM_PANE_VISCHANGED, 0, 0);
      break;
    case QEvent::Show:
      FReady = true;  // from now on text scrolls into view and AutoShow shows the pane
      break;
    case QEvent::LanguageChange:
      RefreshTexts();
      break;
    default:
      break;
  }
  return result;
}

void TExtMemo::WndProc(TGuiMessage& Message) {
  switch (Message.Msg) {
    case WM_PANE_DRAIN:
      Drain();
      break;
    case WM_PANE_VISCHANGED:
      // The visibility is read when the message is handled, so after a quick hide and show both
      // calls may report the final state.
      if (OnVisChange) OnVisChange(*this, !isHidden());
      FLogButton->setChecked(FLogging);
      break;
    default:
      break;
  }
}

void InitExtMemo() {
  RegisterModuleVersion("$Id: ExtMemo.cpp message pane $");
  TXLangGroup* g = GlobDictionary().AddGroup(kGroup);
  g->AddItem("KEY_HIDE", "Ukryj");
  g->AddItem("KEY_CLEAR", "CLEAR");
  g->AddItem("KEY_MENU_CLEAR", "CLEAR");
  g->AddItem("KEY_LOG_ON", "Zapisuj komunikaty do pliku Log");
  g->AddItem("KEY_COPY", "Kopiuj");
  g->AddItem("KEY_SELECT_ALL", "Zaznacz wszystko");
  g->AddItem("KEY_FONTS", "Czcionki");
  g->AddItem("KEY_STARTING_LOG", "*** Załączenie logowania do pliku:");
  g->AddItem("KEY_STOP_LOGGING", "*** Koniec logowania");
  // SayDropped puts the number of lost bytes in place of %u, so a translation must keep that
  // placeholder.
  g->AddItem("KEY_LOST", "*** Utracono %u bajtów komunikatów: przychodziły szybciej, niż można je było pokazać");
}

}  // namespace corvanta
