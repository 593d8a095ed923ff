#pragma once
#include <chrono>
#include <map>
#include <optional>
#include <tuple>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "SimClock.h"
#include "SimDevice.h"

namespace corvanta::sim {

// The Mrln recorder as its file session shows it: recording containers with their index
// files "LIST.TXT" (main and test list), archive day folders with their own index, the
// information files on "M:", the version file, the shell words of the recorder and the
// progress file "M:ST" of long commands. The model keeps each recording's data beside
// its files and rewrites an index whenever its recordings change, so every change gives
// the index a new stamp, as on the device.
class MrlnSimDevice : public SimDevice {
public:
  // One recording as the device stores it. Texts are UTF-8 here; the device writes them
  // into its files in code page 1250.
  struct Recording {
    int Number = 0;                // number in the main or test list
    bool Ack = false;
    bool Valid = true;             // the record-valid flag of its index line
    std::string Trigger;           // "YYYY-MM-DD HH:MM:SS.mmm"
    std::string Length = "1.0";    // seconds, "." decimal
    std::string AckTime;           // same form as Trigger; empty until acknowledged
    int Priority = 0;
    int ReasonCode = 0;
    std::string Reason = "Test";
    std::string Cfg, Dat, Inf;     // file contents; Inf empty = no .inf file
  };

  // Plc: the device type with the state recorder.
  explicit MrlnSimDevice(bool plc = false);
  ~MrlnSimDevice() override;

  // Container folder on the device ("A:\R_FAULT\"), empty for an unknown name.
  static std::string ContainerPath(std::string_view container);

  // Stores a recording in a container's main or test list and rewrites that index.
  bool AddRecording(std::string_view container, Recording r, bool test = false);
  // Stores many recordings, numbered apart from those of the list, writing the index
  // once: a device that holds tens of thousands.
  bool AddRecordings(std::string_view container, std::vector<Recording> rs);
  // Stores a recording in an archive day folder ("YYYYMMDD"); the day's index is
  // written only when withIndex is set (the device builds it on request otherwise).
  bool AddArchiveRecording(std::string_view container, std::string_view day, Recording r, bool withIndex = true);
  // The recordings of every COMTRADE set (.cfg with its .dat, optional .inf) in a
  // folder, as the disturbance recorder's list, numbered from 1 in name order; the
  // trigger time is the set's own. The number of sets seeded.
  int SeedFromFolder(const std::string& folder, std::string_view container = "FAULT");
  // The same sets as archived recordings, each in the day folder of its trigger time
  // with the day's index written. The number of sets seeded.
  int SeedArchiveFromFolder(const std::string& folder, std::string_view container = "FAULT");
  // A small COMTRADE set (one analog, one binary channel, 1000 samples a second) whose
  // trigger time is Trigger ("YYYY-MM-DD HH:MM:SS.mmm") and which lasts Seconds: what
  // the recorder writes when it is started by a command.
  static Recording MakeRecording(const std::string& Trigger, double Seconds, std::string Reason);

  // Index lines as the device writes them.
  static std::string IndexLine(const Recording& r);
  // The recordings currently in a list (archive: day folder "YYYYMMDD").
  std::vector<Recording> Recordings(std::string_view container, bool test = false) const;
  std::vector<Recording> ArchiveRecordings(std::string_view container, std::string_view day) const;

  // The status answer pieces ("NAME=VALUE") the "STATUS" word sends besides the
  // counters the model keeps itself; replaces the default set.
  void SetStatusAnswer(std::string text);
  // From now on the clock ("GETTIME", "SETTIME", acknowledge times) runs from the time
  // set, at first the local time; without this it stands at what was last set.
  void RunClock();
  // The shell's answer to "CHECKONLINE" ("OK" by default).
  void SetOnlineAnswer(std::string text);
  // Text a long command writes into "M:ST" before its end marker; the marker is
  // "*DONE*" unless the command is set to fail. With finishAfterMs the command runs on:
  // the marker follows that much later, as a second piece of output; a negative value
  // makes a command that never ends.
  void SetLongCommandResult(bool fail, std::string progress = "step 1\r\n", int finishAfterMs = 0);

