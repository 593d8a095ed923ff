#pragma once
// What the configuration, event, measurement and firmware handlers of a recorder driver
// need of their device object: the communication device (channel 0 of its file
// session), the message pipe, the wait for a long shell command and the error texts.
// The device object hands one of these to each handler; tests fill it themselves.

#include <cstdint>
#include <functional>
#include <string>

#include "CommDll.h"
#include "PaneMarkup.h"
#include "PublicDef.h"
#include "XObject.h"

namespace corvanta {

// The recorders' controller refuses a command for the level logged in (a configuration
// without the administrator's login) with this status word of its shell.
constexpr int32_t kRecorderNoPermission = -13;
// A result of the controller as the drivers give it: its refusal for the level is
// rc::NoPermission, the code of every driver for it; the others stay as they are.
inline int32_t RecorderCodeOf(int32_t Code) { return Code == kRecorderNoPermission ? rc::NoPermission : Code; }

struct TRecorderLink {
  TCmmDevice& Cmm;
  // Text into the host's message pipe, unchanged (markers "\n", "\e\n" ... included).
  std::function<void(const std::string&)> WritePipe;
  // Follows "M:ST" until the device reports the end of a long shell command.
  std::function<int32_t()> WaitForCommandDone;
  // The text of a return code (shared table, then the module's, then the generic one).
  std::function<std::string(int32_t Code, int32_t MaxLen)> ErrText;
  // Stamps an answer object before it is sent.
  std::function<void(TYObject&)> FillStdInfo;

  void WritePipeLine(const std::string& S) const { WritePipe(PaneMessage(S)); }
  // The text of a failure's code (the driver's, as for a transfer); empty for success.
  std::string CodeText(int32_t Code) const { return Code == 0 ? std::string() : Cmm.ResultText(chHOST, Code); }
};

}  // namespace corvanta
