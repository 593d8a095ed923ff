/* The module interface must stay plain C: this file is compiled as C. */
#include "ModuleInterface.h"

static const uint8_t kGuid[CMM_GUID_SIZE] = CMM_LIB_GUID_BYTES;

int CmmHeaderDevInfoSize(void) { return (int)sizeof(TDevInfo); }
int CmmHeaderGuidByte(int i) { return kGuid[i]; }
