/* What the test plug-in records of the last call it ran, read back by the tests
 * through its export GetTestMathProbe. */
#ifndef VIEWERS_TEST_MATH_PROBE_H
#define VIEWERS_TEST_MATH_PROBE_H

#include "MathPlugin.h"

typedef struct TestMathProbe {
  int Calls;
  int SampleCount;
  double SampleRate;
  double LineFreq;
  int InputCount;
  int ParamCount;
  char OutName[MATH_NAME_SIZE];
  char InName[MATH_NAME_SIZE];
  char Param0[MATH_PARAM_SIZE];
  char Language[32];  /* the last SetLanguage name (variant A only) */
  int LanguageCalls;
} TestMathProbe;

#endif
