// The settings image, the trigger record and the device name as settings trees: "CFG"
// (protection settings, recorder trigger, name) and "SVCFG" (serial number and
// calibration) of each device kind, built from the device and written back to it.

#include "Exception.h"
#include "Language.h"
#include "PaneMarkup.h"
#include "PlxCmmDevice.h"
#include "PublicDef.h"
#include "Round.h"
#include "SettingsTools.h"

namespace corvanta::plx {

namespace {

constexpr std::string_view kSetGroup = "PlxSettings";
// Keys are shared between trees: ON captions the switch of TOR_U, TOR_K and TOR_I, and TRIG_U0
// serves both trigger tables, so a changed text shows in several places.
constexpr TLangText kSetTexts[] = {
    {"TRIG_RUN", "od wyłączenia"},
    {"TRIG_PICKUP", "od pobudzenia"},
    {"TRIG_BLK", "od sygnału blokady"},
    {"TRIG_U0", "od pobudzenia Uo"},
    {"TRIG_I0", "od pobudzenia Io"},
    {"TRIG_DIR", "od pobudzenia toru kierunkowego"},
    {"TRIG_ARR_UP", "od sygnalizacji GÓRA"},
    {"TRIG_ARR_DN", "od sygnalizacji DÓŁ"},
    {"TRIG_POBF", "od pobudzenia toru rezonansu"},
    {"TRIG_ZADZF", "od zadziałania toru rezonansu"},
    {"TRIG_ZADZU", "od zadziałania toru Uo"},
    {"TRIG_NOFALA", "od uszkodzenia toru U"},
    {"TRIG_BLK_W", "od zadziałania blokady wewnętrznej"},
    {"TRIG_BLK_Z", "od zadziałania blokady zewnętrznej"},
    {"GRP_TRIG", "Wyzwalanie rejestratora zakłóceń"},
    {"PRETIME", "czas zapisu przed pobudzeniem"},
    {"GRP_MAIN", "Ustawienia ogólne"},
    {"NAME", "Nazwa pola"},
    {"GRP_TOR_U", "Tor Uo"},
    {"ON", "Załącz"},
    {"TUO", "tUo[s] czas opóźnienia"},
    {"AUTOCLR", "Automatyczne kasowanie sygnalizacji"},
    {"TS", "ts[min] - czas kasowania sygnalizacji"},
    {"GRP_BLK", "Wejście blokady"},
    {"TBL", "tbl[s] czas opóźnienia blokady"},
    {"INV", "Negacja wejścia"},
    {"SPEED", "Prędkość transmisji"},
    {"NR", "Numer stacji"},
    {"CUT", "Sterowanie impulsem"},
    {"TI", "ti[s] - czas trwania impulsu wyjściowego"},
    {"GRP_TOR_K", "Tor kierunkowy"},
    {"TYP", "Typ toru kierunkowego"},
    {"TYP_ITEMS", "prądowo-kierunkowy|moc bierna|impedancyjny"},
    {"DEG", "kąt maksymalnej czułości"},
    {"TD", "td[s] czas opóźnienia"},
    {"IOSYG", "IoSyg[%] procent pobudzenia sygnalizacji"},
    {"GRP_TOR_I", "Tor Io"},
    {"TIO", "tIo[s] czas opóźnienia"},
    {"BLK_U0", "Blokada od Uo"},
    {"GRP_TOR_F", "Tor ferrorezonansu"},
    {"NS", "Numer seryjny"},
    {"GRP_KALIBR", "Kalibracja"},
    {"KU0", "Kalibracja wzmocnienia toru napięciowego."},
    {"KI0", "Kalibracja wzmocnienia toru prądowego."},
    {"SU0", "Kalibracja ofsetu toru napięciowego."},
    {"SI0", "Kalibracja ofsetu toru prądowego."},
    {"KAT", "Kalibracja kąta."},
    {"WR_SETTINGS", "Zapis konfiguracji przekaźnika  .."},
    {"WR_TRIG", "Zapis konfiguracji rejestratora  .."},
    {"WR_NAME", "Zapis nazwy własnej przekaźnika .."},
    {"CFG_REFUSED", "Konfiguracja odrzucona, urządzenie nie przechowa wartości"},
    {"INFO_MAIN", "Główne"},
    {"INFO_TYPE", "Typ urządzenia"},
    {"INFO_NAME", "Nazwa"},
    {"INFO_SOFT", "Oprogramowanie"},
};

// The trees are built anew for every request, so their descriptions speak the active language.
// Registered at the library's start; a dictionary made later (a test's) gets them here.
std::string St(std::string_view Key) {
  if (!GlobDictionary().Find(kSetGroup)) RegisterLangGroup(kSetGroup, kSetTexts);
  return LangText(kSetGroup, Key);
}

// The device works through buffers: ReadSettings gives command 4 before it reads SetRdAdr, and
// WriteSettings fills SetWrAdr before it gives command 6.
constexpr uint8_t CmdReadSettings = 4;
constexpr uint8_t CmdWriteSettings = 6;

// A stored value that must fit a device word.
uint16_t Word(int64_t V) {
  // Throws instead of cutting to 16 bits: 65536 would otherwise be stored as 0. StoreCfg makes all
  // its conversions before its first write, so an exception from here leaves the device as it was.
  if (V < 0 || V > 65535) throw Exception("Value " + std::to_string(V) + " out of range 0..65535");
  return static_cast<uint16_t>(V);
}
// A decimal times 10 may land just beside the whole number, so it is rounded; cutting could store
// one step too little.
uint16_t RoundWord(double X) { return Word(RoundToInt64(X)); }
// Calibration words keep the low 16 bits (negative offsets in two's complement).
uint16_t LowBits(int64_t V) { return static_cast<uint16_t>(V & 0xFFFF); }

// Takes a null item and hands it back, so it can wrap an Add call directly. The rule names a
// setting of the same group and the value it must have. The store methods do not rely on it and
// test the switch themselves.
TSettItem* Rule(TSettItem* Item, std::string_view Rule) {
  if (Item) Item->Tool().FSetEnabRegule(Rule);
  return Item;
}

// An element with a switch and a value in tenths: off stores Off.
void StoreOnTime(TSettGroup& G, const char* On, const char* Time, uint16_t& W, uint16_t Off) {
  // One word holds either the time or the off mark, so switching off loses the time. With Off =
  // 1000, 2.5 s is stored as 25, and the longest time, 99.9 s, as 999, still below the mark that
  // the Fill methods test with "< 1000".
  W = G.GetBoolSetting(On) ? RoundWord(G.GetFloatSetting(Time) * 10) : Off;
}

// Name is the setting's name in the tree, Descr a key for St rather than a text, and Mask the bit
// in the first byte of the trigger record.
struct TTrigBit {
  const char* Name;
  const char* Descr;
  uint8_t Mask;
};
// The same bit means different things on the two kinds: 0x01 is RUN here and ZADZF on the
// detector. Filling and storing must therefore use the same table.
const TTrigBit RelayTrig[] = {
    {"RUN", "TRIG_RUN", 0x01},          {"PICKUP", "TRIG_PICKUP", 0x02},
    {"BLK", "TRIG_BLK", 0x04},     {"U0", "TRIG_U0", 0x08},
    {"I0", "TRIG_I0", 0x10},        {"DIR", "TRIG_DIR", 0x20},
    {"ARR_UP", "TRIG_ARR_UP", 0x40}, {"ARR_DN", "TRIG_ARR_DN", 0x80},
};
// The masks are those of DetectorDigital in PlxRecords.cpp, so a trigger bit and the recorded
// signal of the same name share one mask. The order here is that of the settings in the tree, not
// of the bits.
const TTrigBit DetectorTrig[] = {
    {"POBF", "TRIG_POBF", 0x10},
    {"ZADZF", "TRIG_ZADZF", 0x01},
    {"POBU", "TRIG_U0", 0x02},
    {"ZADZU", "TRIG_ZADZU", 0x08},
    {"NOFALA", "TRIG_NOFALA", 0x20},
    {"BLK", "TRIG_BLK", 0x04},
    {"BLK_W", "TRIG_BLK_W", 0x40},
    {"BLK_Z", "TRIG_BLK_Z", 0x80},
};

void AddTrigGroup(TSettGroup& Root, std::span<const TTrigBit> Bits, uint8_t Mask, uint16_t PreTime) {
  TSettGroup* g = Root.AddGroup("TRIG", St("GRP_TRIG"));
  g->AddIntSettingMinMax("PRETIME", St("PRETIME"), PreTime, 300, 100, 400);
  // The value passed is zero or the bit itself, for example 0x40, and not 0 or 1.
  for (const TTrigBit& b : Bits) g->AddBoolSettingFromInt(b.Name, St(b.Descr), Mask & b.Mask, false);
}

// Without a TRIG group both outputs keep the values read from the device.
void StoreTrigGroup(TSettGroup& Root, std::span<const TTrigBit> Bits, uint8_t& Mask, uint16_t& PreTime) {
  TSettGroup* g = Root.FindGroup("TRIG");
  if (!g) return;
  PreTime = Word(g->GetIntSetting("PRETIME"));
  // The mask is built from nothing, so a bit missing from the table would be cleared on the
  // device; both tables cover all eight. POBF and BLK alone give 0x10 | 0x04 = 0x14.
  Mask = 0;
  for (const TTrigBit& b : Bits) Mask |= static_cast<uint8_t>(g->GetBoolSettingMask(b.Name, b.Mask));
}

// What the device keeps of its name: 15 characters (the 16th byte is always a blank)
// of this alphabet; it reads back every other byte as a blank.
constexpr std::string_view NameChars = "A-Z0-9 ";
constexpr int32_t NameLen = DevNameSize - 1;

// The device's resolution of a value kept in tenths, and of one kept whole.
TSettItem* Tenths(TSettItem* Item) {
  // A word of tenths has no place for 1.25; the step tells the tree so, and TakeValues can then
  // refuse such a value before RoundWord would silently alter it.
  if (Item) Item->FGetFTool().FSetStep("0.1");
  return Item;
}
TSettItem* Whole(TSettItem* Item) {
  if (Item) Item->FGetFTool().FSetStep("1");
  return Item;
}

// MAIN with the device name first; the blanks that pad it on the device are no part of it.
TSettGroup* AddMainGroup(TSettGroup& Root, const std::string& Name) {
  TSettGroup* g = Root.AddGroup("MAIN", St("GRP_MAIN"));
  // A name padded to all 16 bytes would exceed the NameLen limit of 15 set below. A name of blanks
  // alone becomes empty.
  std::string name = Name;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (TSettItem* n = g->AddStringSetting("NAME", St("NAME"), name, "PLX1", NameLen)) n->FGetSTool()->FSetChars(NameChars);
  return g;
}

// Serves both kinds, since words 0 and 7 mean the same on each. The group is returned so that the
// detector can add its pulse settings to it.
TSettGroup* AddTorUGroup(TSettGroup& Root, const TSettingsImage& W) {
  TSettGroup* g = Root.AddGroup("TOR_U", St("GRP_TOR_U"));
  g->AddBoolSetting("ON", St("ON"), W[7] < 1000, true);
  Whole(g->AddFloatSettingMinMax("UOR", "Uor [V]", W[0], 50, 5, 50));
  Rule(Tenths(g->AddFloatSettingMinMax("TIME", St("TUO"), W[7] / 10.0, 1, 0.1, 99.9)), ".\\ON=1");
  return g;
}

void AddAutoClr(TSettGroup& Main, const TSettingsImage& W) {
  // Word 12 is kept whole, not in tenths, and 1000 or more reads as switched off.
  Main.AddBoolSetting("AUTOCLR", St("AUTOCLR"), W[12] < 1000, false);
  Rule(Whole(Main.AddFloatSettingMinMax("TS", St("TS"), W[12], 1000, 1, 1000)),
       ".\\AUTOCLR=1");
}

void StoreAutoClr(TSettGroup& Main, TSettingsImage& W) {
  // StoreOnTime does not fit here, as it would multiply the value by ten.
  W[12] = Main.GetBoolSetting("AUTOCLR") ? RoundWord(Main.GetFloatSetting("TS")) : 1000;
}

// Takes the values rather than the image because the time sits in word 10 on the relay and in word
// 9 on the detector.
void AddBlkGroup(TSettGroup& Root, uint16_t Time, uint16_t Inv) {
  TSettGroup* g = Root.AddGroup("BLK", St("GRP_BLK"));
  Tenths(g->AddFloatSettingMinMax("TIME", St("TBL"), Time / 10.0, 0.1, 0, 99.9));
  g->AddBoolSettingFromInt("INV", St("INV"), Inv, false);
}

void AddModbusGroup(TSettGroup& Root, uint16_t Speed, uint16_t Nr) {
  TSettGroup* g = Root.AddGroup("MODBUS", "Modbus");
  // The word holds the position in the list: 0 is 9600 and 1 is 38400.
  g->AddSelectSetting("SPEED", St("SPEED"), "9600|38400", "", Speed, 0);
  g->AddIntSettingMinMax("NR", St("NR"), Nr, 1, 1, 240);
}

// The three indexes carry the difference between the kinds; the negation is in word 13 on both. A
// missing group leaves its words as the device had them.
void StoreBlkModbus(TSettGroup& Root, TSettingsImage& W, size_t TimeW, size_t SpeedW, size_t NrW) {
  if (TSettGroup* g = Root.FindGroup("BLK")) {
    W[TimeW] = RoundWord(g->GetFloatSetting("TIME") * 10);
    W[13] = g->GetBoolSetting("INV") ? 1 : 0;
  }
  if (TSettGroup* g = Root.FindGroup("MODBUS")) {
    W[SpeedW] = Word(g->GetSelectSetting("SPEED"));
    W[NrW] = Word(g->GetIntSetting("NR"));
  }
}

}  // namespace

// ---- the image and the trigger record ----------------------------------------------------------

int32_t TPlxCmmDevice::CheckSettings(const TSettingsImage& Image) {
  return IsSettingsChecksumOk(Image) ? rc::Ok : rc::BadCfgFile;
}

int32_t TPlxCmmDevice::ReadSettings(TSettingsImage& Image) {
  // Each step runs only if the one before ended with Ok: the command, flags 32 to 35 in turn, then
  // the read. Reading SetRdAdr sooner could fetch an image the device has not finished.
  int32_t r = ExecCmd(CmdReadSettings, 500);
  if (r == rc::Ok) r = WaitFlag(32, 4000);
  for (uint8_t f = 33; f <= 35 && r == rc::Ok; ++f) r = WaitFlag(f, 50);
  std::array<uint8_t, SettingsSize> b{};
  if (r == rc::Ok) r = DevRead(OwnData->D().SetRdAdr, b.data(), SettingsSize);
  if (r != rc::Ok) return r;
  // A failed transfer leaves Image alone, but a wrong checksum is found only after Image has been
  // replaced. Callers must look at the result before they use the words.
  Image = ImageFromBytes(b);
  return CheckSettings(Image);
}

int32_t TPlxCmmDevice::WriteSettings(TSettingsImage& Image) {
  if (!Opened) return rc::CmmNotOpen;
  // Must precede ImageToBytes, for only what is in Image by then is sent. The caller's image is
  // changed too.
  PrepareSettings(Image);
  const auto b = ImageToBytes(Image);
  int32_t r = DevWrite(OwnData->D().SetWrAdr, b.data(), SettingsSize);
  if (r == rc::Ok) r = ExecCmd(CmdWriteSettings, 3500);
  // The write counts as done only when flags 40 to 43 have all come in order; the first failure
  // ends the waiting and is returned.
  for (uint8_t f = 40; f <= 43 && r == rc::Ok; ++f) r = WaitFlag(f, 5000);
  return r;
}

int32_t TPlxCmmDevice::ReadTrigSettings(uint8_t& Mask, uint16_t& PreTime) {
  if (!Opened) return rc::CmmNotOpen;
  uint8_t b[TrigRecordSize] = {};
  // The trigger record is the first three bytes of the fault-record area: the mask, then the
  // pre-trigger time as a little-endian word. On failure both outputs stay unchanged.
  const int32_t r = DevRead(OwnData->D().RecAdr, b, TrigRecordSize);
  if (r == rc::Ok) {
    Mask = b[0];
    PreTime = GetLe16(b + 1);
  }
  return r;
}

int32_t TPlxCmmDevice::WriteTrigSettings(uint8_t Mask, uint16_t PreTime) {
  if (!Opened) return rc::CmmNotOpen;
  uint8_t b[TrigRecordSize] = {Mask};
  // Mask 0x14 and time 300 go out as 14 2C 01. Only three bytes are written, which keeps clear of
  // the change bytes at offsets 3 and 4 that LoadRecords compares to decide whether its cache
  // still holds.
  PutLe16(b + 1, PreTime);
  return DevWrite(OwnData->D().RecAdr, b, TrigRecordSize);
}

// ---- commands ----------------------------------------------------------------------------

int32_t TPlxCmmDevice::ReadCfg(bool Service, std::string& Xml) {
  auto root = NewNode<TSettGroup>(nullptr, "GROUP", [this](const std::string& S) { WritePipe(S); });
  // Stays the result when the kind is neither of the two.
  int32_t r = rc::BadDeviceType;
  if (DevKind == dkPlx1) r = Service ? BuildPlx1Calib(*root) : BuildPlx1Cfg(*root);
  if (DevKind == dkQndr) r = Service ? BuildQndrCalib(*root) : BuildQndrCfg(*root);
  // Xml is set on failure as well. The Build methods add settings only after their reads succeed,
  // so a failed read gives a root without settings, and the code tells the difference.
  root->SaveToStr(Xml, true, 0, true);
  return r;
}

int32_t TPlxCmmDevice::WriteCfg(bool Service, const std::string& Xml) {
  // Checked before the text is parsed, and it lets the last line take everything that is not a
  // relay for a detector.
  if (DevKind != dkPlx1 && DevKind != dkQndr) return rc::BadDeviceType;
  auto root = NewNode<TSettGroup>(nullptr, "GROUP", [this](const std::string& S) { WritePipe(S); });
  root->LoadFromStr(Xml);
  if (DevKind == dkPlx1) return Service ? StorePlx1Calib(*root) : StorePlx1Cfg(*root);
  return Service ? StoreQndrCalib(*root) : StoreQndrCfg(*root);
}

// ---- building -----------------------------------------------------------------------------

int32_t TPlxCmmDevice::ReadCfgImages(TCfgImages& I) {
  int32_t r = ReadSettings(I.W);
  if (r == rc::Ok) r = ReadName(I.Name);
  if (r == rc::Ok) r = ReadTrigSettings(I.Mask, I.PreTime);
  return r;
}

int32_t TPlxCmmDevice::BuildPlx1Cfg(TSettGroup& Root) {
  TCfgImages d;
  if (const int32_t r = ReadCfgImages(d); r != rc::Ok) return r;
  FillPlx1Cfg(Root, d);
  return rc::Ok;
}

int32_t TPlxCmmDevice::BuildQndrCfg(TSettGroup& Root) {
  TCfgImages d;
  if (const int32_t r = ReadCfgImages(d); r != rc::Ok) return r;
  FillQndrCfg(Root, d);
  return rc::Ok;
}

// Used for reading and, through StoreCfg, for checking a write. A limit, step or word changed here
// therefore alters both what is shown and what is accepted, and StoreCfg must put each value back
// into the same word at the same scale.
void TPlxCmmDevice::FillPlx1Cfg(TSettGroup& Root, const TCfgImages& d) {
  const TSettingsImage& w = d.W;

  TSettGroup* g = AddMainGroup(Root, d.Name);
  // The relay's pulse has its own off mark: up to 10 tenths is on, and StoreCfg writes 11 for off.
  // A pulse of 0.5 s is stored as 5.
  g->AddBoolSetting("CUT", St("CUT"), w[11] <= 10, true);
  Rule(Tenths(g->AddFloatSettingMinMax("TI", St("TI"), w[11] / 10.0, 1, 0.1, 1)),
       ".\\CUT=1");
  AddAutoClr(*g, w);

  g = Root.AddGroup("TOR_K", St("GRP_TOR_K"));
  g->AddBoolSetting("ON", St("ON"), w[9] < 1000, true);
  // The word counts from 1 and the list from 0, so word 2 selects S. StoreCfg adds the 1 again.
  g->AddSelectSetting("TYP", St("TYP"), "I|S|Y", St("TYP_ITEMS"),
                      int(w[2]) - 1, 1);
  g->AddSelectSetting("DEG", St("DEG"), "90|108|126|144|162|180", "", w[15], 0);
  // The three thresholds have a word each and are all stored, whichever type is chosen. Their
  // scales differ: Iod is whole, Sod and Yod are in tenths, so 0.4 VA is word value 4.
  Rule(Whole(g->AddFloatSettingMinMax("IOD", "Iod [mA]", w[3], 10, 4, 200)), ".\\TYP=I");
  Rule(Tenths(g->AddFloatSettingMinMax("SOD", "Sod [VA]", w[4] / 10.0, 0.4, 0.2, 25)), ".\\TYP=S");
  Rule(Tenths(g->AddFloatSettingMinMax("YOD", "Yod [mS]", w[5] / 10.0, 1, 1, 5)), ".\\TYP=Y");
  Rule(Tenths(g->AddFloatSettingMinMax("TIME", St("TD"), w[9] / 10.0, 0.1, 0, 99.9)), ".\\ON=1");
  Whole(g->AddFloatSettingMinMax("IOSYG", St("IOSYG"), w[6], 25, 10, 100));

  g = Root.AddGroup("TOR_I", St("GRP_TOR_I"));
  g->AddBoolSetting("ON", St("ON"), w[8] < 1000, true);
  Whole(g->AddFloatSettingMinMax("IOR", "Ior [mA]", w[1], 100, 10, 500));
  Rule(Tenths(g->AddFloatSettingMinMax("TIME", St("TIO"), w[8] / 10.0, 0.5, 0, 99.9)), ".\\ON=1");
  g->AddBoolSettingFromInt("BLK", St("BLK_U0"), w[14], false);

  AddTorUGroup(Root, w);
  AddBlkGroup(Root, w[10], w[13]);
  AddModbusGroup(Root, w[25], w[24]);
  AddTrigGroup(Root, RelayTrig, d.Mask, d.PreTime);
}

// The word positions are not the relay's: word 8 is the TOR_K time here but the TOR_I time there.
// The group keeps the name TOR_K under another caption, so StoreCfg finds it by one name for both
// kinds.
void TPlxCmmDevice::FillQndrCfg(TSettGroup& Root, const TCfgImages& d) {
  const TSettingsImage& w = d.W;

  TSettGroup* g = AddMainGroup(Root, d.Name);
  AddAutoClr(*g, w);

  // Both detector pulses use the 1000 mark and run to 99.9 s, unlike the relay's single pulse,
  // which ends at 1 s and has 11 for off.
  auto cut = [](TSettGroup& G, uint16_t W) {
    G.AddBoolSetting("CUT", St("CUT"), W < 1000, true);
    Rule(Tenths(G.AddFloatSettingMinMax("TI", St("TI"), W / 10.0, 1, 0.1, 99.9)),
         ".\\CUT=1");
  };
  g = Root.AddGroup("TOR_K", St("GRP_TOR_F"));
  g->AddBoolSetting("ON", St("ON"), w[8] < 1000, true);
  Rule(Tenths(g->AddFloatSettingMinMax("TIME", St("TD"), w[8] / 10.0, 0.1, 0, 99.9)), ".\\ON=1");
  cut(*g, w[11]);

  cut(*AddTorUGroup(Root, w), w[10]);
  AddBlkGroup(Root, w[9], w[13]);
  AddModbusGroup(Root, w[15], w[14]);
  AddTrigGroup(Root, DetectorTrig, d.Mask, d.PreTime);
}

namespace {

void AddCalib(TSettGroup& Root, const TSettingsImage& W, bool Relay) {
  Root.AddGroup("MAIN", St("GRP_MAIN"))->AddIntSettingMinMax("NS", St("NS"), W[21], 1, 1, 9999);
  TSettGroup* g = Root.AddGroup("KALIBR", St("GRP_KALIBR"));
  // Gains are fixed-point with 32768 as 1.0. The word is read unsigned because 1.2 is stored as
  // 39322, which a signed 16-bit value could not hold.
  g->AddFloatSettingMinMax("KU0", St("KU0"), W[16] / 32768.0, 1, 0.8, 1.2);
  if (Relay)
    g->AddFloatSettingMinMax("KI0", St("KI0"), W[17] / 32768.0, 1, 0.8, 1.2);
  // Offsets are signed, so the cast is needed: word 65531 is -5, and without it the tree would get
  // 65531, far outside -300 to 300.
  g->AddIntSettingMinMax("SU0", St("SU0"), int16_t(W[18]), 0, -300, 300);
  if (Relay) {
    g->AddIntSettingMinMax("SI0", St("SI0"), int16_t(W[19]), 0, -300, 300);
    g->AddIntSettingMinMax("KAT", St("KAT"), W[20], 140, 10, 190);
  }
}

}  // namespace

int32_t TPlxCmmDevice::BuildPlx1Calib(TSettGroup& Root) {
  TSettingsImage w{};
  const int32_t r = ReadSettings(w);
  if (r == rc::Ok) AddCalib(Root, w, true);
  return r;
}

int32_t TPlxCmmDevice::BuildQndrCalib(TSettGroup& Root) {
  TSettingsImage w{};
  const int32_t r = ReadSettings(w);
  if (r == rc::Ok) AddCalib(Root, w, false);
  return r;
}

// ---- writing back ---------------------------------------------------------------------------

void TPlxCmmDevice::WriteBackLine(const std::string& Text, int32_t Code) {
  WritePipe(PaneLine(TSeverity::Normal, Text + ResultText(chHOST, Code)));
}

// The caller's values on the device's own tree, whose limits are the device's: a value
// the device would keep otherwise (a dropped character, a finer step, a wider range)
// refuses the whole write with the setting's path and the reason, whatever limits the
// caller's tree carries.
bool TPlxCmmDevice::TakeValues(TSettGroup& Own, TSettGroup& Given) {
  // CfgRefusal is set only on a refusal, which is why StoreCfg and StoreCalib clear it first;
  // otherwise an old reason would remain after a later failure of another sort.
  const bool taken = Own.LoadValuesFrom(Given);
  if (!taken) CfgRefusal = Own.FWrongReason;
  return taken;
}

// Reads the device, lays the given values over a tree made from that reading, turns the tree back
// into words and writes them. Since the image starts from the device, words without a setting in
// this tree, such as the calibration in 16 to 21, are not lost.
int32_t TPlxCmmDevice::StoreCfg(TSettGroup& Given, bool Relay) {
  CfgRefusal.clear();
  // What the tree does not carry keeps its device value, the name included.
  TCfgImages d;
  int32_t r = ReadCfgImages(d);
  if (r != rc::Ok) return r;
  auto own = NewNode<TSettGroup>(nullptr, "GROUP", [this](const std::string& S) { WritePipe(S); });
  if (Relay) FillPlx1Cfg(*own, d);
  else FillQndrCfg(*own, d);
  if (!TakeValues(*own, Given)) return rc::CfgNotAccepted;
  TSettGroup& Root = *own;
  // These references edit the images just read in place, so whatever the code below leaves alone
  // goes back with the device's value.
  TSettingsImage& w = d.W;
  std::string& name = d.Name;
  uint8_t& mask = d.Mask;
  uint16_t& pre = d.PreTime;

  if (TSettGroup* g = Root.FindGroup("MAIN")) {
    g->GetStringSetting("NAME", name);
    if (Relay) w[11] = g->GetBoolSetting("CUT") ? RoundWord(g->GetFloatSetting("TI") * 10) : 11;
    StoreAutoClr(*g, w);
  }
  if (TSettGroup* g = Root.FindGroup("TOR_K")) {
    StoreOnTime(*g, "ON", "TIME", w[Relay ? 9 : 8], 1000);
    if (Relay) {
      w[2] = Word(g->GetSelectSetting("TYP") + 1);
      w[15] = Word(g->GetSelectSetting("DEG"));
      w[3] = RoundWord(g->GetFloatSetting("IOD"));
      w[4] = RoundWord(g->GetFloatSetting("SOD") * 10);
      w[5] = RoundWord(g->GetFloatSetting("YOD") * 10);
      w[6] = RoundWord(g->GetFloatSetting("IOSYG"));
    } else {
      StoreOnTime(*g, "CUT", "TI", w[11], 1000);
    }
  }
  // The detector has no TOR_I group, and its word 8 has already been filled from TOR_K; the null
  // pointer keeps this block from overwriting it.
  if (TSettGroup* g = Relay ? Root.FindGroup("TOR_I") : nullptr) {
    StoreOnTime(*g, "ON", "TIME", w[8], 1000);
    w[1] = RoundWord(g->GetFloatSetting("IOR"));
    w[14] = g->GetBoolSetting("BLK") ? 1 : 0;
  }
  if (TSettGroup* g = Root.FindGroup("TOR_U")) {
    StoreOnTime(*g, "ON", "TIME", w[7], 1000);
    w[0] = RoundWord(g->GetFloatSetting("UOR"));
    if (!Relay) StoreOnTime(*g, "CUT", "TI", w[10], 1000);
  }
  if (Relay)
    StoreBlkModbus(Root, w, 10, 25, 24);
  else
    StoreBlkModbus(Root, w, 9, 15, 14);
  StoreTrigGroup(Root, Relay ? std::span<const TTrigBit>(RelayTrig) : std::span<const TTrigBit>(DetectorTrig), mask,
                 pre);
  // A value the tree's checks refused (reported already) never reaches the relay.
  if (Root.FCfgIsWrong) {
    CfgRefusal = Root.FWrongReason;
    return rc::CfgNotAccepted;
  }

  // Three separate writes, each reported before its result is tested, so the failing one is
  // reported too. A failure stops the rest but does not undo what was already written: settings
  // may be new while the trigger and name are still old.
  r = WriteSettings(w);
  WriteBackLine(St("WR_SETTINGS"), r);
  if (r != rc::Ok) return r;
  r = WriteTrigSettings(mask, pre);
  WriteBackLine(St("WR_TRIG"), r);
  if (r != rc::Ok) return r;
  r = WriteName(name);
  WriteBackLine(St("WR_NAME"), r);
  return r;
}

// Follows the path of StoreCfg for the settings image alone. The protection settings share that
// image, so it is read first and they are sent back with the calibration; the trigger record and
// the name are not touched.
int32_t TPlxCmmDevice::StoreCalib(TSettGroup& Given, bool Relay) {
  CfgRefusal.clear();
  TSettingsImage w{};
  int32_t r = ReadSettings(w);
  if (r != rc::Ok) return r;
  auto own = NewNode<TSettGroup>(nullptr, "GROUP", [this](const std::string& S) { WritePipe(S); });
  AddCalib(*own, w, Relay);
  if (!TakeValues(*own, Given)) return rc::CfgNotAccepted;
  TSettGroup& Root = *own;
  if (TSettGroup* g = Root.FindGroup("MAIN")) w[21] = Word(g->GetIntSetting("NS"));
  if (TSettGroup* g = Root.FindGroup("KALIBR")) {
    // The inverse of AddCalib: 1.05 * 32768 = 34406.4 is stored as 34406, which reads back as
    // slightly under 1.05.
    w[16] = LowBits(RoundToInt64(g->GetFloatSetting("KU0") * 32768));
    // Word would throw on a negative offset; LowBits turns -5 into 65531, which AddCalib reads as
    // -5 again.
    w[18] = LowBits(g->GetIntSetting("SU0"));
    // AddCalib makes these three settings only for the relay, so they must be asked for only
    // there.
    if (Relay) {
      w[17] = LowBits(RoundToInt64(g->GetFloatSetting("KI0") * 32768));
      w[19] = LowBits(g->GetIntSetting("SI0"));
      w[20] = LowBits(g->GetIntSetting("KAT"));
    }
  }
  if (Root.FCfgIsWrong) {
    CfgRefusal = Root.FWrongReason;
    return rc::CfgNotAccepted;
  }
  return WriteSettings(w);
}

int32_t TPlxCmmDevice::StorePlx1Cfg(TSettGroup& Root) { return StoreCfg(Root, true); }
int32_t TPlxCmmDevice::StoreQndrCfg(TSettGroup& Root) { return StoreCfg(Root, false); }
int32_t TPlxCmmDevice::StorePlx1Calib(TSettGroup& Root) { return StoreCalib(Root, true); }
int32_t TPlxCmmDevice::StoreQndrCalib(TSettGroup& Root) { return StoreCalib(Root, false); }

// Gives code outside this unit the same texts; as it goes through St, it works even before
// InitPlxSettingsTexts has run.
std::string PlxText(std::string_view Key) { return St(Key); }

void InitPlxSettingsTexts() { RegisterLangGroup(kSetGroup, kSetTexts); }

}  // namespace corvanta::plx
