// Opening a relay or detector, its clock, name, status, versions, device information
// and recorder controls, against the simulated device through the serial module.

#include <filesystem>

#include "DllLanguage.h"
#include "EventCodeTable.h"
#include "HxStrUtils.h"
#include "PlxFixture.h"
#include "ReplyDocument.h"

using namespace corvanta;
using namespace corvanta::testing_plx;
using Kind = sim::PlxSimDevice::Kind;

namespace {

// Flattens a name-value reply into "name=value" strings in reply order, so one vector comparison
// checks the names, the values, their order and that no further item follows.
std::vector<std::string> NameValues(const std::string& xml) {
  auto list = LoadReply<TXNameValueList>(xml);
  std::vector<std::string> out;
  for (size_t i = 0; i < list->ChildCount(); ++i)
    out.push_back(list->GetItem(i)->XName() + "=" + list->GetItem(i)->Value);
  return out;
}

}  // namespace

// Every row sets all three switches before it connects, so no row depends on what the one before
// it left in the simulated device. The expected codes separate two refusals: 119 when the kind
// found and the type asked for disagree, 117 when the kind fits but the settings image fails its
// checksum.
TEST_F(PlxLinkTest, OpenChecksKindAndImage) {
  struct Case {
    const char* Name;
    Kind DevKind;
    bool Magic;
    // Counts only together with the magic value: 'U' without magic still opens as Plx1, and so
    // does 'V' with magic. Only magic and 'U' together make a Qndr.
    uint8_t KindByte;
    bool BadSum;
    const char* Type;
    int32_t Code;
  } cases[] = {
      {"relay with magic", Kind::Relay, true, 0, false, "Plx1", 0},
      {"relay without magic", Kind::Relay, false, 0, false, "Plx1", 0},
      {"detector with magic", Kind::Detector, true, 'U', false, "Qndr", 0},
      // Without the magic value every device is a relay.
      {"detector without magic as Qndr", Kind::Detector, false, 'U', false, "Qndr", 119},
      {"detector without magic as Plx1", Kind::Detector, false, 'U', false, "Plx1", 0},
      {"relay opened as Qndr", Kind::Relay, true, 0, false, "Qndr", 119},
      {"kind byte other than U", Kind::Detector, true, 'V', false, "Plx1", 0},
      {"unknown type", Kind::Relay, true, 0, false, "Plx2", 119},
      {"image checksum off by one", Kind::Relay, true, 0, true, "Plx1", 117},
  };
  for (const Case& c : cases) {
    sim::PlxSimDevice& d = Device(c.DevKind);
    d.SetMagic(c.Magic);
    d.SetKindByte(c.KindByte);
    d.SetBadImageChecksum(c.BadSum);
    plx::TPlxCmmDevice& cmm = Connect(c.Type);
    EXPECT_EQ(cmm.Open(), c.Code) << c.Name;
    // A refused opening must not leave the object marked as opened, since the other commands go by
    // that state and answer 5 without it.
    EXPECT_EQ(cmm.IsOpened(), c.Code == 0) << c.Name;
    if (c.Code == 0) {
      EXPECT_EQ(cmm.DevIdText(), "NS1234") << c.Name;
    }
  }
}

// The descriptor's address is itself read from the device, at DescrPtrAdr, so with this read
// failing the opening has nothing to go on with. The test asks only for a code other than 0,
// because the code comes from the serial module.
TEST_F(PlxLinkTest, OpenFailsWhenTheDescriptorCannotBeRead) {
  Device().SetFailReadAt(sim::PlxSimDevice::DescrPtrAdr);
  plx::TPlxCmmDevice& c = Connect("Plx1");
  EXPECT_NE(c.Open(), 0);
  EXPECT_FALSE(c.IsOpened());
}

