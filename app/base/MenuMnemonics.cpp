#include "MenuMnemonics.h"

#include <QAction>
#include <QMenu>

#include <map>
#include <set>
#include <vector>

namespace corvanta {

namespace {

// The position of the character the single "&" marks, or -1.
int MnemonicPos(const QString& Text) {
  for (int i = 0; i + 1 < Text.size(); ++i) {
    if (Text[i] != '&') continue;
    if (Text[i + 1] == '&') {
      ++i;
      continue;
    }
    return i + 1;
  }
  return -1;
}

bool Usable(QChar C) { return C.unicode() < 128 && C.isLetterOrNumber(); }

// The keys a text could take with their positions, word starts first, each key once.
std::vector<std::pair<QChar, int>> Candidates(const QString& Text) {
  std::vector<std::pair<QChar, int>> out;
  std::set<QChar> seen;
  for (const bool wordStart : {true, false})
    for (int i = 0; i < Text.size(); ++i) {
      if (Text[i] == '&') {
        ++i;  // a literal "&&"
        continue;
      }
      if (!Usable(Text[i]) || (wordStart && i > 0 && Text[i - 1].isLetterOrNumber())) continue;
      if (seen.insert(Text[i].toLower()).second) out.emplace_back(Text[i].toLower(), i);
    }
  return out;
}

// Keys for the texts without one, as a matching of texts to free keys: a text whose keys
// are all taken moves an earlier text to another of its keys where that frees one.
class TKeyMatching {
public:
  TKeyMatching(const QStringList& Texts, const std::vector<int>& Without, const std::set<QChar>& Taken)
      : FTaken(Taken) {
    for (int i : Without) FCandidates[i] = Candidates(Texts[i]);
    for (int i : Without) {
      std::set<QChar> visited;
      Place(i, visited);
    }
  }
  // The position of the key of text Index, or -1.
  int Position(int Index) const {
    auto it = FChoice.find(Index);
    return it == FChoice.end() ? -1 : it->second;
  }

private:
  bool Place(int Item, std::set<QChar>& Visited) {
    // A free key first; only then is another text moved.
    for (const auto& [key, pos] : FCandidates[Item])
      if (!FTaken.count(key) && !FOwner.count(key)) {
        FOwner[key] = Item;
        FChoice[Item] = pos;
        return true;
      }
    for (const auto& [key, pos] : FCandidates[Item]) {
      if (FTaken.count(key) || !Visited.insert(key).second) continue;
      auto owner = FOwner.find(key);
      if (owner == FOwner.end() || Place(owner->second, Visited)) {
        FOwner[key] = Item;
        FChoice[Item] = pos;
        return true;
      }
    }
    return false;
  }

  const std::set<QChar>& FTaken;
  std::map<int, std::vector<std::pair<QChar, int>>> FCandidates;
  std::map<QChar, int> FOwner;
  std::map<int, int> FChoice;
};

}  // namespace

QChar MnemonicOf(const QString& Text) {
  const int at = MnemonicPos(Text);
  return at < 0 ? QChar() : Text[at].toLower();
}

QStringList WithMnemonics(const QStringList& Texts) {
  QStringList out = Texts;
  std::set<QChar> used;
  std::vector<int> without;
  for (int i = 0; i < out.size(); ++i) {
    const int at = MnemonicPos(out[i]);
    if (at >= 0 && used.insert(out[i][at].toLower()).second) continue;
    if (at >= 0) out[i].remove(at - 1, 1);  // a key an earlier item has
    without.push_back(i);
  }
  const TKeyMatching keys(out, without, used);
  for (int i : without)
    if (const int at = keys.Position(i); at >= 0) out[i].insert(at, '&');
  return out;
}

void AssignMnemonics(QMenu& Menu) {
  QList<QAction*> items;
  QStringList texts;
  for (QAction* a : Menu.actions()) {
    if (a->isSeparator() || !a->isVisible()) continue;
    items.push_back(a);
    texts.push_back(a->text());
    if (QMenu* sub = a->menu()) AssignMnemonics(*sub);
  }
  const QStringList marked = WithMnemonics(texts);
  for (int i = 0; i < items.size(); ++i)
    if (marked[i] != texts[i]) items[i]->setText(marked[i]);
}

}  // namespace corvanta
