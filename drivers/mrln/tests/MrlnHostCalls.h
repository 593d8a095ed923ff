#pragma once
// What the tests that run the driver through the device host share: a command and its
// answer, a settings tree as a reply carries it, and the log text the driver wrote
// into the message pipe.

#include <unistd.h>

#include <cstdint>
#include <string>

#include "Cp1250.h"
#include "PublicCommands.h"
#include "SettingsTools.h"
// The host's device handle (the driver has a class of the same name and header).
#include "../../../devicehost/HdDevice.h"
// A temporary folder, removed with its content.
#include "TempFolder.h"

namespace corvanta::testing_mrln {

struct Reply {
  int32_t Code = 0;
  std::string Out, Err;
};

// XML of a tree, as a reply or a command parameter carries it (byte-order mark, UTF-8).
inline std::string Xml(TSettGroup& tree) {
  TCmdParser c;
  c.SetOutStr(tree);
  return c.OutStr;
}

inline Reply ExecOn(THdDevice& Host, const std::string& Cmd) {
  Reply r;
  r.Code = Host.Exec(Cmd, r.Out, r.Err);
  return r;
}

// The text waiting in the pipe's non-blocking read end; the pipe carries 8-bit text.
inline std::string ReadPipeText(int Fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(Fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  return Cp1250ToUtf8(text);
}

}  // namespace corvanta::testing_mrln
