// Every reply document a driver builds: the text matches the golden file that the
// host's reader tests load too, and reading the text gives the same objects back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "HxStrUtils.h"
#include "PublicCommands.h"
#include "ReplyDocument.h"
#include "XmlTools.h"

using namespace corvanta;

namespace {

// Takes text in the form "2026.11.30 23:59:58.125": year first, with milliseconds after the point.
TDateTime T(const char* text) { return HxStrToDateTime(text); }

// Binary mode keeps every byte, line ends included, since Reply() compares the whole text. A file
// that cannot be opened gives an empty string here, and Reply() turns that into a failure naming
// the file.
std::string ReadFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Fields of each class, for comparing objects.
auto Fields(const TCRV3ServiceDefItem& i) {
  // Only what stands in the tuple is compared. A field added to the class but not here could be
  // lost in reading without the object comparison noticing it.
  return std::make_tuple(i.CommandName(), i.Permission, i.CRV3ServiceType, i.Caption, i.Confirmate,
                         i.EnableIfNoConnect, i.ServiceModeReq, i.FileName, i.RmtFileName, i.ContenerName, i.CfgName,
                         i.SvtCmdFormatStr, i.InputMsgTxt, i.ForceIniFileFormat, i.DontSendRecive, i.ZipFile);
}
auto Fields(const TCRV3ContenerDef& c) {
  return std::make_tuple(c.ContenerName(), c.ContenerType, c.Caption, c.DelActName, c.AckActName, c.ReadFileActName,
                         c.IsRecStateMode, c.CanDelAll, c.CanAckAll, c.CanDisable, c.CanTest, c.ArchiwExists);
}
auto Fields(const TCRV3StatusItemDef& s) {
  return std::make_tuple(s.XName(), s.StatusItemType, s.Caption, s.ColorON, s.ColorOFF, s.Width);
}
auto Header(const TYObject& y) {
  // The four Use flags are compared beside their values, so a flag lost in reading fails even
  // where the value itself came back right.
  return std::make_tuple(y.XName(), y.DevType(), y.DevId(), y.RdTime(), y.Language(), y.UseDevType(), y.UseDevID(),
                         y.UseRdTime(), y.UseLanguage());
}
auto Fields(const TRecorderInfoItem& i) {
  return std::make_tuple(i.ID, i.RmtName, i.PcFileName, i.StartTime, i.WzwTime, i.Ack, i.AckTime, i.Reason,
                         i.ReasonCode, i.FileSize, i.TimeRej, i.Priority, i.TestMode);
}
auto Fields(const TRecorderArchiwFolderItem& i) { return std::make_tuple(i.Path, i.Caption); }
auto Fields(const TXVerInfo& v) {
  return std::make_tuple(v.XName(), v.Ver, v.Rev, v.ReleaseTm, v.AgreeExist, v.AgreeFlag);
}
auto Fields(const TXStatusItem& s) {
  // The colour is asked for only when the item has one, and 0 takes its place otherwise.
  // IsColour() is in the tuple too, so an item without a colour never equals one whose colour is
  // 0.
  return std::make_tuple(s.InfoName, s.INfoValue, s.IsColour(), s.IsColour() ? s.GetColour() : 0);
}
auto Fields(const TXMeasureItem& m) { return std::make_tuple(m.XName(), m.Descr, m.GetMType(), m.MValue); }
auto Fields(const TXEvent& e) { return std::make_tuple(e.ID(), e.Time, e.Code, e.Text); }
auto Fields(const TXEvDef& d) { return std::make_tuple(d.XName(), d.Code(), d.Priority, d.Txt, d.Status); }
auto Fields(const TXDevDef& d) { return std::make_tuple(d.XName(), d.Descr(), d.Hidden()); }
auto Fields(const TXNameValue& n) { return std::make_tuple(n.XName(), n.Value, n.Descr); }
auto Fields(const TXWork& w) {
  // OutStr and StatusStr are left out on purpose: JobQueueSnapshot fills them and expects them not
  // to travel with the reply.
  return std::make_tuple(w.ActId, w.WorkFlag, w.PutToQueTime, w.StartWorkTime, w.Progress, w.InpStr, w.NameTxt);
}

// Items of two lists, compared through their class's fields.
template <class Item, class List>
void ExpectSameItems(const List& built, const List& read) {
  // The loop indexes both lists by the built one's count, so the counts must agree first. The
  // assertion leaves only this function; the calling test goes on after it.
  ASSERT_EQ(built.ChildCount(), read.ChildCount());
  for (size_t i = 0; i < built.ChildCount(); ++i)
    EXPECT_EQ(Fields(*ChildAs<Item>(built, i)), Fields(*ChildAs<Item>(read, i))) << "item " << i;
}

// Walks both trees in step and calls itself for each group, so nested groups are compared to their
// full depth, with their own header and description. Children are matched by position, which makes
// a changed order a failure.
void ExpectSameStatus(const TXStatusItemList& built, const TXStatusItemList& read) {
  EXPECT_EQ(Header(built), Header(read));
  EXPECT_EQ(built.GetDescryp(), read.GetDescryp());
  ASSERT_EQ(built.ChildCount(), read.ChildCount());
  for (size_t i = 0; i < built.ChildCount(); ++i) {
    // The kinds must agree before GetGroup() or GetItem() is dereferenced on both sides below.
    ASSERT_EQ(built.IsGroup(i), read.IsGroup(i));
    if (built.IsGroup(i))
      ExpectSameStatus(*built.GetGroup(i), *read.GetGroup(i));
    else
      EXPECT_EQ(Fields(*built.GetItem(i)), Fields(*read.GetItem(i)));
  }
}

// A test builds a list in memory, passes it through Reply() to get the text and check it against
// the golden file, then through Read() to get a second object, and compares the two. Both checks
// are needed: a field missing from the text but unset in the test shows in neither, while a value
// built wrongly is equal on both sides and shows only against the golden file.
class PayloadRoundTrip : public testing::Test {
protected:
  // Runs for each test after the fixture's members are constructed, so FReg is already in place
  // when the Init calls are made.
  void SetUp() override {
    InitXObject();
    InitPublicCommands();
    InitXmlTools();
  }

