#include "ComtradeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "AsciiText.h"
#include "ComtradeCfg.h"
#include "ComtradeLang.h"
#include "ComtradeText.h"
#include "DataFileParsers.h"
#include "FileNames.h"
#include "FolderWalk.h"
#include "FormatText.h"
#include "ModuleVersions.h"
#include "PaneMarkup.h"
#include "SafeFile.h"

namespace corvanta {

namespace {

// The format every load and save goes through. Without it a save would write nothing and
// still look like success to the caller, who may then drop the only copy of a recording;
// a load would hand back an empty recording as if the file held nothing.
std::shared_ptr<TFileInterface> RegisteredComtradeFormat(const char* NothingWas) {
  auto format = FindParser("COMTRADE");
  if (!format) RaiseComtrade(std::string("The COMTRADE format is not registered: nothing was ") + NothingWas);
  return format;
}

std::shared_ptr<TFileInterface> ComtradeFormatForSaving() { return RegisteredComtradeFormat("saved"); }

// What the members of one archive may inflate to together: at most kMaxZipTotal,
// and past kZipFreeInflate no more than kMaxZipRatio times the archive's own size
// (real recordings pack a few times smaller; a member that packs a thousand times
// smaller is made to fill the disk or memory of whoever opens it).
constexpr zip_uint64_t kMaxZipTotal = zip_uint64_t(2) << 30;
constexpr zip_uint64_t kZipFreeInflate = zip_uint64_t(16) << 20;
constexpr zip_uint64_t kMaxZipRatio = 400;
// Members are inflated a piece at a time; a member up to this size, while the small
// ones together stay under kZipMemoryBudget, is kept in memory, and every other goes to
// an unnamed temporary file that the loader reads as it reads a file on disk.
constexpr size_t kZipPiece = size_t(1) << 20;
constexpr zip_uint64_t kZipInMemory = zip_uint64_t(1) << 20;
constexpr zip_uint64_t kZipMemoryBudget = zip_uint64_t(16) << 20;

struct TRegistries {
  std::vector<std::shared_ptr<TFileInterface>> FileParserList;
  std::vector<std::shared_ptr<TComtradeDataFileParser>> ComtradeDataFileParserList;
};

TRegistries& Registries() {
  static TRegistries r;
  return r;
}

TMsgOut OrNothing(const TMsgOut& m) {
  return m ? m : [](const std::string&) {};
}

// Looked at from its folder's descriptor, as the file is then opened (FolderWalk.h): a
// folder another user swapped for his link is not looked into.
bool FileExists(const std::string& path) { return IsRegularFile(path); }

// ext in the letter case of the file name's own extension.
std::string ExtLike(const std::string& fileName, const std::string& ext) {
  std::string own = ExtractFileExt(fileName);
  bool lower = std::any_of(own.begin(), own.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  if (!lower) return ext;
  std::string r = ext;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

void LoadStreamsFromDisk(const TStringArray& names, TStreamArray& streams) {
  streams.clear();
  for (const std::string& n : names) streams.push_back(TDataStream::OverFile(n));
}

// A set appears whole or not at all: every member is first written out in full
// beside its target (a full disk fails here, leaving the targets as they were), then
// each is renamed into place, the ".cfg" by which the set is listed and opened last.
// A member with nothing to write removes an earlier file of that name.
template <class TTargetOf>
void CommitFileSet(const TStringArray& entries, std::vector<std::unique_ptr<TSafeFileWriter>>& files,
                   const TTargetOf& targetOf) {
  for (auto& f : files)
    if (f) f->Finish();
  const auto isCfg = [&](size_t i) { return FindExtIndex(".CFG", {entries[i]}) == 0; };
  std::vector<size_t> order;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!isCfg(i)) order.push_back(i);
  for (size_t i = 0; i < entries.size(); ++i)
    if (isCfg(i)) order.push_back(i);
  std::vector<std::string> added;
  try {
    for (size_t i : order) {
      if (!files[i]) continue;
      const std::string target = targetOf(entries[i]);
      const bool existed = FileExists(target);
      files[i]->Commit();
      if (!existed) added.push_back(target);
    }
  } catch (...) {
    // What this save added goes again; a rename refused is all but unknown after the
    // writes succeeded, so the files it replaced are not kept aside for it.
    for (const std::string& f : added) RemoveRegularFile(f);
    throw;
  }
  for (size_t i : order)
    if (!files[i]) RemoveRegularFile(targetOf(entries[i]));
}

}  // namespace

// ---------------------------------------------------------------- streams

TDataStream::~TDataStream() {
  if (FFd >= 0) ::close(FFd);
}

std::unique_ptr<TDataStream> TDataStream::Missing() {
  auto s = std::make_unique<TDataStream>();
  s->FMissing = true;
  return s;
}

std::unique_ptr<TDataStream> TDataStream::OverDescriptor(int fd, const std::string& path, uint64_t size) {
  auto s = std::make_unique<TDataStream>();
  s->FFd = fd;
  s->FPath = path;
  s->FFileSize = size;
  return s;
}

std::unique_ptr<TDataStream> TDataStream::OverFile(const std::string& path) {
  if (!FileExists(path)) return Missing();
  int fd = OpenRegularFile(path);
  struct stat st{};
  ::fstat(fd, &st);
  auto s = std::make_unique<TDataStream>();
  s->FFd = fd;
  s->FPath = path;
  s->FFileSize = static_cast<uint64_t>(st.st_size);
  return s;
}

namespace {
thread_local TReadWatch* gReadWatch = nullptr;
// A watched read reports at least this often, also when one read takes a whole file.
constexpr size_t kWatchedPiece = size_t(4) << 20;
}  // namespace

TReadWatch::TReadWatch(TOnRead OnRead) : FOnRead(std::move(OnRead)), FOuter(gReadWatch) { gReadWatch = this; }

TReadWatch::~TReadWatch() { gReadWatch = FOuter; }

void TReadWatch::Read(uint64_t Bytes) {
  try {
    FOnRead(Bytes);
  } catch (...) {
    FStopped = true;
    throw;
  }
}

void ReadWatchTick() {
  if (gReadWatch) gReadWatch->Read(0);
}

bool ReadWatchStopped() { return gReadWatch && gReadWatch->Stopped(); }

size_t TDataStream::ReadAt(uint64_t pos, char* buf, size_t n) const {
  if (FFd < 0) {
    if (pos >= FBytes.size()) return 0;
    size_t k = std::min<size_t>(n, FBytes.size() - pos);
    std::copy_n(FBytes.data() + pos, k, buf);
    return k;
  }
  TReadWatch* watch = gReadWatch;
  size_t done = 0;
  while (done < n) {
    const size_t want = watch ? std::min(n - done, kWatchedPiece) : n - done;
    ssize_t r = ::pread(FFd, buf + done, want, static_cast<off_t>(pos + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      int e = errno;
      throw EFileError("Read error in \"" + FPath + "\". " + ErrnoText(e), e);
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
    if (watch) watch->Read(static_cast<uint64_t>(r));
  }
  return done;
}

const std::string& TDataStream::Bytes() {
  if (FFd >= 0) {
    std::string all(FFileSize, '\0');
    all.resize(ReadAt(0, all.data(), all.size()));
    ::close(FFd);
    FFd = -1;
    FBytes = std::move(all);
  }
  return FBytes;
}

std::string& TDataStream::Data() {
  if (FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
  FMissing = false;
  return FBytes;
}

void TDataStream::Clear() { Data().clear(); }

void TDataStream::Write(std::string_view piece) {
  if (FSink) FSink(piece);
  else Data().append(piece);
}

// ---------------------------------------------------------------- registries

void TFileInterface::GetFilesNeeded(const std::string& fileName, TStringArray& fileNames, bool) const {
  fileNames = {fileName};
}

void RegisterFileParser(std::shared_ptr<TFileInterface> parser, int position) {
  auto& list = Registries().FileParserList;
  if (position < 0 || position > static_cast<int>(list.size())) {
    list.push_back(std::move(parser));
  } else {
    list.insert(list.begin() + position, std::move(parser));
  }
}

std::shared_ptr<TFileInterface> FindParser(const std::string& parserName) {
  for (const auto& p : Registries().FileParserList)
    if (p->FileFormatName() == parserName) return p;
  return nullptr;
}

int GetFileParserCount() { return static_cast<int>(Registries().FileParserList.size()); }

std::shared_ptr<TFileInterface> GetFileParser(int index) {
  if (index < 0 || index >= GetFileParserCount()) return nullptr;
  return Registries().FileParserList[index];
}

std::string GetFileParserFilter() {
  std::string r;
  for (const auto& p : Registries().FileParserList) {
    if (!r.empty()) r += "|";
    r += p->FileTypeDscr() + "|" + p->FileTypeExt();
  }
  return r + "|Wszystkie pliki|*.*";
}

std::string GetFileParserFilterAllFirst() {
  std::string r = "Wszystkie pliki|*.*";
  for (const auto& p : Registries().FileParserList) r += "|" + p->FileTypeDscr() + "|" + p->FileTypeExt();
  return r;
}

void RegisterComtradeDataFileParser(std::shared_ptr<TComtradeDataFileParser> parser) {
  Registries().ComtradeDataFileParserList.push_back(std::move(parser));
}

std::shared_ptr<TComtradeDataFileParser> FindComtradeDataFileParser(const std::string& parserName) {
  for (const auto& p : Registries().ComtradeDataFileParserList)
    if (p->DataFormatName() == parserName) return p;
  return nullptr;
}

void ClearComtradeRegistries() {
  Registries().FileParserList.clear();
  Registries().ComtradeDataFileParserList.clear();
}

int FindExtIndex(const std::string& ext, const TStringArray& fileNames) {
  std::string want = UpperCase(ext);
  for (size_t i = 0; i < fileNames.size(); ++i)
    if (UpperCase(fileNames[i]) == want || UpperCase(ExtractFileExt(fileNames[i])) == want) return static_cast<int>(i);
  return -1;
}

std::string SetFileName(const std::string& ext, const TStringArray& fileNames) {
  const int i = FindExtIndex(ext, fileNames);
  if (i >= 0 && !fileNames[static_cast<size_t>(i)].empty()) return fileNames[static_cast<size_t>(i)];
  if (!fileNames.empty() && !fileNames[0].empty()) return ChangeFileExt(fileNames[0], AsciiLowerCase(ext));
  return "*" + AsciiLowerCase(ext);
}

int FindFileIndex(const std::string& fileName, const TStringArray& fileNames) {
  std::string want = UpperCase(ExtractFileName(fileName));
  for (size_t i = 0; i < fileNames.size(); ++i)
    if (UpperCase(ExtractFileName(fileNames[i])) == want) return static_cast<int>(i);
  return -1;
}

bool IsZipFileName(const std::string& fileName) { return UpperCase(ExtractFileExt(fileName)) == ".ZIP"; }

namespace {

// A file of no name in the temporary folder, gone when its descriptor closes. The folder
// is reached by the walk (FolderWalk.h) and the file made from its descriptor: a link
// another user puts in its place between the look and the making leads nowhere else.
int UnnamedTempFile() {
  // The folder's name only: whatever stands there is judged by the walk.
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string dir = tmpdir && *tmpdir ? tmpdir : "/tmp";
  const auto cannot = [&](int code, const std::string& why) -> int {
    throw EFileError("Cannot create a temporary file in " + dir + ". " + why, code);
  };
  TFd folder;
  try {
    folder = OpenFolderWalked(dir);
  } catch (const EFileError& e) {
    cannot(e.Code, e.what());
  }
  int fd = ::openat(folder.Get(), ".", O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // A file system without O_TMPFILE: a new name, made and removed in the same folder.
  std::string name;
  try {
    fd = CreateTemporary(folder.Get(), "corvanta-zip", name);
  } catch (const EFileError& e) {
    cannot(e.Code, ErrnoText(e.Code));
  }
  ::unlinkat(folder.Get(), name.c_str(), 0);
  return fd;
}

void WriteAll(int fd, const char* data, size_t n, const std::string& what) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      const int e = errno;
      throw EFileError("Write error in a temporary copy of " + what + ". " + ErrnoText(e), e);
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace

void ExtractZipToStreams(const std::string& zipFileName, TStringArray& fileNames, TStreamArray& streams,
                         const TMsgOut& msgOut) {
  fileNames.clear();
  streams.clear();
  auto fail = [&](int code) -> void {
    RaiseComtrade("Extract zip file " + zipFileName + " failed, error code " + std::to_string(code));
  };
  auto refuse = [&](const std::string& why) -> void { RaiseComtrade("Extract zip file " + zipFileName + " failed: " + why); };
  int err = 0;
  const int fd = OpenRegularFile(zipFileName);
  struct stat zst{};
  ::fstat(fd, &zst);
  zip_t* za = zip_fdopen(fd, ZIP_RDONLY, &err);
  if (!za) {
    ::close(fd);  // the archive takes the descriptor only when it opens
    fail(err);
  }
  std::unique_ptr<zip_t, void (*)(zip_t*)> guard(za, [](zip_t* z) { zip_discard(z); });
  const std::string folder = ExtractFilePath(zipFileName);
  struct TMember {
    zip_uint64_t Index, Size;
    std::string Name, Part;
  };
  std::vector<TMember> members;
  // What every member says it holds is weighed before anything is inflated.
  const zip_uint64_t bound =
      std::min(kMaxZipTotal, std::max(kZipFreeInflate, kMaxZipRatio * static_cast<zip_uint64_t>(zst.st_size)));
  zip_uint64_t total = 0;
  const zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, i, 0, &st) != 0) fail(zip_error_code_zip(zip_get_error(za)));
    std::string name = st.name ? st.name : "";
    if (name.empty() || name.back() == '/' || name.back() == '\\') continue;  // a folder entry
    // Only the name part is kept: a member is never a path on this disk.
    std::string part = ExtractFileName(name);
    if (part != name) msgOut(PaneLine(TSeverity::Warning, FormatText(DfpText("KEY_ZIP_MEMBER_PATH"), {name, part})));
    if (part.empty() || part == "." || part == "..") continue;
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > bound || (total += st.size) > bound)
      refuse("member " + name + " is too large (its members would take more than " + std::to_string(bound) +
             " bytes, from an archive of " + std::to_string(zst.st_size) + ")");
    members.push_back({zip_uint64_t(i), st.size, name, part});
  }
  TReadWatch* watch = gReadWatch;
  zip_uint64_t inMemory = 0;
  std::string piece(std::min<zip_uint64_t>(kZipPiece, std::max<zip_uint64_t>(1, total)) + 1, '\0');
  for (const TMember& m : members) {
    const std::string where = folder + m.Part;
    const bool keep = m.Size <= kZipInMemory && inMemory + m.Size <= kZipMemoryBudget;
    std::string bytes;
    int tmp = -1;
    if (keep) {
      bytes.reserve(m.Size);
      inMemory += m.Size;
    } else {
      tmp = UnnamedTempFile();
    }
    std::unique_ptr<int, void (*)(int*)> tmpGuard(&tmp, [](int* f) {
      if (*f >= 0) ::close(*f);
    });
    zip_file_t* zf = zip_fopen_index(za, m.Index, 0);
    if (!zf) fail(zip_error_code_zip(zip_get_error(za)));
    std::unique_ptr<zip_file_t, void (*)(zip_file_t*)> zfGuard(zf, [](zip_file_t* f) { zip_fclose(f); });
    zip_uint64_t got = 0;
    for (;;) {
      // One byte more than is left, to see a member that goes on past its size.
      const zip_uint64_t want = std::min<zip_uint64_t>(piece.size(), m.Size - got + 1);
      const zip_int64_t r = zip_fread(zf, piece.data(), want);
      if (r < 0) fail(zip_error_code_zip(zip_file_get_error(zf)));
      if (r == 0) break;
      got += zip_uint64_t(r);
      if (got > m.Size) refuse("member " + m.Name + " inflates past its declared size of " + std::to_string(m.Size) + " bytes");
      if (keep)
        bytes.append(piece.data(), size_t(r));
      else
        WriteAll(tmp, piece.data(), size_t(r), m.Name);
      // A long inflation is a load's step too: its progress box shows and Cancel stops it.
      if (watch) watch->Read(0);
    }
    if (got != m.Size) fail(ZIP_ER_INCONS);
    fileNames.push_back(where);
    if (keep) {
      streams.push_back(std::make_unique<TDataStream>(std::move(bytes)));
    } else {
      streams.push_back(TDataStream::OverDescriptor(tmp, where, got));
      tmp = -1;
    }
  }
}

void ExtractZipToStreams(const std::string& zipFileName, TStringArray& fileNames, TStreamArray& streams) {
  ExtractZipToStreams(zipFileName, fileNames, streams, [](const std::string&) {});
}

// ---------------------------------------------------------------- COMTRADE format

std::string TComtradeInterface::FileTypeDscr() const { return DfpText("KEY_COMTRADE_DESC"); }

void TComtradeInterface::GetFilesNeeded(const std::string& fileName, TStringArray& fileNames, bool loadMode) const {
  fileNames.clear();
  if (fileName.empty() && !loadMode) {
    fileNames = {".CFG", ".DAT", ".HDR", ".INF"};
    return;
  }
  auto withExt = [&](const char* ext) { return ResolveFileCase(ChangeFileExt(fileName, ExtLike(fileName, ext))); };
  fileNames.push_back(withExt(".CFG"));
  fileNames.push_back(withExt(".DAT"));
  for (const char* ext : {".HDR", ".INF"}) {
    std::string n = withExt(ext);
    if (!loadMode || FileExists(n)) fileNames.push_back(n);
  }
  if (loadMode) {
    std::string def = ResolveFileCase(ExtractFilePath(fileName) + "Default.inf", true);
    if (FileExists(def)) fileNames.push_back(def);
  }
}

TCheckResult TComtradeInterface::CheckFile(TDataStream& data) const {
  return CheckReading([&] {
    const std::string& cfg = data.Bytes();
    TComtrade probe;
    try {
      LoadCfg(probe, cfg, nullptr);
      return TCheckResult::Accepted();
    } catch (const std::exception& e) {
      // The .cfg reader names the line it stopped at: that is worth the user's reading.
      return TCheckResult::Refused(e.what());
    }
  });
}

void TComtradeInterface::LoadFromStream(TComtrade& c, const TStringArray& fileNames, const std::string&,
                                        TStreamArray& streams, const TMsgOut& msgOut) const {
  TMsgOut out = OrNothing(msgOut);
  TComtradeInterface work;
  auto streamAt = [&](int i) -> TDataStream* {
    if (i < 0 || i >= static_cast<int>(streams.size()) || !streams[i] || streams[i]->IsMissing()) return nullptr;
    return streams[i].get();
  };
  LoadHdrFile(c, streamAt(FindExtIndex(".HDR", fileNames)));
  TDataStream* cfg = streamAt(FindExtIndex(".CFG", fileNames));
  if (!cfg) RaiseComtrade(SetFileName(".CFG", fileNames) + ": " + DfpText("KEY_CFG_NOT_FOUND"));
  work.FDataFileMode = LoadCfg(c, cfg->Bytes(), out);
  int def = FindFileIndex("DEFAULT.INF", fileNames);
  if (def > 0) ParseDefaultInfFile(c, streamAt(def), out);
  LoadInfFile(c, streamAt(FindExtIndex(".INF", fileNames)));
  work.LoadData(c, fileNames, streams, out);
}

void TComtradeInterface::LoadData(TComtrade& c, const TStringArray& fileNames, TStreamArray& streams,
                                  const TMsgOut& msgOut) const {
  auto parser = FindComtradeDataFileParser(FDataFileMode);
  if (!parser) RaiseComtrade("Unknown data file format: " + FDataFileMode);
  if (!(parser->GetParserInfo() & prsREAD)) RaiseComtrade("Read not supported for format :" + FDataFileMode);
  parser->LoadDataFromStream(c, fileNames, streams, msgOut);
  if (!parser->CorrectsRanges()) c.AnList().KorrektRanges(msgOut);
}

void TComtradeInterface::SaveData(TComtrade& c, const TStringArray& fileNames, bool onlyVisible, bool selectPart,
                                  TStreamArray& streams, const TMsgOut& msgOut) const {
  auto parser = FindComtradeDataFileParser(FDataFileMode);
  if (!parser) RaiseComtrade("Unknown data file format: " + FDataFileMode);
  if (!(parser->GetParserInfo() & prsWRITE)) RaiseComtrade("Write not supported for format :" + FDataFileMode);
  parser->SaveDataToStream(c, fileNames, onlyVisible, selectPart, streams, msgOut);
}

void TComtradeInterface::SaveToStream(TComtrade& c, TStringArray& extensions, TStreamArray& streams,
                                      const std::string& saveParams, bool selectPart, bool onlyVisible,
                                      const TMsgOut& msgOut) const {
  TMsgOut out = OrNothing(msgOut);
  TComtradeInterface work;
  work.FDataFileMode = saveParams.empty() ? "BINARY" : saveParams;
  c.SetDataFileFormat(work.FDataFileMode == "ASCII" ? fmASCII : fmBINARY);
  GetFilesNeeded("", extensions, false);
  // Streams the caller made for these files (one per file, in this order) are written
  // into, so that their pieces may go straight to the files being saved.
  const bool prepared = streams.size() == extensions.size() &&
                        std::all_of(streams.begin(), streams.end(), [](const auto& s) { return s != nullptr; });
  if (!prepared) {
    streams.clear();
    for (size_t i = 0; i < extensions.size(); ++i) streams.push_back(std::make_unique<TDataStream>());
  }

  int32_t first, last;
  GetSaveRange(c, selectPart, first, last);
  c.AnList().ScaleAnalog();
  TAnalogList an(nullptr);
  TCyfrList cy(nullptr);
  c.GetVisList(onlyVisible, an, cy);
  // The .cfg must carry the multiplier that the data is written with; a file of
  // the first revision has no multiplier line, so its stamps use the one its
  // reader assumes.
  if (c.FileParam.Rev_Year < 2) c.FileParam.TimeMultiplier = DefaultTimeMultiplier(c.RateList());
  if (c.DataFileFormat() == fmASCII) FixZeroTimeMultiplier(c, out);
  streams[FindExtIndex(".CFG", extensions)]->Data() = StoreCfg(c, c.DataFileFormat(), first, last, an, cy);
  work.SaveData(c, extensions, onlyVisible, selectPart, streams, out);
  streams[FindExtIndex(".HDR", extensions)]->Data() = HdrText(c);
  streams[FindExtIndex(".INF", extensions)]->Data() = InfText(c, work.FDataFileMode, &an, &cy);
}

void TComtradeInterface::SaveInfToStream(TComtrade& c, TDataStream& stream) const {
  stream.Data() = InfText(c, DataFileModeName(c.DataFileFormat()));
}

// ---------------------------------------------------------------- TComtrade entry points

void TComtrade::LoadFromFile(const std::string& fileName, const TMsgOut& msgOut) {
  Clear();
  FWorkDir = ExtractFilePath(std::filesystem::absolute(fileName).string());
  auto format = RegisteredComtradeFormat("loaded");
  FileName = fileName;
  TStringArray names;
  format->GetFilesNeeded(fileName, names, true);
  TStreamArray streams;
  LoadStreamsFromDisk(names, streams);
  format->LoadFromStream(*this, names, "", streams, OrNothing(msgOut));
  ValidateData();
}

bool TComtrade::LoadFromFileDetectFormat(const std::string& fileName, int& formatIndex, const TMsgOut& msgOut,
                                         std::string* refusal) {
  TMsgOut out = OrNothing(msgOut);
  Clear();
  // Why the file was not loaded: each reason a format gave for refusing it, once, and
  // the conclusion last. The pane is told the same lines as they come.
  TStringArray why;
  const auto tell = [&](const std::string& Reason) {
    out(PaneLine(TSeverity::Normal, Reason));
    if (std::find(why.begin(), why.end(), Reason) == why.end()) why.push_back(Reason);
  };
  const auto unknown = [&] {
    tell(FormatText(DfpText("KEY_UNKNOWN_FORMAT"), {fileName}));
    if (refusal) {
      refusal->clear();
      for (const std::string& line : why) *refusal += (refusal->empty() ? "" : "\n") + line;
    }
    return false;
  };
  TStringArray names;
  TStreamArray streams;
  const bool zip = IsZipFileName(fileName);
  int main = 0;
  if (zip) {
    ExtractZipToStreams(fileName, names, streams, out);
    main = FindExtIndex(".CFG", names);
    if (main < 0) return unknown();
  } else {
    names = {fileName};
    streams.push_back(std::make_unique<TDataStream>(ReadWholeFile(fileName)));
  }
  auto load = [&](const std::shared_ptr<TFileInterface>& format) {
    FileName = fileName;
    FWorkDir = ExtractFilePath(std::filesystem::absolute(fileName).string());
    if (!zip) {
      format->GetFilesNeeded(fileName, names, true);
      LoadStreamsFromDisk(names, streams);
    }
    format->LoadFromStream(*this, names, "", streams, out);
    ValidateData();
  };
  // A file that cannot be read is no format's: that error ends the detection.
  const auto claims = [&](const TFileInterface& format) {
    const TCheckResult check = format.CheckFile(*streams[main]);
    if (check.Verdict() == TCheckResult::ReadError) throw Exception(check.Reason());
    if (!check.Reason().empty()) tell(check.Reason());
    return check.IsMine();
  };
  if (auto candidate = GetFileParser(formatIndex); candidate && claims(*candidate)) {
    load(candidate);
    return true;
  }
  for (int i = 0; i < GetFileParserCount(); ++i) {
    auto format = GetFileParser(i);
    out(FormatText(DfpText("KEY_TEST_FORMAT"), {format->FileFormatName()}));
    if (claims(*format)) {
      out(FormatText(DfpText("KEY_FORMAT_DETECTED"), {fileName, format->FileFormatName()}));
      load(format);
      formatIndex = i;
      return true;
    }
  }
  return unknown();
}

TCheckResult CheckReading(const std::function<TCheckResult()>& Check) {
  try {
    return Check();
  } catch (const EFileError& e) {
    return TCheckResult::Unreadable(e.what());
  }
}

void TComtrade::SaveToFile(const std::string& fileName) { SaveToFile(fileName, false, fmBINARY, false, false); }

void TComtrade::SaveToFile(const std::string& fileName, bool selectPart, TDataFileFormat mode, bool onlyVisible,
                           bool isaCompatible, const TMsgOut& msgOut) {
  auto format = ComtradeFormatForSaving();
  FileParam.Rev_Year = IsaStandard() ? 1 : 1997;
  // The ISA test set reads only the first revision's form: that choice writes revision 1
  // for this save, while the recording keeps the revision it had.
  struct TRevisionForSave {
    uint16_t& Rev;
    uint16_t Kept;
    ~TRevisionForSave() { Rev = Kept; }
  } revision{FileParam.Rev_Year, FileParam.Rev_Year};
  if (isaCompatible) FileParam.Rev_Year = 1;
  const std::string folder = ExtractFilePath(fileName);
  auto targetOf = [&](const std::string& e) {
    std::string target;
    if (e.empty() || e[0] == '.') {
      target = ChangeFileExt(fileName, ExtLike(fileName, e));
    } else if (ExtractFilePath(e).empty()) {
      target = folder + e;
    } else {
      target = ChangeFileExt(fileName, ExtractFileExt(e));
    }
    return ResolveFileCase(target);
  };
  TStringArray entries;
  TStreamArray streams;
  // The COMTRADE format's files are written while they are made: its data file, the
  // largest by far, goes to disk in pieces instead of being held whole. Every file is
  // written to a temporary beside it and replaces the old one only at the end.
  std::vector<std::unique_ptr<TSafeFileWriter>> files;
  if (dynamic_cast<const TComtradeInterface*>(format.get())) {
    format->GetFilesNeeded("", entries, false);
    files.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      streams.push_back(std::make_unique<TDataStream>());
      // The data file is streamed past the page cache; the small ones are not worth a thread.
      const auto mode =
          StreamDataFile && SameText(entries[i], ".DAT") ? TSafeFileWriter::Streamed : TSafeFileWriter::Buffered;
      streams.back()->SetSink([&files, &targetOf, &entries, i, mode](std::string_view piece) {
        if (piece.empty()) return;
        if (!files[i]) files[i] = std::make_unique<TSafeFileWriter>(targetOf(entries[i]), false, mode);
        files[i]->Write(piece);
      });
    }
  }
  format->SaveToStream(*this, entries, streams, DataFileModeName(mode), selectPart, onlyVisible,
                       OrNothing(msgOut));
  files.resize(std::max(files.size(), entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& bytes = streams[i]->Bytes();
    if (bytes.empty()) continue;
    if (!files[i]) files[i] = std::make_unique<TSafeFileWriter>(targetOf(entries[i]));
    files[i]->Write(bytes);
  }
  CommitFileSet(entries, files, targetOf);
}

void TComtrade::SaveInfToStream(std::string& stream) {
  auto format = ComtradeFormatForSaving();
  TDataStream s;
  format->SaveInfToStream(*this, s);
  stream = s.Bytes();
}

void TComtrade::SaveInfFile() {
  auto format = ComtradeFormatForSaving();
  TDataStream s;
  format->SaveInfToStream(*this, s);
  WriteFileSafely(ResolveFileCase(ChangeFileExt(FileName, ExtLike(FileName, ".INF"))), s.Bytes());
}

void TComtrade::SaveDefaultInfFile() {
  auto format = ComtradeFormatForSaving();
  TDataStream s;
  format->SaveDefaultInfToStream(*this, s);
  WriteFileSafely(ResolveFileCase(ExtractFilePath(FileName) + "Default.inf", true), s.Bytes());
}

// ---------------------------------------------------------------- start-up

void InitComtradeFiles() {
  InitComtradeClasses();
  RegisterModuleVersion("$Header: comtrade/ComtradeFiles.cpp recording files and formats $");
}

}  // namespace corvanta
