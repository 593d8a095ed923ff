#include "RecorderProgress.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "DeviceText.h"
#include "PaneMarkup.h"
#include "RecorderTexts.h"
#include "PublicDef.h"

namespace corvanta {

int32_t WaitForProgressDone(TCmmDevice& Cmm, const std::function<void(const std::string&)>& WritePipe,
                            const TProgressPace& Pace) {
  using Clock = std::chrono::steady_clock;
  WritePipe(PaneLine(TSeverity::Normal, "") + PaneLine(TSeverity::Info, ThreadText("KEY_DEV_RESPONSE")));
  uint8_t fileNr = 0;
  int32_t r = Cmm.SeOpenFile(chHOST, "M:ST", 'R', fileNr);
  if (r != rc::Ok) {
    WritePipe(PaneLine(TSeverity::Error, ThreadText("KEY_FILE_ACCESS_DENIED") + " M:ST"));
    return r;
  }
  int32_t result = rc::CfgNotWritten;
  std::string text;
  // The time-out counts from the last output, so a command may run for any time as
  // long as it keeps reporting.
  Clock::time_point t0 = Clock::now();
  while (Clock::now() - t0 < std::chrono::milliseconds(Pace.TimeoutMs)) {
    if (Pace.PauseEveryRead) std::this_thread::sleep_for(std::chrono::milliseconds(Pace.PauseMs));
    int32_t size = 0;
    r = Cmm.SeGetFileSize(chHOST, fileNr, size);
    int32_t want = size - static_cast<int32_t>(text.size());
    if (want <= 0) want = 2;
    // A size the device cannot mean (a damaged answer) must not become one huge buffer;
    // what is left comes with the next polls.
    want = std::min(want, Pace.MaxRead);
    std::string chunk(static_cast<size_t>(want), '\0');
    int32_t count = want;
    if (r == rc::Ok) r = Cmm.SeReadFile(chHOST, fileNr, chunk.data(), count);
    // A failed request (a lost connection, an abort) ends the wait with its code
    // instead of polling a dead link until the time-out.
    if (r != rc::Ok) {
      result = r;
      break;
    }
    if (count <= 0) {
      if (!Pace.PauseEveryRead) std::this_thread::sleep_for(std::chrono::milliseconds(Pace.PauseMs));
      continue;
    }
    if (!Pace.TimeFromStart) t0 = Clock::now();
    chunk.resize(static_cast<size_t>(std::min(count, want)));
    // The device's words as they come, in as many pieces as they arrive.
    WritePipe(PaneLine(TSeverity::Normal, DeviceText(chunk), TLineEnd::Open));
    text += chunk;
    if (text.find("*ERROR*") != std::string::npos) {
      result = rc::CfgNotAccepted;
      break;
    }
    if (text.find("*DONE*") != std::string::npos) {
      result = rc::Ok;
      break;
    }
  }
  Cmm.SeCloseFile(chHOST, fileNr);
  WritePipe(PaneLine(TSeverity::Normal, ""));
  return result;
}

}  // namespace corvanta
