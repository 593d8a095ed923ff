/* A small math plug-in for the host's tests, built in several variants (one define
 * each) that lack an export, carry another identity or name the same function. It
 * records what the host handed over in a probe the tests read back. */
#include <stdlib.h>
#include <string.h>

#include "MathPlugin.h"
#include "TestMathProbe.h"

/* Exports the functions a host calls to identify a math plug-in, list its functions, describe one
   and run it. Descriptions and calls both look the name up in one static table, while the list of
   names offered comes from a separate macro chosen by the variant. Running a function writes the
   result into the host's own call block and notes the arguments in a static probe. That probe also
   holds the chosen language, which the description texts depend on, so the language has to be set
   before they are asked for. */
#define EXPORT __attribute__((visibility("default")))


static TestMathProbe probe;
static const char* errText = "";

EXPORT TestMathProbe* GetTestMathProbe(void) { return &probe; }

#if defined(TEST_VARIANT_B)
#define FUNC_LIST "\"SAME\" "
/* Differs from the 1.0 used elsewhere, so the samples show which plug-in's SAME ran. */
#define SAME_VALUE 2.0
#elif defined(TEST_VARIANT_NoProp)
#define FUNC_LIST "\"NOPROP\" "
#elif defined(TEST_VARIANT_NoExec)
#define FUNC_LIST "\"NOEXEC\" "
#elif defined(TEST_VARIANT_NoErr)
#define FUNC_LIST "\"FAIL2\" "
#else
/* Names are quoted and separated by semicolons, with an inner quote doubled. The last entry
   therefore stands for the single name A;B "q", spelled that way in the table. */
#define FUNC_LIST "\"GEN\" ;\"LINE\" ;\"COPY\" ;\"TWO\" ;\"SAME\" ;\"FAIL\" ;\"A;B \"\"q\"\"\" "
#endif
#ifndef SAME_VALUE
#define SAME_VALUE 1.0
#endif

#ifndef TEST_VARIANT_NoId
EXPORT void LibIdentify(unsigned char* guid) {
  unsigned char id[MATH_PLUGIN_GUID_SIZE] = MATH_PLUGIN_GUID_INIT;
#if defined(TEST_VARIANT_B)
  id[4] = 0x01; /* another version of the interface */
  id[5] = 0x02;
  id[6] = 0x03;
  id[7] = 0x04;
#elif defined(TEST_VARIANT_WrongId)
  /* Flipping every bit of one byte guarantees a mismatch, whatever value the byte had. */
  id[9] ^= 0xFF;
#endif
  memcpy(guid, id, sizeof id);
}
#endif

static int German(void);
EXPORT const char* GetLibDescrypt(void) { return German() ? "Test-Modul\r" FUNC_LIST : "Test plug-in\r" FUNC_LIST; }

EXPORT const char* GetFunctList(void) { return FUNC_LIST; }

typedef struct Func {
  const char* Name;
  const char* Inputs;
  const char* Params;
  const char* Defaults;
  const char* ShortDescr;
  const char* LongDescr;
} Func;

/* Shared by all variants, so a name can be found here without being in FUNC_LIST. Params and
   Defaults are parallel lists: for LINE, A defaults to 0 and B to 1. */
static const Func funcs[] = {
    {"GEN", "", "", "", "Ramp", "Generator\r\nof a ramp"},
    {"LINE", "", "A;B", "0;1", "Line", "Straight line from A to B"},
    {"COPY", "X1", "", "", "Copy", "Copy of X1"},
    {"TWO", "X1;X2", "K", "1", "Sum", "X1 + K * X2"},
    {"SAME", "", "", "", "Same", "Constant"},
    {"FAIL", "", "", "", "Fail", "Always fails"},
    {"A;B \"q\"", "", "", "", "Odd name", "Odd name"},
    {"NOPROP", "", "", "", "", ""},
    {"NOEXEC", "", "", "", "No exec", "No exec"},
    {"FAIL2", "", "", "", "Fail", "Fails without a text"},
};

static const Func* Find(const char* name) {
  for (size_t i = 0; i < sizeof funcs / sizeof funcs[0]; ++i)
    if (strcmp(funcs[i].Name, name) == 0) return &funcs[i];
  return NULL;
}

/* Variant A speaks German too: GEN's texts change when the host names "Deutsch". */
#if defined(TEST_VARIANT_A)
EXPORT void SetLanguage(const char* name) {
  /* The copy stops one byte short, so the zero that static storage put at the end still terminates
     a long name. */
  strncpy(probe.Language, name, sizeof probe.Language - 1);
  probe.LanguageCalls++;
}
#endif

