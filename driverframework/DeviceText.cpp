/*
 * Brings a device's text file in through the communication module and hands it on as UTF-8,
 * whichever encoding the bytes had.
 */
#include "DeviceText.h"

#include "Cp1250.h"

namespace corvanta {

std::string DeviceText(std::string_view Bytes) {
  constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
  if (Bytes.substr(0, Utf8Mark.size()) == Utf8Mark) return std::string(Bytes.substr(Utf8Mark.size()));
  return Cp1250ToUtf8(Bytes);
}

int32_t SeReadText(TCmmDevice& Cmm, TChannel Channel, const std::string& RmtName, std::string& Text,
                   std::string& StatusTxt, TSeGuid* Guid) {
  std::string bytes;
  TSeGuid ignored{0, 0};
  const int32_t r = Cmm.SeReadToStream(Channel, bytes, RmtName, Guid ? *Guid : ignored, StatusTxt);
  // A failed read empties Text, so bytes read before the failure don't reach the caller.
  Text = r == 0 ? DeviceText(bytes) : std::string();
  return r;
}

}  // namespace corvanta