  // The reply text of X, compared with the golden file; the text as the reply.
  std::string Reply(TXObject& X, const std::string& golden) {
    TCmdParser p;
    p.SetOutStr(X);
    const std::string expected = ReadFile(std::string(PROTOCOL_TEST_DATA) + "/golden/" + golden);
    // Does not stop the test: with a golden file missing or empty, the comparison below still
    // fails and leaves the reply's text in the temporary folder to look at.
    EXPECT_FALSE(expected.empty()) << golden;
    if (p.OutStr != expected) {
      const std::string actual = testing::TempDir() + golden;
      // The stream is a temporary, so the file is written out and closed by the end of this
      // statement, before the message names it.
      std::ofstream(actual, std::ios::binary) << p.OutStr;
      ADD_FAILURE() << golden << " differs from the reply text; the reply is in " << actual;
    }
    // Returns the text just built, not the golden one, so the reading half is still tested when
    // the two differ.
    return p.OutStr;
  }

  template <class T>
  std::unique_ptr<T> Read(const std::string& text) {
    // The reader's messages are collected instead of lost, and a single one fails the test even if
    // an object came back. Messages is not cleared between calls, so a second Read() in one test
    // would report the first one's messages again.
    auto obj = LoadReply<T>(text, [this](const std::string& m) { Messages.push_back(m); });
    // front() is evaluated only when the check fails, that is when there is at least one message.
    EXPECT_TRUE(Messages.empty()) << Messages.front();
    return obj;
  }

  TScopedRegNodeList FReg;
  std::vector<std::string> Messages;
};

}  // namespace