TEST_F(PlxLinkTest, ClockReadAndSet) {
  plx::TPlxCmmDevice& closed = Connect("Plx1");
  TDateTime t = 0;
  // A device that was not opened answers 5 to both clock calls.
  EXPECT_EQ(closed.GetTime(t), 5);
  EXPECT_EQ(closed.SetTime(t), 5);

  plx::TPlxCmmDevice& c = Opened();
  ASSERT_EQ(c.GetTime(t), 0);
  EXPECT_EQ(HxDateTimeToStr(t), "2020.05.17 12:30:15.250");
  // 29 February exists in 2024, so a valid leap day with a millisecond part has to pass; 30
  // February, at the end of this test, must not.
  ASSERT_TRUE(HxStrToDateTime(t, "2024.02.29 23:59:58.125"));
  // Emptied here so that the command list compared below holds just what SetTime causes: a single
  // command 1.
  Dev->ClearAccesses();
  ASSERT_EQ(c.SetTime(t), 0);
  EXPECT_EQ(Dev->Commands(), std::vector<int>{1});
  const auto now = Dev->Clock();
  // Compared field by field in the device, not through GetTime, since an error made alike in
  // packing and unpacking the time would cancel out on a read back.
  EXPECT_EQ(std::vector<int>({now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second, now.MilliSecond}),
            std::vector<int>({2024, 2, 29, 23, 59, 58, 125}));
  ASSERT_EQ(c.GetTime(t), 0);
  EXPECT_EQ(HxDateTimeToStr(t), "2024.02.29 23:59:58.125");

  // A mailbox whose go flag never clears: 1 after the 800 ms of the clock command.
  Dev->SetStickyGo(true);
  // Time is taken from the fixture's clock, which the driver's waits move forward. The limits are
  // tight on both sides: the wait must run past its full 800 ms, yet end within 20 ms after that.
  const uint32_t start = Clock.Now;
  EXPECT_EQ(c.SetTime(t), 1);
  EXPECT_GT(Clock.Now - start, 800u);
  EXPECT_LE(Clock.Now - start, 820u);

  // A clock block that is no date: 1.
  Dev->SetClock({2020, 2, 30, 0, 0, 0, 0});
  EXPECT_EQ(c.GetTime(t), 1);
}

// The three values pin each lamp to one bit: 0x12 has bits 4 and 1 set and lights both, 0x10 keeps
// bit 4 and lights FERR alone, and 0xED is the complement of 0x12, so every other bit is set and
// both lamps must stay dark.
TEST_F(PlxLinkTest, StatusLamps) {
  plx::TPlxCmmDevice& c = Opened();
  struct Case {
    uint8_t Status;
    std::vector<std::string> Lamps;
  } cases[] = {
      {0x12, {"FERR=1", "U0=1"}},
      {0x10, {"FERR=1", "U0=0"}},
      {0xED, {"FERR=0", "U0=0"}},
  };
  for (const Case& k : cases) {
    Dev->SetStatus(k.Status);
    std::string xml;
    ASSERT_EQ(c.GetStatus(xml), 0);
    // The cast prints the status as a number; a uint8_t would go into the message as a character.
    EXPECT_EQ(NameValues(xml), k.Lamps) << int(k.Status);
    EXPECT_EQ(xml.find("DEV_TYPE"), std::string::npos);  // no device attributes
  }
}

// The two texts are not treated alike: a failed read of the first only shortens the list, while a
// failed read of the second fails the whole command.
TEST_F(PlxLinkTest, VersionsOfBothPrograms) {
  plx::TPlxCmmDevice& c = Opened();
  std::string xml;
  ASSERT_EQ(c.GetVersions(xml), 0);
  auto list = LoadReply<TXVerInfoList>(xml);
  ASSERT_EQ(list->ChildCount(), 2u);
  EXPECT_EQ(list->GetItem(0)->XName(), "HOST-START");
  EXPECT_EQ(list->GetItem(0)->Ver, 1);
  EXPECT_EQ(list->GetItem(0)->Rev, 2);
  EXPECT_EQ(list->GetItem(1)->XName(), "HOST-MAIN");
  EXPECT_EQ(list->GetItem(1)->Rev, 45);
  EXPECT_EQ(HxDateTimeToStr(list->GetItem(1)->ReleaseTm), "2009.10.22 19:17:43.000");

  // Only the second text readable: HOST-MAIN alone.
  Dev->SetFailReadAt(sim::PlxSimDevice::VerStartAdr);
  xml.clear();
  ASSERT_EQ(c.GetVersions(xml), 0);
  list = LoadReply<TXVerInfoList>(xml);
  ASSERT_EQ(list->ChildCount(), 1u);
  EXPECT_EQ(list->GetItem(0)->XName(), "HOST-MAIN");

  // The second failing: the module's code and no answer.
  Dev->SetFailReadAt(sim::PlxSimDevice::VerMainAdr);
  // Without this the check for an empty answer would see the text of the previous call.
  xml.clear();
  EXPECT_NE(c.GetVersions(xml), 0);
  EXPECT_TRUE(xml.empty());

  // Version 0 is not listed.
  Dev->SetFailReadAt(std::nullopt);
  // The version number alone decides: the date is valid and the revision is 7, yet the entry is
  // left out because its version is 0. Both reads work again here, so the missing entry cannot
  // come from a failed one.
  Dev->SetVersionText(false, sim::PlxSimDevice::VersionText({2009, 10, 22, 19, 17, 43, 0}, 0, 7));
  ASSERT_EQ(c.GetVersions(xml), 0);
  EXPECT_EQ(LoadReply<TXVerInfoList>(xml)->ChildCount(), 1u);
}

