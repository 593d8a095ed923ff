// Plain access to the recorder's files and memory, and the generated register list.

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "DriverExports.h"
#include "Cp1250.h"
#include "HdDevice.h"
#include "MrlnTexts.h"
#include "SafeFile.h"
#include "SettingsTools.h"

namespace corvanta {

namespace {

constexpr uint32_t DspDataPreset = 0xC0000;

const std::string& Prm(const std::vector<std::string>& Params, size_t Index) {
  if (Index >= Params.size()) throw Exception("List index out of bounds (" + std::to_string(Index) + ")");
  return Params[Index];
}

// "%-15s:%s" of the 8-bit texts (the report is a device-side text file in code page 1250).
std::string Field15(const std::string& Caption, const std::string& Value) {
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

// The signal processor's data are words: twice the address above the data base, in the
// module's 32-bit address (computed wide, so a large address cannot overflow).
int32_t DspAddress(int32_t Adr, int64_t Base) { return static_cast<int32_t>(2 * static_cast<int64_t>(Adr) + Base); }

}  // namespace

int32_t THdDevice::FileRead(const std::string& RmtFName, const std::string& LocalFName, std::string& StsTx) {
  if (RmtFName == "MODBUS.TXT") return GetModbusFileDef(LocalFName, StsTx);
  std::string data;
  const int32_t r = CmmDevice->SeReadToStream(chHOST, data, RmtFName, StsTx);
  if (r == rc::Ok && !data.empty()) {
    WriteFileSafely(LocalFName, data);
  } else if (r == rc::Ok) {
    // An empty device file makes no local file; an older local copy must not stand in
    // for what the device holds.
    std::remove(LocalFName.c_str());
  }
  return r;
}

int32_t THdDevice::FileRead(TCmdParser& Cmd) { return FileRead(Prm(Cmd.Params, 1), Prm(Cmd.Params, 0), Cmd.ErrStr); }

int32_t THdDevice::FileWrite(TCmdParser& Cmd) {
  const std::string data = ReadWholeFile(Prm(Cmd.Params, 0));
  int32_t count = 0;
  return CmmDevice->SeWriteFromStream(chHOST, data, Prm(Cmd.Params, 1), count, Cmd.ErrStr);
}

int32_t THdDevice::FileCompare(TCmdParser& Cmd) {
  const std::string local = ReadWholeFile(Prm(Cmd.Params, 0));
  std::string remote, status;
  const int32_t r = CmmDevice->SeReadToStream(chHOST, remote, Prm(Cmd.Params, 1), status);
  if (r != rc::Ok) return r;
  if (local.size() != remote.size()) {
    WRL(ThreadText("KEY_LOCAL_FILE_SIZE") + std::to_string(local.size()));
    WRL(ThreadText("KEY_REMOTE_FILE_SIZE") + std::to_string(remote.size()));
  }
  // Bytes one file has and the other lacks differ too: files of different sizes are
  // never reported as equal.
  size_t differ = local.size() > remote.size() ? local.size() - remote.size() : remote.size() - local.size();
  for (size_t i = 0; i < std::min(local.size(), remote.size()); ++i) differ += local[i] != remote[i] ? 1 : 0;
  if (differ != 0) {
    const std::string format = ThreadText("KEY_COMPARE_ERRORS");
    const size_t at = format.find("%u");
    WRL(at == std::string::npos ? format + " " + std::to_string(differ)
                                : format.substr(0, at) + std::to_string(differ) + format.substr(at + 2));
    return rc::FilesDiffer;
  }
  WRL(ThreadText("KEY_COMPARE_OK"));
  return rc::Ok;
}

int32_t THdDevice::GetModbusFileDef(const std::string& LocalFName, std::string& StsTx) {
  std::string meas;
  const int32_t r = CmmDevice->SeReadToStream(chHOST, meas, "A:\\MEAS.XML", StsTx);
  if (r != rc::Ok) return r;
  std::string report = Utf8ToCp1250(ThreadText("KEY_MODBUS_REGS")) + "\r\n" + std::string(45, '-') + "\r\n";
  TValueList dev;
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
  if (!tree->LoadFromStream(in)) throw Exception("Invalid measurement definition A:\\MEAS.XML");
  TStringList lines;
  tree->GenerRaport(lines, 1001);
  for (const std::string& l : lines) report += Utf8ToCp1250(l) + "\r\n";
  WriteFileSafely(LocalFName, report);
  return devResult;
}

namespace {

// A negative byte count, or bytes without a buffer, would make the module touch memory
// the caller never gave.
void CheckBuffer(const void* Buffer, int32_t Size) {
  if (Size < 0 || (Size > 0 && Buffer == nullptr))
    throw Exception("Invalid memory buffer for " + std::to_string(Size) + " bytes");
}

}  // namespace

int32_t THdDevice::ReadMemName(const std::string& MemName, void* Buffer, int32_t Size, int32_t Adr) {
  if (MemName != "H8" && MemName != "DSP_DT") return rc::UnknownMem;
  CheckBuffer(Buffer, Size);
  if (MemName == "H8") return CmmDevice->ReadMem(chHOST, Buffer, Adr, Size);
  return CmmDevice->ReadMem(chHOST, Buffer, DspAddress(Adr, CmmDevice->mDevInfo.DspDataBase), Size);
}

int32_t THdDevice::WriteMemName(const std::string& MemName, const void* Buffer, int32_t Size, int32_t Adr) {
  if (MemName != "H8" && MemName != "DSP_DT") return rc::UnknownMem;
  CheckBuffer(Buffer, Size);
  if (MemName == "H8") return CmmDevice->WriteMem(chHOST, Buffer, Adr, Size);
  return CmmDevice->WriteMem(chHOST, Buffer, DspAddress(Adr, DspDataPreset), Size);
}

int32_t THdDevice::ReadMemName(const std::vector<std::string>& Params) {
  void* buffer = reinterpret_cast<void*>(ParamToAddress(Prm(Params, 1)));
  const int32_t adr = ParamToInt(Prm(Params, 2));
  const int32_t size = ParamToInt(Prm(Params, 3));
  return ReadMemName(Prm(Params, 0), buffer, size, adr);
}

int32_t THdDevice::WriteMemName(const std::vector<std::string>& Params) {
  const void* buffer = reinterpret_cast<const void*>(ParamToAddress(Prm(Params, 1)));
  const int32_t adr = ParamToInt(Prm(Params, 2));
  const int32_t size = ParamToInt(Prm(Params, 3));
  return WriteMemName(Prm(Params, 0), buffer, size, adr);
}

}  // namespace corvanta
