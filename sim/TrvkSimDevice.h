#pragma once
// A version-2 Trvk recorder as its memory image: the type word, the descriptor table,
// the mailbox with its command engine, the configuration areas, clocks, status,
// measurements and access words. Numbers in its memory are big-endian. Tests switch
// faults on (a flag that never clears, a refusing result, a busy byte that stays set)
// and read the log of memory writes and commands.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "SimClock.h"
#include "SimDevice.h"

namespace corvanta::sim {

class TrvkSimDevice : public SimDevice {
public:
  static constexpr uint32_t DescrAdr = 0x300000, DescrSize = 256;
  static constexpr uint32_t WorkAdr = 0x310000;  // the areas the descriptor points at
  static constexpr uint32_t CfgSize = 16384;
  // Addresses of the descriptor's entries.
  static constexpr uint32_t Mailbox = WorkAdr, ResultAdr = WorkAdr + 0x40, NewestAdr = WorkAdr + 0x44,
                            ClockRdAdr = WorkAdr + 0x50, ClockWrAdr = WorkAdr + 0x60, AckAdr = WorkAdr + 0x70,
                            StatusAdr = WorkAdr + 0x74, Meas1Adr = WorkAdr + 0x80, Meas2Adr = WorkAdr + 0xA0,
                            BusyAdr = WorkAdr + 0xF0, PasswordAdr = WorkAdr + 0xF4, LevelAdr = WorkAdr + 0xFC,
                            CfgRdAdr = WorkAdr + 0x1000, CfgWrAdr = CfgRdAdr + CfgSize;

  // typeWord: blank-padded to 16 characters.
  explicit TrvkSimDevice(const std::string& typeWord = "Trvk");

  // ---- faults
  void SetFlagNeverClears(bool on);
  void SetCommandResult(uint8_t cmd, uint32_t result);  // the result word a command leaves
  // The recorder refuses the command below the level logged in (result word 2), whatever
  // the program judged before it asked: a device that demands more than it is said to.
  void SetCommandLevel(uint8_t cmd, uint16_t level);
  void SetDescrCheck(uint32_t value);                    // entry 0
  // The busy byte reads 1 for the next reads reads (-1: always), whatever was written.
  void SetBusyReads(int reads);
  int BusyReads() const;  // reads of the busy byte so far

  // ---- state
  // The record in device order; the read area gets it with its checksum words recomputed.
  void SetCfgRecord(std::vector<uint8_t> deviceOrder);
  std::vector<uint8_t> CfgRecord() const;
  // The level a password grants at login (each password its own; others grant 0).
  void SetPassword(const std::string& password, uint16_t level);
  // From now on the clock runs from the time set (at first the local time); without
  // this it stands at what was last written.
  void RunClock();
  void SetStatusByte(uint8_t b);
  // Lines "W:<address hex>:<count>" for writes and "C:<command>" for commands run.
  std::vector<std::string> Log() const;
  void ClearLog();
  int Commands(uint8_t cmd) const;

  // ---- recordings: images chained newest first in 0xD00000 to 0xDFFFFF
  static constexpr uint32_t RecArea = 0xD00000, RecAreaSize = 0x100000;
  struct RecHead {
    uint32_t Number = 1;
    bool Ack = false;
    int32_t Pre = 100;
    uint32_t Post = 300, Rate = 1000;
    uint8_t Cause = 1;
    uint16_t RmsChannels = 0;
    uint16_t Year = 2024;
    uint8_t Month = 5, Day = 6, Hour = 7, Minute = 8, Second = 9;
    uint16_t MilliSecond = 250;
    uint32_t Serial = 1234;
    std::string Station = "Stacja testowa";  // code page 1250, at most 79 bytes
  };
  // A header alone (its total size 196), big-endian as the recorder keeps it.
  static std::vector<uint8_t> HeaderImage(const RecHead& head);
  // Puts an image after the last one and makes it the newest; its address.
  uint32_t AddRecording(std::vector<uint8_t> image);
  // Points the header at address to next (for broken chains).
  void LinkHeader(uint32_t address, uint32_t next);

  // ---- versions: six 12-byte records of request 2 (BECK-MAIN, BECK-XILINX, HOST-START,
  // HOST-XILINX, HOST-MAIN, reserved), little-endian; the host's also as 51-byte texts.
  struct Version {
    uint16_t Ver = 0, Build = 0, Year = 0;
    uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  };
  void SetVersion(int index, const Version& v);
  // Request 6: a flash card present and ready (none at start). Requests 7 (GPS) and 8
  // (SNTP) answer a receiver in sync and a running client.
  void SetFlashCard(bool ready);

  // The default record of a fresh recorder (device order, checksum set).
  static std::vector<uint8_t> DefaultCfgRecord(const std::string& typeWord);
  // Writes the two checksum words as the read check expects them.
  static void SetCfgChecksum(std::vector<uint8_t>& deviceOrder);

  DevError WriteMemory(int channel, uint32_t address, const uint8_t* data, size_t count) override;
  DevError ReadMemory(int channel, uint32_t address, uint32_t count, std::vector<uint8_t>& out) override;
  // The communication processor's requests on channel 1 (request code: the first word
  // of the identifier, little-endian); 1 restarts it with its new CHIP.INI ("R:1").
  DevError RawRequest(int channel, const uint8_t* header, const std::vector<uint8_t>& payload, uint8_t* answerHeader,
                      std::vector<uint8_t>& answer) override;

protected:
  // The command's action (the lock held); the result word it leaves.
  virtual uint32_t Execute(uint8_t cmd);
  // The level the password written at PasswordAdr grants, into the level word: the
  // level of the recorder's own configuration (PasswordLevel) or else of SetPassword.
  void Login();
  // The level a password of the recorder's configuration grants; 0 for none.
  virtual uint16_t PasswordLevel(const std::string&) const { return 0; }
  // The clock command: the time written becomes the time read (and the running clock's).
  void SetClockFromWritten();
  // The time the clock reads now, as the recorder writes a time (12 bytes, big-endian).
  std::array<uint8_t, 12> ClockBytes() const;
  void PutBe32(uint32_t address, uint32_t v);
  uint32_t GetBe32(uint32_t address) const;
  std::array<uint32_t, 16> FResults{};

private:
  void RunMailbox();

  bool FNeverClear = false;
  std::vector<std::string> FLog;
  std::array<int, 16> FCommands{};
  std::array<uint16_t, 16> FLevels{};
  std::map<std::string, uint16_t> FPasswords;
  std::optional<SimClock> FClock;
  uint32_t FRecEnd = RecArea;
  int FBusyLeft = 0;
  std::array<Version, 6> FVersions{};
  bool FCard = false;
  int FBusyReads = 0;
};

}  // namespace corvanta::sim
