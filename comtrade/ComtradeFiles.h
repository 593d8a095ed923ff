#pragma once
// Recording files: the two extension points (recording file formats and COMTRADE
// data-file parsers), their registries, the COMTRADE format itself and zipped sets.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Comtrade.h"
// Every program that reads recordings starts the registries below through it.
#include "FileFormats.h"

namespace corvanta {

// One file of a recording set: bytes in memory, or a file on disk that is read on
// demand (large .dat files are never held whole while loading). A stream for a
// file that does not exist is "missing", which is not the same as empty.
class TDataStream {
public:
  TDataStream() = default;
  explicit TDataStream(std::string bytes) : FBytes(std::move(bytes)) {}
  ~TDataStream();
  TDataStream(const TDataStream&) = delete;
  TDataStream& operator=(const TDataStream&) = delete;

  // A stream over a file; missing when the file does not exist. Throws EFileError
  // when it exists but cannot be opened.
  static std::unique_ptr<TDataStream> OverFile(const std::string& path);
  static std::unique_ptr<TDataStream> Missing();
  // A stream over an open file of the given size, which the stream closes; path
  // names it in messages.
  static std::unique_ptr<TDataStream> OverDescriptor(int fd, const std::string& path, uint64_t size);

  bool IsMissing() const { return FMissing; }
  bool IsFile() const { return FFd >= 0; }
  uint64_t Size() const { return IsFile() ? FFileSize : FBytes.size(); }
  // Reads up to n bytes at pos; returns the count read (short only at the end).
  size_t ReadAt(uint64_t pos, char* buf, size_t n) const;
  // The whole content (a file-backed stream is read into memory first).
  const std::string& Bytes();
  // Writing: the stream becomes an in-memory stream.
  std::string& Data();
  void Clear();
  // Writing in pieces: a stream given a sink passes each piece straight on (to the
  // file being saved) instead of holding the whole content; without one the pieces
  // are appended to Data().
  using TSink = std::function<void(std::string_view)>;
  void SetSink(TSink sink) { FSink = std::move(sink); }
  void Write(std::string_view piece);

private:
  std::string FBytes;
  TSink FSink;
  std::string FPath;
  int FFd = -1;
  uint64_t FFileSize = 0;
  bool FMissing = false;
};

using TStreamArray = std::vector<std::unique_ptr<TDataStream>>;

// While one lives, the reading of recording files on its thread tells OnRead how many
// bytes each piece brought (the loads read their files through TDataStream, a piece at
// a time): for the progress of a long load. Steps of a load that read nothing but walk
// every sample tell it too, with 0 bytes, a block at a time (ReadWatchTick). OnRead may
// throw to stop the load; the loader passes the exception on, perhaps with its own text
// around it, so the caller keeps its own note that it stopped the load, and does no more
// work on a recording so stopped (the caller drops it). Watches nest; the innermost is told.
class TReadWatch {
public:
  using TOnRead = std::function<void(uint64_t Bytes)>;
  explicit TReadWatch(TOnRead OnRead);
  ~TReadWatch();
  TReadWatch(const TReadWatch&) = delete;
  TReadWatch& operator=(const TReadWatch&) = delete;
  void Read(uint64_t Bytes);
  bool Stopped() const { return FStopped; }

private:
  TOnRead FOnRead;
  TReadWatch* FOuter;
  bool FStopped = false;
};

// Tells the innermost watch of this thread, if any, that a step of a load goes on.
void ReadWatchTick();
// True when the innermost watch of this thread has stopped the load.
bool ReadWatchStopped();

// A format's answer to a file offered to it: the file is this format's, it is not, or
// it could not be read. A format never half-claims a file: what it refuses it may say
// why (Reason, a line for the user), and a read failure is not a refusal.
class TCheckResult {
public:
  enum TVerdict { Mine, NotMine, ReadError };
  static TCheckResult Accepted() { return TCheckResult(Mine, {}); }
  static TCheckResult Refused(std::string Reason = {}) { return TCheckResult(NotMine, std::move(Reason)); }
  static TCheckResult Unreadable(std::string Reason) { return TCheckResult(ReadError, std::move(Reason)); }
  // A check of plain conditions: accepted when Holds.
  static TCheckResult Of(bool Holds) { return Holds ? Accepted() : Refused(); }

