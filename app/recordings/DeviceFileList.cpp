#include "DeviceFileList.h"

#include <filesystem>

#include "PaneText.h"

namespace corvanta {

namespace {
std::string NameOf(const std::string& FileName) { return std::filesystem::path(FileName).stem().string(); }
}  // namespace

TDeviceRecordFiles::TDeviceRecordFiles() {
  // The first look at the list reads every container's folder.
  List.OnNeedLoad = [this] {
    for (size_t i = 0; i < List.ContenerCount(); ++i) List.ScanContener(List.Contener(i)->ContenerName);
  };
}

void TDeviceRecordFiles::AddContener(const std::string& Name, int Kind) {
  if (!List.FindContener(Name)) List.AddContener(Name, uint8_t(Kind >= ctUnknown && Kind <= ctEvents ? Kind : 0));
}

void TDeviceRecordFiles::ScanContener(const std::string& Name) { List.ScanContener(Name); }

bool TDeviceRecordFiles::FindFile(const std::string& Contener, const std::string& FileName) {
  return List.FindFile(Contener, NameOf(FileName)) != nullptr;
}

void TDeviceRecordFiles::AddFile(const std::string& Contener, const std::string& FileName) {
  List.AddFile(Contener, FileName);
}

bool TDeviceRecordFiles::OpenFile(const std::string& Contener, const std::string& FileName, bool Remember) {
  TFileNode* node = List.FindFile(Contener, NameOf(FileName));
  const IFileListHost* host = FileListManager().Host();
  return node && node->Open(!host || host->ViewerV2(), Remember);
}

void TDeviceRecordFiles::SetListedAttribs(const std::string& Contener, const std::string& FileName,
                                          const TListedRecording& Listed) {
  TFileNode* node = List.FindFile(Contener, NameOf(FileName));
  TXFileItem* item = node ? node->Item() : nullptr;
  if (!item || node->Kind != ctComtrade || Listed.RmtName.empty()) return;
  const bool sameListing = node->ListedId == Listed.Id && node->ListedRmtName == Listed.RmtName &&
                           node->ListedPcName == Listed.PcFileName;
  // What the recording's own .inf says stays; only a number it lacks is filled in.
  const bool noNumber = node->RecordNr <= 0;
  if (sameListing && !noNumber) return;
  node->ListedId = Listed.Id;
  node->ListedRmtName = Listed.RmtName;
  node->ListedPcName = Listed.PcFileName;
  List.ListedChanged();
  if (noNumber) {
    node->RecordNr = Listed.Id;
    if (item->Trigger.empty()) item->Trigger = Listed.Reason;
  }
  try {
    node->WriteAttribs();
  } catch (const std::exception& e) {
    // The set stays as downloaded; a later scan may only fetch it once more.
    if (List.MessageCallback) List.MessageCallback(PaneErrorLine(node->FilePath, e.what()));
    return;
  }
  if (!noNumber) return;
  List.SaveContener(Contener);
  node->UpdateListItem();
}

bool TDeviceRecordFiles::HoldsListed(const std::string& Contener, const TListedRecording& Listed) {
  if (Listed.RmtName.empty()) return false;
  List.EnsureLoaded();
  return List.FindListed(Contener, Listed.RmtName, Listed.Id, Listed.PcFileName) != nullptr;
}

TCRV3FileList* RecordFilesOf(TVCLDevice& Device) {
  auto* files = dynamic_cast<TDeviceRecordFiles*>(&Device.FileList());
  return files ? &files->List : nullptr;
}

void InstallDeviceRecordFiles() {
  DeviceFileListFactory = [](TVCLDevice& Device) {
    auto files = std::make_unique<TDeviceRecordFiles>();
    // The device's windows mark the recordings now on disk.
    files->List.OnChange = [&Device] { Device.PostToWindows(WM_DEV_FILELIST, 0, 0); };
    // What the folders' first reading has to say reaches the pane also while the list
    // is not shown (the main window's file view gives it its own way when it is).
    files->List.MessageCallback = [&Device](const std::string& Text) { Device.WritePipe(Text); };
    // Another program that keeps the device's folder writes its indexes.
    files->List.MayWriteIndexes = [&Device] { return Device.MayWriteFolder(false); };
    files->List.OnIndexWriteFailure = [&Device](int Code, const std::string& Folder) {
      Device.DiskRefused(Code, Folder);
    };
    // A recording the device still holds is fetched again once deleted here.
    files->List.FetchedAgain = [&Device](const TFileNode& Node) {
      return Device.FetchesAgain(Node.Contener, Node.ListedRmtName, Node.Name);
    };
    files->List.OnDeleted = [&Device](const TFileNode& Node) {
      Device.RecordingDeleted(Node.Contener, Node.ListedRmtName, Node.Name);
    };
    return files;
  };
}

}  // namespace corvanta