// The driver's own texts (device information, event definitions, the settings tree and
// its write-back lines) follow the language the host names, and come back in Polish.
TEST_F(PlxLinkTest, DeviceTextsFollowTheLanguage) {
  InitLanguage();  // language files are read through their node classes
  TScopedDictionary dict;
  plx::InitEventCodeTable();
  plx::InitPlxSettingsTexts();
  TempFolder dir;
  std::filesystem::create_directories(dir / "LANG");
  // InitDllMode gets a library path in this temporary folder, where no library lies; just this
  // LANG copy is there. Only the English file is copied, so the Polish row has to do without one.
  std::filesystem::copy_file(PLX_LANG_EN, dir / "LANG/Plx1Drv_EN.lng");
  TLanguageList list;
  struct Case {
    const char* Language;
    const char *Type, *Event23, *State23, *Trig;
  } cases[] = {{"English", "Device type", "K element", "drop-off", "Disturbance recorder triggering"},
               {"Polski", "Typ urządzenia", "Człon  K", "odpad", "Wyzwalanie rejestratora zakłóceń"}};
  Connect("Plx1");
  plx::TPlxCmmDevice& c = Opened();
  // Both rows use the same opened device, English first, so the second row shows that the texts
  // return to Polish without opening the device again.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Language);
    InitDllMode(list, dir / "Plx1Drv.so", k.Language, false);
    std::string xml;
    ASSERT_EQ(c.GetDevInfo(xml), 0);
    EXPECT_EQ(LoadReply<TXStatusItemList>(xml)->GetGroup(0)->GetItem(0)->InfoName, k.Type);
    ASSERT_EQ(c.GetEventDefs(xml), 0);
    auto defs = LoadReply<TXEvDefList>(xml);
    EXPECT_EQ(defs->GetItem(23)->Txt, k.Event23);
    EXPECT_EQ(defs->GetItem(23)->Status, k.State23);
    std::string cfg;
    ASSERT_EQ(c.ReadCfg(false, cfg), 0);
    EXPECT_NE(cfg.find(k.Trig), std::string::npos);
    if (std::string(k.Language) == "English") {
      // A translated tree must hold no Polish remains; the two fragments are looked for only in
      // the English row.
      EXPECT_EQ(cfg.find("Załącz"), std::string::npos);
      EXPECT_EQ(cfg.find("od pobudzenia"), std::string::npos);
    }
  }
}

