/*
 * Holds the static catalogue of the library: each row ties a function name to its input and
 * parameter lists, default texts, Polish descriptions and the routine that computes it. FunctTable
 * gives a view of the array and LibDescription a string literal, so both stay valid for the whole
 * run and need no setup. The help fragments are macros because the compiler joins them to a row's
 * own text as adjacent literals, which constants could not do.
 */
#include "MathTable.h"

#include "MathFunctions.h"

namespace corvanta {

namespace {

// Help texts of the windowed functions: what is computed, then each parameter.
#define HELP_NR_HARM "\rNR_HARM - numer harmonicznej (0 - składowa stała)"
// Each fragment starts with its own CR and ends without one, so fragments can follow any text, in
// any order, without blank lines between them.
#define HELP_IL_OKR "\rIL_OKR - liczba okresów sieci branych do obliczeń"
// The names and numbers offered here are the ones ParseWindowKind accepts; a new window kind needs
// a change in both places.
#define HELP_FUN_OKNA                              \
  "\rFUN_OKNA - rodzaj funkcji okna:"              \
  "\r  SQUARE lub 0 - okno prostokątne"            \
  "\r  TRIANGLE lub 1 - okno trójkątne"            \
  "\r  SIN lub 2 - okno sinusoidalne"              \
  "\r  COS lub 3 - okno kosinusoidalne"

// Params and Defaults must have the same number of items in the same order: for MODUL_N_H,
// "2;SQUARE;1" means NR_HARM 2, FUN_OKNA SQUARE and IL_OKR 1. Callers pass their texts in that
// order too, so swapping items changes the call. An empty Inputs, as in OKNO, means a call block
// with the output record alone. Name is also the stem of the translation keys ("RMS" gives
// "RMS_SHORT" and "RMS_LONG"), so renaming a function detaches its translations.
const TFunctDescr kTable[] = {
    {"NEG", "X", "", "", "Odwrócenie sygnału", "Odwrócenie sygnału", FunNeg},
    {"MNOZ", "X1", "A", "1", "Przemnożenie sygnału przez liczbę", "Przemnożenie sygnału przez liczbę", FunMnoz},
    {"ABS", "X", "", "", "Wartość bezwzględna sygnału", "Wartość bezwzględna sygnału", FunAbs},
    {"SUMA", "X1;X2", "", "", "Suma wartości chwilowych", "Suma wartości chwilowych dwóch sygnałów", FunSuma},
    {"SUMA3", "X1;X2;X3", "", "", "Suma trzech przebiegów", "Suma wartości chwilowych trzech sygnałów", FunSuma3},
    {"SUMA4", "X1;X2;X3;X4", "", "", "Suma czterech przebiegów", "Suma wartości chwilowych czterech sygnałów",
     FunSuma4},
    {"DODAJ", "X1", "B", "0", "Y(t)=X1(t)+B", "Dodanie stałej do przebiegu", FunDodaj},
    {"ROZNICA", "X1;X2", "", "", "Y(t)=X1(t)-X2(t)", "Różnica wartości chwilowych dwóch sygnałów", FunRoznica},
    {"ILOCZYN", "X1;X2", "", "", "Iloczyn wartości chwilowych.", "Iloczyn wartości chwilowych dwóch sygnałów",
     FunIloczyn},
    {"RMS", "X", "IL_OKR;FUN_OKNA", "4;SQUARE", "Wartość skuteczna.",
     "Wartość skuteczna sygnału liczona z sumy kwadratów próbek w oknie" HELP_IL_OKR HELP_FUN_OKNA, FunRms},
    {"AVR", "X", "IL_OKR;FUN_OKNA", "4;SQUARE", "Wartość średnia",
     "Wartość średnia sygnału liczona z sumy próbek w oknie" HELP_IL_OKR HELP_FUN_OKNA, FunAvr},
    {"OKNO", "", "IL_OKR;FUN_OKNA", "4;SQUARE", "Generacja funkcji okna", "Generacja funkcji okna", FunOkno},
    {"MOC_P", "X1;X2", "IL_OKR;FUN_OKNA", "4;SQUARE", "Moc czynna z definicji",
     "Moc czynna z definicji: średnia iloczynu wartości chwilowych X1 i X2" HELP_IL_OKR HELP_FUN_OKNA, FunMocP},
    {"MOC_Q", "X1;X2", "IL_OKR;FUN_OKNA", "4;SQUARE", "Moc bierna",
     "Moc bierna: moc czynna sygnału X1 i sygnału X2 przesuniętego o ćwierć okresu" HELP_IL_OKR HELP_FUN_OKNA,
     FunMocQ},
    {"FAZA", "X1;X2", "IL_OKR", "4", "Przesunięcie kątowe.",
     "Przesunięcie kątowe między wektorami pierwszej harmonicznej X1 i X2 w stopniach" HELP_IL_OKR, FunFaza},
    {"MOC_P_1H", "X1;X2", "IL_OKR", "4", "Moc czynna pierwszej harmonicznej",
     "Moc czynna pierwszej harmonicznej sygnałów X1 i X2" HELP_IL_OKR, FunMocP1H},
    {"MOC_Q_1H", "X1;X2", "IL_OKR", "4", "Moc bierna pierwszej harmonicznej",
     "Moc bierna pierwszej harmonicznej sygnałów X1 i X2" HELP_IL_OKR, FunMocQ1H},
    {"FREQ50", "X1", "IL_OKR", "4", "Częstotliwość sygnału",
     "Częstotliwość sygnału X1 z obrotu wektora pierwszej harmonicznej" HELP_IL_OKR, FunFreq50},
    {"ADMIN_1H", "X1;X2", "IL_OKR", "4", "Moduł admitancji dla 1 harmonicznej",
     "Moduł ilorazu wektorów pierwszej harmonicznej X1 i X2" HELP_IL_OKR, FunAdmin1H},
    {"KAT_AD_1H", "X1;X2", "IL_OKR", "4", "Kąt admitancji dla 1 harmonicznej",
     "Kąt ilorazu wektorów pierwszej harmonicznej X1 i X2 w stopniach" HELP_IL_OKR, FunKatAd1H},
    {"PIERWIASTEK", "X1", "", "", "Pierwiastek sygnału", "Pierwiastek sygnału Y(t)=SQRT(X1(t))", FunPierwiastek},
    {"STOSUNEK", "X1;X2", "LIMIT_WARTOSCI", "50000", "Stosunek sygnałów",
     "Stosunek sygnałów: Y(t)=X1(t)/X2(t)\r\n"
     "Parametr LIMIT_WARTOSCI eliminuje wyniki dzielenia przez liczby z otoczenia punktu zero",
     FunStosunek},
    {"OPÓŹNIENIE", "X1", "Dt[ms]", "0", "Opóźnienie czasowe",
     "Opóźnienie przebiegu o zadaną liczbę milisekund Dt\r\nY(t)=X1(t-Dt), dozwolone parametry ujemne",
     FunOpoznienie},
    {"MODUL_N_H", "X1", "NR_HARM;FUN_OKNA;IL_OKR", "2;SQUARE;1", "Moduł N-tej harmonicznej",
     "Moduł N-tej harmonicznej sygnału (jej wartość skuteczna)" HELP_NR_HARM HELP_FUN_OKNA HELP_IL_OKR,
     FunModulNH},
};

}  // namespace

// The span takes its length from the array, so a new row is included without a count to update.
std::span<const TFunctDescr> FunctTable() { return kTable; }

const char* LibDescription() {
  // Adjacent literals form one text of three lines; CR stands between lines, not after the last.
  return "MathLibHx\r"
         "Biblioteka podstawowych procedur przetwarzania sygnałów\r"
         "Funkcje arytmetyczne, wartości skuteczne i średnie, moce, harmoniczne, częstotliwość";
}

}  // namespace corvanta