// Nodes, containers and status items share one child list and are added mixed: node, container,
// node, two status items, container. The reader must give back all six in that order and of the
// same kinds.
TEST_F(PayloadRoundTrip, ServiceDefinition) {
  auto d = NewNode<TCRV3ServiceDef>();
  TCRV3ServiceDefNode* rec = d->AddNode("Rejestrator");
  rec->Add("GETVER", svtSHOWVERSION, "Wersje oprogramowania", prmOPER);
  TCRV3ServiceDefItem* cfg = rec->Add("CFG_EDIT", svtSHOWCFG, "Konfiguracja", prmADMIN);
  // This item and C1 have their flags switched on, while GETVER, EV and the others keep the
  // defaults, so set and unset attributes both pass through the text.
  cfg->Confirmate = cfg->EnableIfNoConnect = cfg->ServiceModeReq = true;
  cfg->FileName = "CFG.set";
  cfg->RmtFileName = "A:\\CFG.XML";
  cfg->ContenerName = "C1";
  cfg->CfgName = "CFG";
  cfg->SvtCmdFormatStr = "CFG,%DEVPATH%CFG.set";
  cfg->InputMsgTxt = "Parametry & opcje";
  cfg->ForceIniFileFormat = cfg->DontSendRecive = cfg->ZipFile = true;
  TCRV3ContenerDef* c1 = d->AddContener("C1", contCOMTRADE);
  c1->Caption = "Rejestracje";
  c1->DelActName = "REC_DELFILE";
  c1->AckActName = "REC_ACK";
  c1->ReadFileActName = "REC_READ";
  c1->IsRecStateMode = c1->CanDelAll = c1->CanAckAll = c1->CanDisable = c1->CanTest = c1->ArchiwExists = true;
  // The quotes and angle brackets here, like the ampersand in InputMsgTxt, are markup characters
  // in XML and must come back as plain text.
  d->AddNode("Serwis")->Add("REC_CLR", svtCOMMAND, "Kasowanie \"wszystkich\" <rejestracji>", prmPRODUC);
  TCRV3StatusItemDef* lamp = d->AddStatusItem("REC", "Rejestracja", sitCLAMP);
  lamp->ColorON = 255;
  lamp->ColorOFF = 0;
  lamp->Width = 40;
  d->AddStatusItem("TIME", "Czas", sitTEXT);
  d->AddContener("EV", contEVENTS)->Caption = "Zdarzenia";

  auto r = Read<TCRV3ServiceDef>(Reply(*d, "service_def.xml"));
  ASSERT_EQ(r->ChildCount(), d->ChildCount());
  for (size_t i = 0; i < d->ChildCount(); ++i) {
    ASSERT_EQ(r->IsNode(i), d->IsNode(i));
    ASSERT_EQ(r->IsContener(i), d->IsContener(i));
    ASSERT_EQ(r->IsStatusItem(i), d->IsStatusItem(i));
    if (d->IsNode(i)) {
      // A node has no Fields() of its own, so its caption is compared here and its items through
      // the list helper.
      EXPECT_EQ(r->FGetNItem(i)->Caption, d->FGetNItem(i)->Caption);
      ExpectSameItems<TCRV3ServiceDefItem>(*d->FGetNItem(i), *r->FGetNItem(i));
    } else if (d->IsContener(i)) {
      EXPECT_EQ(Fields(*r->FGetCItem(i)), Fields(*d->FGetCItem(i)));
    } else {
      EXPECT_EQ(Fields(*r->FGetSItem(i)), Fields(*d->FGetSItem(i)));
    }
  }
}