static int German(void) { return strcmp(probe.Language, "Deutsch") == 0; }

#ifndef TEST_VARIANT_NoProp
EXPORT int32_t GetFunctProp(const char* name, TFunctProp* prop) {
  const Func* f = Find(name);
  if (!f) return 0;
  prop->Size = sizeof(TFunctProp);
  prop->Inputs = f->Inputs;
  prop->Params = f->Params;
  prop->Defaults = f->Defaults;
  prop->ShortDescr = f->ShortDescr;
  prop->LongDescr = f->LongDescr;
  if (German() && strcmp(name, "GEN") == 0) {
    prop->ShortDescr = "Rampe";
    prop->LongDescr = "Generator\r\neiner Rampe";
  }
  return 1;
}
#endif

/* A decimal number with "." whatever the locale of the process. */
__attribute__((unused)) static double Number(const char* s) {
  double sign = 1, v = 0, scale = 1;
  int frac = 0;
  if (*s == '-') {
    sign = -1;
    ++s;
  }
  for (; *s; ++s) {
    if (*s == '.') {
      frac = 1;
    } else if (*s >= '0' && *s <= '9') {
      if (frac) scale /= 10;
      /* For "-2.5", v becomes 2, then scale drops to 0.1 and adds 0.5, and the sign gives -2.5. */
      v = frac ? v + (*s - '0') * scale : v * 10 + (*s - '0');
    }
  }
  return sign * v;
}

#ifndef TEST_VARIANT_NoExec
EXPORT int32_t ExecFunc(const char* name, TMathCallBlock* b) {
  const Func* f = Find(name);
  if (!f) return 0;
  /* The output record follows the inputs: index 0 for GEN, index 2 for TWO with its two inputs.
     Signals must hold InputCount + 1 records. */
  TMathSignalRec* out = &b->Signals[b->InputCount];
  const int n = b->SampleCount;
  /* Counted before the function is chosen, so failing calls count too, but unknown names do not. */
  probe.Calls++;
  probe.SampleCount = n;
  probe.SampleRate = b->SampleRate;
  probe.LineFreq = b->LineFreq;
  probe.InputCount = b->InputCount;
  probe.ParamCount = b->ParamCount;
  /* Must precede the branches below, some of which overwrite the name the host passed in. */
  memcpy(probe.OutName, out->Name, sizeof probe.OutName);
  if (b->InputCount > 0) memcpy(probe.InName, b->Signals[0].Name, sizeof probe.InName);
  if (b->ParamCount > 0) memcpy(probe.Param0, b->Params[0].Text, sizeof probe.Param0);
  out->Ratio = 1;
  if (strcmp(name, "GEN") == 0) {
    for (int k = 0; k < n; ++k) out->Samples[k] = k;
    out->Max = n;
    out->Min = 0;
    strcpy(out->Name, "RAMP");
  } else if (strcmp(name, "LINE") == 0) {
    double a = Number(b->Params[0].Text), z = Number(b->Params[1].Text);
    /* Dividing by n - 1 puts the last sample exactly on B: 0 to 1 over five samples gives 0, 0.25,
       0.5, 0.75, 1. A single sample takes A, avoiding a division by zero. */
    for (int k = 0; k < n; ++k) out->Samples[k] = n > 1 ? a + (z - a) * k / (n - 1) : a;
  } else if (strcmp(name, "COPY") == 0) {
    const TMathSignalRec* x = &b->Signals[0];
    for (int k = 0; k < n; ++k) out->Samples[k] = x->Samples[k];
    out->Max = x->Max;
    out->Min = x->Min;
    out->Ratio = x->Ratio;
    memcpy(out->Name, x->Name, sizeof out->Name);
    memcpy(out->Unit, x->Unit, sizeof out->Unit);
    strcpy(out->Description, "copy");
  } else if (strcmp(name, "TWO") == 0) {
    double k = Number(b->Params[0].Text);
    for (int i = 0; i < n; ++i) out->Samples[i] = b->Signals[0].Samples[i] + k * b->Signals[1].Samples[i];
    out->Max = 10;
    out->Min = -10;
    strcpy(out->Name, "TWO");
  } else if (strcmp(name, "SAME") == 0) {
    for (int k = 0; k < n; ++k) out->Samples[k] = SAME_VALUE;
    out->Max = 5;
    out->Min = -5;
  } else {
    /* Reached by FAIL, FAIL2 and any other table name without a branch above. */
    errText = "Test failure text";
    return 0;
  }
  return 1;
}
#endif

#ifndef TEST_VARIANT_NoErr
EXPORT const char* GetErrStr(void) { return errText; }
#endif
