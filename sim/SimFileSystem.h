#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ModuleInterface.h"

namespace corvanta::sim {

// File-session status words of the simulated devices (negative, as devices send them).
constexpr int16_t stOk = 0;
constexpr int16_t stError = -1;
constexpr int16_t stBadFileNr = -6;
constexpr int16_t stNoPermission = -13;  // the shell refused a word for the level logged in
constexpr int16_t stNotFound = -17;
constexpr int16_t stEndOfList = -25;
constexpr int16_t stOpenForWrite = -28;
constexpr int16_t stBadSession = -100;
constexpr int16_t stUnknownCommand = -114;

// A device's remote file system: drives ("A:", "M:", ...), folders and files. Paths use
// '\' (a '/' is taken as '\') and compare without regard to case, as on the devices.
// Every write gives the file a new identity and a new time stamp.
class SimFileSystem {
public:
  struct Entry {
    std::string Name;               // as first written
    bool Folder = false;
    std::vector<uint8_t> Data;
    ::TSeGuid Guid{0, 0};
    uint32_t Time = 0;              // seconds after the file system's base time
  };

  void AddDrive(std::string_view drive);
  std::vector<std::string> Drives() const;

  // Creates the folders on the way; the drive must exist (else false).
  bool MakeFolder(std::string_view path);
  bool PutFile(std::string_view path, std::vector<uint8_t> data);
  bool PutFile(std::string_view path, std::string_view text);
  bool Remove(std::string_view path);
  bool Rename(std::string_view from, std::string_view to);

  const Entry* Find(std::string_view path) const;
  Entry* Find(std::string_view path);
  std::optional<std::string> FileText(std::string_view path) const;

  // Appends to or overwrites part of a file, starting at pos (the gap is zero-filled).
  bool WriteAt(std::string_view path, uint32_t pos, const uint8_t* data, size_t count);
  // Empties a file, creating it when needed (open for writing); its folder must exist.
  bool Truncate(std::string_view path);

  // The device's listing of a folder: Pattern is "FOLDER\*.*", "FOLDER\*.CFG" or a
  // folder. Attrib bit 16 adds the sub-folders. One line per entry, CR LF ended:
  //   name (8, blank-padded) blank extension (3) blank, five blanks, 'K' for a folder or
  //   'F' for a file in column 19, blank, size (10), blank, "YYYY-MM-DD HH:MM:SS".
  std::string Listing(std::string_view pattern, uint8_t attrib) const;
  // The time text of a stamp, as listings show it.
  static std::string TimeText(uint32_t time);

  static std::string Key(std::string_view path);

private:
  void Touch(Entry& e);
  bool ParentExists(const std::string& key) const;

  std::map<std::string, Entry> FEntries;  // by Key()
  std::vector<std::string> FDrives;
  uint32_t FGeneration = 0;
};

// '*' and '?' matching without regard to case; "*.*" matches every name.
bool MatchMask(std::string_view name, std::string_view mask);

}  // namespace corvanta::sim
