#pragma once
// The device object's file list as the recordings on disk with their SPIS.XML
// indexes: installed into the device objects through their factory hook.
#include "FileManager.h"
#include "TreeActDevice.h"

namespace corvanta {

class TDeviceRecordFiles : public IDeviceFileList {
public:
  TDeviceRecordFiles();
  void SetRootDir(const std::string& Folder) override { List.SetRootDir(Folder); }
  void SetEvDefFileName(const std::string& FileName) override { List.EvDefsFile = FileName; }
  void AddContener(const std::string& Name, int Kind) override;
  void ScanContener(const std::string& Name) override;
  // FileName with or without its extension.
  bool FindFile(const std::string& Contener, const std::string& FileName) override;
  void AddFile(const std::string& Contener, const std::string& FileName) override;
  bool OpenFile(const std::string& Contener, const std::string& FileName, bool Remember) override;
  void SetListedAttribs(const std::string& Contener, const std::string& FileName,
                        const TListedRecording& Listed) override;
  bool HoldsListed(const std::string& Contener, const TListedRecording& Listed) override;
  void Rebuild() override { List.Rebuild(); }
  void ReadAgain() override { List.NeedLoad = true; }
  void LoadAgainNow() override {
    List.NeedLoad = true;
    List.EnsureLoaded();
  }

  TCRV3FileList List;
};

// The device's recordings list, or nullptr when its device uses another kind of list.
TCRV3FileList* RecordFilesOf(TVCLDevice& Device);

// Makes every device object created from now on keep a TDeviceRecordFiles.
void InstallDeviceRecordFiles();

}  // namespace corvanta
