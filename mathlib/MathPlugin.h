/*
 * The boundary between a math plug-in (MathLibHx.so) and the program that loads it.
 *
 * A math plug-in is a shared library in the program folder offering named signal
 * functions. The host finds it by scanning the folder, recognises it by the identity
 * GUID that LibIdentify copies out, lists its functions and runs one by handing over
 * a TMathCallBlock. Only integers, zero-terminated 8-bit texts in code page 1250 and
 * the records below cross this boundary: no object, exception or run-time string.
 *
 * Exports (C linkage, looked up by name with dlsym, never cached by the host):
 *   LibIdentify     copies the 16 identity bytes into the caller's buffer
 *   GetLibDescrypt  the library's description: lines separated by CR
 *   GetFunctList    every function name as  "NAME" ;"NAME2" ...  (quote, name, quote,
 *                   blank; items separated by ';'), built once when the library loads
 *   GetFunctProp    fills a TFunctProp for a name (exact, case-sensitive); 0 if unknown
 *   ExecFunc        runs a function on a call block: 1 success, 0 failure
 *   GetErrStr       message of the last failed ExecFunc ("" until the first failure;
 *                   an unknown name and a success leave it unchanged)
 *   SetLanguage     optional: names the language the user chose ("English",
 *                   "Polski"); the descriptions (GetLibDescrypt, ShortDescr,
 *                   LongDescr) follow it from the next call on. The host calls it
 *                   after loading the library, before reading any description, and
 *                   again on each change of language, then reads the descriptions
 *                   anew. A language the plug-in has no texts of gives its built-in
 *                   ones. A plug-in without this export keeps its built-in texts.
 *                   MathLibHx reads "LANG/MathLibHx_<suffix>.lng" beside itself.
 *
 * Ownership: every text returned belongs to the plug-in. GetFunctList, GetLibDescrypt
 * and the TFunctProp texts stay valid while the library is loaded (a language change
 * gives new texts but leaves the earlier ones readable); the GetErrStr text
 * until the next ExecFunc. Everything a call block points to belongs to the caller,
 * including the output's sample buffer; the plug-in allocates or frees nothing the
 * caller sees and never writes outside the caller's records and buffers.
 *
 * Threads: the plug-in starts no threads and keeps library-wide state (the error
 * text, the frequency function's state), so calls must not overlap. The host makes
 * them all from its GUI thread, one at a time.
 *
 * Layout: records are laid out naturally for 64-bit Linux (pointers are 8 bytes);
 * the asserts below pin every size and offset. Size fields hold sizeof(record); the
 * plug-in refuses a call block or signal record whose Size differs.
 */
#ifndef CORVANTA_MATH_PLUGIN_H
#define CORVANTA_MATH_PLUGIN_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <assert.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* "{229510D8-F90B-4D53-AEBF-D6F75DD8E828}" in the GUID byte layout. A host accepts a
 * library when bytes 0-3 and 8-15 match (communication modules export LibIdentify
 * too, with another GUID). */
#define MATH_PLUGIN_GUID_INIT \
  { 0xD8, 0x10, 0x95, 0x22, 0x0B, 0xF9, 0x53, 0x4D, 0xAE, 0xBF, 0xD6, 0xF7, 0x5D, 0xD8, 0xE8, 0x28 }
#define MATH_PLUGIN_GUID_SIZE 16

#define MATH_NAME_SIZE 64  /* Name: at most 63 bytes and a zero */
#define MATH_UNIT_SIZE 32  /* Unit: at most 31 bytes and a zero */
#define MATH_DESCR_SIZE 64 /* Description: at most 63 bytes and a zero */
#define MATH_PARAM_SIZE 64 /* one parameter text: at most 63 bytes and a zero */

/* One signal. The caller fills the inputs (Size, Samples, range, texts) and, for the
 * output, Size and Samples (SampleCount doubles, contents undefined), Max = Min =
 * Ratio = 0 and the texts the user typed for the new signal. The plug-in writes every
 * output sample, Max, Min, Ratio and, where the function names its result, the texts.
 * A function may change its input samples (they are the caller's copies). */
typedef struct TMathSignalRec {
  int32_t Size;                     /* sizeof(TMathSignalRec) */
  double* Samples;                  /* SampleCount physical values */
  double Max;                       /* upper bound of the range */
  double Min;                       /* lower bound of the range */
  double Ratio;                     /* primary / secondary of the transformer; 1 if none */
  char Name[MATH_NAME_SIZE];        /* code page 1250, zero-terminated */
  char Unit[MATH_UNIT_SIZE];
  char Description[MATH_DESCR_SIZE];
} TMathSignalRec;

/* One parameter text, code page 1250, zero-terminated. */
typedef struct TMathParamStr {
  char Text[MATH_PARAM_SIZE];
} TMathParamStr;

