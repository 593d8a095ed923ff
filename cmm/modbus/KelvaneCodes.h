#pragma once
// The module's numbers for a device's Modbus exceptions (cmm/ModuleInterface.h): one
// number for each exception, none that means anything else.
#include <cstdint>
#include <optional>

#include "MbusFrame.h"
#include "ModuleInterface.h"

namespace corvanta {

// The result of an exception answer: exception Code, with the sub-code an extended
// exception carries (none when the answer ends before it).
constexpr int32_t ExceptionResult(uint8_t Code, std::optional<uint8_t> Sub) {
  if (Code == mbus::kExtendedException && Sub) return CMM_ERR_MODBUS_EX_FIRST + *Sub;
  const int32_t low = CMM_ERR_MODBUS_FIRST + Code;
  // 32 + 18 is the listing larger than the buffer, 32 + 68 on the extended exceptions.
  return low == CMM_ERR_DIR_TOO_LONG || low > CMM_ERR_MODBUS_LAST ? CMM_ERR_MODBUS_HIGH_FIRST + Code : low;
}

// The exception code a result stands for (not an extended exception's); none for any
// other result.
constexpr std::optional<uint8_t> ExceptionOfResult(int32_t Result) {
  if (Result >= CMM_ERR_MODBUS_FIRST && Result <= CMM_ERR_MODBUS_LAST && Result != CMM_ERR_DIR_TOO_LONG)
    return static_cast<uint8_t>(Result - CMM_ERR_MODBUS_FIRST);
  if (Result >= CMM_ERR_MODBUS_HIGH_FIRST && Result <= CMM_ERR_MODBUS_HIGH_LAST)
    return static_cast<uint8_t>(Result - CMM_ERR_MODBUS_HIGH_FIRST);
  return std::nullopt;
}

static_assert(ExceptionResult(2, std::nullopt) == 34 && ExceptionResult(18, std::nullopt) == 418 &&
              ExceptionResult(67, std::nullopt) == 99 && ExceptionResult(68, std::nullopt) == 468 &&
              ExceptionResult(4, 17) == 117 && ExceptionResult(4, std::nullopt) == 36);

}  // namespace corvanta
