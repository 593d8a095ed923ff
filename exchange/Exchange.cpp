/*
 * Lets client processes and one server process trade texts, messages and keyed values through a
 * shared area, with posted or sent messages telling the server what happened. An operation first
 * calls Ready, which attaches on demand, then works on the header, the slots or the value table
 * under SharedArea::Lock. Texts for the caller are copied to locals there and handed over after
 * the lock is gone. Messages to the server wait for that moment too, except in Unload, because
 * ServerWindow takes the lock itself. FreeDeadOwners clears what ended processes left behind, and
 * TellSlotsFreed reports the freed slots.
 */
#include "Exchange.h"

#include "Cp1250.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

namespace corvanta {

namespace {

constexpr uint8_t kSignature[16] = {0x57, 0x0E, 0x1A, 0x95, 0x47, 0x59, 0x12, 0x40,
                                    0x91, 0x65, 0x34, 0x32, 0xF7, 0x49, 0x58, 0x00};

// Compares bytes 0 to 3 and 8 to 15 only, so an area that differs just in bytes 4 to 7 still
// counts as set up. Attach writes all 16.
bool SignatureMatches(const XchgHeader& header) {
  return std::memcmp(header.Signature, kSignature, 4) == 0 &&
         std::memcmp(header.Signature + 8, kSignature + 8, 8) == 0;
}

bool IsValidSlot(int32_t slot) { return slot >= 0 && slot < STELLAN_SLOT_COUNT; }

int32_t Pid() { return static_cast<int32_t>(getpid()); }

// A field of N bytes keeps at most N - 1 characters and its zero; the rest is cleared.
template <size_t N>
void StoreText(char (&field)[N], const char* text) {
  // With N = 8, "abcdefghij" is kept as "abcdefg" and a zero. A null text has length 0, so it
  // clears the whole field.
  size_t len = text ? strnlen(text, N - 1) : 0;
  if (len) std::memcpy(field, text, len);
  std::memset(field + len, 0, N - len);
}

// Another process may have filled a field without a terminator.
template <size_t N>
std::string ReadText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// At most maxLen characters and a zero into a caller's buffer.
void CopyOut(char* dest, int32_t maxLen, std::string_view text) {
  // The caller's buffer must hold maxLen + 1 bytes, since the zero comes after up to maxLen
  // characters. With maxLen 0 only the zero is written; a null buffer or a negative length writes
  // nothing.
  if (!dest || maxLen < 0) return;
  size_t n = std::min(text.size(), static_cast<size_t>(maxLen));
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

// ProcessId 0 is what marks a slot as free. The texts, message and flash item stay in it until
// Connect clears the slot for its next client.
void FreeSlot(XchgClientSlot& slot) {
  slot.ProcessId = 0;
  slot.ClientHandle = -1;
}

// ServerName is left as it was, so GetSvrName can still give the name of a server that is no
// longer registered. A window of -1 is what the senders test for.
void ClearServer(XchgHeader& header) {
  header.ServerProcessId = 0;
  header.ServerWindow = -1;
}

}  // namespace

Exchange::Exchange(const std::string& prefix) : Area_(prefix), Prefix_(prefix) {}

// Parameters travel as 32-bit values; a negative key or slot keeps its sign.
bool Exchange::Post(int32_t window, int32_t msg, int32_t wParam, int32_t lParam) {
  // The target is built anew for each message, so a changed server registration needs no cached
  // state to be refreshed.
  TServerTarget target(Prefix_, window);
  return target.PostMessage(static_cast<uint32_t>(msg), static_cast<uint32_t>(wParam),
                            static_cast<uint32_t>(lParam));
}

// Unlike Post, which tells only whether the message went out, this returns the server's answer;
// LogicEQ depends on it.
int32_t Exchange::Send(int32_t window, int32_t msg, int32_t wParam, int32_t lParam) {
  TServerTarget target(Prefix_, window);
  return target.SendMessage(static_cast<uint32_t>(msg), static_cast<uint32_t>(wParam),
                            static_cast<uint32_t>(lParam));
}

bool Exchange::Load() {
  std::lock_guard guard(AttachMutex_);
  return Attach();
}

// A failed attach is not remembered: the next operation tries again, so a process whose Load
// failed can still start working later. The mutex keeps two threads from attaching at once.
bool Exchange::Ready() {
  std::lock_guard guard(AttachMutex_);
  return Attached_ || Attach();
}

// Runs with AttachMutex_ held by Load or Ready. It gives up at once when the area cannot be opened
// or locked, and repeats, up to three times, only when the opened area turned out not to be the
// current one.
bool Exchange::Attach() {
  // The last user may remove the area between our opening it and taking the lock;
  // then we open again and get a new one.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!Area_.Open()) {
      SayWhy(Area_.Error());
      return false;
    }
    std::vector<int32_t> freed;
    bool current = false;
    {
      // The inner block ends the lock before Area_.Close or TellSlotsFreed runs below; the latter
      // reaches ServerWindow, which locks again.
      SharedArea::Lock lock(Area_);
      if (!lock) {
        Area_.Close();
        return false;
      }
      current = Area_.IsCurrent();
      if (current) {
        XchgSharedArea& area = Area_.Data();
        // An area without the signature is set up here by whichever process locks it first. As
        // this happens under the lock, others see it either untouched or complete. Marking slots
        // and entries as free is enough, because their remaining fields are overwritten when they
        // are taken.
        if (!SignatureMatches(area.Header)) {
          std::memcpy(area.Header.Signature, kSignature, sizeof(kSignature));
          ClearServer(area.Header);
          area.Header.ValueLifetime = STELLAN_VALUE_LIFETIME_MS;
          for (XchgClientSlot& slot : area.Slots) FreeSlot(slot);
          for (XchgValueEntry& entry : area.Values) entry.Used = 0;
        }
        freed = FreeDeadOwners();
      }
    }
    if (current) {
      Attached_ = true;
      TellSlotsFreed(freed);
      return true;
    }
    Area_.Close();
  }
  return false;
}

