#pragma once
// Texts from a device enter the driver here and nowhere else: converted once into the
// program's UTF-8, so an answer never mixes the device's code page with the driver's
// own texts.
#include <cstdint>
#include <string>
#include <string_view>

#include "CommDll.h"

namespace corvanta {

// A device's 8-bit text as UTF-8. Recorders write code page 1250; a text that begins
// with the UTF-8 mark is UTF-8 already and comes without the mark.
std::string DeviceText(std::string_view Bytes);

// A device text file read whole, as UTF-8; the codes and texts of SeReadToStream.
int32_t SeReadText(TCmmDevice& Cmm, TChannel Channel, const std::string& RmtName, std::string& Text,
                   std::string& StatusTxt, TSeGuid* Guid = nullptr);

}  // namespace corvanta
