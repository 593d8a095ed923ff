#pragma once
// A typed entry of a setting becomes its value only when the user finishes it (Enter,
// Tab, leaving the field, or the window committing before it acts), and only when the
// setting takes the whole text: the keystrokes on the way are no values (a time typed
// as far as "12:3" is not 12:03). A refused
// entry stays on show, light red, with the reason (the setting's limits or format) in
// its tool tip, and the setting keeps its old value until the entry is mended or Esc
// puts the old value back. Whoever shows the edit asks Refused() before it saves, sends
// or compares, so nothing acts on a value other than the one on the screen.
//
//   auto* e = new TSettEntry(edit, &sett, [](TSettItem& s) { return s.Tool().ReadAsString(); });
//   e->OnFinished = [&] { if (e->Refused()) note->setText(ToQ(e->Reason())); };
#include <functional>
#include <string>

#include <QObject>

class QLineEdit;

namespace corvanta {

class TSettItem;

// What a finished entry would give: the value the setting takes (its own check may
// tidy the text), or why it refuses the text, naming the setting by its caption and
// giving its limits. A date or a time is taken only whole, as its edit writes it
// ("dd/mm/yyyy", "hh:mm:ss" with at most six decimals, both joined by ","), and then
// kept as typed.
struct TEntryCheck {
  bool Accepted = false;
  std::string Value;
  std::string Reason;
};
TEntryCheck CheckEntry(TSettItem& Item, const std::string& Text);

// The text a form's edit shows for a setting: INT as a whole number, FLOAT with PREC
// decimals (3 without PREC, or every digit when 3 would hide some), else as stored.
std::string FormEditText(TSettItem& Item);

// The texts the entries speak with (group "XCfgBox").
void InitSettEntry();
// Tells the user that a refused entry holds up the command and how to go on.
std::string RefusedEntryHint();

class TSettEntry : public QObject {
public:
  // The text the edit shows for the setting's value.
  using TShowText = std::function<std::string(TSettItem&)>;
  // The setting's whole value that a typed text stands for, when the edit holds only a
  // part of it (the time of a date and time).
  using TValueText = std::function<std::string(TSettItem&, const std::string& Typed)>;
  // The entry belongs to Edit and lives as long as it.
  TSettEntry(QLineEdit* Edit, TSettItem* Item, TShowText Show, TValueText Value = {});

  // The entry of an edit made with this class; nullptr for any other widget.
  static TSettEntry* Of(const QObject* Edit);

  // Finishes what was typed; true when the edit holds the setting's value afterwards.
  bool Commit();
  // Shows the setting's value again and forgets a refusal.
  void Restore();
  // Shows Text as a refused entry with its reason (an entry refused before the edit was
  // built again).
  void ShowRefused(const std::string& Text, const std::string& Reason);

  bool Refused() const { return FRefused; }
  const std::string& Reason() const { return FReason; }
  std::string Text() const;
  // The text that stands for the setting's value as it is now.
  const std::string& Shown() const { return FShown; }
  TSettItem* Item() const { return FItem; }
  QLineEdit* Edit() const { return FEdit; }

  // After every finished entry, taken or refused, and after Restore.
  std::function<void(TSettEntry&)> OnFinished;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void SetRefused(bool Refused, const std::string& Reason);
  void Finished();

  QLineEdit* FEdit;
  TSettItem* FItem;
  TShowText FShow;
  TValueText FValue;
  std::string FShown;  // the text that stands for the setting's value
  bool FRefused = false;
  std::string FReason;
};

}  // namespace corvanta