// The library has no window: a failure to attach goes to the standard error, once for
// each reason, as every export then fails.
void Exchange::SayWhy(const std::string& why) {
  if (why.empty() || why == Said_) return;
  Said_ = why;
  std::fprintf(stderr, "Stellan: the exchange cannot be used: %s\n", why.c_str());
}

// Gives back what this process holds: the server registration, its client slots and its use of the
// area. Attached_ is cleared first, so a later operation would attach again through Ready.
void Exchange::Unload() {
  std::lock_guard guard(AttachMutex_);
  if (!Attached_) return;
  Attached_ = false;
  if (Area_.OpenedByThisProcess()) {
    SharedArea::Lock lock(Area_);
    if (lock) {
      const int32_t pid = Pid();
      XchgHeader& header = Header();
      // Done before the slots: when this process is itself the server, ServerWindow becomes -1 and
      // the loop posts no disconnects to a window that is going away.
      if (header.ServerProcessId == pid) ClearServer(header);
      for (int32_t n = 0; n < STELLAN_SLOT_COUNT; ++n) {
        if (Slot(n).ProcessId != pid) continue;
        // The window is read straight from the header because the lock is already held, and
        // ServerWindow would try to take it a second time.
        if (header.ServerWindow != -1) Post(header.ServerWindow, WM_XCHG_DISCONNECT, n, 0);
        FreeSlot(Slot(n));
      }
      Area_.Leave();
    }
  }
  Area_.Close();
}

// The server is checked first, so when server and clients have all ended, TellSlotsFreed finds no
// window and posts nothing. The caller must pass the result to TellSlotsFreed once it has released
// the lock.
std::vector<int32_t> Exchange::FreeDeadOwners() {
  XchgHeader& header = Header();
  if (header.ServerProcessId != 0 && !IsProcessAlive(header.ServerProcessId)) ClearServer(header);
  std::vector<int32_t> freed;
  // One verdict per process for the whole scan: a client that dies while we look must
  // not lose a later slot in this scan and an earlier one in the next (the server would
  // hear of its slots out of order).
  std::vector<std::pair<int32_t, bool>> verdicts;
  auto alive = [&verdicts](int32_t pid) {
    for (const auto& [known, isAlive] : verdicts)
      if (known == pid) return isAlive;
    verdicts.emplace_back(pid, IsProcessAlive(pid));
    return verdicts.back().second;
  };
  for (int32_t n = 0; n < STELLAN_SLOT_COUNT; ++n) {
    XchgClientSlot& slot = Slot(n);
    if (slot.ProcessId != 0 && !alive(slot.ProcessId)) {
      FreeSlot(slot);
      freed.push_back(n);
    }
  }
  return freed;
}

