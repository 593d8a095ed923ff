#pragma once
// A device as its windows see it, with answers a test sets: the job state, the
// connection, the state parameters, and the jobs ordered through it.
#include <optional>
#include <string>
#include <vector>

#include "DoObj.h"
#include "ProgCfg.h"
#include "TreeActDevice.h"

namespace apptest {

class TFakeDevice : public corvanta::ICRV3RecControlInterf {
public:
  using TDoTarget = corvanta::TDoTarget;
  using TDoObject = corvanta::TDoObject;
  ~TFakeDevice() override {
    for (TDoObject* j : Jobs) delete j;
  }
  void GetName(std::string& Name) override { Name = "Rec1"; }
  void GetPath(std::string& Path) override { Path = "/tmp"; }
  uintptr_t GetWnd() override { return 77; }
  void TimeToFileStamp(corvanta::TDateTime, std::string&) override {}
  int GetJobState(uintptr_t) override { return JobState; }
  bool IsConnected() override { return Connected; }
  bool IsBusy() override { return false; }
  bool IsActive() override { return true; }
  bool GetOnLine() override { return true; }
  double GetProgress() override { return Progress; }
  int GetPermission() override { return 0; }
  void CancelJob() override {}
  int32_t GetWorkList(std::string&) override { return 0; }
  void GetQueueHead(int& Count, std::string&) override { Count = 0; }
  void ReleaseJobs(const std::vector<int32_t>&) override {}
  void GetEvDefFileName(std::string&) override {}
  corvanta::TDeviceStateObject& GetStateObject() override { return State; }
  // The settings a test gives, else the program's as the main window gives them.
  corvanta::TDeviceSettings Settings() const override {
    return GivenSettings ? *GivenSettings : corvanta::ProgCfg().DeviceSettings();
  }
  void AddRecordFile(const std::string&, const std::string&) override {}
  bool HasRecordFile(const std::string&, const std::string&) override { return false; }
  TDoObject* ReadVersion(TDoTarget T) override { return Job(T, "GETVER"); }
  TDoObject* ReadEventDefs(TDoTarget T) override { return Job(T, "GETEVDEF"); }
  TDoObject* ReadStatus(TDoTarget T) override { return Job(T, "DEVICESTATUS"); }
  TDoObject* ReadDeviceInfo(TDoTarget T) override { return Job(T, "GETDEVINFO"); }
  void GetErrStr(int32_t, std::string&) override {}
  bool GetRecStateMode(const std::string&) override { return LevelMode; }
  TDoObject* StartRecorder(TDoTarget T, const std::string& Contener, char Mode) override {
    return Job(T, "REC_START " + Contener + " " + Mode);
  }

  // Finishes the last job with Out and Code and hands it to Window as its reply Msg, as
  // the device thread's post would.
  template <class TWindow>
  void Reply(TWindow& Window, uint32_t Msg, const std::string& Out, int32_t Code = 0) {
    TDoObject* job = Jobs.back();
    job->SetOutStr(Out);
    job->ResultCode = Code;
    corvanta::TGuiMessage m{Msg, reinterpret_cast<uintptr_t>(job), static_cast<uintptr_t>(Code), job, 0};
    Window.Perform(m);
  }

  // A job as the device would queue it; the fake keeps it and frees it at the end.
  TDoObject* Job(TDoTarget T, const std::string& Command) {
    Commands.push_back(Command);
    Jobs.push_back(new TDoObject(T, "", Command));
    return Jobs.back();
  }

  int JobState = 0;
  bool Connected = true;
  bool LevelMode = true;
  double Progress = 0;
  corvanta::TDeviceStateObject State;
  std::optional<corvanta::TDeviceSettings> GivenSettings;
  std::vector<std::string> Commands;
  std::vector<TDoObject*> Jobs;
};

}  // namespace apptest