/* The block passed to ExecFunc. Signals points to InputCount + 1 records: the inputs in
 * the order of the function's Inputs list, then the output. Params points to ParamCount
 * texts in the order of its Params list (may be null when ParamCount is 0). InputCount
 * and ParamCount must equal the lengths of those lists; the plug-in checks them. */
typedef struct TMathCallBlock {
  int32_t Size;          /* sizeof(TMathCallBlock) */
  int32_t SampleCount;   /* samples of every signal, above zero */
  double SampleRate;     /* Hz */
  double LineFreq;       /* nominal network frequency, Hz */
  int32_t InputCount;
  int32_t ParamCount;
  TMathSignalRec* Signals;
  TMathParamStr* Params;
} TMathCallBlock;

/* Description of one function, filled by GetFunctProp; the plug-in writes Size.
 * Lists are ';'-separated; an empty list or text is "", never null. LongDescr has
 * several lines, each ending at CR, LF or CR LF. */
typedef struct TFunctProp {
  int32_t Size;            /* sizeof(TFunctProp), written by the plug-in */
  const char* Inputs;      /* input names, e.g. "X1;X2" */
  const char* Params;      /* parameter names */
  const char* Defaults;    /* default texts, position for position with Params */
  const char* ShortDescr;  /* one line */
  const char* LongDescr;   /* help text */
} TFunctProp;

static_assert(sizeof(TMathSignalRec) == 200, "TMathSignalRec size");
static_assert(offsetof(TMathSignalRec, Size) == 0, "TMathSignalRec.Size");
static_assert(offsetof(TMathSignalRec, Samples) == 8, "TMathSignalRec.Samples");
static_assert(offsetof(TMathSignalRec, Max) == 16, "TMathSignalRec.Max");
static_assert(offsetof(TMathSignalRec, Min) == 24, "TMathSignalRec.Min");
static_assert(offsetof(TMathSignalRec, Ratio) == 32, "TMathSignalRec.Ratio");
static_assert(offsetof(TMathSignalRec, Name) == 40, "TMathSignalRec.Name");
static_assert(offsetof(TMathSignalRec, Unit) == 104, "TMathSignalRec.Unit");
static_assert(offsetof(TMathSignalRec, Description) == 136, "TMathSignalRec.Description");

static_assert(sizeof(TMathParamStr) == 64, "TMathParamStr size");

static_assert(sizeof(TMathCallBlock) == 48, "TMathCallBlock size");
static_assert(offsetof(TMathCallBlock, Size) == 0, "TMathCallBlock.Size");
static_assert(offsetof(TMathCallBlock, SampleCount) == 4, "TMathCallBlock.SampleCount");
static_assert(offsetof(TMathCallBlock, SampleRate) == 8, "TMathCallBlock.SampleRate");
static_assert(offsetof(TMathCallBlock, LineFreq) == 16, "TMathCallBlock.LineFreq");
static_assert(offsetof(TMathCallBlock, InputCount) == 24, "TMathCallBlock.InputCount");
static_assert(offsetof(TMathCallBlock, ParamCount) == 28, "TMathCallBlock.ParamCount");
static_assert(offsetof(TMathCallBlock, Signals) == 32, "TMathCallBlock.Signals");
static_assert(offsetof(TMathCallBlock, Params) == 40, "TMathCallBlock.Params");

static_assert(sizeof(TFunctProp) == 48, "TFunctProp size");
static_assert(offsetof(TFunctProp, Size) == 0, "TFunctProp.Size");
static_assert(offsetof(TFunctProp, Inputs) == 8, "TFunctProp.Inputs");
static_assert(offsetof(TFunctProp, Params) == 16, "TFunctProp.Params");
static_assert(offsetof(TFunctProp, Defaults) == 24, "TFunctProp.Defaults");
static_assert(offsetof(TFunctProp, ShortDescr) == 32, "TFunctProp.ShortDescr");
static_assert(offsetof(TFunctProp, LongDescr) == 40, "TFunctProp.LongDescr");

/* The exports, as the host looks them up. Booleans are 0 or 1. */
typedef void (*TLibIdentifyProc)(unsigned char* guid); /* 16-byte buffer */
typedef const char* (*TGetLibDescryptProc)(void);
typedef const char* (*TGetFunctListProc)(void);
typedef int32_t (*TGetFunctPropProc)(const char* name, TFunctProp* prop);
typedef int32_t (*TExecFuncProc)(const char* name, TMathCallBlock* block);
typedef const char* (*TGetErrStrProc)(void);
typedef void (*TMathSetLanguageProc)(const char* name); /* optional */

#ifdef __cplusplus
}
#endif

#endif
