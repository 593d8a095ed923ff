/*
 * Holds the recording editor's operations on channels, apart from the dialog that calls them.
 * Channels are identified by address: ChannelIndex finds the position in the analog or the digital
 * list, and deleting or moving then copies that list's pointers, changes the copy and refills the
 * list. A deleted channel passes to the TChannelEditor, so pointers to it held elsewhere stay
 * valid for that object's life. The texts come from one language group, which must be registered
 * before CeText is used.
 */
#include "ComtradeEdit.h"

#include <algorithm>
#include <utility>

#include "AsciiText.h"
#include "DotNumber.h"
#include "InputFaults.h"
#include "Language.h"
#include "ModuleVersions.h"

namespace corvanta {

namespace {

const char* const kGroup = "ComtradeEditUnit";

constexpr TLangText kComtradeEditTexts[] = {
    {"TXT_001", "Sygnał odniesienia"},
    {"TXT_002", "Pokaż fazę"},
    {"TXT_003", "Tryb wyśw. wart. harm."},
    {"TXT_004", "Ilość harm."},
    {"TXT_005", "Min % RMS"},
    {"TXT_006", "Min % Zakr"},
    {"TXT_007", "Przelicz"},
    {"TXT_008", "Tabelka"},
    {"TXT_009", "Wykres"},
    {"TXT_010", "Podaj nową czestotliwość próbkowania [Hz]"},
    {"TXT_011", "Wykonaj"},
    {"TXT_012", "Zamknij"},
    {"TXT_013", "lp."},
    {"TXT_014", "Częst.[Hz]"},
    {"TXT_015", "Ilość próbek"},
    {"TXT_016", "Czas [s]"},
    {"TXT_017", "lp."},
    {"TXT_018", "Nazwa"},
    {"TXT_019", "Opis"},
    {"TXT_020", "Jedn."},
    {"TXT_021", "Zakres S"},
    {"TXT_022", "Zakres P"},
    {"TXT_023", "Pokaż"},
    {"TXT_024", "Ukryj"},
    {"TXT_025", "Edytuj"},
    {"TXT_026", "Usuń"},
    {"TXT_027", "Nazwa"},
    {"TXT_028", "Opis"},
    {"TXT_029", "Biblioteka"},
    {"TXT_030", "Informacje"},
    {"TXT_031", "Sygnały wejściowe"},
    {"TXT_032", "Parametry"},
    {"TXT_033", "Info o bibliotece"},
    {"TXT_034", "Sygnał wyjściowy"},
    {"TXT_035", "Wymuszaj  opis sygnału"},
    {"TXT_036", "Nazwa"},
    {"TXT_037", "Opis"},
    {"TXT_038", "Jednostka"},
    {"TXT_039", "Dopasuj skalę"},
    {"TXT_040", "Generuj"},
    {"TXT_041", "Konflikt nazw"},
    {"TXT_042", "Sygnał \"%s\" już istnieje. Zmień nazwę."},
    {"TXS_001", "Harmoniczne"},
    {"TXS_002", "Zmiana podstawy czasu"},
    {"TXS_003", "Edycja sygnałów"},
    {"TXS_004", "Dodaj przeliczony sygnał"},
    {"TXS_005", "Podaj wartość parametru"},
    {"TXS_006", "Źle wprowadzona nazwa sygnału dla wejścia"},
    {"TXS_007", "Czy chcesz usunać przebieg"},
    {"TXS_008", "Nazwa"},
    {"TXS_009", "ZAKRES"},
    {"TXS_010", "Harmoniczne"},
    {"TXS_011", "Nazwa wykresu"},
    {"TXS_012", "Źle wprowadzona nowa częstotliwość próbkowania"},
    {"TXS_013", "Sygnał wejściowy"},
    {"TXS_014", "Gotowe"},
    {"TXS_015", "Informacja"},
    {"TXS_GENERATED", "Dodano do rejestracji sygnały"},
    // The editor's own texts beyond the original set.
    {"TXT_RESAMPLE_TOO_LARGE",
     "Rejestracja o częstotliwości próbkowania %s Hz nie zmieści się w pamięci; nic nie zmieniono."},
    {"TXT_MATH_NO_MEMORY", "Za mało pamięci na wszystkie próbki sygnału \"%s\"; sygnał dodano niepełny."},
    {"TXT_SVG_FILTER", "Obraz SVG (zamiast Windows meta file)"},
    {"TXT_HARM_NO_SIGNAL", "Brak widocznych sygnałów analogowych: nie ma czego analizować."},
    {"MNU_SHOW", "Pokaż"},
    {"MNU_SHOW_HINT", "Pokaż przebieg"},
    {"MNU_HIDE", "Ukryj"},
    {"MNU_HIDE_HINT", "Ukryj przebieg"},
    {"MNU_DELETE", "Usuń"},
    {"MNU_DELETE_HINT", "Usuń przebieg"},
    {"MNU_EDIT", "Edytuj"},
    {"MNU_EDIT_HINT", "Edituj parametry"},
    {"MNU_SELECT_ALL", "Wybierz wszystko"},
    {"MNU_DESELECT_ALL", "Cofnij wybór"},
    {"MNU_SHOW_ALL", "Pokaż wszystkie"},
    {"MNU_HIDE_ALL", "Ukryj wyszystkie"},
    {"MNU_CLOSE", "Zamknij"},
    {"MNU_HIDE_DIGITAL", "Ukryj cyfrowe"},
    {"MNU_SHOW_DIGITAL", "Pokaż cyfrowe"},
    {"MNU_SHOW_ACTIVE_DIGITAL", "Pokaż aktywne cyfrowe"},
    {"MNU_HIDE_ANALOG", "Ukryj analogi"},
    {"MNU_SHOW_ANALOG", "Pokaż analogi"},
    {"HARM_LABELS", "Etykiety"},
    {"HARM_SHOW_ALL", "Pokaż wszyskto"},
    {"HARM_SHOW_START", "Pokaż początek"},
    {"HARM_TITLE", "Tytuł"},
    {"HARM_SAVE", "Zapisz do zbioru."},
    {"HARM_COPY", "Kopiuj do schowka."},
    {"HARM_PRINT", "Drukuj."},
    {"HARM_BITMAPS", "Bitmapy"},
    {"HARM_SAVE_FAILED", "Nie można zapisać pliku "},
    {"HARM_PRINT_FAILED", "Nie można wydrukować do pliku "},
    {"MATH_NO_ERROR_TEXT", "Błąd. Nazwa błędu niedostępna."},
    {"MATH_INPUT_COUNT_SS", "Funkcja %s wymaga %s sygnałów wejściowych"},
    {"MATH_NO_INPUT", "Brak sygnału wejściowego"},
    {"MATH_NO_SAMPLES", "Rejestracja nie zawiera próbek"},
    {"EDIT_COLORS", "Kolory"},
    {"EDIT_ENTER", "Wpisz"},
    {"DEL_TITLE", "Potwierdzenie"},
    {"DEL_YES", "&Tak"},
    {"DEL_NO", "&Nie"},
    {"DEL_CANCEL", "Anuluj"},
    {"DEL_YES_ALL", "Tak dla &wszystkich"},
    {"HARM_MODE_ABS", "bezwzgl."},
};

// Compares addresses, not names, so two channels with the same name are still told apart.
template <class List>
int IndexIn(const List& list, const TSygDescr* ch) {
  for (int i = 0; i < list.Count(); ++i)
    if (list.GetItem(i) == ch) return i;
  return -1;
}

// A channel list rebuilt in a new order through its public operations; ownership
// stays with the list.
template <class List, class T>
void SetItems(List& list, const std::vector<T*>& items) {
  // With ownership left on, Clear would destroy the very channels that items still points to. The
  // old setting is put back at the end, so a list that owned nothing still owns nothing.
  const bool owns = list.OwnsObjects();
  list.SetOwnsObjects(false);
  list.Clear();
  for (T* p : items) list.Add(p);
  list.SetOwnsObjects(owns);
}

template <class List>
auto ItemsOf(const List& list) {
  // The element type is taken from GetItem, so the same code yields TAnalogDescr pointers for one
  // list and TCyfrDescr pointers for the other.
  std::vector<std::remove_pointer_t<decltype(list.GetItem(0))>*> v;
  for (int i = 0; i < list.Count(); ++i) v.push_back(list.GetItem(i));
  return v;
}

// Removes one channel and hands it to the caller as its owner. An index out of range throws in
// at(), before the list has been touched.
template <class List>
std::unique_ptr<TSygDescr> TakeOut(List& list, int index) {
  auto items = ItemsOf(list);
  auto* p = items.at(index);
  items.erase(items.begin() + index);
  SetItems(list, items);
  return std::unique_ptr<TSygDescr>(p);
}

// The target index counts positions before the removal. Moving from 0 to 2 in A B C D first leaves
// B C D and then gives B C A D; moving from 3 to 1 gives A D B C. So a channel moved down lands
// behind its target and one moved up lands in front of it, in both cases at the target's old
// index.
template <class List>
void MoveWithin(List& list, int from, int to) {
  auto items = ItemsOf(list);
  auto* p = items.at(from);
  items.erase(items.begin() + from);
  items.insert(items.begin() + std::min<size_t>(to, items.size()), p);
  SetItems(list, items);
}

}  // namespace

void AddComtradeEditLanguageGroup() {
  TXLangCfg& dict = GlobDictionary();
  // A second call changes nothing, which lets both the start-up and the dialog's constructor call
  // this.
  if (dict.Find(kGroup)) return;
  RegisterLangGroup(dict, kGroup, kComtradeEditTexts);
}

void InitComtradeEditUnit() {
  AddComtradeEditLanguageGroup();
  RegisterModuleVersion("$Header: viewers/ComtradeEdit.cpp recording editor $");
}

std::string CeText(std::string_view key) { return LangText(kGroup, key); }

std::string FloatText(double v, char sep) { return FloatToStrGeneral(v, 15, 0, sep); }

std::vector<TChannelRow> ChannelRows(const TComtrade& c, char sep) {
  std::vector<TChannelRow> rows;
  for (int i = 0; i < c.AnList().Count(); ++i) {
    TAnalogDescr* a = c.AnList().GetItem(i);
    // The caption counts from 1 and Index from 0, so the first analog channel is "A1" with Index
    // 0.
    rows.push_back({"A" + std::to_string(i + 1),
                    {a->Name(), a->Opis(), a->Units(), FloatText(a->Primary, sep), FloatText(a->Secondary, sep)},
                    a->Visible(),
                    true,
                    i,
                    a});
  }
  for (int i = 0; i < c.CyfList().Count(); ++i) {
    TCyfrDescr* d = c.CyfList().GetItem(i);
    // A digital row has two columns only; the list leaves the cells for unit and ranges empty.
    rows.push_back({"C" + std::to_string(i + 1), {d->Name(), d->Opis()}, d->Visible(), false, i, d});
  }
  return rows;
}

std::string DeviceTabCaption(const TComtrade& c) {
  return " " + c.FileParam.Rec_Dev_Id + ": " + c.FileParam.Station_Name;
}

std::vector<std::string> BreakLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The rest after the last break is added even when empty, so an empty text gives one empty line
  // and "a" followed by LF gives "a" and an empty line.
  lines.emplace_back(text.substr(start));
  return lines;
}

