#include "HdDevice.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <type_traits>
#include <unordered_map>

#include "Cp1250.h"
#include "InputFaults.h"
#include "ModuleVersions.h"
#include "PublicCommands.h"
#include "ReplyDocument.h"

namespace corvanta {

namespace {

// The zip component's own library lies beside the drivers and is never one of them.
constexpr std::string_view kZipLibraryMark = "DelZip179";

// A driver's text: XML documents come in UTF-8 (they begin with the byte-order mark),
// everything else in code page 1250. A converted XML document gets the mark, so the
// XML reader takes it as the UTF-8 it now is and does not decode it a second time.
std::string FromDriverText(const char* Text) {
  if (!Text) return {};
  if (IsUtf8Document(Text)) return Text;
  std::string text = Cp1250ToUtf8(Text);
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && text[first] == '<') text.insert(0, "\xEF\xBB\xBF");
  return text;
}

int32_t ParseDeviceNumber(const std::string& Reply) {
  int32_t n = 0;
  const char* end = Reply.data() + Reply.size();
  const auto [p, ec] = std::from_chars(Reply.data(), end, n);
  if (Reply.empty() || ec != std::errc() || p != end)
    throw Exception(NotIntegerText(Reply, "ADDDEV"));
  return n;
}

// Every device handle by the key the driver was given (its owner window), so that a
// progress callback finds its device at once: a fleet's openings report progress from
// a thousand threads. The newest handle of a key is its last. Worker threads search it
// while the main thread changes it.
struct THdDeviceList {
  std::mutex Lock;
  std::unordered_map<uintptr_t, std::vector<THdDevice*>> Items;
};

THdDeviceList& HdDeviceList() {
  static THdDeviceList list;
  return list;
}

}  // namespace

// The drivers call these through the types of the driver interface.
static_assert(std::is_same_v<decltype(&HostGetMem), TOnGetMemFunc>);
static_assert(std::is_same_v<decltype(&HostProgressCallback), TOnProgressFunc>);

extern "C" void* HostGetMem(int32_t Size) { return Size < 0 ? nullptr : std::malloc(std::max<size_t>(static_cast<size_t>(Size), 1)); }

extern "C" void HostProgressCallback(uintptr_t Key, double Value) {
  // The device is found under the list's lock and held by a ticket; its handler runs
  // with no lock of this unit held, since handlers take locks of their own and may
  // call the driver again.
  THdDevice* device = nullptr;
  {
    THdDeviceList& list = HdDeviceList();
    std::lock_guard guard(list.Lock);
    if (auto it = list.Items.find(Key); it != list.Items.end() && !it->second.empty()) {
      device = it->second.back();
      device->HoldForProgress();
    }
  }
  if (!device) return;
  device->DoProgress(Value);
  device->ReleaseFromProgress();
}

// ---- TDevDllObj ---------------------------------------------------------------------------

bool TDevDllObj::Load(const std::string& AFileName) {
  FFileName = AFileName;
  FCommand = nullptr;
  std::string error;
  if (!FLib.TryLoad(AFileName, error)) return false;
  if (!Identify()) {
    Unload();
    return false;
  }
  FCommand = FLib.Function<TDrvCommand*>("Command");
  ExecModule(TCmdBldr::CommandText(scmSET_GETMEM_FUNC, reinterpret_cast<const void*>(&HostGetMem)));
  ExecModule(TCmdBldr::CommandText(scmMODULE_NAME, std::string_view(AFileName)));
  std::string defs;
  if (ExecModule(TCmdBldr::CommandText(scmGET_DEV_DEF), defs) != 0) {
    Unload();
    return false;
  }
  try {
    auto list = LoadReply<TXDevDefList>(defs);
    {
      std::lock_guard guard(FDefsLock);
      FDevDefs = defs;
    }
    FDevTypes.clear();
    FHiddenTypes.clear();
    for (size_t i = 0; i < list->ChildCount(); ++i)
      if (auto* item = dynamic_cast<TXDevDef*>(list->FGetChilds(i))) {
        FDevTypes.push_back(item->XName());
        if (item->Hidden()) FHiddenTypes.push_back(item->XName());
      }
  } catch (const std::exception&) {
    // A driver that cannot say which devices it serves serves none.
    Unload();
    return false;
  }
  return true;
}

