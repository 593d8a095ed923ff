// The languages the installation ships in its LANG folder: the Polish file of every
// module written by the build, and the English translation of every module. Each file
// is read as the suite and the translation editor read it.
#include <gtest/gtest.h>


#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "AsciiText.h"
#include "ExtMemo.h"
#include "LangEdit.h"
#include "MainForm.h"
#include "ScriptedDialogService.h"
#include "TempFolder.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

const std::string kLangFolder = std::string(CORVANTA_BIN_DIR) + "/LANG";
// Every module with texts of its own: the program, the four drivers, the two
// communication modules, the locator and the translation editor.
const char* const kModules[] = {"CorvantaV3", "MrlnDev", "TrvkDev2", "TrvkDevOp", "Plx1Drv",
                                "OrxTcp",     "Kelvane", "Ranvel",   "VkTranslator"};

std::vector<std::string> ShippedFiles() {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(kLangFolder, ec))
    if (e.path().extension() == ".lng") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Group -> key -> item of a file.
using TPhrases = std::map<std::string, std::map<std::string, const TXLangItem*>>;

TPhrases Phrases(const TXLangCfg& Cfg) {
  TPhrases p;
  for (size_t g = 0; g < Cfg.ChildCount(); ++g)
    if (const TXLangGroup* group = Cfg.GetItem(g))
      for (size_t i = 0; i < group->ChildCount(); ++i)
        if (const TXLangItem* item = group->GetItem(i)) p[group->XName()][item->XName()] = item;
  return p;
}

bool HasPolishLetter(const std::string& S) {
  static const char* const letters[] = {"ą", "ć", "ę", "ł", "ń", "ó", "ś", "ź", "ż",
                                        "Ą", "Ć", "Ę", "Ł", "Ń", "Ó", "Ś", "Ź", "Ż"};
  return std::any_of(std::begin(letters), std::end(letters), [&](const char* l) { return S.find(l) != std::string::npos; });
}

// Common Polish words written without Polish letters.
bool HasPolishWord(const std::string& S) {
  static const std::set<std::string> words = {
      "nie", "jest", "brak", "plik", "pliku", "plikow", "czy", "dla", "lub", "oraz", "przy", "tak", "nr", "od",
      "po", "w", "z", "i", "na", "ze", "sie", "zapisz", "zapis", "odczyt", "odczytaj", "otworz", "pomoc", "nazwa",
      "wersja", "urzadzenie", "blad", "bledu", "opis", "typ", "czas", "data", "godz", "dni", "lat", "kanal",
      "kanaly", "ustawienia", "rejestrator", "rejestratora", "zaklocen", "zdarzenia", "zdarzen", "pomiary",
      "polaczenie", "polaczenia", "wybierz", "dodaj", "usun", "kopiuj", "wyslij", "pobierz", "katalog", "okno",
      "zamknij", "wszystkie", "wartosc", "stan", "modul", "modulu", "konfiguracja", "konfiguracji", "rekord",
      "rekordy", "wejscie", "wyjscie", "przebieg", "przebiegi", "sygnal", "sygnaly", "nowy", "nowa", "stary",
      "aktualny", "ustaw", "zegar", "pobudzenie", "wyzwolenie", "awaria", "linia", "linii", "zwarcie", "mierzone",
      "kod", "bajtow", "komunikat", "haslo", "uzytkownik", "serwis", "producent", "tryb", "pokaz", "ukryj"};
  std::string word;
  for (size_t i = 0; i <= S.size(); ++i) {
    const char c = i < S.size() ? S[i] : ' ';
    if (std::isalpha(static_cast<unsigned char>(c))) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      if (words.count(word)) return true;
      word.clear();
    }
  }
  return false;
}

// What a translation keeps of its source: the format conversions in order, the
// backslash codes of the message pane, line breaks, mnemonics and filter separators.
std::string Placeholders(const std::string& S) {
  static const std::regex format(R"(%[-+#0]*(\*|\d+)?(\.(\*|\d+))?(hh|h|ll|l|L|z|j|t)?[diouxXeEfFgGaAcspn%])");
  std::string conversions;
  for (auto it = std::sregex_iterator(S.begin(), S.end(), format); it != std::sregex_iterator(); ++it)
    conversions += it->str() + " ";
  std::multiset<std::string> marks;
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] == '\\' && i + 1 < S.size()) marks.insert(S.substr(i++, 2));
    else if (S[i] == '&' || S[i] == '|' || S[i] == '\n' || S[i] == '\r' || S[i] == '\t') marks.insert(std::string(1, S[i]));
  }
  std::string all = conversions + "/";
  for (const std::string& m : marks) all += m;
  return all;
}

class ShippedLanguagesTest : public ::testing::Test {
protected:
  void SetUp() override { InitTranslator(); }
  std::unique_ptr<TXLangCfg> Load(const std::string& File) {
    std::string messages;
    auto cfg = LoadLangFile(File, [&](const std::string& m) { messages += m; });
    EXPECT_EQ(messages, "") << File;
    return cfg;
  }
};

}  // namespace

