/*
 * Checks the result codes and their Polish texts, the dictionary group that makes those texts
 * translatable, and the conversion between permission words and levels. The fixture puts a scoped
 * node registry and a scoped dictionary in place and then runs the three start-up calls, so a test
 * begins with the built-in texts registered. Lookups go through GetPublicErrStr, which answers
 * with the dictionary's text once a language file has replaced it. The last test does without the
 * fixture and its start-up calls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Language.h"
#include "PublicDef.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture object for each test, with its members constructed before SetUp
// runs. The registry and the dictionary are therefore in place when the Init functions register
// into them.
class PublicDefTest : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitLanguage();
    InitPublicDef();
  }
  // Members are destroyed in reverse order, so the dictionary goes before the registry. Keep this
  // order when adding members that depend on either.
  TScopedRegNodeList FReg;
  TScopedDictionary FDict;
};

}  // namespace

// The expected texts are written out here instead of being read from the table, so a changed text
// or a moved code fails. The comparison is byte for byte, accents and punctuation included.
TEST_F(PublicDefTest, EveryCodeGivesItsText) {
  const struct {
    int32_t code;
    const char* text;
  } cases[] = {
      {0, "Ok."},
      {1, "błędny czas (warstwa: .cmm, mnem: stTimeError)"},
      {2, "zadanie przerwane przez użytkownika (warstwa: .cmm, mnem: stUserBreak)"},
      {3, "proces zakończony (warstwa: .cmm, mnem: stTerminate)"},
      {4, "błędny identyfikator (warstwa: .cmm, mnem: stBadId)"},
      {5, "nie otwarty (warstwa: .cmm, mnem: stNotOpen)"},
      {100, "nierozpoznany kod błędu (warstwa: DvkDev, mnem: stBadErrCode)"},
      {101, "Funkcja nie zaimplementowana (w pliku *.cmm.)"},
      {102, "Nieznana komenda."},
      {104, "Błąd programu (nie zarejestrowane urządzenie)"},
      {105, "Błąd programu (złe parametry funkcji)"},
      {106, "Brak parametrów drivera komunikacyjnego"},
      {107, "Zbyt krótki bufor na odpowiedź. Utracone dane"},
      {108, "Pliki są różne."},
      {109, "nie zrozumiała odpowież na SeShell (warstwa DvkDev, mnem: stUnknowReply)"},
      {110, "niewłaściwa nazwa rejestratora (warstwa: DvkDev, mnem: stBadRecorderName)"},
      {111, "błąd w pliku comtrade (warstwa: DvkDev, mnem: stComtradeError)"},
      {112, "nieznana pamięć (warstwa: DvkDev, mnem: stUnknowMem)"},
      {114, "konfiguracja odrzucona (warstwa: DvkDev, mnem: stCfgNotAccepted)"},
      {115, "brak pamięci globalnej (warstwa: DvkDev, mnem: stNoGlobalMemory)"},
      {116, "błędna nazwa pliku konfiguracji (warstwa: DvkDev, mnem: stBadCfgName)"},
      {117, "błędny plik konfiguracji (warstwa: DvkDev, mnem: stBadCfgName)"},
      {118, "błędna nazwa zdarzenia (warstwa: DvkDev, mnem: stBadEventName)"},
      {119, "Zły typ urządzenia."},
      {120, "Funkcja nie dostępna w tej wersji firmware."},
      {121, "nie zapisano konfiguracji (warstwa: DvkDev, mnem: stCfgNotWriten)"},
      {122, "Definicja pomiarów ulegla zmianie."},
      {123, "nie znaleziono pliku biblioteki (warstwa: DvkDev, mnem: stLibraryNotFound)"},
      {124, "błąd oprogramowania układowego (firmware), (warstwa DvkDev, mnem: stFirmwareError)"},
      {126, "błąd zapisu na dysku komputera (warstwa: DvkDev, mnem: stLocalWriteError)"},
      {127, "nazwa na dysku komputera odrzucona: stoi tam dowiązanie innego użytkownika lub folder (warstwa: DvkDev, "
            "mnem: stLocalRefused)"},
      {201, "Funkcja nie zaimplementowana"},
      {202, "Błąd w danych o dacie i czasie."},
      {203, "Uszkodzona suma CRC"},
      {204, "przechwycono wyjątek aplikacji (warstwa applay, mnem: stAppException)"},
      {205, "Brak uprawnień"},
      {206, "Rejestracja nie wymaga potwierdzenia"},
      {-17, "pliku nie odnaleziono (warstwa: Dravoker, mnem: stFileNotFound)"},
      {-28, "plik otwarty do zapisu, brak dostępu do pliku(warstwa: Dravoker, mnem: stFileOpenToWrite)"},
      {-100, "niewłaściwy identyfikator sesji (warstwa: Dravoker, mnem: badSessionId)"},
      {-114, "nieznane polecenie powłoki (warstwa: Dravoker, mnem: stUnknownShellCmd)"},
  };
  for (const auto& c : cases) {
    // The preset text makes a lookup that returns true without writing anything fail the
    // comparison below.
    std::string s = "unchanged";
    EXPECT_TRUE(GetPublicErrStr(c.code, s, 5)) << c.code;  // never cut to Max
    EXPECT_EQ(s, c.text) << c.code;
  }
  // The loop proves that the listed codes are known; the equal sizes prove the reverse, so a row
  // added to the table fails here until it gets a case.
  EXPECT_EQ(std::size(cases), std::size(PublicErrTable));
  // These codes lie in the gaps or next to the used ranges: 113 between 112 and 114, 207 just
  // after 206, -18 just beyond -17. An unknown code gives false and leaves the string alone; it
  // does not fall back to the text of code 100.
  for (int32_t code : {103, 113, 99, -1, 125, 200, 207, -18}) {
    std::string s = "unchanged";
    EXPECT_FALSE(GetPublicErrStr(code, s, 255)) << code;
    EXPECT_EQ(s, "unchanged");
  }
}

// Keys are compared by position, so a new key placed in the middle shifts those after it and fails
// as well.
TEST_F(PublicDefTest, KeysInRegistrationOrder) {
  const char* keys[] = {
      "TX001", "TX002", "TX003", "TX004", "TX005", "TX006", "TX007", "TX008", "TX009", "TX010", "TX011", "TX012",
      "TX013", "TX014", "TX015", "TX016", "TX_DRVKL_BAD_SESSION_ID", "TX_DRVKL_FILE_NOT_FOUND", "TX_DRVKL_FILE_OPENED_TO_WRITE",
      "TX_DRVKL_UNKNOWN_SHELL_CMD", "TX_CMM_TIME_ERROR", "TX_CMM_USER_BREAK", "TX_CMM_TERMINATE", "TX_CMM_BAD_ID",
      "TX_CMM_NOT_OPEN", "TX_DVKDEV_BAD_ERR_CODE", "TX_DVKDEV_UNKNOWN_REPLAY", "TX_DVKDEV_BAD_RECORDER_NAME",
      "TX_DVKDEV_COMTRADE_ERROR", "TX_DVKDEV_UNKNOW_MEM", "TX_DVKDEV_CFG_NOT_ACCEPTED", "TX_DVKDEV_NO_GLOBAL_MEMORY",
      "TX_DVKDEV_BAD_CFG_NAME", "TX_DVKDEV_BAD_CFG_FILE", "TX_DVKDEV_BAD_EVENT_NAME", "TX_DVKDEV_CFG_NOT_WRITEN",
      "TX_DVKDEV_LIBRARY_NOT_FOUND", "TX_DVKDEV_FIRMWARE_ERROR", "TX_DVKDEV_LOCAL_WRITE_ERROR", "TX_DVKDEV_LOCAL_REFUSED",
      "TX_APPLAY_EXCEPTION"};
  InitPublicDef();  // a second start-up adds nothing
  // These are assertions that stop the test, because the lines below dereference the group and its
  // items at every index of keys.
  ASSERT_EQ(GlobDictionary().ChildCount(), 1u);
  TXLangGroup* g = GlobDictionary().Find("PublicDef");
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->ChildCount(), std::size(keys));
  for (size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(g->GetItem(i)->XName(), keys[i]);
}

TEST_F(PublicDefTest, TranslatedTextFromALanguageFile) {
  const fs::path file = fs::path(testing::TempDir()) / "publicdef_EN.lng";
  // The stream is a temporary destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(file, std::ios::binary)
      << "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
         "<LANG_CFG LANGUAGE=\"English\" DEFAULT_CHARSET=\"ANSI_CHARSET\">\r\n"
         "  <LANG_GROUP NAME=\"PublicDef\">\r\n"
         "    <LANG_ITEM NAME=\"TX008\" TEXT=\"Unknown command.\" ORGTXT=\"Nieznana komenda.\"/>\r\n"
         "  </LANG_GROUP>\r\n"
         "</LANG_CFG>\r\n";
  ASSERT_TRUE(GlobDictionary().UpDateFromFile(file.string()));
  std::string s;
  // TX008 is the key behind UnknownCommand, code 102. The file names no other key, and the text of
  // Ok stays as built in.
  ASSERT_TRUE(GetPublicErrStr(rc::UnknownCommand, s, 255));
  EXPECT_EQ(s, "Unknown command.");
  ASSERT_TRUE(GetPublicErrStr(rc::Ok, s, 255));
  EXPECT_EQ(s, "Ok.");
  // Loading the defaults undoes the translation, so the same lookup gives the Polish text again.
  GlobDictionary().LoadDefaults("Polski");
  ASSERT_TRUE(GetPublicErrStr(rc::UnknownCommand, s, 255));
  EXPECT_EQ(s, "Nieznana komenda.");
  fs::remove(file);
}

// Words match exactly: lower case, a longer word or a trailing space gives NOPERM, the lowest
// level, so a mistyped word grants nothing.
TEST_F(PublicDefTest, PermissionWords) {
  const struct {
    const char* word;
    TPermission level;
  } cases[] = {
      {"NOPERM", prmNOPERM}, {"OPER", prmOPER}, {"ADMIN", prmADMIN}, {"PRODUC", prmPRODUC},
      {"admin", prmNOPERM},  {"", prmNOPERM},   {"PRODUCER", prmNOPERM}, {"OPER ", prmNOPERM},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToPermission(c.word), c.level) << c.word;
  // The round trip counts from 0 to PermissionCount - 1, which requires the levels to be numbered
  // without gaps from 0.
  for (int i = 0; i < PermissionCount; ++i)
    EXPECT_EQ(StrToPermission(PermissionToStr(static_cast<TPermission>(i))), i);
  EXPECT_EQ(PermissionToStr(static_cast<TPermission>(7)), "NOPERM");
  // Code that takes the highest of several levels by comparison depends on this order.
  EXPECT_LT(prmNOPERM, prmOPER);
  EXPECT_LT(prmOPER, prmADMIN);
  EXPECT_LT(prmADMIN, prmPRODUC);
}

// No Init function is called in this test, and the text must still be found. A Max of 0 does not
// shorten it either.
TEST(PublicDefWithoutStartUp, BuiltInTextStillAnswers) {
  TScopedDictionary dict;
  std::string s;
  ASSERT_TRUE(GetPublicErrStr(rc::BadParams, s, 0));
  EXPECT_EQ(s, "Błąd programu (złe parametry funkcji)");
}