// Both recordings have ID 1 and differ in remote name and test mode, so a reader that merged items
// by ID would fail on the count. The second leaves its times and local name unset, which checks
// that empty values survive too.
TEST_F(PayloadRoundTrip, RecordingList) {
  auto list = NewNode<TRecorderInfoList>();
  list->FSetDevType("MRLN");
  list->FSetDevId("MR-0042");
  list->FSetRdTime(T("2026.12.01 10:00:00.000"));
  list->RecorderName = "C1";
  TRecorderInfoItem* a = list->AddItem();
  a->ID = 1;
  a->RmtName = "\\A\\R0001.CFG";
  a->PcFileName = "R0001.cfg";
  a->StartTime = T("2026.11.30 23:59:58.125");
  a->WzwTime = T("2026.11.30 23:59:59.000");
  a->Ack = true;
  a->AckTime = T("2026.12.01 08:15:00.500");
  a->Reason = "Próg U1 > 110%";
  a->ReasonCode = 3;
  a->FileSize = 123456;
  // 2.5 here and 0.125 below are exact in binary, so the times can be compared for equality after
  // passing through text.
  a->TimeRej = 2.5;
  a->Priority = 1;
  TRecorderInfoItem* b = list->AddItem();
  b->ID = 1;
  b->RmtName = "\\A\\TEST\\R0001.CFG";
  b->TestMode = true;
  b->ReasonCode = -1;
  b->TimeRej = 0.125;

  auto r = Read<TRecorderInfoList>(Reply(*list, "rzk_info_list.xml"));
  EXPECT_EQ(Header(*r), Header(*list));
  // The archive fields are not set in this test; their defaults must come back as they were.
  EXPECT_EQ(std::tie(r->RecorderName, r->ArchiwMode, r->ArchiwPath),
            std::tie(list->RecorderName, list->ArchiwMode, list->ArchiwPath));
  ExpectSameItems<TRecorderInfoItem>(*list, *r);
}

TEST_F(PayloadRoundTrip, ArchiveFolders) {
  auto list = NewNode<TRecorderArchiwFolderList>();
  list->RecorderName = "C1";
  TRecorderArchiwFolderItem* f = list->AddItem();
  f->Path = "\\ARCH\\2026_12_01";
  f->Caption = "1 grudnia 2026";
  // The second folder has no caption.
  list->AddItem()->Path = "\\ARCH\\2026_12_02";

  auto r = Read<TRecorderArchiwFolderList>(Reply(*list, "rzk_arch_folder_list.xml"));
  EXPECT_EQ(r->RecorderName, "C1");
  ExpectSameItems<TRecorderArchiwFolderItem>(*list, *r);
}

TEST_F(PayloadRoundTrip, Versions) {
  auto list = NewNode<TXVerInfoList>();
  // Of the header only the language is set here; RecordingList covers the device type, number and
  // read time.
  list->FSetLanguage("Polski");
  auto* fw = list->ChildAdd<TXVerInfo>();
  fw->FSetXName("FIRMWARE");
  fw->Ver = 3;
  fw->Rev = 12;
  fw->ReleaseTm = T("2026.06.01 12:00:00.000");
  fw->AgreeExist = fw->AgreeFlag = true;
  auto* boot = list->ChildAdd<TXVerInfo>();
  boot->FSetXName("BOOT");
  boot->Ver = 1;

  auto r = Read<TXVerInfoList>(Reply(*list, "ver_info_list.xml"));
  EXPECT_EQ(Header(*r), Header(*list));
  ExpectSameItems<TXVerInfo>(*list, *r);
}

// Groups stand between plain items, so the order across the two kinds is tested, not just the
// order within each.
TEST_F(PayloadRoundTrip, DeviceInformation) {
  auto list = NewNode<TXStatusItemList>();
  list->SetDescryp("Stan urządzenia");
  list->AddItem("Temperatura", "41.5 °C");
  // Set as a raw attribute and compared through IsColour() and GetColour(), which ties the
  // attribute's name to those methods.
  list->AddItem("Alarm", "Tak")->AttribSet("COLOUR", "255");
  TXStatusItemList* disk = list->AddGroup("DISK", "Dysk");
  disk->AddItem("Wolne", "1.2 GB");
  list->AddItem("Wersja", "3.12");
  // A group whose one item has neither name nor value: it must still be counted as a child.
  list->AddGroup("NET", "Sieć")->AddItem();

  auto r = Read<TXStatusItemList>(Reply(*list, "status_list.xml"));
  ExpectSameStatus(*list, *r);
}

TEST_F(PayloadRoundTrip, Measurements) {
  auto list = NewNode<TXMeasureItemList>();
  auto* u = list->ChildAdd<TXMeasureItem>();
  u->FSetXName("U1");
  u->Descr = "Napięcie L1";
  u->SetMType(2);
  u->MValue = "230.1";
  auto* x = list->ChildAdd<TXMeasureItem>();
  x->FSetXName("X");
  // Values are text, so one that is not a number passes unchanged, and "230.1" is compared without
  // rounding.
  x->MValue = "?";

  auto r = Read<TXMeasureItemList>(Reply(*list, "meas_list.xml"));
  ExpectSameItems<TXMeasureItem>(*list, *r);
}