// A client that ended without detaching is reported as one that left while unloading.
void Exchange::TellSlotsFreed(const std::vector<int32_t>& slots) {
  if (slots.empty()) return;
  int32_t window = ServerWindow();
  if (window == -1) return;
  for (int32_t slot : slots) Post(window, WM_XCHG_DISCONNECT, slot, 0);
}

// Must be called without the lock. Returns -1 when the lock cannot be taken, when no server is
// registered, or when the registered process has ended, whose registration it then clears.
int32_t Exchange::ServerWindow() {
  XchgHeader& header = Header();
  int32_t pid = 0;
  int32_t window = -1;
  {
    SharedArea::Lock lock(Area_);
    if (!lock) return -1;
    pid = header.ServerProcessId;
    window = header.ServerWindow;
    // With pid 0 the window is the -1 that ClearServer stored, so returning it already means that
    // there is no server.
    if (pid == 0 || IsProcessAlive(pid)) return window;
    ClearServer(header);
  }
  return -1;
}

// Returns the slot number, or an error code when the area is unavailable or full. A process that
// connects again with the same handle gets its old slot back, and a null text then leaves the
// stored one unchanged.
int32_t Exchange::Connect(int32_t clientHandle, const char* text1, const char* text2,
                          const char* text3) {
  if (!Ready()) return STELLAN_TIME_OUT;
  const int32_t pid = Pid();
  int32_t found = -1;
  std::vector<int32_t> freed;
  {
    SharedArea::Lock lock(Area_);
    if (!lock) return STELLAN_TIME_OUT;
    freed = FreeDeadOwners();
    // The search for an existing slot has to finish before a free one is taken. Otherwise a client
    // in slot 4 that connects again while slot 1 is free would end up holding both.
    for (int32_t n = 0; n < STELLAN_SLOT_COUNT && found < 0; ++n)
      if (Slot(n).ProcessId == pid && Slot(n).ClientHandle == clientHandle) found = n;
    for (int32_t n = 0; n < STELLAN_SLOT_COUNT && found < 0; ++n) {
      XchgClientSlot& slot = Slot(n);
      if (slot.ProcessId != 0) continue;
      // A new client does not inherit the texts, message and flash item of the last one.
      std::memset(&slot, 0, sizeof(slot));
      slot.ProcessId = pid;
      slot.ClientHandle = clientHandle;
      found = n;
    }
    if (found >= 0) {
      XchgClientSlot& slot = Slot(found);
      if (text1) StoreText(slot.Text1, text1);
      if (text2) StoreText(slot.Text2, text2);
      if (text3) StoreText(slot.Text3, text3);
    }
  }
  // The disconnects are posted before the connect is sent, since the new client may sit in one of
  // the slots just freed.
  TellSlotsFreed(freed);
  if (found < 0) return STELLAN_CLIENT_EXCEED;
  int32_t window = ServerWindow();
  // The answer is not used: the client keeps its slot even when no server is running or the server
  // does not reply.
  if (window != -1) Send(window, WM_XCHG_CONNECT, found, pid);
  return found;
}

// Only a slot that was really freed is reported to the server.
int32_t Exchange::DisConnect(int32_t slot) {
  if (!IsValidSlot(slot) || !Ready()) return 0;
  const int32_t pid = Pid();
  {
    SharedArea::Lock lock(Area_);
    if (!lock || Slot(slot).ProcessId != pid) return 0;
    FreeSlot(Slot(slot));
  }
  int32_t window = ServerWindow();
  if (window == -1) return -1;
  return Post(window, WM_XCHG_DISCONNECT, slot, pid) ? 1 : 0;
}

