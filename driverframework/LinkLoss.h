#pragma once
// The step every driver takes after a device command failed: did the failure end the
// device's link, and if so the device is marked closed (the host opens it again) and the
// command says so in one line of the dictionary's words, whatever the module's code was.
// The code itself goes back to the host unchanged.

#include <atomic>
#include <cstdint>
#include <string>

namespace corvanta {

class TCmmDevice;

// Whether a command that failed with Result ended the link. The module is asked first
// (its "LINK" status, cmm/ModuleInterface.h); a module that cannot tell is judged by the
// named codes of a link that is gone: socket or port not open, an answer cut or an
// opening spoilt, aborted, reset, not connected, no answer in time. A driver's own check that found an answer spoilt
// (rc::BadCrc) ends it too: a line that delivered wrong bytes as good is out of step.
// Success and an abort the user asked for never do.
bool LinkEnded(TCmmDevice& Cmm, int32_t Result);

// The one line that says the link was lost through a failure with Result, in the active
// language: the device stopped answering, sent a spoilt answer, or the link was closed.
std::string LinkLostText(int32_t Result);

// The step itself, after a device command failed with Result: on a connected device
// whose link it ended, Connected := false and ErrStr := LinkLostText. True when so.
// OwnLinkGone: the driver found a link of its own to the device gone (its FTP server
// stalled), which the module cannot know of.
bool TakeLinkLoss(TCmmDevice& Cmm, int32_t Result, std::atomic<bool>& Connected, std::string& ErrStr,
                  bool OwnLinkGone = false);

// Start-up: the texts' language group.
void InitLinkLoss();

}  // namespace corvanta