  // More output of a running long command, appended to "M:ST".
  void AppendProgress(std::string_view text);

  // After "REC_ACK" and "REC_CLR" the device takes this long to rewrite the list's
  // index; until then the index shows the list as it was (0: rewritten at once).
  void SetListRewriteDelay(int ms);

  // Transfers: how often a file was opened for reading, and the bytes read in all.
  int ReadCount(std::string_view path) const;
  int TotalReads() const;
  uint64_t BytesRead() const;
  void ClearCounters();
  // Forgets every open session, as a controller that restarted: the next request of a
  // session answers -100.
  void ForgetSessions();

  // A name right after the drive ("M:ST") lies in the drive's root ("M:\ST").
  static std::string DevicePath(std::string_view name);

  int16_t GuidByName(uint32_t session, std::string_view name, ::TSeGuid& guid) override;
  int16_t OpenFile(uint32_t session, std::string_view name, char mode, uint8_t& fileNr) override;
  int16_t ReadFile(uint32_t session, uint8_t fileNr, uint32_t count, std::vector<uint8_t>& out) override;

private:
  struct ListKey {
    std::string Container;
    std::string Day;  // empty: the main or test list
    bool Test = false;
    bool operator<(const ListKey& o) const {
      return std::tie(Container, Day, Test) < std::tie(o.Container, o.Day, o.Test);
    }
  };
  struct DayState {
    std::vector<Recording> Items;
    bool Indexed = false;
  };

  bool HasContainer(std::string_view container) const;
  std::string RecordingBase(const ListKey& key, const Recording& r) const;
  void WriteRecordingFiles(const ListKey& key, const Recording& r);
  void RemoveRecordingFiles(const ListKey& key, const Recording& r);
  void WriteIndex(const ListKey& key);
  void WriteInfoFiles();
  // The list and position of a recording named by its remote .cfg name or number.
  bool FindRecording(std::string_view container, std::string_view name, ListKey& key, size_t& index);
  void RegisterWords();
  ShellAnswer LongCommand(std::string_view word, std::vector<std::string> args);
  ShellAnswer ArchiveCommand(std::string_view word, const std::vector<std::string>& args);
  // "REC_ACK" with "*": every recording of the container's main and test lists.
  ShellAnswer AcknowledgeAll(const std::string& container);
  // "REC_START": "P" records at once, "1" starts a level recording, "0" ends it and
  // stores what was recorded.
  ShellAnswer StartCommand(const std::vector<std::string>& args);
  // The recordings of the COMTRADE sets of a folder, in name order, numbered from 1.
  std::vector<Recording> LoadSets(const std::string& folder) const;
  // A status piece's value ("FAULT" of "...;FAULT=3;..."), and replacing it.
  std::string StatusValue(const std::string& name) const;
  void SetStatusValue(const std::string& name, const std::string& value);
  // Rewrites an index after an acknowledgement or a clearing, at once or after the delay.
  void RewriteIndex(const ListKey& key);

  bool FPlc;
  std::map<ListKey, std::vector<Recording>> FLists;
  std::map<ListKey, DayState> FDays;  // Day set
  std::string FStatusExtra = "ERR=0;PICK_UP=0;DISK_FREE=45;FAULT=3;TRENDS=1;RSTATE=2;BLOKED=0;TEST=0";
  std::string FOnlineAnswer = "OK";
  bool FLongFails = false;
  int FLongDelayMs = 0;
  uint64_t FLongGeneration = 0;
  int FListRewriteMs = 0;
  std::vector<std::thread> FFinishers;  // long commands and index rewrites still running
  std::string FLongProgress = "step 1\r\n";
  std::string FTime = "2026-01-01 00:00:00.000";
  std::optional<SimClock> FClock;
  std::string TimeNow() const;  // "YYYY-MM-DD HH:MM:SS.mmm"
  std::map<std::string, std::chrono::system_clock::time_point> FLevelStart;  // running level recordings
  std::map<std::string, int> FReads;  // by file system key
  int FTotalReads = 0;
  uint64_t FBytesRead = 0;
};

}  // namespace corvanta::sim