TEST_F(ShippedLanguagesTest, EveryModuleShipsItsPolishFileAndAnEnglishTranslationOfEveryPhrase) {
  for (const char* module : kModules) {
    SCOPED_TRACE(module);
    std::unique_ptr<TXLangCfg> polish, english;
    for (const std::string& file : ShippedFiles()) {
      if (fs::path(file).filename().string().rfind(std::string(module) + "_", 0) != 0) continue;
      auto cfg = Load(file);
      std::set<std::string> names;
      for (size_t g = 0; g < cfg->ChildCount(); ++g)
        EXPECT_TRUE(names.insert(AsciiUpperCase(cfg->GetItem(g)->XName())).second)
            << file << ": group " << cfg->GetItem(g)->XName() << " twice";
      if (cfg->Language == "Polski" || cfg->Language == "Polish") polish = std::move(cfg);
      else if (cfg->Language == "English") english = std::move(cfg);
    }
    ASSERT_TRUE(polish && english) << "no Polish or no English file in " << kLangFolder;
    const TPhrases pl = Phrases(*polish), en = Phrases(*english);
    ASSERT_FALSE(pl.empty());
    size_t count = 0;
    for (const auto& [group, items] : pl) {
      for (const auto& [key, item] : items) {
        SCOPED_TRACE(group + "\\" + key);
        ++count;
        // The Polish file is the built-in texts themselves.
        EXPECT_EQ(item->Text, item->OrgText);
        auto g = en.find(group);
        const TXLangItem* t = g == en.end() || !g->second.count(key) ? nullptr : g->second.at(key);
        // A new text needs its English in lang/<module>_EN.lng: the build-language mode
        // with English active adds the new keys to the file, VkTranslator translates them.
        ASSERT_NE(t, nullptr) << "missing in English: add it to lang/" << module << "_EN.lng";
        EXPECT_EQ(t->OrgText, item->Text) << "translated from another source text";
        EXPECT_FALSE(HasPolishLetter(t->Text)) << t->Text;
        if (HasPolishLetter(item->Text) || HasPolishWord(item->Text)) {
          EXPECT_NE(t->Text, item->Text) << "not translated in lang/" << module << "_EN.lng";
        }
        if (!item->Text.empty()) {
          EXPECT_FALSE(t->Text.empty());
        }
        EXPECT_EQ(Placeholders(t->Text), Placeholders(item->Text)) << item->Text << " -> " << t->Text;
      }
    }
    // Nothing in English that the module does not have.
    for (const auto& [group, items] : en)
      for (const auto& [key, item] : items) EXPECT_TRUE(pl.count(group) && pl.at(group).count(key)) << group << "\\" << key;
    EXPECT_GT(count, 0u);
  }
}

// A text's severity is said by the code that sends it to the message pane: no built-in
// text (the Polish files are written from them) and no translation carries a marker or
// the markup's line end, and every shipped translation is one the editor takes. The
// recording cut's texts are the system's own with their closing error marker, which the
// code trims (the severity is still its own): the translation keeps the marker.
TEST_F(ShippedLanguagesTest, NoTextCarriesAMarkerAndEveryTranslationIsTaken) {
  const auto ownMarker = [](const std::string& Key) {
    return Key == "KEY_CORRUPTED_REC" || Key == "KEY_CANCELLED_REC" || Key == "KEY_CORRUPTED_REC2" ? "\\e" : "";
  };
  const std::vector<std::string> files = ShippedFiles();
  ASSERT_GE(files.size(), 2 * std::size(kModules));
  for (const std::string& file : files) {
    auto cfg = Load(file);
    for (const auto& [group, items] : Phrases(*cfg))
      for (const auto& [key, item] : items) {
        SCOPED_TRACE(file + ": " + group + "\\" + key);
        EXPECT_EQ(TextMarkers(item->OrgText), ownMarker(key)) << item->OrgText;
        EXPECT_EQ(TextMarkers(item->Text), ownMarker(key)) << item->Text;
        EXPECT_EQ(TranslationRefusal(item->OrgText, item->Text), "") << item->Text;
      }
  }
}

// The translation editor opens each shipped file without a complaint and saves it back
// unchanged.
TEST_F(ShippedLanguagesTest, TheTranslationEditorOpensAndSavesEveryShippedFile) {
  TempConfigHome home;
  TempFolder dir;
  TScriptedDialogService dialogs;
  TScopedDialogService use{dialogs};
  const std::vector<std::string> files = ShippedFiles();
  ASSERT_GE(files.size(), 2 * std::size(kModules));
  TMainForm form;
  form.show();
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    form.ExtMemo->Clear();
    ASSERT_TRUE(form.LoadFile(file));
    EXPECT_TRUE(dialogs.Calls().empty()) << "a message box: " << dialogs.Calls().front().Text;
    const std::string pane = form.ExtMemo->toPlainText().toStdString();
    EXPECT_EQ(pane.find("Błąd"), std::string::npos) << pane;
    ASSERT_TRUE(form.TreeView->Model().Root().isValid());
    EXPECT_EQ(static_cast<size_t>(form.TreeView->Model().rowCount(form.TreeView->Model().Root())), form.Cfg()->ChildCount());
    EXPECT_GT(form.Cfg()->ChildCount(), 0u);

    const std::string copy = dir.Path + "/" + fs::path(file).filename().string();
    SaveLangFile(*form.Cfg(), copy);
    auto again = Load(copy);
    const TPhrases before = Phrases(*form.Cfg()), after = Phrases(*again);
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [group, items] : before)
      for (const auto& [key, item] : items) {
        ASSERT_TRUE(after.at(group).count(key));
        EXPECT_EQ(after.at(group).at(key)->Text, item->Text);
        EXPECT_EQ(after.at(group).at(key)->OrgText, item->OrgText);
      }
  }
}