  TVerdict Verdict() const { return FVerdict; }
  bool IsMine() const { return FVerdict == Mine; }
  // Why the file was refused, or what the read failure was; empty when accepted or
  // when the format cannot say more than "not mine".
  const std::string& Reason() const { return FReason; }

private:
  TCheckResult(TVerdict Verdict, std::string Reason) : FVerdict(Verdict), FReason(std::move(Reason)) {}
  TVerdict FVerdict;
  std::string FReason;
};

// Runs a format's check; a failure to read the stream (EFileError) is answered as
// ReadError, whatever the check would have made of it. Anything else the check
// raises (a stopped load) passes on.
TCheckResult CheckReading(const std::function<TCheckResult()>& Check);

enum TParserFlag { prsREAD = 1, prsWRITE = 2 };
using TParserInfo = unsigned;

// A recording file format. All operations are class-level: the registry holds one
// instance per format, and an operation that needs state makes its own.
class TFileInterface {
public:
  virtual ~TFileInterface() = default;
  virtual std::string FileFormatName() const = 0;
  virtual std::string FileTypeDscr() const = 0;
  virtual std::string FileTypeExt() const = 0;
  virtual void SaveInfToStream(TComtrade& comtrade, TDataStream& stream) const = 0;
  // Whether data, the recording's main file, is one of this format.
  virtual TCheckResult CheckFile(TDataStream& data) const = 0;
  virtual void SaveDefaultInfToStream(TComtrade& comtrade, TDataStream& stream) const = 0;
  virtual void SaveToStream(TComtrade& comtrade, TStringArray& extensions, TStreamArray& streams,
                            const std::string& saveParams, bool selectPart, bool onlyVisible,
                            const TMsgOut& msgOut) const = 0;
  virtual void LoadFromStream(TComtrade& comtrade, const TStringArray& fileNames, const std::string& loadParams,
                              TStreamArray& streams, const TMsgOut& msgOut) const = 0;
  // The files that make up the recording: the given file alone.
  virtual void GetFilesNeeded(const std::string& fileName, TStringArray& fileNames, bool loadMode) const;
};

// A COMTRADE data-file (.dat) parser, chosen by the .cfg's file type word.
class TComtradeDataFileParser {
public:
  virtual ~TComtradeDataFileParser() = default;
  virtual std::string ClassName() const = 0;
  virtual std::string DataFormatName() const = 0;
  virtual TParserInfo GetParserInfo() const = 0;
  virtual void LoadDataFromStream(TComtrade& comtrade, const TStringArray& fileNames, TStreamArray& streams,
                                  const TMsgOut& msgOut) const = 0;
  virtual void SaveDataToStream(TComtrade& comtrade, const TStringArray& fileNames, bool onlyVisible,
                                bool selectPart, TStreamArray& streams, const TMsgOut& msgOut) const = 0;
  // True for a parser that widens the channels' ranges itself (KorrektRanges)
  // from the samples it reads, so the loader need not walk them once more.
  virtual bool CorrectsRanges() const { return false; }
};

// Registries (process-wide, filled at start-up from the one table of formats in
// FileFormats.cpp).
void RegisterFileParser(std::shared_ptr<TFileInterface> parser, int position = -1);
std::shared_ptr<TFileInterface> FindParser(const std::string& parserName);
int GetFileParserCount();
std::shared_ptr<TFileInterface> GetFileParser(int index);
std::string GetFileParserFilter();
std::string GetFileParserFilterAllFirst();
void RegisterComtradeDataFileParser(std::shared_ptr<TComtradeDataFileParser> parser);
std::shared_ptr<TComtradeDataFileParser> FindComtradeDataFileParser(const std::string& parserName);
// Empties both registries (tests build fresh ones).
void ClearComtradeRegistries();

// Index of the first name equal to ext, or whose extension equals it (case
// ignored); -1 when none.
int FindExtIndex(const std::string& ext, const TStringArray& fileNames);
// The same with the name part (without folder).
int FindFileIndex(const std::string& fileName, const TStringArray& fileNames);
// The name of the set's file with extension ext, for a message about it: the set's first
// name with that extension when the set has no such file.
std::string SetFileName(const std::string& ext, const TStringArray& fileNames);
bool IsZipFileName(const std::string& fileName);
// Reads every member of the archive, a piece at a time: small members into memory,
// larger ones into unnamed temporary files that the streams read on demand. An archive
// whose members would inflate past a bound (kept in ComtradeFiles.cpp, in proportion
// to the archive's size) is refused before anything is inflated, and so is a member
// that inflates past the size it declares. The names are the archive's folder plus the
// member's name part: a folder inside a member name is never used. A member name with
// a folder is reported through msgOut.
void ExtractZipToStreams(const std::string& zipFileName, TStringArray& fileNames, TStreamArray& streams);
void ExtractZipToStreams(const std::string& zipFileName, TStringArray& fileNames, TStreamArray& streams,
                         const TMsgOut& msgOut);

// The COMTRADE format: .cfg, .dat, and optionally .hdr, .inf and the folder's
// "Default.inf".
class TComtradeInterface : public TFileInterface {
public:
  std::string FileFormatName() const override { return "COMTRADE"; }
  std::string FileTypeDscr() const override;
  std::string FileTypeExt() const override { return "*.cfg;*.zip"; }
  void SaveInfToStream(TComtrade& comtrade, TDataStream& stream) const override;
  TCheckResult CheckFile(TDataStream& data) const override;
  void SaveDefaultInfToStream(TComtrade& comtrade, TDataStream& stream) const override;
  void SaveToStream(TComtrade& comtrade, TStringArray& extensions, TStreamArray& streams,
                    const std::string& saveParams, bool selectPart, bool onlyVisible,
                    const TMsgOut& msgOut) const override;
  void LoadFromStream(TComtrade& comtrade, const TStringArray& fileNames, const std::string& loadParams,
                      TStreamArray& streams, const TMsgOut& msgOut) const override;
  void GetFilesNeeded(const std::string& fileName, TStringArray& fileNames, bool loadMode) const override;

