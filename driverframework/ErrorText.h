#pragma once
// The text of a driver's return code, one road for every driver: the shared table
// (PublicDef), the driver's own codes, then, for a device's own call, the device's, then
// the framework's words for the codes of a link and the device's file session (a module
// words several of them only as "communication error" and the number), then, for a
// device's own call, its communication module (which asks the device), and only when
// nobody knows the code the driver's words for an unknown code and the number. A code
// that is one module's meaning alone (a serial line's port, its port table, its device's
// Modbus exceptions) is asked of that module before the framework's words, on a device's
// own call: the module's words name the port, the group that may open it, the process
// that holds it.
// The export layer asks without a device ("GETERRSTR"), so the link's words are what
// the host gets for a socket's or a module's code there.

#include <cstdint>
#include <functional>
#include <string>

#include "CommDll.h"

namespace corvanta {

using TCodeText = std::function<bool(int32_t Code, std::string& S)>;

struct TErrTextRoad {
  // The codes of the shared table this driver's revision knows; null: all of them.
  std::function<bool(int32_t Code)> IsPublic{};
  // The driver's own codes, asked with or without a device; null: none.
  TCodeText Own{};
  // Set only for a device's own call (a command's error text): its texts, then its
  // module's on Channel.
  TCodeText DeviceOwn{};
  TCmmDevice* Module = nullptr;
  TChannel Channel = chHOST;
  // The driver's dictionary text for a code nobody knows; a blank and the code follow.
  std::string Unknown{};
};

// S := the text of Code by Road; false (S := Road.Unknown, a blank, the code) when no
// source knows it. MaxLen bounds what the module writes; the shared texts are not cut.
bool DriverErrText(const TErrTextRoad& Road, int32_t Code, std::string& S, int32_t MaxLen);

// The framework's words for a socket's, a communication module's or a device file
// session's code, in the active language; false for any other code.
bool LinkCodeText(int32_t Code, std::string& S);

// Start-up: the words' language group.
void InitErrorText();

}  // namespace corvanta