// The recorders' and the relay's drivers stand side by side in one tree: one thing is
// named alike in each of them, in both languages, and every device type's description
// is its driver's own text, translated as a sentence.
TEST_F(ShippedLanguagesTest, TheDriversNameOneThingAlike) {
  const char* const drivers[] = {"MrlnDev", "TrvkDevOp", "Plx1Drv"};
  std::map<std::string, std::map<std::string, const TXLangItem*>> keys;  // module -> key -> English item
  std::vector<std::unique_ptr<TXLangCfg>> files;
  for (const char* module : drivers) {
    files.push_back(Load(kLangFolder + "/" + module + "_EN.lng"));
    for (const auto& [group, items] : Phrases(*files.back()))
      for (const auto& [key, item] : items) keys[module].emplace(key, item);
  }
  // The same Polish text says the same in English.
  std::map<std::string, std::string> english;  // Polish -> English
  for (const auto& [module, items] : keys)
    for (const auto& [key, item] : items) {
      const auto [at, fresh] = english.emplace(item->OrgText, item->Text);
      EXPECT_EQ(at->second, item->Text) << module << "\\" << key << " (" << item->OrgText << ")";
    }
  // Rows of the status, strips and menus that name one thing under keys of their own.
  const std::vector<std::vector<std::pair<std::string, std::string>>> alike = {
      {{"MrlnDev", "KEY_BLK_DEV"}, {"MrlnDev", "KEY_LOCK_REC_ON"}, {"TrvkDevOp", "KEY_BLK_DEV"},
       {"TrvkDevOp", "KEY_SD_BLOCKED"}},
      {{"MrlnDev", "KEY_TEST_MODE"}, {"TrvkDevOp", "KEY_TEST_MODE"}},
      {{"MrlnDev", "KEY_FREE_SPACE"}, {"TrvkDevOp", "KEY_FREE_SPACE"}, {"TrvkDevOp", "KEY_SD_FREE_SPACE"}},
      {{"MrlnDev", "KEY_DISK_PERCENT_FREE"}, {"TrvkDevOp", "KEY_DISK_PERCENT_FREE"}},
  };
  for (const auto& row : alike) {
    const TXLangItem* first = keys[row[0].first][row[0].second];
    ASSERT_NE(first, nullptr) << row[0].first << "\\" << row[0].second;
    for (const auto& [module, key] : row) {
      const TXLangItem* item = keys[module][key];
      ASSERT_NE(item, nullptr) << module << "\\" << key;
      EXPECT_EQ(item->Text, first->Text) << module << "\\" << key;
      EXPECT_EQ(item->OrgText, first->OrgText) << module << "\\" << key;
    }
  }
  // Device type descriptions: the drivers' own texts, each as its driver writes it;
  // the English ones side by side in the add-device dialog, each a sentence.
  files.push_back(Load(kLangFolder + "/TrvkDev2_EN.lng"));
  for (const auto& [group, items] : Phrases(*files.back()))
    for (const auto& [key, item] : items) keys["TrvkDev2"].emplace(key, item);
  const std::array<std::string, 3> types[] = {
      {"MrlnDev", "KEY_DEVDEF_OP", "Rejestrator zakłóceń (wersja OP)."},
      {"MrlnDev", "KEY_DEVDEF_MRLN", "Rejestrator zakłóceń."},
      {"MrlnDev", "KEY_DEVDEF_PLC", "Sterownik programowalny."},
      {"TrvkDevOp", "KEY_DEVDEF_OP", "Rejestrator zakłóceń (wersja OP)."},
      {"TrvkDev2", "KEY_DEVDEF_TRVK", "Rejestrator zakłóceń (bez rejestratora zdarzeń)."},
      {"TrvkDev2", "KEY_DEVDEF_TRVKEV", "Rejestrator zakłóceń i zdarzeń."},
      {"Plx1Drv", "KEY_SD_PLX1", "Przekaźnik ziemnozwarciowy jednopolowy"},
      {"Plx1Drv", "KEY_SD_QNDR", "Detektor rezonansu"}};
  for (const auto& [module, key, builtIn] : types) {
    const TXLangItem* item = keys[module][key];
    ASSERT_NE(item, nullptr) << module << "\\" << key;
    EXPECT_EQ(item->OrgText, builtIn) << module << "\\" << key;
    EXPECT_TRUE(!item->Text.empty() && item->Text.back() == '.') << module << "\\" << key << ": " << item->Text;
  }
}