TEST_F(PlxLinkTest, DeviceInformation) {
  std::string none;
  EXPECT_EQ(Connect("Plx1").GetDevInfo(none), 5);
  plx::TPlxCmmDevice& c = Opened();
  Dev->SetNameBytes("GPZ-7 pole 2");
  std::string xml;
  ASSERT_EQ(c.GetDevInfo(xml), 0);
  auto tree = LoadReply<TXStatusItemList>(xml);
  // The reply's type attribute is "Plx-1", while the item below shows the type name used for
  // opening, "Plx1".
  EXPECT_EQ(tree->DevType(), "Plx-1");
  EXPECT_EQ(tree->DevId(), "NS1234");
  ASSERT_EQ(tree->ChildCount(), 2u);
  const TXStatusItemList* mainG = tree->GetGroup(0);
  EXPECT_EQ(mainG->XName(), "MAIN");
  ASSERT_EQ(mainG->ChildCount(), 2u);
  EXPECT_EQ(mainG->GetItem(0)->InfoName, "Typ urządzenia");
  EXPECT_EQ(mainG->GetItem(0)->INfoValue, "Plx1");
  // The hyphen shows as a blank too, and the twelve bytes set come back as sixteen characters,
  // padded with blanks.
  EXPECT_EQ(mainG->GetItem(1)->INfoValue, "GPZ 7      2    ");  // lower-case letters show as blanks
  const TXStatusItemList* soft = tree->GetGroup(1);
  ASSERT_EQ(soft->ChildCount(), 2u);
  EXPECT_EQ(soft->GetItem(0)->InfoName, "HOST-START");
  // The revision is printed with three digits, so revision 2 of version 1 reads 1.002 and not 1.2.
  EXPECT_EQ(soft->GetItem(0)->INfoValue, "1.002 (2009.10.22 19:17:43.000)");
  EXPECT_EQ(soft->GetItem(1)->InfoName, "HOST-MAIN");
  EXPECT_EQ(soft->GetItem(1)->INfoValue, "3.045 (2009.10.22 19:17:43.000)");

  // GetVersions gives no answer at all in this case, whereas GetDevInfo returns the failure code
  // and still fills in its document, so a caller may find text beside a code other than 0.
  Dev->SetFailReadAt(sim::PlxSimDevice::VerMainAdr);
  xml.clear();
  EXPECT_NE(c.GetDevInfo(xml), 0);
  EXPECT_EQ(LoadReply<TXStatusItemList>(xml)->ChildCount(), 1u);  // answered, without the software group
}

// The device's memory keeps the hyphen, upper-cased and padded to 16 bytes; only reading turns it
// into a blank. A name with a hyphen therefore does not read back as it was written.
TEST_F(PlxLinkTest, NameWrittenUpperCasedAndReadBack) {
  plx::TPlxCmmDevice& c = Opened();
  ASSERT_EQ(c.WriteName("pole-12"), 0);
  EXPECT_EQ(Dev->NameBytes(), "POLE-12         ");
  std::string name;
  ASSERT_EQ(c.ReadName(name), 0);
  EXPECT_EQ(name, "POLE 12         ");
}

TEST_F(PlxLinkTest, RecorderStartAndPickupClear) {
  plx::TPlxCmmDevice& c = Opened();
  // Kept for comparison, since starting a recording has to alter these bytes.
  const auto before = Dev->ChangeBytes();
  EXPECT_EQ(c.StartRecorder(), 0);
  EXPECT_EQ(Dev->RecordsStarted(), 1);
  EXPECT_NE(Dev->ChangeBytes(), before);

  // Bits 4 and 1 are set; clearing the pickup may drop only bit 1, which leaves 0x10.
  Dev->SetStatus(0x12);
  EXPECT_EQ(c.ClearPickup(), 0);
  EXPECT_EQ(Dev->PickupClears(), 1);
  EXPECT_EQ(Dev->Status(), 0x10);

  // Descriptor version 1 knows no pickup clearing: 120 and nothing written.
  Dev->SetDescrVersion(1);
  // The driver takes the descriptor from the device when it opens, so the changed version counts
  // only after another opening.
  plx::TPlxCmmDevice& old = Opened();
  Dev->ClearAccesses();
  EXPECT_EQ(old.ClearPickup(), 120);
  EXPECT_TRUE(Dev->Accesses().empty());
  EXPECT_EQ(Dev->PickupClears(), 1);
}

TEST_F(PlxLinkTest, ReadyFlagTimeOuts) {
  plx::TPlxCmmDevice& c = Opened();
  // Flag 32 never raised: the settings read waits its 4000 ms and gives 1.
  Dev->SetFlagStaysZero(32);
  plx::TSettingsImage img{};
  uint32_t start = Clock.Now;
  EXPECT_EQ(c.ReadSettings(img), 1);
  EXPECT_GT(Clock.Now - start, 4000u);
  EXPECT_LE(Clock.Now - start, 4020u);
  // Flag 41 never raised after a write: 5000 ms.
  Dev->SetFlagStaysZero(41);
  // The failed read above gave no usable image, so the write gets the device's own.
  img = Dev->Image();
  start = Clock.Now;
  EXPECT_EQ(c.WriteSettings(img), 1);
  EXPECT_GT(Clock.Now - start, 5000u);
  EXPECT_LE(Clock.Now - start, 5020u);
}
