/*
 * Holds the state of a simulated device and answers requests against it: memory regions by
 * channel, control registers, a file system on several drives, client sessions and shell commands.
 * File requests first find the session, then the open file in it, and then look up the entry by
 * its path, so each step has its own error code. Methods that touch this state work under FLock.
 * FindSession, FindFile and RegionBytes take no lock and return pointers into it, so their callers
 * must hold the lock for as long as they use the result.
 */
#include "SimDevice.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace corvanta::sim {

namespace {

// Changes ASCII letters only, independent of the locale. Shell words pass through here when
// registered, when given a level and when looked up, which makes them match in any case.
std::string UpperWord(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

SimDevice::SimDevice() {
  SetInfo("SIMDEV", 0xC0000, 0x40000, 0x80000, 0x40000);
  FRegisters.resize(38);
  for (size_t i = 0; i < FRegisters.size(); ++i) FRegisters[i] = static_cast<uint8_t>(i + 1);
  for (const char* drive : {"A:", "M:", "F:", "H:", "B:"}) FFiles.AddDrive(drive);
  // Handlers run while Shell holds the lock and work on FFiles directly. A wrong number of
  // arguments gives the same answer as a missing file.
  OnShell("DELFILE", [](SimDevice& d, std::string_view args) {
    auto a = SplitShellArgs(args);
    return ShellAnswer{a.size() == 1 && d.FFiles.Remove(a[0]) ? stOk : stNotFound, {}};
  });
  OnShell("RENAME", [](SimDevice& d, std::string_view args) {
    auto a = SplitShellArgs(args);
    return ShellAnswer{a.size() == 2 && d.FFiles.Rename(a[0], a[1]) ? stOk : stNotFound, {}};
  });
  FErrorTexts[stNotFound] = "File not found";
  FErrorTexts[stEndOfList] = "End of list";
  FErrorTexts[stOpenForWrite] = "File open for writing";
  FErrorTexts[stBadSession] = "Bad session";
  FErrorTexts[stUnknownCommand] = "Unknown command";
}

void SimDevice::SetInfo(std::string_view name, uint32_t dataBase, uint32_t dataSize, uint32_t progBase,
                        uint32_t progSize) {
  std::lock_guard lock(FLock);
  // Starts from an empty record so that a shorter name leaves no tail of the previous one. A name
  // longer than the field is cut, and one that fills it has no terminating zero.
  FInfo = TDevInfo{};
  std::memcpy(FInfo.DevName, name.data(), std::min(name.size(), sizeof FInfo.DevName));
  FInfo.DspDataBase = dataBase;
  FInfo.DspDataSize = dataSize;
  FInfo.DspProgBase = progBase;
  FInfo.DspProgSize = progSize;
}

TDevInfo SimDevice::Info() const {
  std::lock_guard lock(FLock);
  return FInfo;
}

void SimDevice::SetShortStatus(std::string_view fiveChars, uint32_t value24) {
  std::lock_guard lock(FLock);
  FStatusText = std::string(fiveChars.substr(0, 5));
  // Keeps the low 24 bits: 0x12345678 becomes 0x345678. The text is cut at five characters but not
  // padded.
  FStatusValue = value24 & 0xFFFFFF;
}

std::pair<std::string, uint32_t> SimDevice::ShortStatus() const {
  std::lock_guard lock(FLock);
  return {FStatusText, FStatusValue};
}

void SimDevice::SetRegisters(std::vector<uint8_t> bytes) {
  std::lock_guard lock(FLock);
  FRegisters = std::move(bytes);
}

std::vector<uint8_t> SimDevice::Registers() const {
  std::lock_guard lock(FLock);
  return FRegisters;
}

uint8_t SimDevice::Ctrl(int channel, uint8_t nr) const {
  std::lock_guard lock(FLock);
  // The mask maps every channel number onto one of two banks, so 2 means bank 0 and 3 means bank
  // 1.
  return FCtrl[channel & 1][nr];
}

void SimDevice::SetCtrl(int channel, uint8_t nr, uint8_t value) {
  std::lock_guard lock(FLock);
  FCtrl[channel & 1][nr] = value;
}

// Regions are appended and searched in that order, so where two overlap, the one added first
// answers.
void SimDevice::AddMemory(int channel, uint32_t base, std::vector<uint8_t> bytes) {
  std::lock_guard lock(FLock);
  FMemory[channel].push_back(Region{base, std::move(bytes)});
}

void SimDevice::AddMemory(int channel, uint32_t base, size_t size, uint8_t fill) {
  AddMemory(channel, base, std::vector<uint8_t>(size, fill));
}

// Finds the one region that holds the whole range. A range running from one region into the next
// is refused even when they touch, because the caller gets a single pointer to consecutive bytes.
uint8_t* SimDevice::RegionBytes(int channel, uint32_t address, size_t count) {
  auto it = FMemory.find(channel);
  if (it == FMemory.end()) return nullptr;
  for (Region& r : it->second) {
    // The end is computed in 64 bits: a region of 0x100 bytes at 0xFFFFFF00 ends at 0x100000000,
    // which would wrap to 0 in 32 bits and make the region unreachable.
    uint64_t end = uint64_t{r.Base} + r.Bytes.size();
    if (address >= r.Base && uint64_t{address} + count <= end) return r.Bytes.data() + (address - r.Base);
  }
  return nullptr;
}

std::vector<uint8_t> SimDevice::Memory(int channel, uint32_t address, size_t count) const {
  std::lock_guard lock(FLock);
  // The cast is there because RegionBytes returns a writable pointer; this method just copies from
  // it. An unmapped range gives an empty vector, so check the size before indexing.
  const uint8_t* p = const_cast<SimDevice*>(this)->RegionBytes(channel, address, count);
  return p ? std::vector<uint8_t>(p, p + count) : std::vector<uint8_t>();
}

SimDevice::DevError SimDevice::ReadMemory(int channel, uint32_t address, uint32_t count, std::vector<uint8_t>& out) {
  std::lock_guard lock(FLock);
  const uint8_t* p = RegionBytes(channel, address, count);
  // On an error, out keeps what it held before the call.
  if (!p) return DevError::Error4;
  out.assign(p, p + count);
  return DevError::None;
}

SimDevice::DevError SimDevice::WriteMemory(int channel, uint32_t address, const uint8_t* data, size_t count) {
  std::lock_guard lock(FLock);
  uint8_t* p = RegionBytes(channel, address, count);
  // A write is stored whole or not at all; a range reaching past the region's end changes nothing.
  if (!p) return DevError::Error4;
  std::copy(data, data + count, p);
  return DevError::None;
}

SimDevice::DevError SimDevice::ReadControl(int channel, uint8_t nr, uint8_t& value) {
  // Checked here because Ctrl masks the channel, and without this test channel 2 would be answered
  // with the values of channel 0.
  if (channel > 1) return DevError::BadParameter;
  value = Ctrl(channel, nr);
  return DevError::None;
}

SimDevice::DevError SimDevice::WriteControl(int channel, uint8_t nr, uint8_t value) {
  if (channel > 1) return DevError::BadParameter;
  SetCtrl(channel, nr, value);
  return DevError::None;
}

// The base class has no raw requests: it refuses each one and leaves the output arguments
// untouched.
SimDevice::DevError SimDevice::RawRequest(int, const uint8_t*, const std::vector<uint8_t>&, uint8_t*,
                                          std::vector<uint8_t>&) {
  return DevError::BadParameter;
}

bool SimDevice::PutFile(std::string_view path, std::string_view text) {
  std::lock_guard lock(FLock);
  return FFiles.PutFile(path, text);
}

// Loads a folder tree in which the first level names the drives: A/SUB/X.TXT below the folder
// becomes A:\SUB\X.TXT. Returns the number of files stored, or -1 when the folder cannot be
// opened.
int SimDevice::PutDriveFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, ec), end;
  if (ec) return -1;
  int count = 0;
  for (; it != end; it.increment(ec)) {
    if (ec) return -1;
    if (!it->is_regular_file()) continue;
    const fs::path rel = it->path().lexically_relative(folder);
    auto part = rel.begin();
    std::string path = part->string() + ":";
    for (++part; part != rel.end(); ++part) path += "\\" + part->string();
    std::ifstream in(it->path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Taken per file and after the disk read, so clients of the device are not held up while the
    // files are loaded.
    std::lock_guard lock(FLock);
    const size_t cut = path.rfind('\\');
    // A file directly on the drive needs no folder. In A:\X.TXT the last backslash follows the
    // colon at once; in A:\SUB\X.TXT it comes later, and A:\SUB is made first.
    if (cut > path.find(':') + 1) FFiles.MakeFolder(path.substr(0, cut));
    if (FFiles.PutFile(path, bytes)) ++count;
  }
  return count;
}

bool SimDevice::PutFile(std::string_view path, std::vector<uint8_t> data) {
  std::lock_guard lock(FLock);
  return FFiles.PutFile(path, std::move(data));
}

std::optional<std::string> SimDevice::FileText(std::string_view path) const {
  std::lock_guard lock(FLock);
  return FFiles.FileText(path);
}

std::optional<TSeGuid> SimDevice::FileGuid(std::string_view path) const {
  std::lock_guard lock(FLock);
  const SimFileSystem::Entry* e = FFiles.Find(path);
  if (!e) return std::nullopt;
  return e->Guid;
}

// Joins the drive names without a separator; the colon that ends each built-in name marks where
// the next begins.
std::string SimDevice::DriveList() const {
  std::lock_guard lock(FLock);
  std::string out;
  for (const std::string& d : FFiles.Drives()) out += d;
  return out;
}

void SimDevice::SetErrorText(int code, std::string text) {
  std::lock_guard lock(FLock);
  FErrorTexts[code] = std::move(text);
}

void SimDevice::SetMaxReadPart(uint32_t bytes) {
  std::lock_guard lock(FLock);
  // At least 1, because with 0 each read would succeed with no data, which looks like the end of
  // the file.
  FMaxReadPart = std::max<uint32_t>(bytes, 1);
}

// Takes 0 as well, unlike the read limit; WriteFile then sets written to 0.
void SimDevice::SetMaxWritePart(uint32_t bytes) {
  std::lock_guard lock(FLock);
  FMaxWritePart = bytes;
}

SimDevice::Session* SimDevice::FindSession(uint32_t session) {
  auto it = FSessions.find(session);
  return it == FSessions.end() ? nullptr : &it->second;
}

SimDevice::OpenFileState* SimDevice::FindFile(uint32_t session, uint8_t fileNr) {
  Session* s = FindSession(session);
  if (!s) return nullptr;
  auto it = s->Files.find(fileNr);
  return it == s->Files.end() ? nullptr : &it->second;
}

// Numbers count up and are not handed out again after a close, so a stale one is answered with
// stBadSession. The level belongs to the device and not to the session, so opening one also resets
// it for clients already connected.
int16_t SimDevice::OpenSession(std::string_view client, uint32_t& session) {
  std::lock_guard lock(FLock);
  session = FNextSession++;
  FSessions[session].Client = std::string(client);
  FLevel = 0;  // a new connection logs in again
  return stOk;
}

// The session's open files and listing position go with it. Closing it a second time gives
// stBadSession.
int16_t SimDevice::CloseSession(uint32_t session) {
  std::lock_guard lock(FLock);
  return FSessions.erase(session) ? stOk : stBadSession;
}

int16_t SimDevice::OpenFile(uint32_t session, std::string_view name, char mode, uint8_t& fileNr) {
  std::lock_guard lock(FLock);
  Session* s = FindSession(session);
  if (!s) return stBadSession;
  std::string key = SimFileSystem::Key(name);
  // Comes before the truncation below, so a refused open does not empty a file this session is
  // still writing. Files opened by other sessions are not looked at.
  for (auto& [nr, f] : s->Files)
    if (f.Mode == 'W' && SimFileSystem::Key(f.Path) == key) return stOpenForWrite;
  if (mode == 'W') {
    if (!FFiles.Truncate(name)) return stNotFound;
  } else {
    const SimFileSystem::Entry* e = FFiles.Find(name);
    if (!e || e->Folder) return stNotFound;
  }
  // File numbers 0 and 255 are skipped, which leaves 254. The limit of 250 makes sure that the
  // search below finds a free one and ends.
  if (s->Files.size() >= 250) return stError;
  while (s->Files.count(s->NextFileNr) || s->NextFileNr == 0 || s->NextFileNr == 255) ++s->NextFileNr;
  fileNr = s->NextFileNr++;
  // Any mode other than W is kept as R, and WriteFile refuses such a file.
  s->Files[fileNr] = OpenFileState{std::string(name), mode == 'W' ? 'W' : 'R', 0};
  return stOk;
}

int16_t SimDevice::ListPart(uint32_t session, bool first, std::string_view path, uint8_t attrib, size_t partSize,
                            std::string& part, bool& last) {
  std::lock_guard lock(FLock);
  Session* s = FindSession(session);
  if (!s) return stBadSession;
  // The listing is built once as text and then handed out in pieces, so files added or removed
  // between the parts do not disturb it.
  if (first) {
    s->Listing = FFiles.Listing(path, attrib);
    s->ListingPos = 0;
    s->ListingDone = false;
  }
  if (s->ListingDone) return stEndOfList;
  size_t n = std::min(partSize, s->Listing.size() - s->ListingPos);
  part = s->Listing.substr(s->ListingPos, n);
  s->ListingPos += n;
  // With ten characters and a part size of 4 the parts are 4, 4 and 2 long, the third with last
  // set; one more call gives stEndOfList. An empty listing still yields one empty part marked as
  // last.
  last = s->ListingPos >= s->Listing.size();
  s->ListingDone = last;
  return stOk;
}

int16_t SimDevice::ReadFile(uint32_t session, uint8_t fileNr, uint32_t count, std::vector<uint8_t>& out) {
  std::lock_guard lock(FLock);
  if (!FindSession(session)) return stBadSession;
  OpenFileState* f = FindFile(session, fileNr);
  if (!f) return stBadFileNr;
  // Looked up by path on each call, so a file deleted or renamed while open is answered with
  // stNotFound.
  const SimFileSystem::Entry* e = FFiles.Find(f->Path);
  if (!e) return stNotFound;
  size_t size = e->Data.size();
  // The smallest of the request, the device's limit and the rest of the file. With 1000 bytes and
  // a limit of 400, requests for 500 return 400, 400 and 200 bytes, then 0 with stOk, which is how
  // the end shows.
  size_t n = f->Pos >= size ? 0 : std::min<size_t>({count, FMaxReadPart, size - f->Pos});
  out.assign(e->Data.begin() + f->Pos, e->Data.begin() + f->Pos + n);
  f->Pos += static_cast<uint32_t>(n);
  return stOk;
}

int16_t SimDevice::WriteFile(uint32_t session, uint8_t fileNr, const uint8_t* data, uint32_t count,
                             uint32_t& written) {
  std::lock_guard lock(FLock);
  if (!FindSession(session)) return stBadSession;
  OpenFileState* f = FindFile(session, fileNr);
  if (!f) return stBadFileNr;
  if (f->Mode != 'W') return stError;
  // A write may be cut short, and the caller has to send the rest: 1000 bytes under a limit of 512
  // go as 512 and then 488. The position moves by what was stored.
  written = std::min(count, FMaxWritePart);
  if (!FFiles.WriteAt(f->Path, f->Pos, data, written)) return stNotFound;
  f->Pos += written;
  return stOk;
}

int16_t SimDevice::Seek(uint32_t session, uint8_t fileNr, int32_t offset, uint8_t origin, uint32_t& newPos) {
  std::lock_guard lock(FLock);
  if (!FindSession(session)) return stBadSession;
  OpenFileState* f = FindFile(session, fileNr);
  if (!f) return stBadFileNr;
  const SimFileSystem::Entry* e = FFiles.Find(f->Path);
  // Origin 0 counts from the start, 1 from the current position and 2 from the end, so -10 from
  // the end of a 100-byte file gives 90. A file that is gone counts as empty.
  int64_t base = origin == 0 ? 0 : origin == 1 ? f->Pos : static_cast<int64_t>(e ? e->Data.size() : 0);
  int64_t pos = base + offset;
  // The sum is made in 64 bits, so an overflow is caught here and not wrapped. A refused seek
  // leaves the position as it was.
  if (origin > 2 || pos < 0 || pos > 0x7FFFFFFF) return stError;
  f->Pos = static_cast<uint32_t>(pos);
  newPos = f->Pos;
  return stOk;
}

int16_t SimDevice::FileSize(uint32_t session, uint8_t fileNr, uint32_t& size) {
  std::lock_guard lock(FLock);
  if (!FindSession(session)) return stBadSession;
  OpenFileState* f = FindFile(session, fileNr);
  if (!f) return stBadFileNr;
  const SimFileSystem::Entry* e = FFiles.Find(f->Path);
  // A file deleted while open has size 0 here with stOk, where ReadFile would give stNotFound.
  size = e ? static_cast<uint32_t>(e->Data.size()) : 0;
  return stOk;
}

int16_t SimDevice::CloseFile(uint32_t session, uint8_t fileNr) {
  std::lock_guard lock(FLock);
  Session* s = FindSession(session);
  if (!s) return stBadSession;
  return s->Files.erase(fileNr) ? stOk : stBadFileNr;
}

int16_t SimDevice::FileGuid(uint32_t session, uint8_t fileNr, TSeGuid& guid) {
  std::lock_guard lock(FLock);
  if (!FindSession(session)) return stBadSession;
  OpenFileState* f = FindFile(session, fileNr);
  if (!f) return stBadFileNr;
  const SimFileSystem::Entry* e = FFiles.Find(f->Path);
  if (!e) return stNotFound;
  guid = e->Guid;
  return stOk;
}

int16_t SimDevice::GuidByName(uint32_t session, std::string_view name, TSeGuid& guid) {
  std::lock_guard lock(FLock);
  if (!FindSession(session)) return stBadSession;
  const SimFileSystem::Entry* e = FFiles.Find(name);
  if (!e) return stNotFound;
  guid = e->Guid;
  return stOk;
}

// Reads by name without opening the file, so no file number or position is involved; the session
// still has to exist.
int16_t SimDevice::ReadNamed(uint32_t session, std::string_view name, uint8_t param, uint8_t count, uint8_t& flag,
                             std::vector<uint8_t>& out) {
  std::lock_guard lock(FLock);
  if (!FindSession(session)) return stBadSession;
  const SimFileSystem::Entry* e = FFiles.Find(name);
  if (!e || e->Folder) return stNotFound;
  // Param is the start in units of 256 bytes; the flag tells whether more follows.
  size_t start = std::min<size_t>(size_t{param} * 256, e->Data.size());
  // For a 600-byte file, param 2 and count 255, start is 512, n is 88 and the flag is 0. A start
  // beyond the end was pulled back to the end above, so n becomes 0 and does not wrap.
  size_t n = std::min<size_t>(count, e->Data.size() - start);
  out.assign(e->Data.begin() + start, e->Data.begin() + start + n);
  flag = start + n < e->Data.size() ? 1 : 0;
  return stOk;
}

int16_t SimDevice::ErrorText(int code, std::string& text) {
  std::lock_guard lock(FLock);
  auto it = FErrorTexts.find(code);
  // A code without a text gives stError and leaves the caller's string alone.
  if (it == FErrorTexts.end()) return stError;
  text = it->second;
  return stOk;
}

// Registering a word again replaces its handler, so a device can put its own in place of the
// built-in DELFILE or RENAME.
void SimDevice::OnShell(std::string_view word, ShellWord handler) {
  std::lock_guard lock(FLock);
  FShellWords[UpperWord(word)] = std::move(handler);
}

// Splits at commas outside quotes, drops the quotes and turns a slash with two hex digits into
// that character. "A,B",X/2CY gives two arguments: A,B and X,Y.
std::vector<std::string> SimDevice::SplitShellArgs(std::string_view args) {
  std::vector<std::string> out;
  // No text means no arguments; without this the final push below would return one empty argument.
  if (args.empty()) return out;
  std::string cur;
  bool quoted = false;
  auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    char c = args[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      out.push_back(std::move(cur));
      // A moved-from string has no defined content, so it is emptied before the next argument is
      // collected.
      cur.clear();
    } else if (c == '/' && i + 2 < args.size() && hex(args[i + 1]) >= 0 && hex(args[i + 2]) >= 0) {
      cur += static_cast<char>(hex(args[i + 1]) * 16 + hex(args[i + 2]));
      i += 2;
    } else {
      cur += c;
    }
  }
  // The last argument has no comma after it. A trailing comma therefore gives an empty one: A,
  // yields A and an empty string.
  out.push_back(std::move(cur));
  return out;
}

