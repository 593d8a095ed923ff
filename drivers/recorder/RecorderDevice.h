#pragma once
// What the device objects of the recorder drivers share: the connection through the
// communication module's remote file session on channel 0, the device shell, the status
// words, device information and versions from the drive M: files, plain files and
// memory, and the command frame (a lost session reopened and the command repeated once,
// a lost socket marking the device closed, a failure without a text given its code's).
// Each driver derives its device, with its own command tables and dispatch.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CommDll.h"
#include "ExDevice.h"
#include "IniFile.h"
#include "PaneMarkup.h"
#include "PublicCommands.h"
#include "RecorderConfig.h"
#include "RecorderEvents.h"
#include "RecorderLink.h"
#include "RecorderProgress.h"
#include "ToolUnit.h"
#include "XmlTools.h"

namespace corvanta {

class TRecorderDevice : public TExDevice {
public:
  TRecorderDevice(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe, const std::string& AConnectStr);
  ~TRecorderDevice() override;

  // ---- TExDevice
  int32_t SetBreakFlag(bool Value) override;
  bool IsRecCorrupted(int32_t Code) override { return Code == rc::ComtradeError; }
  int32_t CommandSS(TCmdParser& Cmd) override;
  void SetOnProgressFunc(TOnProgressFunc Func) override { FOnProgressFunc = Func; }
  TPermission GetPermission() override { return prmPRODUC; }
  bool IsNet() override { return CmmDevice->IsNet(); }
  bool IsConnected() override { return FIsConnected; }

  TCmmDevice& Cmm() { return *CmmDevice; }

  // ---- log lines into the host's message pipe
  void WritePipe(const std::string& S);
  void WritePipeLine(const std::string& S) { WritePipe(PaneMessage(S)); }

  // One command of the driver's dispatch (CommandSS repeats it after a lost session).
  virtual int32_t CommandOne(TCmdParser& Cmd) = 0;

  // ---- connection and shell
  int32_t OpenDev();
  int32_t CloseDev();
  int32_t CheckOnLine();
  int32_t ExecSeShell(TCmdParser& Cmd);
  int32_t ExecUserSeShell(TCmdParser& Cmd);
  static std::string TranslateCommand(const std::string& DevCommand);
  int32_t WaitForCommandDone();
  void FillStdInfo(TYObject& Y);

  // ---- status and information
  int32_t ReadDeviceStatus(TCmdParser& Cmd);
  int32_t GetStatus(TCmdParser& Cmd);
  int32_t ReadVer(TXVerInfoList& VL, std::string& ErrStr);
  int32_t ReadVer(TCmdParser& Cmd);
  int32_t ReadDspStatus(TCmdParser& Cmd);
  int32_t ReadFileToValueList(const std::string& RmtName, TValueList& ValueList);

  // ---- files and memory
  // A device file saved locally only when it was read whole, by write-then-rename.
  virtual int32_t FileRead(const std::string& RmtFName, const std::string& LocalFName, std::string& StsTx);
  int32_t FileRead(TCmdParser& Cmd);
  // A device file of a recording into the hidden file LocalFName, part by part (a
  // recording may be larger than is worth holding in memory); an empty device file
  // leaves no local file.
  int32_t FetchRecordPart(const std::string& RmtFName, const std::string& LocalFName, std::string& StsTx);
  int32_t FileWrite(TCmdParser& Cmd);
  int32_t FileCompare(TCmdParser& Cmd);
  int32_t ReadMemName(const std::string& MemName, void* Buffer, int32_t Size, int32_t Adr);
  int32_t ReadMemName(const std::vector<std::string>& Params);
  int32_t WriteMemName(const std::string& MemName, const void* Buffer, int32_t Size, int32_t Adr);
  int32_t WriteMemName(const std::vector<std::string>& Params);

  // ---- recordings
  // "REC_READ": the ".cfg", the optional information file (InfoExt) and the ".dat" of a
  // recording into a local COMTRADE set; a "*" destination gets the standard name.
  int32_t ReadRecordFile(TCmdParser& Cmd, const std::string& InfoExt);

