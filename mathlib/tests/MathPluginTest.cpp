// The plug-in boundary: identity, the function list, function descriptions and the
// life of the error text, through the built MathLibHx.so and through the linked code.
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "LangFileForms.h"
#include "Language.h"
#include "MathTestSupport.h"
#include "TempFolder.h"

// The definition is compiled as C in MathPluginHeader.c, so it is declared with C linkage here; a
// C++ declaration would look for a mangled name and fail to link.
extern "C" int MathPluginHeaderRecordSizes(void);

namespace corvanta::mathtest {
namespace {

// The C side adds up its four record sizes, here 48 + 200 + 64 + 48 = 360. A change in padding or
// field size that alters the total fails here, but two changes that cancel out would not show.
TEST(MathPluginHeader, SameRecordsInC) { EXPECT_EQ(MathPluginHeaderRecordSizes(), 48 + 200 + 64 + 48); }

// Every TEST_P below runs once for the loaded plug-in and once for the linked library. GoogleTest
// builds a new fixture per test, so error text or language left by one test does not reach the
// next.
class MathPlugin : public testing::TestWithParam<Backend> {
protected:
  MathInstance lib{GetParam()};
  // Refers to a member of lib, so lib has to stay declared above it: members are initialised in
  // declaration order.
  const MathApi& api = lib.Api();
  std::string ErrStr() const { return Cp1250ToUtf8(api.GetErrStr()); }
};

TEST(MathPluginFile, ExportsExactlyTheSevenFunctions) {
  // RTLD_NOW resolves all symbols at once, so an undefined function fails the load here instead of
  // at its first call. RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded later.
  void* h = dlopen(kPluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  for (const char* name :
       {"LibIdentify", "GetLibDescrypt", "GetFunctList", "GetFunctProp", "ExecFunc", "GetErrStr", "SetLanguage"})
    EXPECT_NE(dlsym(h, name), nullptr) << name;
  // The functions behind them stay private to the plug-in.
  EXPECT_EQ(dlsym(h, "_ZN8corvanta12TMathLibrary8ExecFuncEPKcP14TMathCallBlock"), nullptr);
  EXPECT_EQ(dlsym(h, "libIdentify"), nullptr);
  dlclose(h);
}

TEST_P(MathPlugin, IdentityBytes) {
  unsigned char guid[18];
  // The buffer is two bytes longer than the identity. Both extra bytes must keep the 0x11 fill,
  // which reveals a write past the 16th byte.
  std::memset(guid, 0x11, sizeof guid);
  api.LibIdentify(guid);
  const unsigned char expected[16] = {0xD8, 0x10, 0x95, 0x22, 0x0B, 0xF9, 0x53, 0x4D,
                                      0xAE, 0xBF, 0xD6, 0xF7, 0x5D, 0xD8, 0xE8, 0x28};
  EXPECT_EQ(std::memcmp(guid, expected, 16), 0);
  EXPECT_EQ(guid[16], 0x11) << "wrote past the 16 bytes";
  EXPECT_EQ(guid[17], 0x11);
}

TEST_P(MathPlugin, FunctionListTextIsExact) {
  // Names are quoted and joined by a blank and a semicolon, and the last one keeps its trailing
  // blank. The bytes D3 8F are the two accented capitals of OPÓŹNIENIE in code page 1250.
  const std::string expected =
      "\"NEG\" ;\"MNOZ\" ;\"ABS\" ;\"SUMA\" ;\"SUMA3\" ;\"SUMA4\" ;\"DODAJ\" ;\"ROZNICA\" ;\"ILOCZYN\" ;"
      "\"RMS\" ;\"AVR\" ;\"OKNO\" ;\"MOC_P\" ;\"MOC_Q\" ;\"FAZA\" ;\"MOC_P_1H\" ;\"MOC_Q_1H\" ;\"FREQ50\" ;"
      "\"ADMIN_1H\" ;\"KAT_AD_1H\" ;\"PIERWIASTEK\" ;\"STOSUNEK\" ;\"OP\xD3\x8FNIENIE\" ;\"MODUL_N_H\" ";
  EXPECT_EQ(std::string(api.GetFunctList()), expected);
  // Built once: the same text at the same address on every call.
  EXPECT_EQ(api.GetFunctList(), api.GetFunctList());
}

TEST_P(MathPlugin, LibraryDescription) {
  std::string d = Cp1250ToUtf8(api.GetLibDescrypt());
  // rfind with position 0 can match at the start alone, so a result of 0 means "begins with". The
  // same idiom is used further down.
  EXPECT_EQ(d.rfind("MathLibHx\r", 0), 0u) << d;
  EXPECT_NE(d.find("Biblioteka podstawowych procedur przetwarzania sygnałów"), std::string::npos) << d;
  EXPECT_EQ(d.find('\n'), std::string::npos);
}

// One expected description, written in UTF-8. The params and defaults lists run in parallel:
// "IL_OKR;FUN_OKNA" with "4;SQUARE" means IL_OKR defaults to 4 and FUN_OKNA to SQUARE.
struct PropCase {
  const char* name;
  const char* inputs;
  const char* params;
  const char* defaults;
  const char* shortDescr;
};

// The rows follow the order of the function list above. The test walks this table and not the
// library's, so a function added to the library stays unchecked here until it gets a row.
const PropCase kProps[] = {
    {"NEG", "X", "", "", "Odwrócenie sygnału"},
    {"MNOZ", "X1", "A", "1", "Przemnożenie sygnału przez liczbę"},
    {"ABS", "X", "", "", "Wartość bezwzględna sygnału"},
    {"SUMA", "X1;X2", "", "", "Suma wartości chwilowych"},
    {"SUMA3", "X1;X2;X3", "", "", "Suma trzech przebiegów"},
    {"SUMA4", "X1;X2;X3;X4", "", "", "Suma czterech przebiegów"},
    {"DODAJ", "X1", "B", "0", "Y(t)=X1(t)+B"},
    {"ROZNICA", "X1;X2", "", "", "Y(t)=X1(t)-X2(t)"},
    {"ILOCZYN", "X1;X2", "", "", "Iloczyn wartości chwilowych."},
    {"RMS", "X", "IL_OKR;FUN_OKNA", "4;SQUARE", "Wartość skuteczna."},
    {"AVR", "X", "IL_OKR;FUN_OKNA", "4;SQUARE", "Wartość średnia"},
    {"OKNO", "", "IL_OKR;FUN_OKNA", "4;SQUARE", "Generacja funkcji okna"},
    {"MOC_P", "X1;X2", "IL_OKR;FUN_OKNA", "4;SQUARE", "Moc czynna z definicji"},
    {"MOC_Q", "X1;X2", "IL_OKR;FUN_OKNA", "4;SQUARE", "Moc bierna"},
    {"FAZA", "X1;X2", "IL_OKR", "4", "Przesunięcie kątowe."},
    {"MOC_P_1H", "X1;X2", "IL_OKR", "4", "Moc czynna pierwszej harmonicznej"},
    {"MOC_Q_1H", "X1;X2", "IL_OKR", "4", "Moc bierna pierwszej harmonicznej"},
    {"FREQ50", "X1", "IL_OKR", "4", "Częstotliwość sygnału"},
    {"ADMIN_1H", "X1;X2", "IL_OKR", "4", "Moduł admitancji dla 1 harmonicznej"},
    {"KAT_AD_1H", "X1;X2", "IL_OKR", "4", "Kąt admitancji dla 1 harmonicznej"},
    {"PIERWIASTEK", "X1", "", "", "Pierwiastek sygnału"},
    {"STOSUNEK", "X1;X2", "LIMIT_WARTOSCI", "50000", "Stosunek sygnałów"},
    {"OPÓŹNIENIE", "X1", "Dt[ms]", "0", "Opóźnienie czasowe"},
    {"MODUL_N_H", "X1", "NR_HARM;FUN_OKNA;IL_OKR", "2;SQUARE;1", "Moduł N-tej harmonicznej"},
};

TEST_P(MathPlugin, FunctionDescriptions) {
  for (const PropCase& c : kProps) {
    SCOPED_TRACE(c.name);
    TFunctProp p{};
    ASSERT_EQ(api.GetFunctProp(Utf8ToCp1250(c.name).c_str(), &p), 1);
    // The record goes in zeroed, so a correct Size shows that the library filled it in.
    EXPECT_EQ(p.Size, static_cast<int32_t>(sizeof(TFunctProp)));
    // Stops the test on a null pointer, because strlen below would crash on one. A function
    // without parameters therefore has to return empty strings, not nulls.
    ASSERT_TRUE(p.Inputs && p.Params && p.Defaults && p.ShortDescr && p.LongDescr);
    EXPECT_STREQ(p.Inputs, c.inputs);
    EXPECT_STREQ(p.Params, c.params);
    EXPECT_STREQ(p.Defaults, c.defaults);
    EXPECT_EQ(p.ShortDescr, Utf8ToCp1250(c.shortDescr));
    EXPECT_GT(std::strlen(p.LongDescr), 0u);
  }
}

TEST_P(MathPlugin, LongDescriptions) {
  // Uses EXPECT because ASSERT needs a function returning void, and this lambda returns a string.
  // A missing text becomes "", which then fails the comparison at the caller.
  auto longDescr = [&](const char* name) {
    TFunctProp p{};
    EXPECT_EQ(api.GetFunctProp(Utf8ToCp1250(name).c_str(), &p), 1) << name;
    return p.LongDescr ? Cp1250ToUtf8(p.LongDescr) : std::string();
  };
  const std::pair<const char*, const char*> exact[] = {
      {"NEG", "Odwrócenie sygnału"},
      {"MNOZ", "Przemnożenie sygnału przez liczbę"},
      {"ABS", "Wartość bezwzględna sygnału"},
      {"OKNO", "Generacja funkcji okna"},
      {"SUMA", "Suma wartości chwilowych dwóch sygnałów"},
      {"SUMA3", "Suma wartości chwilowych trzech sygnałów"},
      {"SUMA4", "Suma wartości chwilowych czterech sygnałów"},
      {"DODAJ", "Dodanie stałej do przebiegu"},
      {"ROZNICA", "Różnica wartości chwilowych dwóch sygnałów"},
      {"ILOCZYN", "Iloczyn wartości chwilowych dwóch sygnałów"},
      {"PIERWIASTEK", "Pierwiastek sygnału Y(t)=SQRT(X1(t))"},
      {"STOSUNEK",
       "Stosunek sygnałów: Y(t)=X1(t)/X2(t)\r\n"
       "Parametr LIMIT_WARTOSCI eliminuje wyniki dzielenia przez liczby z otoczenia punktu zero"},
      {"OPÓŹNIENIE", "Opóźnienie przebiegu o zadaną liczbę milisekund Dt\r\nY(t)=X1(t-Dt), dozwolone parametry ujemne"},
  };
  for (auto [name, text] : exact) EXPECT_EQ(longDescr(name), text) << name;

  // The windowed functions explain each of their parameters on lines of their own.
  for (const char* name : {"RMS", "AVR", "MOC_P", "MOC_Q", "FAZA", "MOC_P_1H", "MOC_Q_1H", "FREQ50", "ADMIN_1H",
                           "KAT_AD_1H", "MODUL_N_H"}) {
    SCOPED_TRACE(name);
    TFunctProp p{};
    ASSERT_EQ(api.GetFunctProp(name, &p), 1);
    std::string d = longDescr(name);
    EXPECT_NE(d.find("\rIL_OKR - "), std::string::npos) << d;
    // The window lines have to appear exactly when the function takes FUN_OKNA. RMS has
    // "IL_OKR;FUN_OKNA", so all five lines are expected; FAZA has "IL_OKR", so none of them may
    // occur.
    bool windowed = std::string(p.Params).find("FUN_OKNA") != std::string::npos;
    for (const char* line : {"\rFUN_OKNA - ", "SQUARE lub 0 - okno prostokątne", "TRIANGLE lub 1 - okno trójkątne",
                             "SIN lub 2 - okno sinusoidalne", "COS lub 3 - okno kosinusoidalne"})
      EXPECT_EQ(d.find(line) != std::string::npos, windowed) << line;
    EXPECT_EQ(d.find("\rNR_HARM - ") != std::string::npos, std::string(name) == "MODUL_N_H");
  }
}

TEST_P(MathPlugin, NamesMatchExactly) {
  // A recognisable fill, copied into p for each name, so that even a single byte written on a
  // failed lookup shows in the memcmp.
  TFunctProp untouched;
  std::memset(&untouched, 0x5A, sizeof untouched);
  // Near misses: other letter case, missing accents, blanks or a tab around the name, and no name
  // at all. The lookup must neither trim nor fold case.
  for (const char* name : {"neg", "Rms", "OPOZNIENIE", "OPÓŹNIENIE ", " NEG", "NEG\t", ""}) {
    SCOPED_TRACE(name);
    TFunctProp p = untouched;
    EXPECT_EQ(api.GetFunctProp(Utf8ToCp1250(name).c_str(), &p), 0);
    EXPECT_EQ(std::memcmp(&p, &untouched, sizeof p), 0) << "Prop changed for an unknown name";
  }
  // The UTF-8 spelling is not the name: the boundary speaks code page 1250.
  TFunctProp p{};
  // In UTF-8 the two accented letters take two bytes each, in code page 1250 one each, so the
  // first call must fail and the second succeed.
  EXPECT_EQ(api.GetFunctProp("OPÓŹNIENIE", &p), 0);
  EXPECT_EQ(api.GetFunctProp("OP\xD3\x8FNIENIE", &p), 1);
  EXPECT_EQ(api.GetFunctProp(nullptr, &p), 0);
  EXPECT_EQ(api.GetFunctProp("NEG", nullptr), 0);
}

TEST_P(MathPlugin, ErrorTextLifecycle) {
  // Holds because the fixture has just created the library; no call has failed on it yet.
  EXPECT_EQ(ErrStr(), "");
  // An unknown name fails without touching the text, even with no block at all.
  EXPECT_EQ(api.ExecFunc("neg", nullptr), 0);
  EXPECT_EQ(api.ExecFunc(nullptr, nullptr), 0);
  EXPECT_EQ(ErrStr(), "");

  // At 4000 samples per second and 50 Hz a period has 80 samples, so 400 samples hold five
  // periods, enough for the four asked for. That leaves the window name as the cause: "cos" is
  // refused where "COS" is the documented spelling.
  GuardedCall bad(400);
  bad.Input({Sine(400, 4000, 50, 1)}).Params({"4", "cos"});
  EXPECT_EQ(bad.Run(api, "RMS"), 0);
  EXPECT_EQ(ErrStr(), "Nieznany typ funkcji okna cos");

  // A mistyped function name returns 0 like any failure but leaves the older message in place, so
  // a host cannot take the text as the reason for this call's failure.
  GuardedCall unknown(400);
  unknown.Input({Sine(400, 4000, 50, 1)}).Params({"4", "SQUARE"});
  EXPECT_EQ(unknown.Run(api, "rms"), 0);
  EXPECT_EQ(ErrStr(), "Nieznany typ funkcji okna cos");

  GuardedCall good(400);
  good.Input({Sine(400, 4000, 50, 1)});
  EXPECT_EQ(good.Run(api, "NEG"), 1);
  EXPECT_EQ(ErrStr(), "Nieznany typ funkcji okna cos") << "a success keeps the last failure's text";

  GuardedCall other(400);
  // Zero periods is out of range. The new message replaces the previous one, and it names IL_OKR
  // although the window name is empty too.
  other.Input({Sine(400, 4000, 50, 1)}).Params({"0", ""});
  EXPECT_EQ(other.Run(api, "RMS"), 0);
  EXPECT_EQ(ErrStr(), "źle podana wartość parametru IL_OKR");
  // Texts leave the library in code page 1250.
  EXPECT_STREQ(api.GetErrStr(), "\x9F" "le podana warto\x9C\xE6 parametru IL_OKR");
}

// The descriptions follow the language the host names, from the file beside the plug-in;
// texts handed out before a change stay readable.
TEST(MathPluginFile, DescriptionsFollowTheLanguage) {
  TDynLib lib;
  lib.Load(kPluginPath);
  auto setLanguage = lib.Function<TMathSetLanguageProc>("SetLanguage");
  auto descr = lib.Function<TGetLibDescryptProc>("GetLibDescrypt");
  auto prop = lib.Function<TGetFunctPropProc>("GetFunctProp");
  auto list = lib.Function<TGetFunctListProc>("GetFunctList");
  ASSERT_TRUE(setLanguage && descr && prop && list);
  // Copied into a string, so the later comparison is against the list as it was before any
  // language change.
  const std::string functions = list();
  auto texts = [&](const char* name) {
    TFunctProp p{};
    EXPECT_EQ(prop(Utf8ToCp1250(name).c_str(), &p), 1) << name;
    return std::pair(p.ShortDescr ? Cp1250ToUtf8(p.ShortDescr) : "", p.LongDescr ? Cp1250ToUtf8(p.LongDescr) : "");
  };
  // Taken before the first SetLanguage and kept on purpose: the loop below reads its ShortDescr
  // again after every change of language.
  TFunctProp before{};
  ASSERT_EQ(prop("NEG", &before), 1);
  struct Case {
    const char *Language, *Library, *NegShort, *RmsShort, *RmsLine, *AdminShort, *DelayLong;
  } cases[] = {
      {"English", "MathLibHx\rLibrary of basic signal processing procedures\r", "Signal inversion", "RMS value.",
       "\r  SQUARE or 0 - rectangular window", "Admittance magnitude for the 1st harmonic",
       "Delay of the waveform by the given number of milliseconds Dt\r\nY(t)=X1(t-Dt), negative values allowed"},
      {"Polski", "MathLibHx\rBiblioteka podstawowych procedur przetwarzania sygnałów\r", "Odwrócenie sygnału",
       "Wartość skuteczna.", "\r  SQUARE lub 0 - okno prostokątne", "Moduł admitancji dla 1 harmonicznej",
       "Opóźnienie przebiegu o zadaną liczbę milisekund Dt\r\nY(t)=X1(t-Dt), dozwolone parametry ujemne"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Language);
    // English comes first and Polski second, so the second round also shows that the translation
    // can be undone.
    setLanguage(c.Language);
    EXPECT_EQ(Cp1250ToUtf8(descr()).rfind(c.Library, 0), 0u) << Cp1250ToUtf8(descr());
    EXPECT_EQ(texts("NEG").first, c.NegShort);
    EXPECT_EQ(texts("RMS").first, c.RmsShort);
    EXPECT_NE(texts("RMS").second.find(c.RmsLine), std::string::npos) << texts("RMS").second;
    EXPECT_EQ(texts("ADMIN_1H").first, c.AdminShort);
    EXPECT_EQ(texts("OPÓŹNIENIE").second, c.DelayLong);
    // The names the user types stay what they are.
    EXPECT_EQ(list(), functions);
    // Would read freed or overwritten memory if SetLanguage replaced texts in place. The pointer
    // must still give the Polish text while English is in force.
    EXPECT_STREQ(before.ShortDescr, Utf8ToCp1250("Odwrócenie sygnału").c_str());
  }
  // Every text has its English: nothing Polish is left.
  setLanguage("English");
  // Finds accented letters by their high bit. A Polish text without any, such as "Moc bierna",
  // passes, which is why the loop below also compares with the built-in texts.
  auto polish = [](const std::string& s) { return std::any_of(s.begin(), s.end(), [](char ch) { return ch & 0x80; }); };
  EXPECT_FALSE(polish(descr()));
  for (const TFunctDescr& d : FunctTable()) {
    SCOPED_TRACE(d.Name);
    const auto [shortText, longText] = texts(d.Name);
    EXPECT_FALSE(polish(shortText) || shortText.empty()) << shortText;
    EXPECT_FALSE(polish(longText) || longText.empty()) << longText;
    // Only a formula reads the same in both languages.
    if (std::string_view(d.ShortDescr).find("Y(t)=") != 0) {
      EXPECT_NE(shortText, d.ShortDescr);
    }
    EXPECT_NE(longText, d.LongDescr);
  }
  // A language without a file gives the built-in texts.
  setLanguage("Deutsch");
  EXPECT_EQ(texts("NEG").first, "Odwrócenie sygnału");
}

// The shipped translation is made from the built-in texts as they are now: each of them,
// its own ORGTXT, and nothing more. The messages that are English already need none.
TEST(MathPluginFile, TheEnglishFileTranslatesTheBuiltInTexts) {
  // Binary mode delivers the three byte-order-mark bytes and the line ends as they are stored.
  std::ifstream in(CORVANTA_BIN_DIR "/LANG/MathLibHx_EN.lng", std::ios::binary);
  std::stringstream file;
  file << in.rdbuf();
  ASSERT_EQ(file.str().rfind("\xEF\xBB\xBF<?xml", 0), 0u) << "no BOM";
  // Collects what the file must hold: the library description, a short and a long text per
  // function, and the messages whose built-in text is not English.
  std::vector<std::pair<std::string, const char*>> items = {{kMathLangLibDescr, LibDescription()}};
  for (const TFunctDescr& d : FunctTable()) {
    items.emplace_back(MathShortKey(d.Name), d.ShortDescr);
    items.emplace_back(MathLongKey(d.Name), d.LongDescr);
  }
  for (const TMathMsg& m : MathMessages())
    if (!m.BuiltInEnglish) items.emplace_back(m.Key, m.BuiltIn);
  // Read as the program reads a language file.
  TScopedRegNodeList registry;
  InitLanguageReader();
  auto english = NewNode<TXLangCfg>();
  ASSERT_TRUE(english->LoadFromFile(CORVANTA_BIN_DIR "/LANG/MathLibHx_EN.lng"));
  EXPECT_EQ(english->Language, "English");
  const TXLangGroup* group = english->Find(kMathLangGroup);
  ASSERT_NE(group, nullptr);
  // Equal counts, together with every key being found below, rule out left-over entries for
  // functions or messages that no longer exist.
  EXPECT_EQ(group->ChildCount(), items.size());
  for (const auto& [key, builtIn] : items) {
    SCOPED_TRACE(key);
    const TXLangItem* item = group->FindItem(key);
    ASSERT_NE(item, nullptr);
    // The file stores the source text beside the translation. Rewording a built-in text without
    // updating the file fails here, so a stale translation is noticed.
    EXPECT_EQ(item->OrgText, builtIn);
  }
}

// Every form a text takes in a language file reads as the program reads it: named and
// numbered references, a raw ">" and the language's letters alike.
TEST(MathPluginFile, EveryFormOfATextReadsAsTheProgramReadsIt) {
  TScopedRegNodeList registry;
  InitLanguageReader();  // the plug-in's start-up
  TMathLibrary lib;
  TempFolder dir;
  std::filesystem::create_directories(dir / "LANG");
  // The module path tells the library where to look for LANG; no plug-in is written to the
  // temporary folder.
  const std::string module = dir / "MathLibHx.so", file = dir / "LANG/MathLibHx_TT.lng";
  for (const TLangTextForm& f : kLangTextForms) {
    SCOPED_TRACE(f.What);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before SetLanguage reads it.
    std::ofstream(file, std::ios::binary) << LangFileText("Testowy", kMathLangGroup, {{MathShortKey("NEG"), f.Attribute}});
    // The language name is the same in every round while the file differs, so the library has to
    // read the file again and not keep the texts of the previous form.
    lib.SetLanguage(module, "Testowy");
    TFunctProp p{};
    ASSERT_TRUE(lib.GetFunctProp("NEG", &p));
    EXPECT_EQ(Cp1250ToUtf8(p.ShortDescr), f.Text);
    // The program's dictionary, given the same file.
    TScopedDictionary dict;
    RegisterLangGroup(kMathLangGroup, {{MathShortKey("NEG"), "Odwrócenie sygnału"}});
    ASSERT_TRUE(dict.Dictionary().UpDateFromFile(file));
    // Both readers are held to the same expected text, so the plug-in and the program cannot drift
    // apart in how they decode a form.
    EXPECT_EQ(LangText(kMathLangGroup, MathShortKey("NEG")), f.Text);
  }
}

// Supplies the two parameter values; without it the TEST_P bodies have nothing to run with.
// BackendName ends the test names in Plugin or Linked instead of 0 or 1.
INSTANTIATE_TEST_SUITE_P(Both, MathPlugin, testing::Values(Backend::Plugin, Backend::Linked), BackendName);

}  // namespace
}  // namespace corvanta::mathtest