// A null pointer gives false, because dynamic_cast of null is null; ChannelIndex then looks for it
// among the digital channels.
bool IsAnalog(const TSygDescr* ch) { return dynamic_cast<const TAnalogDescr*>(ch) != nullptr; }

int ChannelIndex(const TComtrade& c, const TSygDescr* ch) {
  return IsAnalog(ch) ? IndexIn(c.AnList(), ch) : IndexIn(c.CyfList(), ch);
}

void TChannelEditor::Delete(TComtrade& c, TSygDescr* ch) {
  const int i = ChannelIndex(c, ch);
  if (i < 0) return;
  // The class of ch is asked again after the removal, which works because the object is still
  // alive in FDeleted. For a list that owns nothing the entry is emptied but stays in the vector,
  // so DeletedCount counts it too.
  FDeleted.push_back(IsAnalog(ch) ? TakeOut(c.AnList(), i) : TakeOut(c.CyfList(), i));
  // A list that does not own its channels never freed them; neither does the editor.
  if (IsAnalog(ch) ? !c.AnList().OwnsObjects() : !c.CyfList().OwnsObjects()) FDeleted.back().release();
}

int TChannelEditor::DeleteChannels(TComtrade& c, const std::vector<TSygDescr*>& channels,
                                   const std::function<TDeleteAnswer(const std::string&)>& ask) {
  int deleted = 0;
  bool yesToAll = false;
  // Going backwards keeps the positions of the channels still to be asked about unchanged.
  for (auto it = channels.rbegin(); it != channels.rend(); ++it) {
    if (!yesToAll) {
      const TDeleteAnswer a = ask((*it)->Name());
      // Channels deleted before the Cancel stay deleted; only the remaining ones are kept.
      if (a == TDeleteAnswer::Cancel) break;
      if (a == TDeleteAnswer::No) continue;
      yesToAll = a == TDeleteAnswer::YesToAll;
    }
    Delete(c, *it);
    ++deleted;
    // After Yes to all there is no redraw for each channel, so the caller has to redraw once at
    // the end.
    if (!yesToAll) c.DoDrawComtrade();
  }
  return deleted;
}

