#pragma once
// The device commands that the program offers, each as one call: the command text is
// built, a caption for the user looked up in the language group "DvkDevDll", and the
// job queued for the caller's reply address. A few calls go to the driver directly.

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "DateTime.h"
#include "DvkThread.h"
#include "PublicDef.h"

namespace corvanta {

class TDvkDevice : public TDevThread {
public:
  using TDevThread::TDevThread;

  TDoObject* Open(TDoTarget Target);
  // Frees the waiting jobs first; a running one finishes before "CLOSE".
  TDoObject* Close(TDoTarget Target);
  TDoObject* ReadConfig(TDoTarget Target, std::string_view Name);
  TDoObject* WriteConfig(TDoTarget Target, std::string_view Name, std::istream& Data);
  // Mode: '0' stop, '1' start, 'P' start by pulse.
  TDoObject* StartRecorder(TDoTarget Target, std::string_view P1, char Mode);
  // A LocalName whose file part is "*" lets the driver choose the local name.
  TDoObject* ReadRecording(TDoTarget Target, std::string_view Container, std::string_view RmtName,
                           std::string_view LocalName, bool Binary);
  TDoObject* ReadRecordingList(TDoTarget Target, std::string_view Container);
  TDoObject* ReadArchiveFolders(TDoTarget Target, std::string_view Container);
  TDoObject* ReadArchiveList(TDoTarget Target, std::string_view Container, std::string_view Folder);
  TDoObject* DeleteArchiveDay(TDoTarget Target, std::string_view Container, std::string_view Folder);
  TDoObject* BuildArchiveDayIndex(TDoTarget Target, std::string_view Container, std::string_view Folder);
  TDoObject* ClearPickup(TDoTarget Target);
  TDoObject* AckRecording(TDoTarget Target, std::string_view Container, std::string_view Recording);
  TDoObject* MoveToArchive(TDoTarget Target, std::string_view Container, std::string_view Recording);
  TDoObject* DeleteRecording(TDoTarget Target, std::string_view Container, std::string_view Recording);
  TDoObject* SetTestMode(TDoTarget Target, bool On);
  TDoObject* DisableRecorder(TDoTarget Target, bool On);
  TDoObject* ClearRecorder(TDoTarget Target, std::string_view P1, char Mode);
  TDoObject* ReadVersion(TDoTarget Target);
  TDoObject* ReadDeviceInfo(TDoTarget Target);
  TDoObject* ReadMeasureDef(TDoTarget Target);
  TDoObject* ReadMeasurements(TDoTarget Target);
  TDoObject* ReadEvents(TDoTarget Target, std::string_view Container, int32_t FromId, int32_t Count);
  TDoObject* ReadEventDefs(TDoTarget Target);
  TDoObject* SetTime(TDoTarget Target, TDateTime Time);
  TDoObject* ReadStatus(TDoTarget Target);
  TDoObject* Login(TDoTarget Target, std::string_view P1);
  // LocalName: the file on this computer; RmtName: the file in the device.
  TDoObject* WriteFile(TDoTarget Target, std::string_view LocalName, std::string_view RmtName);
  TDoObject* ReadFile(TDoTarget Target, std::string_view LocalName, std::string_view RmtName);

  int32_t TestConfig(std::string_view Name, std::istream& Data);
  int32_t OpenSync();
  bool IsRecordingCorrupted(int32_t Code);
  TPermission GetPermission();
  void GetErrStr(int32_t Code, std::string& Text);

private:
  TDoObject* Queue(TDoTarget Target, const std::string& Command, std::string_view Text, bool Unique);
};

// Start-up of the unit: its version line and the language group "DvkDevDll".
void InitDvkDevDll();

}  // namespace corvanta