// Asks the server about a slot and waits for its answer. The text comes separately, from the
// slot's ReplyText, which SetReplyTxt fills, so it is read only after Send has returned. On a bad
// slot or a missing server, dest receives a Polish message in code page 1250 instead.
bool Exchange::LogicEQ(int32_t slot, char* dest, int32_t maxLen) {
  if (!IsValidSlot(slot)) {
    CopyOut(dest, maxLen, Utf8ToCp1250("Niewłaściwa wartość ClientID"));
    return false;
  }
  int32_t window = Ready() ? ServerWindow() : -1;
  if (window == -1) {
    CopyOut(dest, maxLen, Utf8ToCp1250("Nie uruchomiony serwer danych"));
    return false;
  }
  int32_t answer = Send(window, WM_XCHG_LOGIC_EQ, slot, Pid());
  std::string reply;
  {
    SharedArea::Lock lock(Area_);
    if (lock) reply = ReadText(Slot(slot).ReplyText);
  }
  CopyOut(dest, maxLen, reply);
  return answer != 0;
}

// Serves CommStart (start 1) and CommStop (start 0). Returns 1 when the message was posted, 0 for
// a bad slot or a failed post, and -1 without a server.
int32_t Exchange::Comm(int32_t slot, int32_t start) {
  if (!IsValidSlot(slot)) return 0;
  int32_t window = Ready() ? ServerWindow() : -1;
  if (window == -1) return -1;
  return Post(window, WM_XCHG_COMM, slot, start) ? 1 : 0;
}

// Reading consumes the value: the entry is copied and its place freed in one locked step, so two
// readers cannot get the same one. On a miss the server is asked for the key and the call returns
// false; the caller has to try again later.
bool Exchange::GetNetValue(int32_t key, TNetValue* value) {
  if (!value || !Ready()) return false;
  XchgValueEntry taken{};
  bool found = false;
  {
    SharedArea::Lock lock(Area_);
    if (!lock) return false;
    for (XchgValueEntry& entry : Area_.Data().Values) {
      if (entry.Used == 1 && entry.Key == key) {
        taken = entry;
        entry.Used = 0;
        found = true;
        break;
      }
    }
  }
  if (!found) {
    int32_t window = ServerWindow();
    if (window != -1) Post(window, WM_XCHG_VALUE_REQUEST, key, Pid());
    return false;
  }
  // TextLen and Text2Len are set by the caller and limit the characters copied, not counting the
  // closing zero.
  CopyOut(value->Text, value->TextLen, ReadText(taken.Text));
  CopyOut(value->Text2, value->Text2Len, ReadText(taken.Text2));
  value->Value = taken.Value;
  value->Int1 = taken.Int1;
  value->Int2 = taken.Int2;
  value->Int3 = taken.Int3;
  return true;
}

// Ages are taken against a clock read under the lock: an entry stored while we waited
// would otherwise look older than anything (the subtraction wraps) and be lost.
int32_t Exchange::PurgeStale(uint32_t now) {
  // Runs under the caller's lock. Unsigned subtraction survives the tick counter's wrap: stored at
  // 0xFFFFFFFB and read at 5, an entry is 10 ticks old. An age equal to the lifetime is still
  // kept.
  const uint32_t lifetime = static_cast<uint32_t>(Header().ValueLifetime);
  int32_t freed = 0;
  for (XchgValueEntry& entry : Area_.Data().Values) {
    if (entry.Used == 1 && now - entry.TimeStored > lifetime) {
      entry.Used = 0;
      ++freed;
    }
  }
  return freed;
}