SimDevice::ShellAnswer SimDevice::Shell(uint32_t session, std::string_view commandLine) {
  std::lock_guard lock(FLock);
  if (!FindSession(session)) return {stBadSession, {}};
  // The first equals sign or space ends the word and is dropped; later ones belong to the
  // arguments. DELFILE=A:\X.TXT gives DELFILE and A:\X.TXT, and without a separator the whole line
  // is the word.
  size_t end = commandLine.find_first_of("= ");
  std::string word = UpperWord(commandLine.substr(0, end));
  std::string_view args = end == std::string_view::npos ? std::string_view() : commandLine.substr(end + 1);
  auto it = FShellWords.find(word);
  if (it == FShellWords.end()) return {stUnknownCommand, {}};
  if (auto needed = FWordLevels.find(word); needed != FWordLevels.end() && FLevel < needed->second)
    return {stNoPermission, {}};
  // The handler runs with the lock held, so a slow one holds up the device's other requests.
  return it->second(*this, args);
}

// Words without an entry here are open at every level. The level is kept apart from the handler,
// so it can be set before the word is registered and stays when the handler is replaced.
void SimDevice::NeedsLevel(std::string_view word, int level) {
  std::lock_guard lock(FLock);
  FWordLevels[UpperWord(word)] = level;
}

void SimDevice::SetLevel(int level) {
  std::lock_guard lock(FLock);
  FLevel = level;
}

int SimDevice::Level() const {
  std::lock_guard lock(FLock);
  return FLevel;
}

}  // namespace corvanta::sim
