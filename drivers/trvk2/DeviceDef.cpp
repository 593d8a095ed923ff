/*
 * Implements what the recorder versions have in common, from the fallback answer of each operation
 * to the shared service tree and the list of prototypes. A subclass overrides the virtual
 * operations its recorders support; what it leaves out is answered here, mostly with
 * trc::NotImplemented. TDeviceDevList picks a prototype by type name, and the working object that
 * CreateFunc returns then talks through FDevice and FFtp. Recordings run through ReadAndConvert,
 * which reads the image, hands it to a converter and turns storage exceptions into codes. Result
 * codes and menu captions both get their words from one language group, looked up by key.
 */
#include "DeviceDef.h"


#include "FileConwert.h"
#include "ComtradeFiles.h"
#include "FileNames.h"
#include "Language.h"
#include "LinkRefusal.h"
#include "PublicDef.h"
#include "SafeFile.h"
#include "SettingsTools.h"
#include "TrvkFtp.h"
#include "XObject.h"

namespace corvanta {

namespace {

constexpr std::string_view kGroup = "DeviceDefUnit";

// The TXT keys belong to result codes and messages, the TXM keys to the captions FillServiceDef
// puts into the service tree. TXT008 and TXT024 have no row in CodeTexts, so GetErrStr does not
// return them.
constexpr TTextItem DeviceDefTexts[] = {
    {"TXT001", "Ok."},
    {"TXT002", "Nie zainstalowane oprogramowanie użytkownika"},
    {"TXT003", "Nie znany typ urządzenia"},
    {"TXT004", "Błąd oprogramowania urządzenia"},
    {"TXT005", "Niepoprawne dane konfiguracji"},
    {"TXT006", "Niepoprawne dane w XML"},
    {"TXT007", "Time out wykonania operacji"},
    {"TXT008", "Błąd formatu daty i czasu"},
    {"TXT009", "Funkcja nie zaimplementowana"},
    {"TXT010", "Brak uprawnień"},
    {"TXT012", "Rekord był już potwierdzony"},
    {"TXT013", "Błąd danych w TrvkEV"},
    {"TXT014", "TrvkEV jest zajęty"},
    {"TXT015", "Brak dostępu do łącza FTP"},
    {"TXT016", "Błąd formatu danych"},
    {"TXT017", "Nie znany zbiór"},
    {"TXT018", "Urządzenie nie jest podłączone przez TCP"},
    {"TXT019", "Konfiguracja jest nie poprawna"},
    {"TXT020", "Plik jest zabezpieczony przed kasowaniem"},
    {"TXT021", "Plik nie może zostać usunięty"},
    {"TXT022", "Brak karty Compact Flash"},
    {"TXT023", "Brak archiwum"},
    {"TXT024", "Operacja FTP nie powiodła się"},
    {"TXM001", "Rejestrator zakłóceń"},
    {"TXM002", "Awaria"},
    {"TXM003", "Pobudzenie"},
    {"TXM004", "Nowe dane"},
    {"TXM005", "Informacje"},
    {"TXM006", "Informacje różne"},
    {"TXM007", "Wersje oprogramowania"},
    {"TXM008", "Odczytaj czas"},
    {"TXM009", "Ustaw czas"},
    {"TXM010", "Konfiguracja"},
    {"TXM011", "Edytuj konfigurację"},
    {"TXM012", "Załaduj konfigurację domyślną"},
    {"TXM013", "Rejestrator zakłóceń"},
    {"TXM014", "Odczytaj listę rejestracji"},
    {"TXM015", "Wyzwól rejestrację"},
    {"TXM016", "Skasuj sygnalizację pobudzenia"},
    {"TXM017", "Pomiary"},
    {"TXM018", "Odczyt pomiarów"},
    {"TXM019", "Kalibracja ofsetu"},
    {"TXM020", "Menu producenta"},
    {"TXM021", "Edytuj konfigurację serwisową"},
    {"TXM022", "Odczytaj konfigurację serwisową"},
    {"TXM023", "Zapisz konfigurację serwisową"},
    {"TXM024", "Wyzerowanie konfiguracji"},
    {"TXM025", "Reset HOST"},
    {"TXM026", "Przełączenie HOST w tryb SUSPEND"},
    {"TXM027", "Reset BECK"},
    {"TXM028", "Edytuj plik CHIP.INI"},
    {"TXM029", "Edytuj plik AUTOEXEC.BAT"},
    {"TXM030", "Uporządkuj rejestracje w Trvk"},
};

// Code and key of the interface's texts; -606 and -612 have none.
constexpr struct {
  int32_t Code;
  // Has to be a key of DeviceDefTexts, because GetErrStr passes it straight to DeviceDefText.
  std::string_view Key;
} CodeTexts[] = {
    {0, "TXT001"},      {trc::NoUserProgram, "TXT002"}, {trc::UnknownDevice, "TXT003"},
    {trc::DeviceSoftware, "TXT004"}, {trc::BadCfgData, "TXT005"}, {trc::BadXml, "TXT006"},
    {trc::TimeOut, "TXT007"},        {trc::UnknownFile, "TXT017"}, {trc::RecorderData, "TXT013"},
    {trc::DataFormat, "TXT016"},     {trc::Busy, "TXT014"},        {trc::NoFtp, "TXT015"},
    {trc::NotImplemented, "TXT009"}, {trc::NoPermission, "TXT010"}, {trc::AlreadyAcked, "TXT012"},
    {trc::NotTcp, "TXT018"},         {trc::BadCfg, "TXT019"},      {trc::DeleteProtected, "TXT020"},
    {trc::CannotDelete, "TXT021"},   {trc::NoCard, "TXT022"},      {trc::NoArchiw, "TXT023"},
};


// The operand is promoted to int, so the left shift loses nothing and the cast drops the excess:
// 0x07E8 gives 0x7E807, cut to 0xE807.
uint16_t Swap16(uint16_t V) { return static_cast<uint16_t>((V >> 8) | (V << 8)); }

}  // namespace

// Items count only on the first call for a group name. Once the dictionary has the group, it comes
// back as it stands and a different Items list is ignored.
TXLangGroup& TextGroup(std::string_view Group, std::span<const TTextItem> Items) {
  if (TXLangGroup* g = GlobDictionary().Find(Group)) return *g;
  TXLangGroup* g = GlobDictionary().AddGroup(Group);
  for (const TTextItem& t : Items) g->AddItem(t.Key, t.Text);
  return *g;
}

void InitDeviceDefTexts() { TextGroup(kGroup, DeviceDefTexts); }

// Registers the group on demand through TextGroup, so it also works before InitDeviceDefTexts has
// run or after the dictionary was replaced.
std::string DeviceDefText(std::string_view Key) { return TextGroup(kGroup, DeviceDefTexts).Value(Key); }

// ---- device time -----------------------------------------------------------------------

DevTimeRec DevTimeRec::FromBytes(const uint8_t* P) {
  // Words are put together low byte first, whatever order the device uses. A big-endian year 2024
  // arrives as 07 E8 and is held as 0xE807 until SwapDevTime turns it into 0x07E8. P must point to
  // at least 12 readable bytes.
  DevTimeRec r;
  r.Year = static_cast<uint16_t>(P[0] | (P[1] << 8));
  r.Month = P[2];
  r.Day = P[3];
  r.Hour = P[4];
  r.Minute = P[5];
  r.Second = P[6];
  r.Spare = P[7];
  r.MilliSecond = static_cast<uint16_t>(P[8] | (P[9] << 8));
  r.Extra = static_cast<uint16_t>(P[10] | (P[11] << 8));
  return r;
}

// Exact mirror of FromBytes, so reading and writing back keeps all 12 bytes, the spare ones
// included. A record in host order needs SwapDevTime before this call if the bytes are meant for
// the device.
void DevTimeRec::ToBytes(uint8_t* P) const {
  P[0] = static_cast<uint8_t>(Year);
  P[1] = static_cast<uint8_t>(Year >> 8);
  P[2] = Month;
  P[3] = Day;
  P[4] = Hour;
  P[5] = Minute;
  P[6] = Second;
  P[7] = Spare;
  P[8] = static_cast<uint8_t>(MilliSecond);
  P[9] = static_cast<uint8_t>(MilliSecond >> 8);
  P[10] = static_cast<uint8_t>(Extra);
  P[11] = static_cast<uint8_t>(Extra >> 8);
}

// Expects the words in host order: a record fresh from the device goes through SwapDevTime first,
// otherwise the year and the milliseconds are byte-swapped numbers.
bool DevTimeToDateTime(const DevTimeRec& Rec, TDateTime& T) {
  const TDateTimeParts p{Rec.Year, Rec.Month, Rec.Day, Rec.Hour, Rec.Minute, Rec.Second, Rec.MilliSecond};
  if (TryEncodeDateTime(p, T)) return true;
  T = 0;
  return false;
}

// Leaves the words in host order. On the way to the device the sequence is this call, SwapDevTime,
// then ToBytes.
void DateTimeToDevTime(DevTimeRec& Rec, TDateTime T) {
  const TDateTimeParts p = DecodeDateTime(T);
  Rec.Year = static_cast<uint16_t>(p.Year);
  Rec.Month = static_cast<uint8_t>(p.Month);
  Rec.Day = static_cast<uint8_t>(p.Day);
  Rec.Hour = static_cast<uint8_t>(p.Hour);
  Rec.Minute = static_cast<uint8_t>(p.Minute);
  Rec.Second = static_cast<uint8_t>(p.Second);
  Rec.MilliSecond = static_cast<uint16_t>(p.MilliSecond);
}

// Its own inverse, so the same call serves both directions and a second call undoes the first.
// Extra is swapped too, although the time conversions ignore it, so that it returns to the device
// in the order it came.
void SwapDevTime(DevTimeRec& Rec) {
  Rec.Year = Swap16(Rec.Year);
  Rec.MilliSecond = Swap16(Rec.MilliSecond);
  Rec.Extra = Swap16(Rec.Extra);
}

std::string OkErrorText(bool B) { return B ? "Ok" : "Error"; }

// Names count from 1 while Card and the input numbers count from 0. Card 0 with inputs 0 and 3
// gives the group CARD1 with K1W1 on bit mask 1 and K1W4 on bit mask 8, and returns 9. Input
// numbers have to stay within 0 to 15, the width of the mask.
uint16_t AddMeasureCard(TSettGroup& Digits, size_t Card, std::string_view Descr,
                        const std::vector<std::pair<size_t, std::string>>& Inputs) {
  const std::string kn = std::to_string(Card + 1);
  TSettGroup* c = Digits.AddGroup("CARD" + kn, Descr);
  uint16_t mask = 0;
  for (const auto& [e, descr] : Inputs) {
    TSettItem* item = c->AddTypedBoolSetting("ppBITWORD", "K" + kn + "W" + std::to_string(e + 1), descr);
    if (item) item->FGetBTool().FSetBitMask(1 << e);
    // Set whether or not an item was created, so the mask follows Inputs and not the tree.
    mask |= uint16_t(1u << e);
  }
  // The card's word carries the values; the bit items show its bits.
  if (mask != 0)
    if (TSettItem* w = c->AddTypedIntSetting("ppWORD", "K" + kn, "Karta " + kn)) w->Tool().FSetIsVisible(false);
  // MeasureBytes takes this mask in CardMask. Zero means no hidden word in the definition and no
  // bytes in the reply, and the two stay aligned only if both sides use the same mask.
  return mask;
}

// The reply has no markers between values, so its order and selection must match the definition.
// With three analogs, AnalogMask 5 and CardMask {0, 9} it holds bytes 0-3 and 8-11 of Analogs,
// then bytes 2-3 of Cards, 10 bytes in all.
std::string MeasureBytes(const uint8_t* Analogs, size_t AnalogCount, uint32_t AnalogMask, const uint8_t* Cards,
                         std::span<const uint16_t> CardMask) {
  std::string s;
  // Skipped values still take up their place in Analogs, hence the offset by i. AnalogCount may be
  // at most 32, the width of the mask.
  for (size_t i = 0; i < AnalogCount; ++i)
    if (AnalogMask & (1u << i)) s.append(reinterpret_cast<const char*>(Analogs + 4 * i), 4);
  // The mask only decides whether a card is sent; its word is copied whole, with the bits of
  // inputs that are not enabled still in it.
  for (size_t k = 0; k < CardMask.size(); ++k)
    if (CardMask[k] != 0) s.append(reinterpret_cast<const char*>(Cards + 2 * k), 2);
  return s;
}

// ---- TDeviceDef ------------------------------------------------------------------------

TDeviceDef::TDeviceDef(TCmmDevice* ADevice) : FDevice(ADevice), FFtp(std::make_unique<TTrvkFtp>(ADevice)) {}

// Defined here because the header only forward-declares TTrvkFtp, and destroying the unique_ptr
// needs the complete type.
TDeviceDef::~TDeviceDef() = default;

void TDeviceDef::GetDevId(std::string& S) { S.clear(); }
// FindByType compares against this name, so a subclass has to override it for its prototype to be
// found under its type.
void TDeviceDef::GetTypeName(std::string& S) { S.clear(); }
int32_t TDeviceDef::CheckDevice() { return trc::UnknownDevice; }
int32_t TDeviceDef::OpenDevice() { return trc::NotImplemented; }
void TDeviceDef::CloseDevice() {}

// A subclass must override this to build its own type; inheriting it would give a plain TDeviceDef
// that answers with the defaults.
std::unique_ptr<TDeviceDef> TDeviceDef::CreateFunc(TCmmDevice* ADevice) {
  return std::make_unique<TDeviceDef>(ADevice);
}

int32_t TDeviceDef::ReadCfg(const std::string&, std::string&) { return trc::NotImplemented; }
int32_t TDeviceDef::WriteCfg(const std::string&, const std::string&) { return trc::NotImplemented; }
// With NOPERM, FillServiceDef adds no window command for the configuration. It is also asked on
// prototypes, so an override must manage without a connection.
TPermission TDeviceDef::CfgWriteLevel(const std::string&) const { return prmNOPERM; }

// Only three codes are translated. The rest, 0 and codes such as trc::TimeOut included, pass
// through unchanged.
int32_t TDeviceDef::PublicCode(int32_t Code) const {
  switch (Code) {
    case trc::NotImplemented: return rc::NotImplemented;
    case trc::NoPermission: return rc::NoPermission;
    case trc::AlreadyAcked: return rc::AckNotNeeded;
    default: return Code;
  }
}
int32_t TDeviceDef::TestCfg(const std::string&, const std::string&) { return trc::NotImplemented; }
int32_t TDeviceDef::ReadRecorderList(std::string&) { return trc::NotImplemented; }
int32_t TDeviceDef::ReadArchiwFolders(std::string&) { return trc::NotImplemented; }
int32_t TDeviceDef::ReadArchiwList(const std::string&, std::string&) { return trc::NotImplemented; }
int32_t TDeviceDef::ReadDeviceStatus(std::string&) { return trc::NotImplemented; }
int32_t TDeviceDef::ReadVer(std::string&) { return trc::NotImplemented; }
int32_t TDeviceDef::ReadDevInfo(std::string&) { return trc::NotImplemented; }
int32_t TDeviceDef::GetMeasureDef(std::string&) { return trc::NotImplemented; }
int32_t TDeviceDef::GetMeasureData(std::string&) { return trc::NotImplemented; }
int32_t TDeviceDef::GetEvents(std::string&, const std::string&, int32_t) { return trc::NotImplemented; }
int32_t TDeviceDef::GetEvDef(std::string&) { return trc::NotImplemented; }
int32_t TDeviceDef::OffsetCalibration() { return trc::NotImplemented; }
int32_t TDeviceDef::LoadDefaultCfg() { return trc::NotImplemented; }
int32_t TDeviceDef::ZeroCfg() { return trc::NotImplemented; }
int32_t TDeviceDef::RebuildSps() { return trc::NotImplemented; }
int32_t TDeviceDef::ConvertRecord(std::string&, std::string&, bool) { return trc::NotImplemented; }
int32_t TDeviceDef::ReadRecordFile(const std::string&, std::string&, bool, std::string&) {
  return trc::NotImplemented;
}

int32_t TDeviceDef::ConversionFailure(const std::exception& E, const std::string& LocalPath, std::string& ErrStr) {
  // Code 0 marks an exception that is not about storage: its own message is the answer and the
  // folder is left untouched.
  const int code = StorageErrorOf(E);
  if (code == 0) {
    ErrStr = E.what();
    return rc::AppException;
  }
  // Works on the folder only, because the file name in LocalPath may still be the "*" placeholder.
  const std::string folder = ExtractFilePath(LocalPath);
  RemoveSetLeftovers(folder);
  // Another user's link where the set goes is said as the refusal it is.
  const auto* refused = dynamic_cast<const ELinkRefused*>(&E);
  ErrStr = refused ? LinkRefusedText(*refused) : ErrnoText(code) + ": \"" + folder + "\"";
  return StorageCodeOf(code);
}

// Only an unreadable set becomes a code here. Other exceptions leave the method, and when it is
// called from within a Convert callback, ReadAndConvert catches them and passes them to
// ConversionFailure.
int32_t TDeviceDef::StoreConverted(TComtrade& Rec, std::string& LocalPath, bool Binary, int32_t Result) {
  try {
    if (ExtractFileName(LocalPath) == "*")
      LocalPath = SaveComtradeStdName(Rec, ExtractFilePath(LocalPath), Binary, nullptr);
    else
      SaveComtradeWhole(Rec, LocalPath, Binary, nullptr);
  } catch (const EUnreadableSet&) {
    // The exception comes before the assignment to LocalPath, so the caller still sees the path it
    // passed in.
    return trc::DataFormat;
  }
  return Result;
}

// Convert must leave image unchanged until it has called Confirm, since the second read is
// compared with that same string. The first Read runs outside the try block, so an exception it
// throws goes to the caller.
int32_t TDeviceDef::ReadAndConvert(const TReadImage& Read, const TConvertImage& Convert, const std::string& LocalPath,
                                   std::string& ErrStr) {
  std::string image;
  DoProgress(0);
  const int32_t r = Read(image);
  if (r != 0) return r;
  DoProgress(100);
  // Lives outside the lambda so that the code of the repeated read outlasts the call and can
  // replace the converter's result.
  int32_t again = 0;
  const auto sameAgain = [&] {
    std::string second;
    again = Read(second);
    return again == 0 && second == image;
  };
  try {
    const int32_t c = Convert(image, sameAgain);
    // A failed second read outranks the conversion. If it ends with trc::TimeOut, Confirm returns
    // false, Convert may answer trc::DataFormat, and the caller still gets trc::TimeOut.
    return again != 0 ? again : c;
  } catch (const std::exception& e) {
    return ConversionFailure(e, LocalPath, ErrStr);
  }
}

// The controller's semaphore requests; a prototype has no device to ask.
int32_t TDeviceDef::SuspendHost() { return FDevice ? FDevice->SemaforWr(chHOST, 1, 117) : trc::UnknownDevice; }
int32_t TDeviceDef::ResetHost() { return FDevice ? FDevice->SemaforWr(chHOST, 0, 117) : trc::UnknownDevice; }
int32_t TDeviceDef::SemaforCmd2() { return FDevice ? FDevice->SemaforWr(chHOST, 2, 119) : trc::UnknownDevice; }
int32_t TDeviceDef::SemaforCmd3() { return FDevice ? FDevice->SemaforWr(chHOST, 3, 119) : trc::UnknownDevice; }

int32_t TDeviceDef::GetTime(TDateTime&) { return trc::NotImplemented; }
int32_t TDeviceDef::SetTime(TDateTime) { return trc::NotImplemented; }
int32_t TDeviceDef::AckRecord(const std::string&) { return trc::NotImplemented; }

// The right is checked before the name, so a user below ADMIN learns nothing about the path. The
// drive test is case-sensitive: "b:" is refused.
int32_t TDeviceDef::DeleteFile(const std::string& Name) {
  uint8_t level = 0;
  // A level that cannot be read counts as no permission. The default GetAccessLevel fails with
  // NotImplemented, so deletion is refused until a subclass overrides it.
  if (GetAccessLevel(level) != 0 || level < prmADMIN) return trc::NoPermission;
  // Only the recorder's data disk may be written to.
  if (Name.size() < 2 || Name.compare(0, 2, "B:") != 0) return trc::CannotDelete;
  return FFtp->DeleteFile(Name);
}

int32_t TDeviceDef::ClearPickup() { return trc::NotImplemented; }
int32_t TDeviceDef::StartRecord() { return trc::NotImplemented; }
int32_t TDeviceDef::DisableRecorder(bool) { return trc::NotImplemented; }
int32_t TDeviceDef::Login(const std::string&, uint8_t&) { return trc::NotImplemented; }
int32_t TDeviceDef::GetAccessLevel(uint8_t&) { return trc::NotImplemented; }

bool TDeviceDef::GetErrStr(int32_t Code, std::string& S) {
  for (const auto& t : CodeTexts)
    if (t.Code == Code) {
      S = DeviceDefText(t.Key);
      return true;
    }
  return false;
}

int32_t TDeviceDef::ReadBootState(uint8_t& State, int32_t& Addr) {
  // Cleared before any return, so State never keeps a value from an earlier call.
  State = 0;
  if (!FDevice) return trc::UnknownDevice;
  std::string text;
  const int32_t r = FDevice->ReadS(chHOST, text, Addr);
  if (r != 0) return r;
  // The whole text has to match. An unknown text leaves State 0 while the method still returns 0,
  // so callers must look at both.
  State = text == "H8STR" ? 1 : text == "H8BOT" ? 2 : text == "H8USR" ? 3 : 0;
  return 0;
}

// State 3 on the first read ends it with 0. With state 2, the start request is sent and the state
// read again: 3 then gives 0, anything else trc::NoUserProgram.
int32_t TDeviceDef::CheckUserProgram(uint8_t& State, int32_t& Addr) {
  int32_t r = ReadBootState(State, Addr);
  // Without a device ReadBootState has already returned trc::UnknownDevice, so FDevice is not null
  // past this line.
  if (r != 0 || State == 3) return r;
  // Ask the controller to start the user program, then look again.
  r = FDevice->SemaforWr(chHOST, 0, 1);
  if (r != 0) return r;
  // State and Addr are filled anew, so the caller gets the values from after the start request.
  r = ReadBootState(State, Addr);
  if (r != 0) return r;
  return State == 3 ? 0 : trc::NoUserProgram;
}

int32_t TDeviceDef::ResetBeck() {
  if (!FDevice) return trc::UnknownDevice;
  const uint8_t id[16] = {1, 0};  // request 1, the processor's little-endian word
  uint8_t none[1] = {};
  int32_t len = 0;
  return FDevice->OwnKonwers(chBECK, id, none, len, 0);
}

int32_t TDeviceDef::FtpGet(const std::string& RmtName, std::string& Strm) { return FFtp->GetFile(RmtName, Strm); }
int32_t TDeviceDef::FtpPut(const std::string& RmtName, const std::string& Strm) { return FFtp->PutFile(RmtName, Strm); }

// Groups the codes that concern the recording itself, as opposed to the link or the user's rights.
bool TDeviceDef::IsRecCorruptedCode(int32_t Code) {
  return Code == trc::UnknownFile || Code == trc::RecorderData || Code == trc::DataFormat;
}

void TDeviceDef::TimeToFileName(std::string& S, TDateTime T) { S = BildRzkFileName(T); }

void TDeviceDef::DoProgress(double Value) {
  // Calling an empty std::function would throw, so progress is simply dropped when no handler is
  // set.
  if (OnProgress) OnProgress(Value);
}

// Name, type and permission come from the command table. Callers that need another level overwrite
// Permission on the returned item.
TCRV3ServiceDefItem* TDeviceDef::AddCommand(TCRV3ServiceDefNode& Node, TCommand Cmd, std::string_view Caption) {
  TCmdInfo info;
  FindCommand(Cmd, info);
  return Node.Add(info.Name, info.STyp, Caption, info.Perm);
}

TCRV3ServiceDefItem* TDeviceDef::AddUserCommand(TCRV3ServiceDefNode& Node, TTrvkUserCommand Cmd,
                                                std::string_view Caption) {
  TTrvkUserCmdInfo info;
  GetUserCmdInfo(Cmd, info);
  return Node.Add(info.Name, info.STyp, Caption, info.Perm);
}

// The two virtual getters supply the subclass's identity; with the defaults both stay empty. The
// read time comes from LocalNow, not from the recorder's GetTime.
void TDeviceDef::FillStdInfo(TYObject& Obj) {
  std::string s;
  GetTypeName(s);
  Obj.FSetDevType(s);
  GetDevId(s);
  Obj.FSetDevId(s);
  Obj.FSetRdTime(LocalNow());
  Obj.FSetLanguage(GlobDictionary().CurrentLanguage());
}

void TDeviceDef::RegisterPrototype(std::unique_ptr<TDeviceDef> Prototype) { DeviceDevList().Add(std::move(Prototype)); }

// ---- the common service tree -------------------------------------------------------------

void TDeviceDef::FillServiceDef(TCRV3ServiceDef& Node) {
  // Captions are looked up while the tree is built, so a tree built earlier keeps the language it
  // was built with.
  auto text = [](std::string_view Key) { return DeviceDefText(Key); };
  // The recording commands further down refer to this container through ContenerName, so the name
  // has to change in all those places together.
  TCRV3ContenerDef* fault = Node.AddContener("FAULT", contCOMTRADE);
  fault->Caption = text("TXM001");
  fault->IsRecStateMode = false;
  auto status = [&](std::string_view Name, TCRV3StatusItemType Type, std::string_view Key, int32_t On, int32_t Off) {
    TCRV3StatusItemDef* s = Node.AddStatusItem(Name, text(Key), Type);
    s->ColorON = On;
    s->ColorOFF = Off;
  };
  status("AWARIA", sitSLAMP, "TXM002", 255, 8421504);
  status("PICKUP", sitCLAMP, "TXM003", 255, 32768);
  status("NEW_DATA", sitCLAMP, "TXM004", 255, 32768);

  TCRV3ServiceDefNode* info = Node.AddNode(text("TXM005"));
  AddCommand(*info, cmGETDEVINFO, text("TXM006"));
  AddCommand(*info, cmGETVER, text("TXM007"));
  AddCommand(*info, cmTIME_GET, text("TXM008"));
  AddCommand(*info, cmTIME_SET, text("TXM009"))->Permission = prmOPER;

  TCRV3ServiceDefNode* cfg = Node.AddNode(text("TXM010"));
  TCRV3ServiceDefItem* edit = AddCommand(*cfg, cmCFG_EDIT, text("TXM011"));
  // CfgName tells the two cmCFG_EDIT items apart: "CFG" here, "SVCFG" in the producer's menu.
  edit->CfgName = "CFG";
  edit->EnableIfNoConnect = true;
  TCRV3ServiceDefItem* def = AddUserCommand(*cfg, tucDEFAULT_CFG, text("TXM012"));
  def->Confirmate = true;
  def->Permission = prmADMIN;

  TCRV3ServiceDefNode* rzk = Node.AddNode(text("TXM013"));
  rzk->FSetXName("RZK_NODE");  // later additions are placed after it
  AddCommand(*rzk, cmREC_READLIST, text("TXM014"))->ContenerName = "FAULT";
  AddCommand(*rzk, cmREC_START, text("TXM015"))->ContenerName = "FAULT";
  TCRV3ServiceDefItem* clr = AddCommand(*rzk, cmREC_CLRPICKUP, text("TXM016"));
  clr->ContenerName = "FAULT";
  clr->SvtCmdFormatStr = "FAULT";
  AddUserCommand(*rzk, tucREBUILD_SPS, text("TXM030"))->Confirmate = true;

  TCRV3ServiceDefNode* meas = Node.AddNode(text("TXM017"));
  AddCommand(*meas, cmMEASURE_GETDATA, text("TXM018"));
  TCRV3ServiceDefItem* offset = AddUserCommand(*meas, tucOFFSET_CALIBRATION, text("TXM019"));
  offset->Confirmate = true;
  offset->Permission = prmOPER;

  TCRV3ServiceDefNode* prod = Node.AddNode(text("TXM020"));
  TCRV3ServiceDefItem* svEdit = AddCommand(*prod, cmCFG_EDIT, text("TXM021"));
  svEdit->CfgName = "SVCFG";
  svEdit->ServiceModeReq = true;
  for (auto [cmd, key] : {std::pair{cmCFG_READ, "TXM022"}, std::pair{cmCFG_WRITE, "TXM023"}}) {
    TCRV3ServiceDefItem* item = AddCommand(*prod, cmd, text(key));
    item->CfgName = "SVCFG";
    item->ServiceModeReq = true;
    item->SvtCmdFormatStr = "SVCFG,%DEVPATH%SVCFG.set";
    // Takes the level from the virtual CfgWriteLevel, so the menu shows what the subclass demands.
    // The read item keeps the level of the command table.
    if (cmd == cmCFG_WRITE) item->Permission = CfgWriteLevel(item->CfgName);
  }
  for (auto [cmd, key] : {std::pair{tucZERO_CFG, "TXM024"}, std::pair{tucRESET, "TXM025"},
                          std::pair{tucMONITOR, "TXM026"}, std::pair{tucBECK_RESET, "TXM027"}}) {
    TCRV3ServiceDefItem* item = AddUserCommand(*prod, cmd, text(key));
    item->Confirmate = true;
    item->ServiceModeReq = true;
  }
  // Both files lie on drive A:, outside the "B:" prefix that the default DeleteFile insists on.
  TCRV3ServiceDefItem* chip = AddCommand(*prod, cmFILE_READ, text("TXM028"));
  chip->FileName = "CHIP.INI";
  chip->RmtFileName = "A:\\CHIP.INI";
  chip->ForceIniFileFormat = true;
  chip->ServiceModeReq = true;
  TCRV3ServiceDefItem* autoexec = AddCommand(*prod, cmFILE_READ, text("TXM029"));
  autoexec->FileName = "AUTOEXEC.BAT";
  autoexec->RmtFileName = "A:\\AUTOEXEC.BAT";
  autoexec->ServiceModeReq = true;

  // The configuration editor's writes, with the level the recorder takes each from: the
  // editor asks for the login before it sends.
  TCmdInfo write;
  FindCommand(cmCFG_WRITE, write);
  // One entry for each configuration that has a level. A subclass answering ADMIN for "CFG" and
  // NOPERM for "SVCFG" gets just the first; the base class gets none.
  for (const char* name : {"CFG", "SVCFG"})
    if (const TPermission level = CfgWriteLevel(name); level != prmNOPERM)
      Node.AddWindowCommand(write.Name, level)->CfgName = name;
}

// ---- prototypes ---------------------------------------------------------------------------

TDeviceDevList& DeviceDevList() {
  // Built on first use, so prototypes can register from static initialisers of other units
  // whatever their order. Adding and searching take no lock.
  static TDeviceDevList list;
  return list;
}

// Runs through to the end, so a later registration takes precedence over an earlier one of the
// same type. The list keeps ownership: the pointer survives further Add calls but not Clear.
TDeviceDef* TDeviceDevList::FindByType(std::string_view Name) const {
  TDeviceDef* found = nullptr;
  std::string type;
  for (const auto& p : FItems) {
    p->GetTypeName(type);
    if (type == Name) found = p.get();
  }
  return found;
}

// Works on the prototype itself, which has no connection, so a FillServiceDef override must not
// rely on Device().
void TDeviceDevList::FillServiceDef(std::string_view Name, TCRV3ServiceDef& Node) const {
  TDeviceDef* p = FindByType(Name);
  if (!p) throw Exception(DeviceDefText("TXT003") + ": " + std::string(Name));
  p->FillServiceDef(Node);
}

// With children A, RZK_NODE, C, D and AfterName "RZK_NODE", the new node N first lands at the end;
// then C and D are moved behind it, giving A, RZK_NODE, N, C, D.
TCRV3ServiceDefNode* AddNodeAfter(TCRV3ServiceDef& ServDef, std::string_view AfterName, std::string_view Caption) {
  TCRV3ServiceDefNode* node = ServDef.AddNode(Caption);
  // The child count serves as "not found", since no valid index reaches it.
  size_t after = ServDef.ChildCount();
  for (size_t i = 0; i + 1 < ServDef.ChildCount(); ++i) {
    // Children of other types give null here and are passed over. If several nodes bear the name,
    // the last one counts.
    auto* n = dynamic_cast<TCRV3ServiceDefNode*>(ServDef.FGetChilds(i));
    if (n && n->NameExist() && n->XName() == AfterName) after = i;
  }
  if (after >= ServDef.ChildCount()) return node;
  // Move everything that followed the named node behind the new one.
  std::vector<TLhXMLNode*> rest;
  // The pointers are gathered before anything moves, because each move shifts the indices. The
  // bound leaves out the new node, which is the last child.
  for (size_t i = after + 1; i + 1 < ServDef.ChildCount(); ++i) rest.push_back(ServDef.FGetChilds(i));
  for (TLhXMLNode* n : rest) ServDef.ChildAddObjForce(n);
  return node;
}

}  // namespace corvanta