// Adds an entry without looking for the same key, so two stores of one key give two entries, and
// GetNetValue takes the one at the lower index first.
bool Exchange::SetNetValue(int32_t key, const TNetValue* value) {
  if (!value || !Ready()) return false;
  int32_t purged = 0;
  {
    SharedArea::Lock lock(Area_);
    if (!lock) return false;
    XchgValueEntry* values = Area_.Data().Values;
    auto isFree = [](const XchgValueEntry& e) { return e.Used == 0; };
    XchgValueEntry* entry = std::find_if(values, values + STELLAN_VALUE_COUNT, isFree);
    if (entry == values + STELLAN_VALUE_COUNT) {
      // Stale entries are dropped only when the table is full. If none is old enough the store
      // fails; otherwise the second search must succeed, as the lock has been held throughout.
      purged = PurgeStale(TickCount());
      if (purged == 0) return false;
      entry = std::find_if(values, values + STELLAN_VALUE_COUNT, isFree);
    }
    entry->Key = key;
    entry->TimeStored = TickCount();
    entry->Value = value->Value;
    StoreText(entry->Text, value->Text);
    StoreText(entry->Text2, value->Text2);
    entry->Int1 = value->Int1;
    entry->Int2 = value->Int2;
    entry->Int3 = value->Int3;
    entry->Used = 1;
  }
  if (purged > 0) {
    int32_t window = ServerWindow();
    if (window != -1) Post(window, WM_XCHG_TABLE_PURGED, purged, Pid());
  }
  return true;
}

// Capacity is filled in even when the area cannot be reached; Count is then 0.
void Exchange::GetNetTabInfo(TNetTabInfo* info) {
  if (!info) return;
  info->Capacity = STELLAN_VALUE_COUNT;
  info->Count = 0;
  if (!Ready()) return;
  SharedArea::Lock lock(Area_);
  if (!lock) return;
  for (const XchgValueEntry& entry : Area_.Data().Values) info->Count += entry.Used == 1;
}

// On a bad slot or an unavailable area the caller's variables are left untouched, so they should
// be set beforehand. The message stays in the slot and can be read again.
void Exchange::GetMessage(int32_t slot, int32_t* code, char* dest, int32_t maxLen) {
  if (!IsValidSlot(slot) || !Ready()) return;
  int32_t messageCode = 0;
  std::string text;
  {
    SharedArea::Lock lock(Area_);
    if (!lock) return;
    messageCode = Slot(slot).MessageCode;
    text = ReadText(Slot(slot).MessageText);
  }
  if (code) *code = messageCode;
  CopyOut(dest, maxLen, text);
}

void Exchange::GetFlashItem(int32_t slot, char* dest1, int32_t len1, char* dest2, int32_t len2,
                            int32_t* value1, int32_t* value2) {
  if (!IsValidSlot(slot) || !Ready()) return;
  std::string text1, text2;
  int32_t v1 = 0, v2 = 0;
  {
    SharedArea::Lock lock(Area_);
    if (!lock) return;
    const XchgClientSlot& s = Slot(slot);
    text1 = ReadText(s.FlashText1);
    text2 = ReadText(s.FlashText2);
    v1 = s.FlashValue1;
    v2 = s.FlashValue2;
  }
  CopyOut(dest1, len1, text1);
  CopyOut(dest2, len2, text2);
  if (value1) *value1 = v1;
  if (value2) *value2 = v2;
}

// Registers this process as the server. A registration left by an ended process is cleared first
// and can be replaced; a living one is refused, even when it belongs to this same process.
int32_t Exchange::SetSvr(int32_t window, const char* name) {
  if (!Ready()) return STELLAN_TIME_OUT;
  std::vector<int32_t> freed;
  int32_t result = STELLAN_OK;
  {
    SharedArea::Lock lock(Area_);
    if (!lock) return STELLAN_TIME_OUT;
    freed = FreeDeadOwners();
    XchgHeader& header = Header();
    if (header.ServerProcessId != 0) {
      result = STELLAN_SERVER_DEFINED;
    } else {
      header.ServerProcessId = Pid();
      header.ServerWindow = window;
      StoreText(header.ServerName, name);
    }
  }
  // After a successful registration ServerWindow gives the new window, so the new server hears of
  // slots whose owners ended before it came.
  TellSlotsFreed(freed);
  return result;
}

int32_t Exchange::GetSvrHandle() { return Ready() ? ServerWindow() : -1; }

void Exchange::GetSvrName(char* dest, int32_t maxLen) {
  if (!dest || maxLen < 0) return;
  std::string name;
  if (Ready()) {
    SharedArea::Lock lock(Area_);
    if (lock) name = ReadText(Header().ServerName);
  }
  CopyOut(dest, maxLen, name);
}

