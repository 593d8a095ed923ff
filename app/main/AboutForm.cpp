/*
 * Gathers what the about box and the start splash show, with both release values read from the
 * current user's registry store and an unset one turned into empty text.
 */
#include "AboutForm.h"

#include "ModulePath.h"
#include "Registry.h"
#include "StartOptions.h"

namespace corvanta {

TSoftConfig ProgramSoftConfig() {
  TSoftConfig c;
  c.ProgramFile = ProgramFileName();
  c.Masks = "CorvantaV3;Plx1Drv.so;TrvkDev2.so;MrlnDev.so;MathLibHx.so;*.cmm";
  TRegistryStore store = Registry();
  c.ReleaseList = store.ReadString(TRegRoot::CurrentUser, kRegistryKey, "ReleaseVersionList").value_or("");
  c.Image = store.ReadString(TRegRoot::CurrentUser, kRegistryKey, "ReleaseImage").value_or("");
  return c;
}

}  // namespace corvanta
