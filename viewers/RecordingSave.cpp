/*
 * Prepares the save dialog for a recording, finds a free name for the copy and words the message
 * of a failed write. OfferSaveOf joins the parts: it lists the hidden channels, proposes the name
 * from CopyNameFor and hands IsDeviceRecording to the dialog as a callback. It has to run before
 * the dialog is executed, while SaveFailureText is for afterwards, when the write threw. No state
 * is kept between calls; names and folders are looked up on disk each time.
 */
#include "RecordingSave.h"

#include <QLocale>
#include <filesystem>

#include "Comtrade.h"
#include "ComtradeText.h"
#include "FileNames.h"
#include "FolderWalk.h"
#include "IniFile.h"
#include "SafeFile.h"
#include "SaveComtradeDialog.h"

namespace corvanta {

namespace fs = std::filesystem;

namespace {
// Looked at from its folder's descriptor (FolderWalk.h): a folder of the data tree another
// user swapped for his link is not looked into.
bool FileExists(const std::string& Path) { return IsRegularFile(Path); }
}  // namespace

std::string SaveFailureText(const std::string& FileName, const std::exception& E) {
  const auto* file = dynamic_cast<const EFileError*>(&E);
  return FileName + "\n" + (file ? ErrnoText(file->Code) : std::string(E.what()));
}

char UserDecimalSeparator() {
  const QString point = QLocale().decimalPoint();
  // The limit 0x80 makes the cast to char exact; a locale whose separator lies beyond ASCII gets
  // the point.
  return point.size() == 1 && point[0].unicode() < 0x80 ? static_cast<char>(point[0].unicode()) : '.';
}

// With fault_1.dat beside it, fault.cfg gives fault_2.cfg: one file of the three types is enough
// to take a name. An empty name stays empty.
std::string CopyNameFor(const std::string& FileName) {
  if (FileName.empty()) return FileName;
  const std::string stem = ChangeFileExt(FileName, "");
  auto taken = [](const std::string& Name) {
    for (const char* ext : {".cfg", ".dat", ".csv"})
      if (FileExists(ResolveFileCase(Name + ext))) return true;
    return false;
  };
  for (unsigned n = 1;; ++n)
    if (const std::string name = stem + "_" + std::to_string(n); !taken(name)) return name + ".cfg";
}

// The ".inf" is asked first. If it does not exist, cannot be read or names no listing, the folder
// decides.
bool IsDeviceRecording(const std::string& File) {
  const std::string inf = ResolveFileCase(ChangeFileExt(File, ".inf"));
  if (FileExists(inf)) {
    try {
      TMemIniFile ini;
      ini.SetText(FileTextToUtf8(ReadWholeFile(inf)));
      if (!ini.ReadString("Vorntek RecAttribs", "ListedRmtName", "").empty()) return true;
    } catch (const EFileError&) {
      // unreadable: the folder decides
    }
  }
  std::error_code ec;
  const fs::path folder = fs::absolute(File, ec).parent_path();
  return FileExists(ResolveFileCase((folder / "SPIS.XML").string(), true));
}

void OfferSaveOf(TSaveComtradeDialog& Dialog, const TComtrade& Recording) {
  std::string hidden;
  auto take = [&](const auto& List) {
    for (int i = 0; i < List.Count(); ++i)
      if (!List.GetItem(i)->Visible()) hidden += (hidden.empty() ? "" : ", ") + List.GetItem(i)->Name();
  };
  take(Recording.AnList());
  take(Recording.CyfList());
  Dialog.SetLeftOutChannels(hidden);
  // The callback holds the recording by reference, so the recording must outlive the dialog. Note
  // that the two flags change places on the way to SaveContentsOf.
  Dialog.SetContents([&Recording](bool VisibleOnly, bool SelectedOnly) {
    return SaveContentsOf(Recording, SelectedOnly, VisibleOnly);
  });
  Dialog.SetFileName(CopyNameFor(Recording.FileName));
  Dialog.IsDeviceOriginal = IsDeviceRecording;
}

}  // namespace corvanta