  // .hdr and .inf (ComtradeInf.cpp).
  static void LoadHdrFile(TComtrade& comtrade, TDataStream* data);
  // Both read their file a piece at a time and put the display keys on the channels the
  // .cfg made: the folder defaults first, then the .inf over them. The .inf's maker's
  // section is kept in the recording's InfFile (the data's reading asks it already).
  static void LoadInfFile(TComtrade& comtrade, TDataStream* data);
  static void ParseDefaultInfFile(TComtrade& comtrade, TDataStream* data, const TMsgOut& msgOut);
  // The recording's .inf text (in the file's code page), put out a section at a time
  // in file order. Channel sections describe the given channels (all channels without
  // lists), so that a set saved with only some channels gets its settings on the right
  // ones. The maker's section keeps every value the program wrote there besides the
  // recording's attributes (the device listing that keeps a downloaded recording from
  // being downloaded again); afterwards the recording's InfFile holds that section alone.
  using TInfSink = std::function<void(std::string_view Piece)>;
  static void WriteInfText(TComtrade& comtrade, const std::string& fileTypeName, const TInfSink& put,
                           const TAnalogList* anList = nullptr, const TCyfrList* cyList = nullptr);
  // WriteInfText's pieces as one text.
  static std::string InfText(TComtrade& comtrade, const std::string& fileTypeName,
                             const TAnalogList* anList = nullptr, const TCyfrList* cyList = nullptr);
  static std::string GetAnalogInfSectionName(int chNr);
  static std::string GetDigitalInfSectionName(int chNr);
  static void SaveVorntekRecAttribs(TMemIniFile& inf, const TRecAttribs& recAttribs);
  static void LoadVorntekRecAttribs(const TMemIniFile& inf, TRecAttribs& recAttribs);
  static std::string HdrText(const TComtrade& comtrade);

  std::string FDataFileMode;

private:
  void LoadData(TComtrade& comtrade, const TStringArray& fileNames, TStreamArray& streams,
                const TMsgOut& msgOut) const;
  void SaveData(TComtrade& comtrade, const TStringArray& fileNames, bool onlyVisible, bool selectPart,
                TStreamArray& streams, const TMsgOut& msgOut) const;
};

// The unit's start-up: sets the channel classes and registers the unit's version line
// (the COMTRADE format itself is registered from the table of FileFormats.cpp).
void InitComtradeFiles();

}  // namespace corvanta
