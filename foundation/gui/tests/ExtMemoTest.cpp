/*
 * Exercises the message pane TExtMemo and the ring buffer TCircularBuffer. Text reaches the pane
 * directly through AddText or AddMessage, or through a pipe that a reader thread empties, after
 * which the window's event loop brings it into the text box. Tests that use the pipe therefore
 * wait with the event loop running before they look at the pane. The same lines go to a log file,
 * where a fixed time stamp makes the contents comparable byte for byte. Other tests cover showing
 * and hiding, trimming, log rotation, failing log files, accessibility, colours and the font
 * dialog.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QPushButton>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <set>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ReadableColour.h"
#include "ExtMemo.h"
#include "Language.h"
#include "PanePipe.h"
#include "ScriptedDialogService.h"
#include "TestFiles.h"
#include "GuiImages.h"
#include "TempFolder.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

// A text block is one line of the pane. An empty document still has one block, so it gives one
// empty string, not an empty vector.
std::vector<std::string> Lines(const TExtMemo& Pane) {
  std::vector<std::string> lines;
  for (QTextBlock b = Pane.TextBox()->document()->begin(); b.isValid(); b = b.next())
    lines.push_back(b.text().toStdString());
  return lines;
}

// The level a block's last character is painted with, by its format.
int LevelOf(const QTextBlock& Block) {
  // Each fragment overwrites f, so the last one decides and differing formats earlier in the line
  // go unnoticed.
  QTextCharFormat f;
  for (auto it = Block.begin(); !it.atEnd(); ++it) f = it.fragment().charFormat();
  // Colour and weight must both match. The -1 for no match equals no level, so a comparison with
  // an expected level fails.
  for (int level = 0; level <= 3; ++level) {
    QTextCharFormat want = TExtMemo::LevelFormat(level);
    if (f.foreground().color() == want.foreground().color() && f.fontWeight() == want.fontWeight()) return level;
  }
  return -1;
}

// A partial write counts as a failure. The fatal assertion leaves only this function, so the
// calling test goes on after it.
void WritePipe(int Fd, const std::string& Text) { ASSERT_EQ(write(Fd, Text.data(), Text.size()), ssize_t(Text.size())); }

}  // namespace

// ---- ring buffer ---------------------------------------------------------------------

TEST(CircularBuffer, KeepsTheNewestSizeMinusOneBytesAndReadsAcrossTheWrap) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Writes;  // "-N": read N bytes in between
    std::string Expected;             // what a final full read gives
    uint64_t Dropped;                 // bytes the writes overwrote
  };
  // A buffer of 8 holds 7 bytes. Writing the 12 bytes "0123456789AB" leaves the last 7, "56789AB",
  // and counts 5 as dropped. In the wrap case 4 of 5 bytes are read first, so the remaining "e"
  // and six new bytes just fit and nothing is dropped.
  const TCase cases[] = {
      {"fits", {"abcdefg"}, "abcdefg", 0},
      {"Size - 1 readable", {"abcdefgh"}, "bcdefgh", 1},
      {"longer than Size", {"0123456789AB"}, "56789AB", 5},
      {"oldest overwritten", {"abcde", "fghij"}, "defghij", 3},
      {"read across the wrap", {"abcde", "-4", "fghijk"}, "efghijk", 0},
      {"empty after reading all", {"abc", "-3"}, "", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCircularBuffer buffer(8);
    for (const std::string& w : c.Writes) {
      if (w[0] == '-') {
        std::string skip(std::stoi(w.substr(1)), '\0');
        EXPECT_EQ(buffer.Read(skip.data(), skip.size()), skip.size());
      } else {
        buffer.Write(w.data(), w.size());
      }
    }
    char out[16];
    // The array is larger than the buffer, so a single call must return everything, also when the
    // data runs past the end of the storage.
    size_t n = buffer.Read(out, sizeof out);
    EXPECT_EQ(std::string(out, n), c.Expected);
    EXPECT_EQ(buffer.Read(out, sizeof out), 0u);
    EXPECT_EQ(buffer.TakeDropped(), c.Dropped);
    // Taking the count also resets it, so the same loss is not reported twice.
    EXPECT_EQ(buffer.TakeDropped(), 0u);
  }
}

// ---- markup --------------------------------------------------------------------------

TEST(ExtMemo, ShowsPiecesOfMarkupAsLinesWithTheirLevels) {
  // The doubled backslashes are C++ escapes: the pane receives a backslash and a letter. The
  // markers e, w and i give levels 3, 2 and 1, and a line without a marker has level 0. A real
  // line feed and a backslash followed by n both end a line.
  struct TCase {
    const char* Name;
    std::vector<std::string> Pieces;
    std::vector<std::pair<std::string, int>> Lines;
  };
  // These stand on both sides of the length limit: an open line of 199 characters is continued by
  // the next piece, one of 200 is not.
  const std::string a199(199, 'a'), a200(200, 'a');
  // In "\\eab\\ic\n" the e sets level 3 and the later i replaces it with 1, while neither marker
  // appears in the text. In the case of the split escape, the backslash ending the first piece
  // must be held back until the next piece brings its "e".
  const TCase cases[] = {
      {"line ends", {"one\ntwo\\nthree\r\n"}, {{"one", 0}, {"two", 0}, {"three", 0}}},
      {"levels", {"e\\e\\nw\\w\\ni\\i\\nplain\n"}, {{"e", 3}, {"w", 2}, {"i", 1}, {"plain", 0}}},
      {"marker anywhere, last counts", {"\\eab\\ic\n"}, {{"abc", 1}}},
      {"open line continued", {"abc", "def\n"}, {{"abcdef", 0}}},
      {"continuation has its own level", {"abc\\e", "def\\w\n"}, {{"abcdef", 2}}},
      {"level carried to the continuation", {"abc\\e", "def\n"}, {{"abcdef", 3}}},
      {"escape across pieces", {"Device: fault \\", "e and more\n"}, {{"Device: fault  and more", 3}}},
      {"199 characters continued", {a199, "b\n"}, {{a199 + "b", 0}}},
      {"200 characters start a new line", {a200, "b\n"}, {{a200, 0}, {"b", 0}}},
      {"tab and control characters", {"a\tb\x01" "c\n"}, {{"a.b.c", 0}}},
      {"backslash and x kept", {"a\\xb\n"}, {{"a\\xb", 0}}},
      {"two backslashes are one", {"a\\\\b\n"}, {{"a\\b", 0}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TExtMemo pane;
    // Pieces go in one by one, because an open line, its level and a half-received escape must
    // survive between calls. A final line end adds no empty block, which is why no expected list
    // ends with an empty line.
    for (const std::string& p : c.Pieces) pane.AddText(p);
    std::vector<std::pair<std::string, int>> got;
    for (QTextBlock b = pane.TextBox()->document()->begin(); b.isValid(); b = b.next())
      got.emplace_back(b.text().toStdString(), LevelOf(b));
    EXPECT_EQ(got, c.Lines);
  }
}

// A message keeps its severity and its text, whatever the text holds, on both roads to
// the pane: written into the pipe by the one writer of the markup and read by the
// pane's reader thread, or given to the pane as it is. The log takes the same line.
TEST(ExtMemo, AMessageKeepsItsSeverityAndItsTextThroughThePipeAndTheLog) {
  using S = TSeverity;
  struct TCase {
    TPaneMessage Message;
    std::vector<std::string> Shown;  // each at the message's level
  };
  // A source that is not empty is put before the text with a colon and a space. A line feed in the
  // source becomes a space, a carriage return is dropped and a tab shows as a dot. Backslashes
  // come through unchanged, even before e, w, i or n, so a message cannot change its own level.
  const TCase cases[] = {
      {{S::Info, "RX1", "Ok."}, {"RX1: Ok."}},
      {{S::Normal, "RX1", "A:\\events.log"}, {"RX1: A:\\events.log"}},
      {{S::Warning, "M:\\new\\x", "C:\\ini"}, {"M:\\new\\x: C:\\ini"}},
      {{S::Normal, "", "a device says \\e and \\w"}, {"a device says \\e and \\w"}},
      {{S::Info, "", "\\n inside, \\\\ twice"}, {"\\n inside, \\\\ twice"}},
      {{S::Error, "RX1", "two\nlines\r\nand \\more\r\n"}, {"RX1: two", "lines", "and \\more"}},
      {{S::Info, "R\nX", "a\rb"}, {"R X: ab"}},
      {{S::Warning, "", "ends with a backslash\\"}, {"ends with a backslash\\"}},
      {{S::Normal, "", "a\tb"}, {"a.b"}},
  };
  TempFolder dir;
  QWidget top;
  // The parent owns the pane, so it is destroyed together with top at the end of the test.
  auto* pane = new TExtMemo(&top);
  pane->SetLogTimeStamp([] { return std::string("STAMP"); });
  pane->SetLogFileName(dir / "pane.log");
  pane->SetLogging(true);
  top.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane->Ready(); }, 5000));
  const int fd = pane->PipeWriteHandle();
  ASSERT_GE(fd, 0);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Shown.front());
    const int count = static_cast<int>(c.Shown.size());
    std::string logged;
    // Each shown line gets its own stamp in the log. The leading line feed ties the match to the
    // start of a line.
    for (const std::string& line : c.Shown) logged += "\nSTAMP  " + line;
    for (bool piped : {true, false}) {
      // Blocks are numbered from 0, so the old block count is also the number of the first new
      // block. With only the log's start line present, before is 1 and the message begins at block
      // 1.
      const int before = pane->TextBox()->document()->blockCount();
      if (piped) WritePipe(fd, PaneLine(c.Message, TLineEnd::LineFeed));
      else pane->AddMessage(c.Message);
      // Waiting for at least count new lines and then running the loop once more lets surplus
      // lines arrive, so the exact comparison below can catch them.
      ASSERT_TRUE(QTest::qWaitFor([&] { return pane->TextBox()->document()->blockCount() >= before + count; }, 5000));
      QTest::qWait(0);
      EXPECT_EQ(pane->TextBox()->document()->blockCount(), before + count) << piped;
      QTextBlock b = pane->TextBox()->document()->findBlockByNumber(before);
      for (const std::string& line : c.Shown) {
        EXPECT_EQ(b.text().toStdString(), line) << piped;
        EXPECT_EQ(LevelOf(b), PaneLevel(c.Message.Severity)) << piped;
        b = b.next();
      }
      const std::string log = ReadAll(dir / "pane.log");
      EXPECT_TRUE(log.ends_with(logged + "\n")) << log;
    }
  }
}

TEST(ExtMemo, ErrorLineIsBoldRedAndShowsAHiddenPane) {
  QWidget top;
  auto* pane = new TExtMemo(&top);
  top.show();
  pane->hide();
  // A warning must leave the pane hidden, which shows that the error line further down is what
  // brings it back.
  pane->AddText("warn\\w\\n");
  EXPECT_TRUE(pane->isHidden());
  pane->AddText("bad\\e\\n");
  EXPECT_FALSE(pane->isHidden());
  QTextCharFormat f = pane->TextBox()->document()->lastBlock().begin().fragment().charFormat();
  EXPECT_EQ(f.foreground().color(), ReadableOn(QColor(255, 0, 0), Qt::white));  // red, readable on white
  EXPECT_EQ(f.fontWeight(), QFont::Bold);
}

TEST(ExtMemo, AutoShowShowsTheShownPaneWhenTextComes) {
  QWidget top;
  auto* pane = new TExtMemo(&top);
  pane->AutoShow = true;
  // The window is shown before the pane is hidden, so the pane has had its first showing. AutoShow
  // has no effect before that.
  top.show();
  pane->hide();
  pane->AddText("plain\n");
  EXPECT_FALSE(pane->isHidden());
}

TEST(ExtMemo, TrimsTheOldestTwentyLinesPastFiveThousand) {
  TExtMemo pane;
  std::string text;
  for (int i = 0; i < 5001; ++i) text += "line " + std::to_string(i) + "\n";
  pane.AddText(text);
  std::vector<std::string> lines = Lines(pane);
  ASSERT_EQ(lines.size(), 4981u);
  EXPECT_EQ(lines.front(), "line 20");
  EXPECT_EQ(lines.back(), "line 5000");
}

TEST(ExtMemo, TextBeforeTheFirstShowingIsShownAtOnce) {
  TExtMemo pane;
  pane.AddText("early\\i\\n");
  EXPECT_FALSE(pane.Ready());
  EXPECT_EQ(Lines(pane), std::vector<std::string>{"early"});
}

TEST(ExtMemo, ContextMenuItemsAndShortcuts) {
  TExtMemo pane;
  QList<QAction*> items = pane.ContextMenu()->actions();
  ASSERT_EQ(items.size(), 4);
  const std::pair<const char*, const char*> expected[] = {
      {"Kopiuj", "Ctrl+C"}, {"Zaznacz wszystko", "Ctrl+A"}, {"CLEAR", "Ctrl+X"}, {"Czcionki", "Ctrl+F"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(items[i]->text().toStdString(), expected[i].first);
    EXPECT_EQ(items[i]->shortcut().toString().toStdString(), expected[i].second);
  }
  pane.AddText("x\n");
  // Actions are addressed by position: index 2 is the clearing item in the order checked above,
  // and the font dialog test triggers index 3 the same way.
  items[2]->trigger();
  EXPECT_TRUE(pane.toPlainText().isEmpty());
}

// ---- pipe ----------------------------------------------------------------------------

TEST(ExtMemo, FourWritersLinesArriveWholeWithTheirLevelsAndAreLogged) {
  TempFolder dir;
  QWidget top;
  auto* pane = new TExtMemo(&top);
  pane->SetLogTimeStamp([] { return std::string("STAMP"); });
  pane->SetLogFileName(dir / "pane.log");
  pane->SetLogging(true);
  top.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane->Ready(); }, 5000));
  // Hidden only after it is ready, so that the error lines can be seen to show it again.
  pane->hide();
  int fd = pane->PipeWriteHandle();
  ASSERT_GE(fd, 0);
  // The kernel may round the requested pipe size up, so only a lower bound can be checked.
  EXPECT_GE(fcntl(fd, F_GETPIPE_SZ), 100000);
  // Close-on-exec keeps the write end out of programs started by this process.
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);

  constexpr int kThreads = 4, kLines = 150;
  // A marker's index is its level, so line i is expected at level i % 4.
  const char* markers[] = {"", "\\i", "\\w", "\\e"};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([=] {
      for (int i = 0; i < kLines; ++i) {
        // A driver's line: its level marker inside, ended by backslash and "n".
        std::string line = "Dev" + std::to_string(t) + ": line " + std::to_string(i) + markers[i % 4] + " end\\n";
        // One write call per line matters: pipe writes of up to PIPE_BUF bytes are atomic, so
        // short lines from four threads cannot mix. A failed write ends its thread quietly and
        // shows up later as missing lines.
        if (write(fd, line.data(), line.size()) != ssize_t(line.size())) return;
      }
    });
  // The 600 lines of some 20 bytes each fit into the pipe as a whole, so the writers can finish
  // without the event loop running.
  for (std::thread& w : writers) w.join();
  // The extra block is the line announcing the start of the log; the loop below skips it by its
  // missing "Dev" prefix.
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane->TextBox()->document()->blockCount() >= 1 + kThreads * kLines; }, 10000));

  std::set<std::string> seen;
  for (QTextBlock b = pane->TextBox()->document()->begin(); b.isValid(); b = b.next()) {
    std::string text = b.text().toStdString();
    if (text.rfind("Dev", 0) != 0) continue;
    // The number is read from the line and the whole line is rebuilt from it, so mixed, cut or
    // doubled text fails the comparison.
    int i = std::stoi(text.substr(text.find("line ") + 5));
    EXPECT_EQ(text, text.substr(0, 4) + ": line " + std::to_string(i) + " end");
    EXPECT_EQ(LevelOf(b), i % 4) << text;
    // A set drops duplicates, so a size of 600 means that every line of every thread arrived.
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), size_t(kThreads * kLines));
  EXPECT_FALSE(pane->isHidden());  // the error lines showed it

  const std::string log = ReadAll(dir / "pane.log");  // every line ends as it is written
  for (const std::string& line : seen) EXPECT_NE(log.find("\nSTAMP  " + line + "\n"), std::string::npos) << line;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), kThreads * kLines + 1);  // the start line and one per message
}

TEST(ExtMemo, ClosingThePaneEndsTheReaderWhileAnotherWriteEndIsOpen) {
  auto pane = std::make_unique<TExtMemo>();
  // The duplicate keeps the pipe from reaching end of file when the pane closes its own write end.
  // A reader that waited for end of file alone would hang the destructor.
  int copy = dup(pane->PipeWriteHandle());
  ASSERT_GE(copy, 0);
  auto start = std::chrono::steady_clock::now();
  pane.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  close(copy);
}

TEST(ExtMemo, PipeTextOfANeverShownPaneIsShownAndLoggedAsItComes) {
  TempFolder dir;
  QWidget top;
  auto* pane = new TExtMemo(&top);
  pane->AutoShow = true;
  pane->SetLogTimeStamp([] { return std::string("STAMP"); });
  pane->SetLogFileName(dir / "pane.log");
  pane->SetLogging(true);
  // Hidden before its window is first shown, so the pane never becomes ready although top is
  // visible.
  pane->hide();
  top.show();
  std::string text;
  // Each line is 19 bytes, so the loop stops at 2632 lines, 50008 bytes.
  for (int i = 0; text.size() < 50000; ++i) {
    char line[32];
    snprintf(line, sizeof line, "%07d 0123456789\n", i);
    text += line;
  }
  // From another thread, in pieces, while the window's loop runs.
  const int fd = pane->PipeWriteHandle();
  std::thread writer([&] {
    // Pieces of 1000 bytes are no multiple of 19, so lines are cut between writes and must be
    // joined again in the pane and in the log.
    for (size_t at = 0; at < text.size(); at += 1000) WritePipe(fd, text.substr(at, 1000));
  });
  // Starting at size - 2 skips the final line feed and finds the one before it. The 18 characters
  // after that are the last line without its line feed.
  const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1, 18);
  const bool arrived = QTest::qWaitFor([&] { return pane->toPlainText().endsWith(QString::fromStdString(last)); }, 10000);
  // Joined before the assertion: leaving the test with a joinable std::thread would terminate the
  // program.
  writer.join();
  ASSERT_TRUE(arrived);
  EXPECT_FALSE(pane->Ready());
  EXPECT_TRUE(pane->isHidden());  // no error line, and AutoShow waits for the first showing
  std::string shown = text;
  // The last line feed opens no new line in the pane, so it is missing from the pane's text.
  shown.pop_back();
  const std::string all = pane->toPlainText().toStdString();  // after the log's start line
  EXPECT_EQ(all.substr(all.find('\n') + 1), shown);
  std::string log = ReadAll(dir / "pane.log");
  std::string expected;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    expected += "\nSTAMP  " + text.substr(at, end - at);
    at = end + 1;
  }
  EXPECT_NE(log.find(expected), std::string::npos);
}

// The pane may drop what it cannot show, and says so; the log holds every line.
TEST(ExtMemo, ABufferOverrunIsSaidOnALineOfItsOwnBeforeTheRestAndTheLogHoldsEveryLine) {
  TempFolder dir;
  QWidget top;
  auto* pane = new TExtMemo(&top);
  pane->SetLogTimeStamp([] { return std::string("STAMP"); });
  pane->SetLogFileName(dir / "pane.log");
  pane->SetLogging(true);
  top.show();
  // Pending events run first, then Clear removes the log's start line, so the notice of the loss
  // will be the first line.
  QTest::qWait(0);
  pane->Clear();
  // The window's loop stands still while the writers fill the buffer past its size.
  std::string text;
  for (int i = 0; text.size() < 100000; ++i) {
    char line[32];
    snprintf(line, sizeof line, "%07d 0123456789\n", i);
    text += line;
  }
  WritePipe(pane->PipeWriteHandle(), text);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Plain sleeping is essential here. Waiting with the event loop would let the pane empty the
  // buffer, and nothing would be overwritten.
  while (pane->PipeReceived() < text.size() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(pane->PipeReceived(), text.size());
  // The ring buffer keeps one byte less than its size, so everything before the newest kBufferSize
  // - 1 bytes is lost.
  const size_t lost = text.size() - (TExtMemo::kBufferSize - 1);
  const std::string said = "*** Utracono " + std::to_string(lost) + " bajtów komunikatów";
  ASSERT_TRUE(QTest::qWaitFor([&] { return pane->toPlainText().endsWith("0123456789"); }, 5000));
  std::vector<std::string> lines = Lines(*pane);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, said.size()), said);
  EXPECT_EQ(LevelOf(pane->TextBox()->document()->firstBlock()), 2);
  // The cut may fall inside a line, so the remaining text is compared from that byte and not from
  // a line start.
  std::string rest = text.substr(lost);
  rest.pop_back();
  EXPECT_EQ(pane->toPlainText().toStdString().substr(lines[0].size() + 1), rest);
  const std::string log = ReadAll(dir / "pane.log");
  std::string expected;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    expected += "STAMP  " + text.substr(at, end - at) + "\n";
    at = end + 1;
  }
  EXPECT_TRUE(log.ends_with(expected)) << log.size();
  // The notice belongs to the pane alone, since nothing is lost from the log.
  EXPECT_EQ(log.find("Utracono"), std::string::npos);
}

// ---- log -----------------------------------------------------------------------------

TEST(ExtMemo, LogStartsContinuesAndStops) {
  TempFolder dir;
  // The folder "sub" does not exist yet; switching the log on has to create it.
  const std::string name = dir / "sub/app.log";
  const std::string start = "STAMP  *** Załączenie logowania do pliku: " + name;
  {
    TExtMemo pane;
    pane.SetLogTimeStamp([] { return std::string("STAMP"); });
    pane.SetLogFileName(name);
    pane.SetLogging(true);
    EXPECT_TRUE(pane.LogButton()->isChecked());
    pane.AddText("abc");
    // The pane is destroyed at the end of this block, and that writes the closing line expected
    // below.
    pane.AddText("def\n");
  }
  // A continued line keeps the stamp of its start.
  EXPECT_EQ(ReadAll(name), start + "\nSTAMP  abcdef\nSTAMP  *** Koniec logowania\n");
  WriteAll(name, "old");
  TExtMemo pane;
  pane.SetLogTimeStamp([] { return std::string("STAMP"); });
  pane.SetLogFileName(name);
  pane.SetLogging(true);
  // "old" has no line feed, so one ends that line and a second makes the empty line before the 55
  // dashes.
  EXPECT_EQ(ReadAll(name), "old\n\n" + std::string(55, '-') + "\n" + start + "\n");
  // The pane shows the start line without the stamp that the log puts before it.
  EXPECT_EQ(pane.toPlainText().toStdString(), "*** Załączenie logowania do pliku: " + name);
}

// The side buttons read as their hints; a screen reader's toggle of "L" (it toggles the
// button without a click) switches the log as a click does.
TEST(ExtMemo, TheSideButtonsReadAsTheirHintsAndTheLogButtonsToggleActs) {
  TempFolder dir;
  const std::string name = dir / "app.log";
  TExtMemo pane;
  pane.SetLogFileName(name);
  QAccessibleInterface* log = QAccessible::queryAccessibleInterface(pane.LogButton());
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->text(QAccessible::Name).toStdString(), "Zapisuj komunikaty do pliku Log");
  for (QToolButton* b : pane.findChildren<QToolButton*>())
    EXPECT_EQ(QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name), b->toolTip()) << b->text().toStdString();
  // Fatal because the next line dereferences the interface.
  ASSERT_NE(log->actionInterface(), nullptr);
  log->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(pane.LogButton()->isChecked());
  EXPECT_TRUE(fs::exists(name));
  EXPECT_NE(ReadAll(name).find("Załączenie logowania"), std::string::npos);
  log->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_FALSE(pane.LogButton()->isChecked());
  EXPECT_NE(ReadAll(name).find("Koniec logowania"), std::string::npos);
}

// A reader of the log, or what a crash leaves, sees whole lines: each line ends with its
// line feed as soon as it is written, also one a later piece continues.
TEST(ExtMemo, EveryLogLineEndsAsItIsWritten) {
  TempFolder dir;
  const std::string name = dir / "app.log";
  const std::string start = "STAMP  *** Załączenie logowania do pliku: " + name + "\n";
  TExtMemo pane;
  pane.SetLogTimeStamp([] { return std::string("STAMP"); });
  pane.SetLogFileName(name);
  pane.SetLogging(true);
  EXPECT_EQ(ReadAll(name), start);
  // The second value is the whole file after the piece, not counting the start line. After "abc"
  // the file already ends with a line feed, so "def" has to take its place for the line to read
  // "abcdef".
  const std::pair<std::string, std::string> steps[] = {
      {"one\n", "STAMP  one\n"},
      {"abc", "STAMP  one\nSTAMP  abc\n"},
      {"def", "STAMP  one\nSTAMP  abcdef\n"},
      {"ghi\n", "STAMP  one\nSTAMP  abcdefghi\n"},
      {"two\n", "STAMP  one\nSTAMP  abcdefghi\nSTAMP  two\n"},
  };
  for (const auto& [piece, log] : steps) {
    pane.AddText(piece);
    EXPECT_EQ(ReadAll(name), start + log) << piece;
  }
}

TEST(ExtMemo, SessionsOfTheLogStandOneEmptyLineApart) {
  TempFolder dir;
  const std::string name = dir / "app.log";
  const std::string dashes(55, '-');
  // What the file ends with: a line left open, or a session ended as closing ends it.
  const std::pair<std::string, std::string> cases[] = {
      {"old", "old\n\n" + dashes},
      {"STAMP  *** Koniec logowania\n", "STAMP  *** Koniec logowania\n\n" + dashes},
  };
  // "old" needs two line feeds and a finished line only one; both must leave exactly one empty
  // line before the dashes.
  for (const auto& [before, after] : cases) {
    WriteAll(name, before);
    TExtMemo pane;
    pane.SetLogTimeStamp([] { return std::string("STAMP"); });
    pane.SetLogFileName(name);
    pane.SetLogging(true);
    EXPECT_EQ(ReadAll(name).substr(0, after.size() + 1), after + "\n") << before;
  }
}

TEST(ExtMemo, LogRotatesToNumberedBackups) {
  TempFolder dir;
  const std::string name = dir / "app.log";
  // Each backup holds its own word, so the test can tell where each one moved.
  WriteAll(dir / "app.bk1", "one");
  WriteAll(dir / "app.bk2", "two");
  WriteAll(dir / "app.bk3", "three");
  TExtMemo pane;
  pane.SetLogTimeStamp([] { return std::string("STAMP"); });
  pane.SetMaxLogFileSize(400);
  pane.SetLogFileName(name);
  pane.SetLogging(true);
  // Messages are added until app.bk1 no longer holds "one", which means a rotation took place. The
  // limit of 100 rounds keeps a log that never rotates from looping forever.
  for (int i = 0; !fs::exists(dir / "app.log") || ReadAll(dir / "app.bk1") == "one"; ++i) {
    ASSERT_LT(i, 100);
    pane.AddText("message " + std::to_string(i) + " 0123456789012345678901234567890123456789\n");
  }
  // Each backup moves up one number and the oldest, "three", is dropped, so no app.bk4 appears.
  EXPECT_EQ(ReadAll(dir / "app.bk3"), "two");
  EXPECT_EQ(ReadAll(dir / "app.bk2"), "one");
  std::string backup = ReadAll(dir / "app.bk1");
  // The line that passes the limit still goes to the old file, so the backup is larger than 400
  // bytes and the new log holds only its start line.
  EXPECT_GT(backup.size(), 400u);
  EXPECT_TRUE(backup.ends_with("STAMP  *** Koniec logowania\n"));
  EXPECT_EQ(ReadAll(name), "STAMP  *** Załączenie logowania do pliku: " + name + "\n");
  EXPECT_FALSE(fs::exists(dir / "app.bk4"));
  EXPECT_TRUE(pane.LogOpen());
}

TEST(ExtMemo, ALogThatCannotBeWrittenGivesItsErrorLineAndThePaneKeepsItsText) {
  struct TCase {
    const char* Name;
    std::string LogName;
  };
  TempFolder dir;
  WriteAll(dir / "file", "x");
  // "file" is a regular file, so no path below it can be opened. /dev/full can be opened, but
  // every write to it fails for lack of space.
  const TCase cases[] = {{"cannot open", dir / "file/app.log"}, {"cannot write", "/dev/full"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TExtMemo pane;
    pane.AddText("kept\n");
    pane.SetLogFileName(c.LogName);
    pane.SetLogging(true);
    pane.AddText("after\n");
    EXPECT_FALSE(pane.LogOpen());
    std::vector<std::string> lines = Lines(pane);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "kept");
    EXPECT_EQ(lines.back(), "after");
    int errors = 0;
    for (QTextBlock b = pane.TextBox()->document()->begin(); b.isValid(); b = b.next())
      if (LevelOf(b) == 3 && b.text().startsWith(QString::fromStdString(c.LogName))) ++errors;
    // One failure gives one error line: the log is closed by it, so the text added afterwards
    // raises no second error.
    EXPECT_EQ(errors, 1);
  }
}

TEST(ExtMemo, RenderedLevels) {
  TExtMemo pane;
  pane.resize(420, 120);
  pane.AddText("Device A: connected\\i\\nDevice A: slow answer\\w\\nDevice A: no answer\\e\\nplain line\n");
  pane.show();
  // The picture is taken only once the window system has exposed the pane.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
  QImage image = pane.grab().toImage();
  SaveTestImage(image, "pane-levels");
  // Smoothed glyphs rarely hold the exact colour: a pixel near it in every channel counts.
  auto has = [&](QColor c) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 30; x < image.width(); ++x) {
        const QColor p = image.pixelColor(x, y);
        // For the green (0, 128, 0) this accepts green values from 81 to 175 with red and blue
        // below 48.
        if (std::abs(p.red() - c.red()) < 48 && std::abs(p.green() - c.green()) < 48 && std::abs(p.blue() - c.blue()) < 48)
          return true;
      }
    return false;
  };
  EXPECT_TRUE(has(QColor(0, 128, 0)));
  EXPECT_TRUE(has(QColor(0, 0, 255)));
  EXPECT_TRUE(has(QColor(255, 0, 0)));
}

TEST(ExtMemo, FontDialogAppliesOnApplyAndOnOk) {
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  TExtMemo pane;
  int appliedSize = 0;
  // The script runs while the menu action below is still waiting for the dialog, so its captured
  // references stay valid.
  dialogs.AnswerModal([&](QDialog& d) {
    auto& dialog = static_cast<QFontDialog&>(d);
    QFont f = dialog.currentFont();
    f.setPointSize(17);
    dialog.setCurrentFont(f);
    auto* box = dialog.findChild<QDialogButtonBox*>();
    box->button(QDialogButtonBox::Apply)->click();
    appliedSize = pane.TextBox()->font().pointSize();  // already applied, dialog still open
    // A size other than 17 separates the two steps: 17 can only come from Apply and 19 only from
    // accepting.
    f.setPointSize(19);
    dialog.setCurrentFont(f);
    d.accept();
  });
  // Returns once the scripted dialog has closed, so the checks can follow directly.
  pane.ContextMenu()->actions()[3]->trigger();
  EXPECT_EQ(appliedSize, 17);
  EXPECT_EQ(pane.TextBox()->font().pointSize(), 19);
  EXPECT_TRUE(dialogs.Errors().empty());
}