bool TDevDllObj::Identify() const {
  auto* identify = FLib.Function<TDrvIdentify*>("Identyfi_K482_PUEE_VER");
  return FLib.Symbol("Command") && identify && identify() == DRV_INTERFACE_VERSION;
}

void TDevDllObj::Unload() {
  FCommand = nullptr;
  FLib.Unload();
}

bool TDevDllObj::ServesType(const std::string& Name) const {
  return std::find(FDevTypes.begin(), FDevTypes.end(), Name) != FDevTypes.end();
}

bool TDevDllObj::OffersType(const std::string& Name) const {
  return ServesType(Name) && std::find(FHiddenTypes.begin(), FHiddenTypes.end(), Name) == FHiddenTypes.end();
}

int32_t TDevDllObj::Exec(int32_t DeviceNumber, std::string_view Cmd, std::string& OutStr, std::string& ErrStr) const {
  if (!FCommand) return hrc::NoDriver;
  const std::string text = CommandTextToCp1250(Cmd.substr(0, Cmd.find('\0')));
  char* out = nullptr;
  char* err = nullptr;
  const int32_t code = FCommand(DeviceNumber, text.c_str(), &out, &err);
  OutStr = FromDriverText(out);
  ErrStr = FromDriverText(err);
  std::free(out);
  std::free(err);
  return code;
}

int32_t TDevDllObj::ExecModule(std::string_view Cmd, std::string& OutStr) const {
  std::string err;
  return Exec(-1, Cmd, OutStr, err);
}

int32_t TDevDllObj::ExecModule(std::string_view Cmd) const {
  std::string out;
  return ExecModule(Cmd, out);
}

std::string TDevDllObj::GetCommList() const {
  std::string out;
  ExecModule(TCmdBldr::CommandText(scmGET_COMM_LIST), out);
  return out;
}

std::string TDevDllObj::GetCommParams(const std::string& ModuleName) const {
  std::string out;
  return ExecModule(TCmdBldr::CommandText(scmGET_COMM_PARAMS, std::string_view(ModuleName)), out) == 0 ? out : std::string();
}

std::string TDevDllObj::GetCommandList(const std::string& DevType) const {
  std::string out;
  return ExecModule(TCmdBldr::CommandText(scmGET_DEVICE_DEF, std::string_view(DevType)), out) == 0 ? out : std::string();
}

std::string TDevDllObj::DevDefs() const {
  std::lock_guard guard(FDefsLock);
  return FDevDefs;
}

void TDevDllObj::SetLanguage(const std::string& Language, bool ServiceMode) {
  ExecModule(TCmdBldr::CommandText(scmLANGUAGE, Language, ServiceMode ? "1" : "0"));
  // The types stay those found at load; only a list that still reads replaces the texts.
  std::string defs;
  if (ExecModule(TCmdBldr::CommandText(scmGET_DEV_DEF), defs) != 0) return;
  try {
    LoadReply<TXDevDefList>(defs);
  } catch (const std::exception&) {
    return;
  }
  std::lock_guard guard(FDefsLock);
  FDevDefs = std::move(defs);
}

std::string TDevDllObj::GetDefConnStr() const {
  const std::string list = GetCommList();
  const std::string first = list.substr(0, list.find(';'));
  if (first.empty()) return {};
  try {
    return LoadReply<TXCmmDescr>(GetCommParams(first))->GetDefaultDevStr();
  } catch (const std::exception&) {
    return {};
  }
}

// ---- TDevDllList --------------------------------------------------------------------------

TDevDllList& DevDllList() {
  static TDevDllList list;
  return list;
}

void TDevDllList::LoadFromDir(const std::string& Folder) {
  Clear();
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(Folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == kSharedLibSuffix && name.find(kZipLibraryMark) == std::string::npos)
      files.push_back(entry.path());
  }
  // The folder listing's order, which decides which driver serves a type both list.
  std::sort(files.begin(), files.end());
  std::vector<std::shared_ptr<TDevDllObj>> loaded;
  for (const auto& file : files) {
    auto obj = std::make_shared<TDevDllObj>();
    if (obj->Load(file.string())) loaded.push_back(std::move(obj));
  }
  std::lock_guard guard(FLock);
  FItems = std::move(loaded);
}

