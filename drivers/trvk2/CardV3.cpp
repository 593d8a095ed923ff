// The version-3 recorder's card archive and the recording operations that change the
// recorder: acknowledging, deleting card files, rebuilding the card's list file.

#include <algorithm>
#include <cctype>

#include "DeviceV3Func.h"
#include "DotNumber.h"
#include "PublicDef.h"
#include "XmlTools.h"

namespace corvanta {

namespace {

// Both the folder listing and the item paths start from this root.
constexpr std::string_view kArchiw = "B:\\ARCHIW";

}  // namespace

// The link is checked first, so a recorder not on the network gets NotTcp whatever the state of
// its card; 0 means ready.
int32_t TDeviceV3Func::ArchiwReady() {
  if (!Device()->IsNet()) return trc::NotTcp;
  return CardInOrder() ? 0 : trc::NoCard;
}

// S is written only after the listing has succeeded; on an error code it keeps its old content.
int32_t TDeviceV3Func::ReadArchiwFolders(std::string& S) {
  if (const int32_t r = ArchiwReady(); r != 0) return r;
  if (!ExtendedInfo) return trc::NoArchiw;
  std::vector<std::string> lines;
  if (const int32_t r = Device()->SeGetDir(chBECK, std::string(kArchiw) + "\\*.*", 255, lines); r != 0) return r;
  auto list = NewNode<TRecorderArchiwFolderList>();
  FillStdInfo(*list);
  for (const std::string& l : lines) {
    // A line counts as a dated folder only with eight leading digits and a K at index 18. The
    // length test must come first, as it guards both reads.
    if (l.size() < 19 || l[18] != 'K' || !AllDigits(std::string_view(l).substr(0, 8))) continue;
    TRecorderArchiwFolderItem* it = list->AddItem();
    // 20240315 gives the caption 2024.03.15 and the path B:\ARCHIW\20240315.
    it->Caption = l.substr(0, 4) + "." + l.substr(4, 2) + "." + l.substr(6, 2);
    it->Path = std::string(kArchiw) + "\\" + l.substr(0, 8);
  }
  list->SaveToStr(S, true, 0, true);
  return 0;
}

int32_t TDeviceV3Func::ReadArchiwList(const std::string& Folder, std::string& S) {
  if (const int32_t r = ArchiwReady(); r != 0) return r;
  if (!FileSessionMode) return trc::NoArchiw;
  auto list = NewNode<TRecorderInfoList>();
  FillStdInfo(*list);
  const int32_t r = ReadCardList(Folder, true, *list);
  if (r == 0) {
    list->ArchiwMode = true;
    list->ArchiwPath = Folder;
  }
  // Unlike the folder list, this one is saved even when ReadCardList fails: the caller then gets
  // the error code and a list without the archive mark and path.
  list->SaveToStr(S, true, 0, true);
  return r;
}

int32_t TDeviceV3Func::AckRecord(const std::string& Name) {
  // A name without the H: prefix is answered here, before anything is read or sent.
  if (Name.size() < 2 || Name.compare(0, 2, "H:") != 0) return trc::AlreadyAcked;
  int64_t id = 0;
  const std::string digits = Name.substr(2);
  // The number must fit four bytes: H:4294967295 passes, H:4294967296 is an unknown file.
  if (digits.empty() || !AllDigits(digits) || !TextToInt(digits, id) ||
      id > int64_t(UINT32_MAX))
    return trc::UnknownFile;
  std::vector<TRecEntry> table;
  if (const int32_t r = ReadRecTable(table); r != 0) return r;
  for (const TRecEntry& e : table)
    if (e.Number == uint32_t(id) && e.Ack) return trc::AlreadyAcked;
  // An unknown number is still sent: the recorder's answer decides.
  const uint8_t be[4] = {uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)};
  // The number goes out high byte first, so 258 is sent as 00 00 01 02.
  if (const int32_t r = Write(aeAck, be, 4); r != 0) return r;
  return ForceWorkResult(3, 2000);
}

int32_t TDeviceV3Func::DeleteFile(const std::string& Name) {
  if (!FileSessionMode) return TDeviceDef::DeleteFile(Name);
  // The checks of the FTP deletion, and no control character that would end the shell
  // command's line.
  uint8_t level = 0;
  // A level that cannot be read counts as no permission.
  if (GetAccessLevel(level) != 0 || level < prmADMIN) return trc::NoPermission;
  if (Name.size() < 2 || Name.compare(0, 2, "B:") != 0 ||
      std::any_of(Name.begin(), Name.end(), [](char c) { return uint8_t(c) < 0x20 || c == 0x7F; }))
    return trc::CannotDelete;
  return Device()->SeShell(chBECK, "DELFILE=" + Name);
}

int32_t TDeviceV3Func::RebuildSps() {
  if (!FileSessionMode) return TDeviceDef::RebuildSps();
  return Device()->SeShell(chBECK, "LOAD_FILE_TAB");
}

}  // namespace corvanta
