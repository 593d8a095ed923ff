/*
 * Takes a recorder's list answers into items that last from one answer to the next, and turns
 * those items into cell texts, sort order, clipboard text and status panels. An answer goes
 * through TUpdate: its constructor picks the archive day, Take adds or refreshes one recording,
 * and Finish drops what the answer left out. FItems owns the items, while FByKey holds bare
 * pointers to them by day and key, so whatever erases items must bring the index up to date before
 * the next look-up. The archive days are a separate list with its own loaded, shown and colour
 * state.
 */
#include "RzkList.h"
#include "NamedColors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "AsciiText.h"
#include "DotNumber.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "Round.h"
#include "ToolUnit.h"
#include "TreeActDevice.h"
#include "XmlLightFormat.h"
#include "XmlTools.h"

namespace corvanta {

namespace {
// InitRzkList registers the texts under this same group name, so the look-ups and the registration
// cannot drift apart.
constexpr std::string_view kRzkListGroup = "RzkListUnit";

// The answer's flag, or a remote name in a "\TEST\" folder in any case; it keys the
// item, so a test recording is found again on the next answer.
bool EffectiveTest(const TRecorderInfoItem& R) {
  if (R.TestMode) return true;
  // Compared in place, no upper-case copy: an answer of tens of thousands asks this of
  // every name.
  constexpr std::string_view kFolder = "\\TEST\\";
  const std::string_view name = R.RmtName;
  // Adding to the index instead of subtracting from the size keeps a name shorter than six
  // characters from wrapping around; such a name runs no pass. Both backslashes must match:
  // "C:\test\a" is found at index 2, while "C:\tests\a" is not a test folder.
  for (size_t at = 0; at + kFolder.size() <= name.size(); ++at)
    if (SameText(name.substr(at, kFolder.size()), kFolder)) return true;
  return false;
}

// Needs only operator< of the type and gives exactly -1, 0 or 1, so a caller may negate the
// result. For flags, false comes before true.
template <class T>
int Order(const T& A, const T& B) {
  return A < B ? -1 : (B < A ? 1 : 0);
}
}  // namespace

std::string RecordingTimeText(TDateTime Time) { return Time == 0 ? std::string() : HxDateTimeToStr(Time); }

// ---- TRzkItemList --------------------------------------------------------------

TRzkItem* TRzkItemList::FindItem(bool Test, int32_t ID, const std::string& ArchivePath) const {
  // Looks up with find at both levels, because operator[] would add an empty day for each path
  // merely asked about.
  auto day = FByKey.find(ArchivePath);
  if (day == FByKey.end()) return nullptr;
  auto it = day->second.find(Key(Test, ID));
  return it == day->second.end() ? nullptr : it->second;
}

// Builds the index anew from FItems, as pointers to erased items would dangle. Clearing the map
// also destroys the day that a running TUpdate refers to, so this must not run between its
// constructor and its last Take.
void TRzkItemList::Reindex() {
  FByKey.clear();
  // The first of equals wins.
  for (const auto& i : FItems) FByKey[i->ArchivePath].emplace(Key(i->Test, i->ID), i.get());
}

// Runs a complete answer through the same three steps as one taken in parts. Children of another
// class are passed over.
void TRzkItemList::UpdateFromInfo(bool DeleteMissing, const TRecorderInfoList& Info) {
  TUpdate update(*this, DeleteMissing, Info.ArchiwPath);
  for (size_t i = 0; i < Info.ChildCount(); ++i)
    if (const auto* r = dynamic_cast<const TRecorderInfoItem*>(Info.FGetChilds(i))) update.Take(*r);
  update.Finish();
}

// The look-up in FByKey creates the day when it is new. The reference to it stays good while other
// days are added, since an unordered_map does not move its elements on a rehash; only erasing the
// day or clearing the map ends it.
TRzkItemList::TUpdate::TUpdate(TRzkItemList& List, bool DeleteMissing, const std::string& ArchivePath)
    : FList(List), FDeleteMissing(DeleteMissing), FArchivePath(ArchivePath), FDay(List.FByKey[ArchivePath]) {
  // Only this day's marks are cleared, and only when missing items are to go; Finish reads them in
  // no other case.
  if (DeleteMissing)
    for (const auto& i : List.FItems)
      if (i->ArchivePath == ArchivePath) i->Listed = false;
}

void TRzkItemList::TUpdate::Take(const TRecorderInfoItem& R) {
  const bool test = EffectiveTest(R);
  // A reference to the index slot: an unknown key gets a null pointer here, which the branch below
  // fills in place without a second look-up. The key doubles the ID and adds the test flag, so
  // recording 17 has key 34 and its test namesake 35.
  TRzkItem*& item = FDay[Key(test, R.ID)];
  const bool fresh = !item;
  if (fresh) {
    // Items live on the heap, so the pointers in the index stay valid when the vector grows.
    FList.FItems.push_back(std::make_unique<TRzkItem>());
    item = FList.FItems.back().get();
  }
  // Set before the early return below; otherwise Finish would delete the very items that an answer
  // repeats unchanged.
  item->Listed = true;
  std::string code;
  // The code stands in only when the device sent no reason text and the code is not 0. It is shown
  // unsigned, so -1 reads 4294967295. The label is stored in the current language, so after a
  // language change the next answer that names the item replaces it.
  if (R.Reason.empty() && R.ReasonCode != 0) code = LangText(kRzkListGroup, "KEY_REASON_CODE") + std::to_string(uint32_t(R.ReasonCode));
  const std::string& reason = code.empty() ? R.Reason : code;
  // Refreshed even when the rest is unchanged. It does not set Changed, because no cell text
  // depends on it.
  item->OnDisk = FList.OnDisk(R.ID, R.RmtName, R.PcFileName);
  // Compared first: most answers repeat most items, which then cost no copy.
  if (!fresh && item->Test == test && item->ID == R.ID && item->RemoteName == R.RmtName &&
      item->LocalName == R.PcFileName && item->TriggerTime == R.WzwTime && item->StartTime == R.StartTime &&
      item->Ack == R.Ack && item->AckTime == R.AckTime && item->Reason == reason && item->FileSize == R.FileSize &&
      item->Length == R.TimeRej && item->Priority == R.Priority && item->ArchivePath == FArchivePath)
    return;
  item->Changed = true;
  item->Test = test;
  item->ID = R.ID;
  item->RemoteName = R.RmtName;
  item->LocalName = R.PcFileName;
  item->TriggerTime = R.WzwTime;
  item->StartTime = R.StartTime;
  item->Ack = R.Ack;
  item->AckTime = R.AckTime;
  item->Reason = reason;
  item->FileSize = R.FileSize;
  item->Length = R.TimeRej;
  item->Priority = R.Priority;
  // Must equal the day whose index holds the item: Finish, DeleteArchivePath and Reindex go by
  // this field.
  item->ArchivePath = FArchivePath;
}

// Ends the update: when items go, Reindex destroys the day index that Take writes to, so no Take
// may follow. If the day held 5, 6 and 7 and the answer named 5 and 7, item 6 goes; other days are
// untouched.
void TRzkItemList::TUpdate::Finish() {
  if (!FDeleteMissing) return;
  auto& items = FList.FItems;
  auto gone = std::remove_if(items.begin(), items.end(),
                             [&](const auto& item) { return !item->Listed && item->ArchivePath == FArchivePath; });
  // Take has kept the index current, so with nothing erased it needs no rebuilding.
  if (gone == items.end()) return;
  items.erase(gone, items.end());
  FList.Reindex();
}

// An empty Path removes the current recordings, whose ArchivePath is empty.
void TRzkItemList::DeleteArchivePath(const std::string& Path) {
  FItems.erase(std::remove_if(FItems.begin(), FItems.end(), [&](const auto& i) { return i->ArchivePath == Path; }),
               FItems.end());
  Reindex();
}

// Frees the items, so pointers got earlier from Items or FindItem are dead afterwards.
void TRzkItemList::Clear() {
  FItems.clear();
  FByKey.clear();
}

void TRzkItemList::MarkAllChanged() {
  for (const auto& i : FItems) i->Changed = true;
}

bool TRzkItemList::OnDisk(int32_t ID, const std::string& RemoteName, const std::string& LocalName) const {
  if (!Device) return false;
  // A card's listing gives no trigger time, hence no local name: the set its download
  // wrote is known by how the device listed it.
  if (LocalName.empty()) return Device->HoldsListedRecording(Contener, {ID, RemoteName, LocalName, {}});
  return Device->HasRecordFile(Contener, LocalName);
}

bool TRzkItemList::RefreshOnDisk() {
  bool changed = false;
  for (const auto& i : FItems) {
    bool now = OnDisk(i->ID, i->RemoteName, i->LocalName);
    // Collects the result without stopping at the first difference, since each item's flag has to
    // be refreshed.
    changed |= now != i->OnDisk;
    i->OnDisk = now;
  }
  return changed;
}

// ---- TArchiwFolderList ---------------------------------------------------------

void TArchiwFolderList::LoadFolders(const TRecorderArchiwFolderList& Folders) {
  // The new entries start as not loaded, not shown and white, even for a path that was in the list
  // before.
  Items.clear();
  for (size_t i = 0; i < Folders.ChildCount(); ++i)
    if (const TRecorderArchiwFolderItem* f = Folders.GetItem(i)) Items.push_back({f->Caption, f->Path});
}

// The pointer leads into the Items vector and holds only until that is filled again. Of equal
// paths the first is found.
TArchiwFolder* TArchiwFolderList::FindFolder(const std::string& Path) {
  for (TArchiwFolder& f : Items)
    if (f.Path == Path) return &f;
  return nullptr;
}

void TArchiwFolderList::MarkLoaded(const std::string& Path) {
  if (TArchiwFolder* f = FindFolder(Path)) f->Loaded = true;
}

void TArchiwFolderList::MarkShown(const std::string& Path) {
  if (TArchiwFolder* f = FindFolder(Path)) f->Shown = true;
}

bool TArchiwFolderList::IsShown(const std::string& Path) const {
  for (const TArchiwFolder& f : Items)
    if (f.Path == Path) return f.Shown;
  return false;
}

// Works from the Shown flags as they are now, so it has to run again after MarkShown. Hidden days
// do not advance the alternation: shown, hidden, shown gives 0xFFF0FF, white, 0xF0FFFF, and
// neighbouring visible days still differ.
void TArchiwFolderList::AssignColours() {
  bool first = true;
  for (TArchiwFolder& f : Items) {
    if (!f.Shown) {
      f.Color = 0xFFFFFF;
      continue;
    }
    f.Color = first ? 0xFFF0FF : 0xF0FFFF;
    first = !first;
  }
}

// ---- rows, order, status -------------------------------------------------------

std::string RzkLengthText(double Seconds, bool Dash) {
  if (Seconds == 0 && Dash) return "-";
  // A recorder that counts samples gives lengths such as 100 / 3000 s; the recording's
  // start is taken to the millisecond, and so is its length shown. A recording shorter
  // than that is shown to the microsecond rather than as a length of 0.
  // Shown to the user, as the size beside it: with the user's decimal separator.
  double ms = RoundHalfEven(Seconds * 1000) / 1000;
  // 100 / 3000 s rounds to 33 ms and shows as 0.033. A length of 0.0004 s rounds to 0 ms, so it
  // comes here and shows as 0.0004.
  if (ms == 0 && Seconds != 0) return ShownDecimal(DotFloatToStr(RoundHalfEven(Seconds * 1e6) / 1e6));
  return ShownDecimal(DotFloatToStr(ms));
}

// Cells count from 0, one less than the columns of RzkCompare; a number outside 0 to 9 gives an
// empty text. The yes texts are looked up at each call, which is why a language change calls for
// MarkAllChanged.
std::string RzkCellText(const TRzkItem& I, int Cell) {
  switch (Cell) {
    case 0: return std::to_string(I.ID) + (I.Test ? "T" : "");
    case 1: return I.Test ? LangText(kRzkListGroup, "KEY_TEST_YES") : std::string();
    case 2: return RecordingTimeText(I.TriggerTime);
    case 3: return RzkLengthText(I.Length, true);
    case 4: return I.Reason;
    case 5: return std::to_string(I.Priority);
    case 6: return TakNieLang(I.Ack);
    case 7: return RecordingTimeText(I.AckTime);
    case 8: return SizeToKBStr(I.FileSize);
    case 9: return I.RemoteName;
    default: return {};
  }
}

std::vector<std::string> RzkRowTexts(const TRzkItem& I) {
  std::vector<std::string> texts;
  texts.reserve(kRzkCells);
  for (int c = 0; c < kRzkCells; ++c) texts.push_back(RzkCellText(I, c));
  return texts;
}

int RzkCompare(int Column, bool Descending, const TRzkItem& A, const TRzkItem& B) {
  int r = 0;
  // Column 0 becomes -1 and falls to the default, which calls all rows equal; column 4 becomes
  // case 3, the length.
  switch (Column - 1) {
    case 0: r = Order(A.ID, B.ID); break;
    case 1: r = Order(A.Test, B.Test); break;
    case 2: r = Order(A.TriggerTime, B.TriggerTime); break;
    case 3: r = Order(A.Length, B.Length); break;  // by length, not by file size
    // Compares byte by byte, not by the rules of a language. Order reduces the result of strcmp,
    // whose size is unspecified, to a sign.
    case 4: r = Order(std::strcmp(A.Reason.c_str(), B.Reason.c_str()), 0); break;
    case 5: r = Order(A.Priority, B.Priority); break;
    // The acknowledged column sorts by time as well, so rows without an acknowledge time (0) come
    // first when ascending.
    case 6:
    case 7: r = Order(A.AckTime, B.AckTime); break;
    case 8: r = Order(A.FileSize, B.FileSize); break;
    case 9: r = Order(A.RemoteName, B.RemoteName); break;
    default: return 0;
  }
  return Descending ? -r : r;
}

std::string RzkDelimitedText(const std::vector<std::string>& Cells) {
  std::string out;
  for (size_t i = 0; i < Cells.size(); ++i) {
    const std::string& c = Cells[i];
    if (i) out += ';';
    // The cast matters where char is signed: the bytes of a Polish letter in UTF-8 would be
    // negative there, count as below a blank and force needless quoting.
    const bool quote = std::any_of(c.begin(), c.end(), [](char ch) {
      return static_cast<unsigned char>(ch) <= ' ' || ch == ';' || ch == '"';
    });
    if (!quote) {
      out += c;
      continue;
    }
    out += '"';
    // A cell holding a "b" comes out as "a ""b""".
    for (char ch : c) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    out += '"';
  }
  return out;
}

std::string RzkDeleteQuestion(const std::string& Question, const std::vector<TRzkItem*>& Items, size_t MaxLines) {
  std::string text = Question;
  for (size_t i = 0; i < Items.size() && i < MaxLines; ++i) {
    const std::vector<std::string> row = RzkRowTexts(*Items[i]);
    text += "\n" + row[0] + "  " + Items[i]->RemoteName;
  }
  // With 17 items and a limit of 15 the last line reads "... (+2)". The comparison also keeps the
  // unsigned subtraction from wrapping.
  if (Items.size() > MaxLines) text += "\n... (+" + std::to_string(Items.size() - MaxLines) + ")";
  return text;
}

std::vector<TRzkPanel> RzkStatusPanels(const TRzkState& S) {
  auto t = [](const char* key) { return LangText(kRzkListGroup, key); };
  // Tested first, so that flags left from before the connection was lost are not shown. It still
  // gives three panels, as the normal path does.
  if (S.Unknown) return {{"???", kGray}, {"", kGray}, {"", kGray}};
  // A block outranks recording: with both Blocked and Wr set, this panel shows the block in red.
  // Each state counts only when its Present flag says that the device reported it.
  TRzkPanel p1 = S.BlockedPresent && S.Blocked ? TRzkPanel{t("KEY_BLOCKED"), kRed}
                 : !S.WrPresent                ? TRzkPanel{"", kGray}  // a recorder that never says
                 : S.Wr                        ? TRzkPanel{t("KEY_RECORDING"), kLime}
                                               : TRzkPanel{t("KEY_READY"), kGreen};
  TRzkPanel p2 = !S.BlockedPresent ? TRzkPanel{"", kGray}
                 : S.Blocked       ? TRzkPanel{t("KEY_BLOCKED"), kRed}
                                   : TRzkPanel{t("KEY_NOTBLOCKED"), kGreen};
  TRzkPanel p3 = !S.TestPresent ? TRzkPanel{"", kGray}
                 : S.Test       ? TRzkPanel{t("KEY_TEST_MODE"), kRed}
                                : TRzkPanel{t("KEY_NORMAL_MODE"), kGreen};
  return {p1, p2, p3};
}

// The keys are the ones that LangText is asked for above, so a renamed key has to change in both
// places. The texts here are Polish.
void InitRzkList() {
  static constexpr TLangText texts[] = {
      {"TXT_Pobierz", "Pobierz zaznaczone"},
      {"TXT_PotwRej", "Potwierdź rejestrację"},
      {"TXT_PotwRejAll", "Potwierdź wszystkie rejestracje"},
      {"TXT_Odczytaj", "Odczytaj listę"},
      {"TXT_Aktualizuj", "Aktualizuj listę"},
      {"TXT_Start", "Start rejestracji"},
      {"TXT_Lp", "lp."},
      {"TXT_Id", "ID"},
      {"TXT_TestMode", "Test"},
      {"TXT_Czas", "Czas wyzwolenia"},
      {"TXT_Dlugosc", "Długość [s]"},
      {"TXT_Przyczyna", "Przyczyna"},
      {"TXT_Priorytet", "Waga"},
      {"TXT_Potwierdz", "Potwierdz."},
      {"TXT_CzasPotw", "Czas potwierdz."},
      {"TXT_Rozmiar", "Rozmiar [kB]"},
      {"TXT_Nazwa", "Nazwa pliku"},
      {"TXT_Wyzwol", "Czy wyzwolić rejestrator"},
      {"TXT_WyzwolPasek", "Rejestrator zakłóceń"},
      {"TXT_Caption", "Lista rejestracji"},
      {"TXT_DelArchiw", "Czy chcesz usunąć katalog z Archiwum"},
      {"KEY_CLR_REC_SUCCESS", "Pliki zostały usunięte"},
      {"KEY_CLR_REC_FAILED", "Błąd podczas kasowania pamięci rejestratora: "},
      {"KEY_CONFIRM_ACKALL", "Czy na pewno chcesz potwierdzić wszystkie rejestracje?"},
      {"KEY_ENABLE_SERVICE_MODE", "Włączyć tryb serwisowy?"},
      {"KEY_DISABLE_SERVICE_MODE", "Wyłączyć tryb serwisowy?"},
      {"KEY_CONFIRM_ENABLING_DEV", "Czy chcesz odblokować rejestrator?"},
      {"KEY_CONFIRM_DISABLING_DEV", "Czy chcesz zablokować rejestrator?"},
      {"KEY_MOVE_TO_ARCH_DIR", "Przenieś do archiwum"},
      {"KEY_DEV_DEL_FILE", "Skasuj plik w urządzeniu"},
      {"KEY_DEV_FILE_DELETED", "Skasowano w urządzeniu plik %s"},
      {"KEY_DEV_FILE_NOT_DELETED", "Nie skasowano w urządzeniu pliku %s: %s"},
      {"KEY_CONFIRM_DEL_FILE", "Czy na pewno skasować w urządzeniu rejestracje (pliki nie pobrane przepadną)?"},
      {"KEY_DEL_ALL_FILES", "Usuń wszystkie"},
      {"KEY_REC_BLK", "Blokada rejestracji"},
      {"KEY_REASON_CODE", "Kod="},
      {"KEY_TEST_YES", "TAK"},
      {"KEY_SHOW_ALL", "Pokaż wszystkie"},
      {"KEY_HIDE_ALL", "Ukryj wszystkie"},
      {"KEY_READ", "Odczytaj"},
      {"KEY_READ_ALL", "Odczytaj wszystkie"},
      {"KEY_COPY_TO_CLB", "Kopiuj listę do schowka"},
      {"KEY_DETAILS", "Szczegóły rejestracji"},
      {"KEY_REMOVE_DAY_FROM_ARCH", "Usuń dzień z archiwum"},
      {"KEY_REBUILD_LIST", "Odbuduj listę"},
      {"KEY_SWITCH_TO_TEST_MODE", "Przełącz w tryb TEST"},
      {"KEY_WORK_DIR", "Bieżące"},
      {"KEY_ARCH_DIR", "Archiwum"},
      {"KEY_BLOCKED", "Zablokowany"},
      {"KEY_RECORDING", "Trwa zapis..."},
      {"KEY_READY", "Gotowy"},
      {"KEY_NOTBLOCKED", "Nie zablokowany"},
      {"KEY_TEST_MODE", "Tryb TEST"},
      {"KEY_NORMAL_MODE", "Tryb NORMAL"},
  };
  RegisterLangGroup(kRzkListGroup, texts);
  InitToolUnit();  // the yes/no texts of the acknowledged column
}

}  // namespace corvanta