void TDevDllList::Clear() {
  std::vector<std::shared_ptr<TDevDllObj>> old;
  std::lock_guard guard(FLock);
  old.swap(FItems);
}

size_t TDevDllList::Count() const {
  std::lock_guard guard(FLock);
  return FItems.size();
}

std::shared_ptr<TDevDllObj> TDevDllList::GetItem(size_t i) const {
  std::lock_guard guard(FLock);
  return i < FItems.size() ? FItems[i] : nullptr;
}

std::vector<std::shared_ptr<TDevDllObj>> TDevDllList::Snapshot() const {
  std::lock_guard guard(FLock);
  return FItems;
}

std::shared_ptr<TDevDllObj> TDevDllList::FindByDevType(const std::string& DevType) const {
  // A library that offers the type wins over one that only keeps it hidden.
  const auto snapshot = Snapshot();
  for (auto& d : snapshot)
    if (d->OffersType(DevType)) return d;
  for (auto& d : snapshot)
    if (d->ServesType(DevType)) return d;
  return nullptr;
}

std::string TDevDllList::GetDefCommList(const std::string& DevType) const {
  auto d = FindByDevType(DevType);
  return d ? d->GetDefConnStr() : std::string();
}

std::string TDevDllList::GetCommandList(const std::string& DevType) const {
  auto d = FindByDevType(DevType);
  return d ? d->GetCommandList(DevType) : std::string();
}

void TDevDllList::SetLanguage(const std::string& Language, bool ServiceMode) const {
  for (auto& d : Snapshot()) d->SetLanguage(Language, ServiceMode);
}

void TDevDllList::GetDevDefs(TXDevDefList& Target) const {
  for (auto& d : Snapshot()) {
    std::unique_ptr<TXDevDefList> list;
    try {
      list = LoadReply<TXDevDefList>(d->DevDefs());
    } catch (const std::exception&) {
      continue;
    }
    std::vector<TXDevDef*> offered;
    for (size_t i = 0; i < list->ChildCount(); ++i)
      if (auto* item = dynamic_cast<TXDevDef*>(list->FGetChilds(i)); item && !item->Hidden()) offered.push_back(item);
    for (TXDevDef* item : offered) Target.ChildAddObjForce(item);
  }
}

// ---- THdDevice ----------------------------------------------------------------------------

THdDevice::THdDevice(uintptr_t AOwnerWindow, intptr_t APipeHandle)
    : FOwnerWindow(AOwnerWindow), FPipeHandle(APipeHandle) {
  THdDeviceList& list = HdDeviceList();
  std::lock_guard guard(list.Lock);
  list.Items[FOwnerWindow].push_back(this);
}

THdDevice::~THdDevice() {
  {
    std::unique_lock lock(FBindLock);
    Unbind();
  }
  {
    THdDeviceList& list = HdDeviceList();
    std::lock_guard guard(list.Lock);
    auto it = list.Items.find(FOwnerWindow);
    std::erase(it->second, this);
    if (it->second.empty()) list.Items.erase(it);
  }
  // A progress report that found the device before it left the list ends first.
  for (int n = FProgressTickets.load(); n != 0; n = FProgressTickets.load()) FProgressTickets.wait(n);
}

void THdDevice::Unbind() {
  if (FDriver && FDeviceNumber != -1) {
    std::string out, err;
    FDriver->Exec(FDeviceNumber, TCmdBldr::CommandText(scmDELDEV), out, err);
  }
  FDeviceNumber = -1;
}

