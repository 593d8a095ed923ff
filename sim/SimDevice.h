#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ModuleInterface.h"
#include "SimFileSystem.h"

namespace corvanta::sim {

// What a device does when asked, independent of the link that carries the question.
// A test fills memory, registers and files and teaches the shell its words; a device
// model of one device kind (the Mrln recorder) derives and overrides what it needs.
// Every public operation takes the device's lock, so a test may change the device
// while a simulator serves it.
// The module's records are global C types; named with "::" here, since the program's
// own namespace has classes of the same names (its device list's TDevInfo).
class SimDevice {
public:
  // Device errors of memory and control requests, as the link reports them.
  enum class DevError { None, AckTimeout, Timeout, Error3, Error4, BadParameter, HostProcessor };

  struct ShellAnswer {
    int16_t Status = stOk;
    std::string Text;
  };
  using ShellWord = std::function<ShellAnswer(SimDevice& device, std::string_view args)>;

  SimDevice();
  virtual ~SimDevice() = default;

  // ---- identity, registers, control bytes
  void SetInfo(std::string_view name, uint32_t dataBase, uint32_t dataSize, uint32_t progBase, uint32_t progSize);
  ::TDevInfo Info() const;
  void SetShortStatus(std::string_view fiveChars, uint32_t value24);
  std::pair<std::string, uint32_t> ShortStatus() const;
  void SetRegisters(std::vector<uint8_t> bytes);  // at most 38 are sent
  std::vector<uint8_t> Registers() const;
  uint8_t Ctrl(int channel, uint8_t nr) const;
  void SetCtrl(int channel, uint8_t nr, uint8_t value);

  // ---- memory: regions per channel (0 main processor, 1 second processor)
  void AddMemory(int channel, uint32_t base, std::vector<uint8_t> bytes);
  void AddMemory(int channel, uint32_t base, size_t size, uint8_t fill);
  // Bytes of a region, for checks; empty when the range is not wholly inside one.
  std::vector<uint8_t> Memory(int channel, uint32_t address, size_t count) const;

  virtual DevError ReadMemory(int channel, uint32_t address, uint32_t count, std::vector<uint8_t>& out);
  virtual DevError WriteMemory(int channel, uint32_t address, const uint8_t* data, size_t count);
  virtual DevError ReadControl(int channel, uint8_t nr, uint8_t& value);
  virtual DevError WriteControl(int channel, uint8_t nr, uint8_t value);
  // A request of a type the device has no meaning for (the raw exchange on channel 1).
  // The generic device refuses it; a model that knows one fills the answer.
  virtual DevError RawRequest(int channel, const uint8_t* header, const std::vector<uint8_t>& payload,
                              uint8_t* answerHeader, std::vector<uint8_t>& answer);

  // ---- files
  // The file system itself; lock with Lock() while using it from a test thread that
  // runs beside a simulator.
  SimFileSystem& Files() { return FFiles; }
  std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(FLock); }
  // Convenience for tests (each takes the lock).
  bool PutFile(std::string_view path, std::string_view text);
  bool PutFile(std::string_view path, std::vector<uint8_t> data);
  std::optional<std::string> FileText(std::string_view path) const;
  std::optional<::TSeGuid> FileGuid(std::string_view path) const;
  // Puts every file under folder on the device's drives, bytes unchanged: the first
  // level names the drive ("A/EVENT.TXT" becomes "A:\EVENT.TXT"), deeper levels its
  // folders. The number of files put; -1 when folder cannot be read.
  int PutDriveFiles(const std::string& folder);
  // The drive list text, e.g. "A:M:F:".
  virtual std::string DriveList() const;
  void SetErrorText(int code, std::string text);

  // ---- file session (the requests of the link)
  virtual int16_t OpenSession(std::string_view client, uint32_t& session);
  virtual int16_t CloseSession(uint32_t session);
  virtual int16_t OpenFile(uint32_t session, std::string_view name, char mode, uint8_t& fileNr);
  // First: a new listing of path starts. Each call gives the next part, at most
  // partSize bytes; last is set with the part that ends it.
  virtual int16_t ListPart(uint32_t session, bool first, std::string_view path, uint8_t attrib, size_t partSize,
                           std::string& part, bool& last);
  virtual int16_t ReadFile(uint32_t session, uint8_t fileNr, uint32_t count, std::vector<uint8_t>& out);
  virtual int16_t WriteFile(uint32_t session, uint8_t fileNr, const uint8_t* data, uint32_t count, uint32_t& written);
  virtual int16_t Seek(uint32_t session, uint8_t fileNr, int32_t offset, uint8_t origin, uint32_t& newPos);
  virtual int16_t FileSize(uint32_t session, uint8_t fileNr, uint32_t& size);
  virtual int16_t CloseFile(uint32_t session, uint8_t fileNr);
  virtual int16_t FileGuid(uint32_t session, uint8_t fileNr, ::TSeGuid& guid);
  virtual int16_t GuidByName(uint32_t session, std::string_view name, ::TSeGuid& guid);
  virtual int16_t ReadNamed(uint32_t session, std::string_view name, uint8_t param, uint8_t count, uint8_t& flag,
                            std::vector<uint8_t>& out);
  virtual int16_t ErrorText(int code, std::string& text);

  // ---- shell: the command word is the text up to the first '=' or blank; words
  // compare without regard to case. Unknown words give stUnknownCommand.
  // The generic device knows "DELFILE=name" and "RENAME=from,to".
  void OnShell(std::string_view word, ShellWord handler);
  // Parameters of a shell line: split at ',' outside double quotes, quotes removed and
  // "/XX" (two hexadecimal digits) turned back into its character.
  static std::vector<std::string> SplitShellArgs(std::string_view args);
  virtual ShellAnswer Shell(uint32_t session, std::string_view commandLine);
  // The level the shell grants, as a login sets it; every new session starts at 0. A word
  // given a level here is refused below it (stNoPermission).
  void NeedsLevel(std::string_view word, int level);
  void SetLevel(int level);
  int Level() const;

  // Most bytes a single file read answers (a device sends large files in parts).
  void SetMaxReadPart(uint32_t bytes);
  // Most bytes a single file write accepts.
  void SetMaxWritePart(uint32_t bytes);

protected:
  struct OpenFileState {
    std::string Path;
    char Mode = 'R';
    uint32_t Pos = 0;
  };
  struct Session {
    std::string Client;
    std::map<uint8_t, OpenFileState> Files;
    uint8_t NextFileNr = 1;
    std::string Listing;
    size_t ListingPos = 0;
    bool ListingDone = true;
  };
  Session* FindSession(uint32_t session);
  OpenFileState* FindFile(uint32_t session, uint8_t fileNr);

  mutable std::recursive_mutex FLock;

private:
  struct Region {
    uint32_t Base;
    std::vector<uint8_t> Bytes;
  };
  uint8_t* RegionBytes(int channel, uint32_t address, size_t count);

  ::TDevInfo FInfo{};
  std::string FStatusText = "READY";
  uint32_t FStatusValue = 0;
  std::vector<uint8_t> FRegisters;
  uint8_t FCtrl[2][256] = {};
  std::map<int, std::vector<Region>> FMemory;
  SimFileSystem FFiles;
  std::map<uint32_t, Session> FSessions;
  uint32_t FNextSession = 0x1001;
  std::map<std::string, ShellWord> FShellWords;
  std::map<std::string, int> FWordLevels;
  int FLevel = 0;
  std::map<int, std::string> FErrorTexts;
  uint32_t FMaxReadPart = 32768;
  uint32_t FMaxWritePart = 0x7FFFFFFF;
};

}  // namespace corvanta::sim
