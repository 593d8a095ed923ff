// The plug-in boundary: identity, the function list, function descriptions and the
// life of the error text, through the built MathLibHx.so and through the linked code.
#include <dlfcn.h>

#include "MathTestSupport.h"

extern "C" int MathPluginHeaderRecordSizes(void);

namespace corvanta::mathtest {
namespace {

TEST(MathPluginHeader, SameRecordsInC) { EXPECT_EQ(MathPluginHeaderRecordSizes(), 48 + 200 + 64 + 48); }

class MathPlugin : public testing::TestWithParam<Backend> {
protected:
  MathInstance lib{GetParam()};
  const MathApi& api = lib.Api();
  std::string ErrStr() const { return Cp1250ToUtf8(api.GetErrStr()); }
};

TEST(MathPluginFile, ExportsExactlyTheSixFunctions) {
  void* h = dlopen(kPluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  for (const char* name : {"LibIdentify", "GetLibDescrypt", "GetFunctList", "GetFunctProp", "ExecFunc", "GetErrStr"})
    EXPECT_NE(dlsym(h, name), nullptr) << name;
  // The functions behind them stay private to the plug-in.
  EXPECT_EQ(dlsym(h, "_ZN8corvanta12TMathLibrary8ExecFuncEPKcP14TMathCallBlock"), nullptr);
  EXPECT_EQ(dlsym(h, "libIdentify"), nullptr);
  dlclose(h);
}

TEST_P(MathPlugin, IdentityBytes) {
  unsigned char guid[18];
  std::memset(guid, 0x11, sizeof guid);
  api.LibIdentify(guid);
  const unsigned char expected[16] = {0xD8, 0x10, 0x95, 0x22, 0x0B, 0xF9, 0x53, 0x4D,
                                      0xAE, 0xBF, 0xD6, 0xF7, 0x5D, 0xD8, 0xE8, 0x28};
  EXPECT_EQ(std::memcmp(guid, expected, 16), 0);
  EXPECT_EQ(guid[16], 0x11) << "wrote past the 16 bytes";
  EXPECT_EQ(guid[17], 0x11);
}

TEST_P(MathPlugin, FunctionListTextIsExact) {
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
  EXPECT_EQ(d.rfind("MathLibHx\r", 0), 0u) << d;
  EXPECT_NE(d.find("Biblioteka podstawowych procedur przetwarzania sygnałów"), std::string::npos) << d;
  EXPECT_EQ(d.find('\n'), std::string::npos);
}

struct PropCase {
  const char* name;
  const char* inputs;
  const char* params;
  const char* defaults;
  const char* shortDescr;
};

const PropCase kProps[] = {
    {"NEG", "X", "", "", "Odwrócenie sygnału"},
    {"MNOZ", "X1", "A", "1", "Przemnożenie sygnału przez liczbę"},
    {"ABS", "X", "", "", "Wartość bezwzględna sygnału"},
    {"SUMA", "X1;X2", "", "", "Suma wartosci chwilowych"},
    {"SUMA3", "X1;X2;X3", "", "", "Suma trzech przebiegow"},
    {"SUMA4", "X1;X2;X3;X4", "", "", "Suma czterech przebiegów"},
    {"DODAJ", "X1", "B", "0", "Y(t)=X1(t)+B"},
    {"ROZNICA", "X1;X2", "", "", "Y(t)=X1(t)-X2(t)"},
    {"ILOCZYN", "X1;X2", "", "", "Iloczyn wartosci chwilowych."},
    {"RMS", "X", "IL_OKR;FUN_OKNA", "4;SQUARE", "Wartość skuteczna."},
    {"AVR", "X", "IL_OKR;FUN_OKNA", "4;SQUARE", "Wartość średnia"},
    {"OKNO", "", "IL_OKR;FUN_OKNA", "4;SQUARE", "Generacja funkcji okna"},
    {"MOC_P", "X1;X2", "IL_OKR;FUN_OKNA", "4;SQUARE", "Moc czynna z definicji"},
    {"MOC_Q", "X1;X2", "IL_OKR;FUN_OKNA", "4;SQUARE", "Moc bierna"},
    {"FAZA", "X1;X2", "IL_OKR", "4", "Przesunięcie kątowe."},
    {"MOC_P_1H", "X1;X2", "IL_OKR", "4", "Moc czynna pierwszej harmonicznej"},
    {"MOC_Q_1H", "X1;X2", "IL_OKR", "4", "Moc bierna pierwszej harmonicznej"},
    {"FREQ50", "X1", "IL_OKR", "4", "Częstotliwość sygnału"},
    {"ADMIN_1H", "X1;X2", "IL_OKR", "4", "Moduł admintancja dla  1 Harmon"},
    {"KAT_AD_1H", "X1;X2", "IL_OKR", "4", "Kąt admintancji dla 1 harmon"},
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
    EXPECT_EQ(p.Size, static_cast<int32_t>(sizeof(TFunctProp)));
    ASSERT_TRUE(p.Inputs && p.Params && p.Defaults && p.ShortDescr && p.LongDescr);
    EXPECT_STREQ(p.Inputs, c.inputs);
    EXPECT_STREQ(p.Params, c.params);
    EXPECT_STREQ(p.Defaults, c.defaults);
    EXPECT_EQ(p.ShortDescr, Utf8ToCp1250(c.shortDescr));
    EXPECT_GT(std::strlen(p.LongDescr), 0u);
  }
}

TEST_P(MathPlugin, LongDescriptions) {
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
      {"SUMA", "Suma wartosci chwilowych dwóch sygnałów"},
      {"SUMA3", "Suma wartosci chwilowych trzech sygnałów"},
      {"SUMA4", "Suma wartosci chwilowych czterech sygnałów"},
      {"DODAJ", "Dodanie stałej do przebiegu"},
      {"ROZNICA", "Ruznica wartosci chwilowych dwóch sygnałów"},
      {"ILOCZYN", "Iloczyn wartosci chwilowych dwóch sygnałów"},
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
    bool windowed = std::string(p.Params).find("FUN_OKNA") != std::string::npos;
    for (const char* line : {"\rFUN_OKNA - ", "SQUARE lub 0 - okno prostokątne", "TRIANGLE lub 1 - okno trójkątne",
                             "SIN lub 2 - okno sinusoidalne", "COS lub 3 - okno kosinusoidalne"})
      EXPECT_EQ(d.find(line) != std::string::npos, windowed) << line;
    EXPECT_EQ(d.find("\rNR_HARM - ") != std::string::npos, std::string(name) == "MODUL_N_H");
  }
}

TEST_P(MathPlugin, NamesMatchExactly) {
  TFunctProp untouched;
  std::memset(&untouched, 0x5A, sizeof untouched);
  for (const char* name : {"neg", "Rms", "OPOZNIENIE", "OPÓŹNIENIE ", " NEG", "NEG\t", ""}) {
    SCOPED_TRACE(name);
    TFunctProp p = untouched;
    EXPECT_EQ(api.GetFunctProp(Utf8ToCp1250(name).c_str(), &p), 0);
    EXPECT_EQ(std::memcmp(&p, &untouched, sizeof p), 0) << "Prop changed for an unknown name";
  }
  // The UTF-8 spelling is not the name: the boundary speaks code page 1250.
  TFunctProp p{};
  EXPECT_EQ(api.GetFunctProp("OPÓŹNIENIE", &p), 0);
  EXPECT_EQ(api.GetFunctProp("OP\xD3\x8FNIENIE", &p), 1);
  EXPECT_EQ(api.GetFunctProp(nullptr, &p), 0);
  EXPECT_EQ(api.GetFunctProp("NEG", nullptr), 0);
}

TEST_P(MathPlugin, ErrorTextLifecycle) {
  EXPECT_EQ(ErrStr(), "");
  // An unknown name fails without touching the text, even with no block at all.
  EXPECT_EQ(api.ExecFunc("neg", nullptr), 0);
  EXPECT_EQ(api.ExecFunc(nullptr, nullptr), 0);
  EXPECT_EQ(ErrStr(), "");

  GuardedCall bad(400);
  bad.Input({Sine(400, 4000, 50, 1)}).Params({"4", "cos"});
  EXPECT_EQ(bad.Run(api, "RMS"), 0);
  EXPECT_EQ(ErrStr(), "Nieznany typ funkcji okna cos");

  GuardedCall unknown(400);
  unknown.Input({Sine(400, 4000, 50, 1)}).Params({"4", "SQUARE"});
  EXPECT_EQ(unknown.Run(api, "rms"), 0);
  EXPECT_EQ(ErrStr(), "Nieznany typ funkcji okna cos");

  GuardedCall good(400);
  good.Input({Sine(400, 4000, 50, 1)});
  EXPECT_EQ(good.Run(api, "NEG"), 1);
  EXPECT_EQ(ErrStr(), "Nieznany typ funkcji okna cos") << "a success keeps the last failure's text";

  GuardedCall other(400);
  other.Input({Sine(400, 4000, 50, 1)}).Params({"0", ""});
  EXPECT_EQ(other.Run(api, "RMS"), 0);
  EXPECT_EQ(ErrStr(), "źle podana warość parametru IL_OKR");
  // Texts leave the library in code page 1250.
  EXPECT_STREQ(api.GetErrStr(), "\x9F" "le podana waro\x9C\xE6 parametru IL_OKR");
}

INSTANTIATE_TEST_SUITE_P(Both, MathPlugin, testing::Values(Backend::Plugin, Backend::Linked), BackendName);

}  // namespace
}  // namespace corvanta::mathtest