bool TChannelEditor::CanDrop(const TComtrade& c, const TSygDescr* dragged, const TSygDescr* target) {
  return dragged && target && IsAnalog(dragged) == IsAnalog(target) && ChannelIndex(c, dragged) >= 0 &&
         ChannelIndex(c, target) >= 0;
}

bool TChannelEditor::Move(TComtrade& c, TSygDescr* dragged, TSygDescr* target) {
  // This check also guarantees that both indexes below are valid and belong to the same list.
  if (!CanDrop(c, dragged, target)) return false;
  const int from = ChannelIndex(c, dragged), to = ChannelIndex(c, target);
  if (IsAnalog(dragged)) {
    MoveWithin(c.AnList(), from, to);
  } else {
    MoveWithin(c.CyfList(), from, to);
  }
  return true;
}

void WriteChannelPanel(TSygDescr& ch, const TChannelPanelTexts& t, char sep) {
  ch.SetName(t.Name);
  ch.SetOpis(t.Opis);
  ch.PenColor = t.PenColor;
  ch.SetBkColor(t.BackColor);
  auto* a = dynamic_cast<TAnalogDescr*>(&ch);
  if (!a) return;
  a->SetUnits(t.Unit);
  // The text of the other range is ignored, even if it was filled in.
  const std::string& text = PrimaryRangeEditable(*a) ? t.PrimaryRange : t.SecondaryRange;
  // Parsing goes into a local variable, so a text that is not a number leaves the channel's old
  // range in place.
  double v = 0;
  if (!TryTextToFloat(TrimText(text), sep, v)) throw EConvertError(NotNumberText(text));
  (PrimaryRangeEditable(*a) ? a->Primary : a->Secondary) = v;
}

}  // namespace corvanta
