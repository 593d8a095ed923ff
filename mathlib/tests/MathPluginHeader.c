/* The boundary header is C: a host or plug-in written in C includes it as it is. */
#include "MathPlugin.h"

int MathPluginHeaderRecordSizes(void) {
  TMathCallBlock block = {0};
  TMathSignalRec signal = {0};
  TMathParamStr param = {{0}};
  TFunctProp prop = {0};
  static const unsigned char guid[MATH_PLUGIN_GUID_SIZE] = MATH_PLUGIN_GUID_INIT;
  (void)guid;
  return (int)(sizeof block + sizeof signal + sizeof param + sizeof prop);
}