// Counting also frees the slots of ended clients, so they are not counted and the server is told
// about them.
int32_t Exchange::GetClientCnt() {
  if (!Ready()) return 0;
  std::vector<int32_t> freed;
  int32_t count = 0;
  {
    SharedArea::Lock lock(Area_);
    if (!lock) return 0;
    freed = FreeDeadOwners();
    for (const XchgClientSlot& slot : Area_.Data().Slots) count += slot.ProcessId != 0;
  }
  TellSlotsFreed(freed);
  return count;
}

int32_t Exchange::GetClientHandle(int32_t slot) {
  if (!IsValidSlot(slot) || !Ready()) return -1;
  SharedArea::Lock lock(Area_);
  return lock ? Slot(slot).ClientHandle : -1;
}

int32_t Exchange::GetCliInfo(int32_t slot, int32_t* processId, int32_t* clientHandle,
                             char* dest1, int32_t len1, char* dest2, int32_t len2, char* dest3,
                             int32_t len3) {
  // A free slot is no error: it gives STELLAN_OK with process 0 and handle -1, and its texts may
  // be those of the last client.
  if (!IsValidSlot(slot)) return STELLAN_BAD_CLIENT_ID;
  if (!Ready()) return STELLAN_TIME_OUT;
  XchgClientSlot copy;
  {
    SharedArea::Lock lock(Area_);
    if (!lock) return STELLAN_TIME_OUT;
    copy = Slot(slot);
  }
  if (processId) *processId = copy.ProcessId;
  if (clientHandle) *clientHandle = copy.ClientHandle;
  CopyOut(dest1, len1, ReadText(copy.Text1));
  CopyOut(dest2, len2, ReadText(copy.Text2));
  CopyOut(dest3, len3, ReadText(copy.Text3));
  return STELLAN_OK;
}

void Exchange::SetReplyTxt(int32_t slot, const char* text) {
  if (!IsValidSlot(slot) || !text || !Ready()) return;
  SharedArea::Lock lock(Area_);
  if (lock) StoreText(Slot(slot).ReplyText, text);
}

// Overwrites the slot's previous message, so a client that has not read it by then sees only the
// newer one. A null text stores an empty one.
void Exchange::PutMessage(int32_t slot, int32_t code, const char* text) {
  if (!IsValidSlot(slot) || !Ready()) return;
  SharedArea::Lock lock(Area_);
  if (!lock) return;
  Slot(slot).MessageCode = code;
  StoreText(Slot(slot).MessageText, text);
}

void Exchange::PutFlashItem(int32_t slot, const char* text1, const char* text2, int32_t value1,
                            int32_t value2) {
  if (!IsValidSlot(slot) || !Ready()) return;
  SharedArea::Lock lock(Area_);
  if (!lock) return;
  XchgClientSlot& s = Slot(slot);
  StoreText(s.FlashText1, text1);
  StoreText(s.FlashText2, text2);
  s.FlashValue1 = value1;
  s.FlashValue2 = value2;
}

bool Exchange::GetErrorStr(int32_t code, char* dest, int32_t maxLen) {
  static const char* const kTexts[] = {"Ok",
                                       "Time Out during access to the serwer cfg",
                                       "Client cound exceed.",
                                       "Serwer already defined",
                                       "Client already defined",
                                       "Bad Client Id"};
  // Codes 0 to -5 index the table by their negated value, so -3 gives kTexts[3]. The table and
  // this range must change together.
  if (code <= 0 && code >= -5) {
    CopyOut(dest, maxLen, kTexts[-code]);
    return true;
  }
  char text[32] = "[Error: ";
  // Another code is printed as unsigned, so -6 becomes "[Error: 4294967290]". The digits start
  // after the 8 characters of the prefix, and the end is held back by one to leave room for the
  // bracket.
  char* end = std::to_chars(text + 8, text + sizeof(text) - 1, static_cast<uint32_t>(code)).ptr;
  *end++ = ']';
  CopyOut(dest, maxLen, std::string_view(text, static_cast<size_t>(end - text)));
  return false;
}

}  // namespace corvanta
