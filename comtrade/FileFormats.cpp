#include "FileFormats.h"

#include <memory>

#include "ComtradeEx.h"
#include "ComtradeFiles.h"
#include "DataFileParsers.h"
#include "HiokiFile.h"
#include "Plx1File.h"
#include "RawData.h"
#include "SvoFile.h"
#include "TvkFile.h"
#include "WzqFile.h"

namespace corvanta {

namespace {

// Which start-up registers a format: every program reads COMTRADE, only a program that
// opens any recording adds the recorders' own files.
enum class TFormatGroup { Comtrade, Recorder };

struct TFileFormat {
  TFormatGroup Group;
  int Position;  // for RegisterFileParser: 0 the head of the list, -1 its end
  std::shared_ptr<TFileInterface> (*Make)();
};

struct TDataFormat {
  TFormatGroup Group;
  std::shared_ptr<TComtradeDataFileParser> (*Make)();
};

template <class T>
std::shared_ptr<TFileInterface> MakeFile() {
  return std::make_shared<T>();
}

template <class T>
std::shared_ptr<TComtradeDataFileParser> MakeData() {
  return std::make_shared<T>();
}

// The recording file formats, in the order detection tries them: the first whose
// CheckFile accepts a file loads it. Signatures come before checks of plausible
// values, and the weakest check comes last.
const TFileFormat kFileFormats[] = {
    // At the head whichever start-up runs first: its check reads the whole .cfg, and
    // a set's .cfg is what users open most.
    {TFormatGroup::Comtrade, 0, MakeFile<TComtradeInterface>},
    // A 20-byte signature, or the first generation's header sign 16 KiB in.
    {TFormatGroup::Recorder, -1, MakeFile<TTrvkInterface>},
    // A 23-byte signature.
    {TFormatGroup::Recorder, -1, MakeFile<TSvoInterface>},
    // No signature, only plausible values in a 1828-byte header: after the formats
    // whose signature says more.
    {TFormatGroup::Recorder, -1, MakeFile<TWzqInterface>},
    // Text whose header lines carry exact titles, which no file of the formats above
    // meets: any place before the last serves.
    {TFormatGroup::Recorder, -1, MakeFile<THiokiInterface>},
    // Only a 16-bit byte sum per 4092-byte record, which a file of another format
    // may meet by chance: last.
    {TFormatGroup::Recorder, -1, MakeFile<TPlx1Interface>},
};

// The COMTRADE data-file parsers. Each is found by the file-type word of the .cfg, so
// their order does not matter.
const TDataFormat kDataFormats[] = {
    {TFormatGroup::Comtrade, MakeData<TBinaryDataFileParser>},
    {TFormatGroup::Comtrade, MakeData<TAsciiDataFileParser>},
    {TFormatGroup::Recorder, MakeData<TTrvkOPFaultDataFileParser>},
    {TFormatGroup::Recorder, MakeData<TTrvkOPTrendDataFileParser>},
};

void RegisterDataFormats(TFormatGroup group) {
  for (const TDataFormat& f : kDataFormats)
    if (f.Group == group) RegisterComtradeDataFileParser(f.Make());
}

void RegisterFileFormats(TFormatGroup group) {
  for (const TFileFormat& f : kFileFormats)
    if (f.Group == group) RegisterFileParser(f.Make(), f.Position);
}

}  // namespace

void InitComtradeSubsystem() {
  InitDataFileParsers();
  RegisterDataFormats(TFormatGroup::Comtrade);
  InitComtradeFiles();
  RegisterFileFormats(TFormatGroup::Comtrade);
}

void InitRecorderFormats() {
  RegisterFileFormats(TFormatGroup::Recorder);
  RegisterDataFormats(TFormatGroup::Recorder);
}

void InitRecordingSubsystem() {
  InitRecorderFormats();
  InitComtradeSubsystem();
  InitComtradeEx();
}

}  // namespace corvanta