TEST_F(PayloadRoundTrip, Events) {
  auto list = NewNode<TXEventList>();
  TXEvent* a = list->AddItem();
  a->FSetID(17);
  a->Time = T("2026.12.01 07:00:01.250");
  a->Code = 5;
  a->Text = "Zadziałanie zabezpieczenia";
  // The second event has no time and no text.
  TXEvent* b = list->AddItem();
  b->FSetID(18);
  b->Code = 6;

  auto r = Read<TXEventList>(Reply(*list, "events_list.xml"));
  ExpectSameItems<TXEvent>(*list, *r);
}

TEST_F(PayloadRoundTrip, EventDefinitions) {
  auto list = NewNode<TXEvDefList>();
  TXEvDef* a = list->AddItem();
  a->FSetCode(-3);
  a->Priority = 2;
  a->Txt = "Błąd zasilania";
  a->Status = "ALARM";
  list->AddItem()->FSetCode(5);

  auto r = Read<TXEvDefList>(Reply(*list, "evdef_list.xml"));
  ExpectSameItems<TXEvDef>(*list, *r);
  // Compares pointers: the lookup by a negative code must find the read list's own first item.
  EXPECT_EQ(r->FindEv(-3), r->GetItem(0));
}

// The definitions are filled by attribute name and compared through Descr() and Hidden(); each one
// leaves out an attribute that the other has.
TEST_F(PayloadRoundTrip, DeviceTypes) {
  auto list = NewNode<TXDevDefList>();
  auto* mrln = list->ChildAdd<TXDevDef>();
  mrln->AttribSet("NAME", "MRLN");
  mrln->AttribSet("DESCR", "Rejestrator Mrln");
  auto* srv = list->ChildAdd<TXDevDef>();
  srv->AttribSet("NAME", "MRLN_SRV");
  srv->AttribSet("HIDDEN", "1");

  auto r = Read<TXDevDefList>(Reply(*list, "dev_def_list.xml"));
  ExpectSameItems<TXDevDef>(*list, *r);
}

TEST_F(PayloadRoundTrip, NameValues) {
  auto list = NewNode<TXNameValueList>();
  list->Add("STATE", "RUN");
  list->Add("LOCKED", true);
  // Entries of two, three and one parts. A wrong split would be the same in the built and the read
  // list, so only the golden file can show it.
  list->AddFromString("A:1;B:2:opis;C");

  auto r = Read<TXNameValueList>(Reply(*list, "namevals.xml"));
  ExpectSameItems<TXNameValue>(*list, *r);
}

TEST_F(PayloadRoundTrip, JobQueueSnapshot) {
  auto list = NewNode<TXWorkList>();
  TXWork* w = list->AddItem();
  w->ActId = 7;
  w->WorkFlag = true;
  // Above 2147483647, the largest signed 32-bit number, but below 4294967296: the ticks come back
  // right only if they are read as unsigned.
  w->PutToQueTime = 4000000000u;
  w->StartWorkTime = 4000000500u;
  w->Progress = 42.5;
  // Backslashes, quotes and the sequence /2C must come back literally, not decoded on the way.
  w->InpStr = "REC_READ=C1,\\A\\R1.CFG,\"a/2Cb\"";
  w->NameTxt = "Odczyt rejestracji";
  w->OutStr = "not saved";
  w->StatusStr = "not saved";
  list->AddItem()->ActId = 8;

  auto r = Read<TXWorkList>(Reply(*list, "work_list.xml"));
  ExpectSameItems<TXWork>(*list, *r);
  // Fields() does not cover OutStr, so its absence after reading is checked here.
  EXPECT_EQ(r->GetItem(0)->OutStr, "");
  EXPECT_EQ(r->FindWork(8), r->GetItem(1));
}
