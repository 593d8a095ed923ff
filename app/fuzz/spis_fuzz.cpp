// Fuzz target of a container's index "SPIS.XML" as a device's recordings list reads it
// when its folder is looked at: the list scans the folder (reading the index, setting a
// damaged one aside, writing it back) and is released again. Any bytes must give a list,
// never a crash, an escaped exception or a hang. The folder holds one recording, "R1",
// that the index may name.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "DeviceFileList.h"
#include "FuzzFolder.h"

using namespace corvanta;

namespace {

const char kContener[] = "COMTRADE";

void WriteFile(const std::string& Path, const char* Data, size_t Size) {
  std::ofstream f(Path, std::ios::binary | std::ios::trunc);
  f.write(Data, static_cast<std::streamsize>(Size));
}

// The device's root folder, made once per process with its container and one recording.
const std::string& Root() {
  static const std::string root = [] {
    InitFileManager();
    const std::string r = fuzz::FuzzFolder("spisfuzz") + "/";
    const std::string folder = r + kContener + "/";
    std::filesystem::create_directories(folder);
    const char cfg[] = "ST,1,1999\r\n1,1A,0D\r\n";
    WriteFile(folder + "R1.cfg", cfg, sizeof cfg - 1);
    WriteFile(folder + "R1.dat", "", 0);
    const char inf[] = "[Vorntek RecAttribs]\r\nID=7\r\n";
    WriteFile(folder + "R1.inf", inf, sizeof inf - 1);
    return r;
  }();
  return root;
}

// Only the recording stays: the index, its backup and the damaged copies set aside go.
void ClearIndexes(const std::string& Folder) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(Folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("R1.", 0) != 0) std::filesystem::remove(e.path(), ec);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = Root() + kContener + "/";
  ClearIndexes(folder);
  WriteFile(folder + "SPIS.XML", reinterpret_cast<const char*>(data), size);
  TDeviceRecordFiles files;
  files.List.MessageCallback = [](const std::string&) {};
  files.SetRootDir(Root());
  files.AddContener(kContener, ctComtrade);
  // No exception leaves a scan: the folder's look must show what can be read.
  files.List.EnsureLoaded();
  for (size_t i = 0; i < files.List.Count(); ++i) (void)files.List.GetNode(i)->GetHint();
  files.List.Release();
  return 0;
}
