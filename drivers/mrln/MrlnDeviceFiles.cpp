// The Mrln recorder's generated register list, read like a device file.

#include <ctime>
#include <sstream>

#include "Cp1250.h"
#include "MrlnDevice.h"
#include "MrlnTexts.h"
#include "SafeFile.h"
#include "SettingsTools.h"

namespace corvanta {

namespace {

// "%-15s:%s" of the 8-bit texts (the report is a device-side text file in code page 1250).
std::string Field15(const std::string& Caption, const std::string& Value) {
  // The width is measured after conversion, when each letter is one byte; in UTF-8 an accented
  // letter would count twice and shift the colon. "SN" gets 13 blanks, and a caption over 15 is
  // not cut.
  std::string s = Utf8ToCp1250(Caption);
  if (s.size() < 15) s.append(15 - s.size(), ' ');
  return s + ":" + Utf8ToCp1250(Value);
}

std::string NowText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

}  // namespace

int32_t TMrlnDevice::FileRead(const std::string& RmtFName, const std::string& LocalFName, std::string& StsTx) {
  // The name must match exactly, including case; other names are read from the device.
  if (RmtFName == "MODBUS.TXT") return GetModbusFileDef(LocalFName, StsTx);
  return TRecorderDevice::FileRead(RmtFName, LocalFName, StsTx);
}

int32_t TMrlnDevice::GetModbusFileDef(const std::string& LocalFName, std::string& StsTx) {
  std::string meas;
  // Read first, so a failure here returns before the local file is touched.
  const int32_t r = CmmDevice->SeReadToStream(chHOST, meas, "A:\\MEAS.XML", StsTx);
  if (r != rc::Ok) return r;
  std::string report = Utf8ToCp1250(ThreadText("KEY_MODBUS_REGS")) + "\r\n" + std::string(45, '-') + "\r\n";
  TValueList dev;
  // A failure here only leaves out the device lines; the report is still made.
  const int32_t devResult = ReadFileToValueList("M:I_DEVICE", dev);
  if (devResult == rc::Ok) {
    const std::pair<const char*, const char*> lines[] = {
        {"ID", "KEY_ID_DEVICE"}, {"TYP", "KEY_DEV_TYPE"}, {"SN", "KEY_SERIAL_NUMBER"}, {"STATION", "KEY_STATION"}};
    std::string v;
    for (const auto& [name, key] : lines)
      if (dev.GetAsStr(name, v)) report += Field15(ThreadText(key), v) + "\r\n";
  }
  report += Field15(ThreadText("KEY_REP_DATETIME"), NowText()) + "\r\n\r\n\r\n";
  auto tree = NewNode<TSettGroup>();
  std::istringstream in(meas);
  // Thrown before the write, so an unreadable definition does not replace an existing report.
  if (!tree->LoadFromStream(in)) throw Exception("Invalid measurement definition A:\\MEAS.XML");
  TStringList lines;
  tree->GenerRaport(lines, 1001);
  for (const std::string& l : lines) report += Utf8ToCp1250(l) + "\r\n";
  WriteFileSafely(LocalFName, report);
  // Can be a failure although the report was written.
  return devResult;
}

}  // namespace corvanta