void THdDevice::Bind(const std::string& DevType, const std::string& ConnStr) {
  FDriver = DevDllList().FindByDevType(DevType);
  if (!FDriver) return;
  std::string out, err;
  // Both handles travel as unsigned decimals; "no pipe" (-1) arrives as all bits set,
  // which the driver reads back as -1.
  const std::string cmd = TCmdBldr::CommandText(scmADDDEV, DevType, std::to_string(FOwnerWindow),
                                      std::to_string(static_cast<uintptr_t>(FPipeHandle)), ConnStr);
  if (FDriver->Exec(FDeviceNumber, cmd, out, err) != 0) return;
  FDeviceNumber = ParseDeviceNumber(out);
  FDriver->Exec(FDeviceNumber, TCmdBldr::CommandText(scmCALLBACKFUNC, reinterpret_cast<const void*>(&HostProgressCallback)),
                out, err);
}

void THdDevice::Open(const std::string& DevType, const std::string& ConnStr) {
  std::unique_lock lock(FBindLock);
  Bind(DevType, ConnStr);
}

bool THdDevice::Reopen(const std::string& DevType, const std::string& ConnStr) {
  std::unique_lock lock(FBindLock);
  Unbind();
  Bind(DevType, ConnStr);
  return FDeviceNumber != -1;
}

int32_t THdDevice::Exec(std::string_view Cmd, std::string& OutStr, std::string& ErrStr) {
  std::shared_lock lock(FBindLock);
  if (!FDriver) return hrc::NoDriver;
  return FDriver->Exec(FDeviceNumber, Cmd, OutStr, ErrStr);
}

int32_t THdDevice::Exec(std::string_view Cmd, std::string& OutStr) {
  std::string err;
  return Exec(Cmd, OutStr, err);
}

int32_t THdDevice::Exec(std::string_view Cmd) {
  std::string out, err;
  return Exec(Cmd, out, err);
}

int32_t THdDevice::Cancel(bool Flag) { return Exec(TCmdBldr::CommandText(scmCANCEL, Flag ? "1" : "0")); }

int32_t THdDevice::RegisterCallback() {
  return Exec(TCmdBldr::CommandText(scmCALLBACKFUNC, reinterpret_cast<const void*>(&HostProgressCallback)));
}

bool THdDevice::IsConnected() {
  std::string out;
  return Exec(TCmdBldr::CommandText(scmISCONNECTED), out) == 0 && out == "1";
}

bool THdDevice::IsBound() const {
  std::shared_lock lock(FBindLock);
  return FDeviceNumber != -1;
}

int32_t THdDevice::DeviceNumber() const {
  std::shared_lock lock(FBindLock);
  return FDeviceNumber;
}

std::shared_ptr<TDevDllObj> THdDevice::Driver() const {
  std::shared_lock lock(FBindLock);
  return FDriver;
}

void THdDevice::SetOnProgress(TProgressEvent Event) {
  std::unique_lock lock(FProgressLock);
  // A handler running on another thread ends before it is replaced, so what it captured
  // may go once this returns; one running on this thread is the caller itself.
  const auto self = std::this_thread::get_id();
  FProgressIdle.wait(lock, [&] {
    return std::all_of(FProgressRunners.begin(), FProgressRunners.end(), [&](auto Id) { return Id == self; });
  });
  FOnProgress = std::move(Event);
}

void THdDevice::DoProgress(double Value) {
  // The handler is called with no lock held (it takes locks of its own): a copy is taken
  // under the lock, and the thread is counted as running it until it returns.
  TProgressEvent event;
  const auto self = std::this_thread::get_id();
  {
    std::lock_guard guard(FProgressLock);
    if (!FOnProgress) return;
    event = FOnProgress;
    FProgressRunners.push_back(self);
  }
  struct TDone {
    THdDevice& Device;
    std::thread::id Self;
    ~TDone() {
      {
        std::lock_guard guard(Device.FProgressLock);
        auto& r = Device.FProgressRunners;
        r.erase(std::find(r.begin(), r.end(), Self));
      }
      Device.FProgressIdle.notify_all();
    }
  } done{*this, self};
  event(*this, Value);
}

void THdDevice::HoldForProgress() { FProgressTickets.fetch_add(1); }

void THdDevice::ReleaseFromProgress() {
  FProgressTickets.fetch_sub(1);
  FProgressTickets.notify_all();
}

void InitHdDevice() { RegisterModuleVersion("$Id: HdDevice.cpp driver host $"); }

}  // namespace corvanta