  // ---- event logs, measurements and the two configurations
  enum class TLogCommand { Events, EventDefs, MeasureDef, MeasureData };
  int32_t LogCommand(TCmdParser& Cmd, TLogCommand Which);
  int32_t ConfigCommand(TCmdParser& Cmd, bool Write);

  // The pace of the "M:ST" wait.
  TProgressPace Pace;
  // Re-reads of "A:\CFG.XML" after "BILD_CF_XML" and the pause before each.
  int RebuildTries = 11;
  int RebuildPauseMs = 1000;

  // The communication module of a device of this kind, whose texts a code's text asks;
  // null when Dev is none or of another kind.
  static TCmmDevice* ModuleOf(TExDevice* Dev);

protected:
  // The class operations of the driver (error texts).
  virtual const TExDeviceClass& DeviceClass() const = 0;
  // The base of the signal processor's data words for reading.
  virtual int64_t DspReadBase() { return 0xC0000; }
  // Called when the connection closes.
  virtual void OnClose() {}
  // The driver's service configuration description.
  virtual TBildServiceCfg ServiceCfgBuilder() const = 0;
  // A failure that ended the connection (no answer in time, a broken connection, an
  // answer out of step) closes the device, so that the host opens it again, and says so
  // in the command's error text; a failure without a text gets its code's.
  int32_t FinishCommand(TCmdParser& Cmd, int32_t Result);
  // What the configuration, event and measurement handlers use of the device.
  TRecorderLink MakeLink();

  std::unique_ptr<TCmmDevice> CmmDevice;
  std::atomic<TOnProgressFunc> FOnProgressFunc{nullptr};
  std::atomic<bool> FIsConnected{false};
  std::atomic<bool> FConnecting{false};
  intptr_t FMsgPipe = -1;
  uintptr_t FOwnerHandle = 0;
  std::string FDevType;
  TMeasState FMeas;

private:
  void HdProgressProc(double Value);

  // ---- the download of a recording ("REC_READ"), in three steps: fetch, convert, publish.
  // Each step hands on one outcome; the command's answer is made from it in one place
  // (AnswerDownload).
  struct TDownloadOutcome {
    int32_t Code = rc::Ok;  // the command's result
    std::string Text;       // the error text said with it (the module's status text on the way)
    int StorageError = 0;   // errno of the computer's disk refusing the set (StorageErrorOf)
  };
  // What converting a recording gave.
  struct TConversion {
    bool Tried = false;      // it ran (a ".dat" converted as it arrived may not have)
    bool Converted = false;  // the set is written: Written names its ".cfg"
    std::string Written, ErrTxt;
    int StorageError = 0;    // the computer's disk refused it (StorageErrorOf)
  };
  struct TDownload;
  // The device's ".cfg", information file and ".dat" under hidden names beside their
  // targets; a BINARY set is converted as its ".dat" arrives. Raises what the computer's
  // disk refuses.
  TDownloadOutcome FetchRecording(TDownload& D);
  // The fetched set converted into the data format asked for, unless it was while it
  // arrived.
  TDownloadOutcome ConvertRecording(TDownload& D);
  // What the outcome O leaves under the final names: the converted set, the device's
  // files of a recording that did not convert, or nothing. The outcome after it.
  TDownloadOutcome PublishRecording(TDownload& D, TDownloadOutcome O);
  static int32_t AnswerDownload(TCmdParser& Cmd, const TDownload& D, const TDownloadOutcome& O);
  // The device's ".dat" RemoteDat converted as it arrives into the set of the hidden
  // ".cfg" Cfg, BINARY or ASCII as BinMode asks, never written whole: the transfer's
  // result (StsTx tells it). Conv says whether the set allowed it, and how it went.
  int32_t ConvertArrivingDat(const std::string& RemoteDat, const std::string& Cfg, bool BinMode, bool DoStdName,
                             TConversion& Conv, std::string& StsTx);
  // The ".dat" Dat of the set Cfg, fetched whole, checked record by record before it is
  // converted: rc::BadCrc, StsTx saying where, when an answer was spoilt on the way.
  static int32_t CheckFetchedDat(const std::string& Cfg, const std::string& Dat, std::string& StsTx);
};

// A parameter of a command; throws the list's index error when it is missing.
const std::string& RequiredParam(const std::vector<std::string>& Params, size_t Index);

}  // namespace corvanta
