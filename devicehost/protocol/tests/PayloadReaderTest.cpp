/*
 * Checks that XML replies turn into typed objects, and back into text, without loss. LoadReply
 * builds the object for the expected root element; attribute values it cannot convert go to a
 * message callback and the rest still loads, while a broken structure raises EReplyFormat. The
 * fixture runs the Init functions before each test and gathers messages in Messages, which grows
 * with every Load, so tests that count them clear it between loads. Stored golden replies must
 * save back unchanged, and small inline documents cover the edge cases. The final test holds the
 * item-by-item readers to the result of loading the whole list.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "HxStrUtils.h"
#include "ProtocolTestSupport.h"
#include "PublicCommands.h"
#include "Language.h"
#include "ReplyDocument.h"
#include "SettingsTools.h"
#include "VkBase.h"
#include "XmlTools.h"

using namespace corvanta;
using namespace corvanta::prototest;

namespace {

std::string Golden(const std::string& name) { return ReadFile(std::string(CORVANTA_TEST_DATA) + "/golden/" + name); }

TDateTime T(const char* text) { return HxStrToDateTime(text); }

// GoogleTest creates a new fixture object for each test, so Messages starts out empty. FReg and
// FDict, being members, exist before SetUp runs and are destroyed after the test body has
// finished.
class PayloadReader : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitVkBase();
    InitSettingsTools();
    InitPublicCommands();
    InitXmlTools();
  }
  template <class T>
  std::unique_ptr<T> Load(const std::string& text) {
    // The callback appends and never clears, so messages from several loads within one test add
    // up.
    return LoadReply<T>(text, [this](const std::string& m) { Messages.push_back(m); });
  }
  // Loads a golden reply, lets Check look at it, and saves it back unchanged.
  template <class T, class F>
  void GoldenRoundTrip(const std::string& name, F Check) {
    SCOPED_TRACE(name);
    const std::string text = Golden(name);
    // An empty text would make Load throw EReplyFormat; stopping here names the golden file
    // instead. The assertion leaves this helper only, so the remaining golden replies are still
    // checked.
    ASSERT_FALSE(text.empty());
    auto obj = Load<T>(text);
    EXPECT_TRUE(Messages.empty());
    Check(*obj);
    // The comparison is byte for byte, so a golden file must have exactly the layout and line ends
    // that saving produces.
    EXPECT_EQ(Saved(*obj), text);
  }
  TScopedRegNodeList FReg;
  TScopedDictionary FDict;
  // Conversion errors in the order they were reported.
  std::vector<std::string> Messages;
};

}  // namespace

TEST_F(PayloadReader, GoldenReplies) {
  GoldenRoundTrip<TRecorderInfoList>("rzk_info_list.xml", [](TRecorderInfoList& l) {
    EXPECT_EQ(l.DevType(), "MRLN");
    EXPECT_EQ(l.DevId(), "MR-0042");
    EXPECT_EQ(l.RecorderName, "C1");
    EXPECT_FALSE(l.ArchiwMode);
    ASSERT_EQ(l.ChildCount(), 2u);
    TRecorderInfoItem* a = l.GetItem(0);
    EXPECT_EQ(a->RmtName, "\\A\\R0001.CFG");
    EXPECT_EQ(a->StartTime, T("2026.11.30 23:59:58.125"));
    EXPECT_TRUE(a->Ack);
    EXPECT_EQ(a->Reason, "Próg U1 > 110%");
    EXPECT_EQ(a->FileSize, 123456);
    EXPECT_EQ(a->TimeRej, 2.5);
    EXPECT_FALSE(a->TestMode);
    EXPECT_TRUE(l.GetItem(1)->TestMode);
    EXPECT_EQ(l.GetItem(1)->AckTime, 0);
    EXPECT_EQ(l.GetItem(1)->ReasonCode, -1);
    // Find matches the ID together with the test mode and returns null when no item has both.
    EXPECT_EQ(l.Find(1, true), l.GetItem(1));
    EXPECT_EQ(l.Find(2, false), nullptr);
  });
  GoldenRoundTrip<TRecorderArchiwFolderList>("rzk_arch_folder_list.xml", [](TRecorderArchiwFolderList& l) {
    EXPECT_EQ(l.RecorderName, "C1");
    EXPECT_EQ(l.GetItem(0)->Path, "\\ARCH\\2026_12_01");
    EXPECT_EQ(l.GetItem(0)->Caption, "1 grudnia 2026");
  });
  GoldenRoundTrip<TXVerInfoList>("ver_info_list.xml", [](TXVerInfoList& l) {
    EXPECT_EQ(l.Language(), "Polski");
    EXPECT_EQ(l.GetItem(0)->XName(), "FIRMWARE");
    EXPECT_EQ(l.GetItem(0)->Rev, 12);
    // AgreeExist tells whether the reply carried the attribute at all, which keeps a missing
    // answer apart from a negative one.
    EXPECT_TRUE(l.GetItem(0)->AgreeExist && l.GetItem(0)->AgreeFlag);
    EXPECT_FALSE(l.GetItem(1)->AgreeExist);
    EXPECT_EQ(l.GetItem(1)->ReleaseTm, 0);
  });
  GoldenRoundTrip<TXStatusItemList>("status_list.xml", [](TXStatusItemList& l) {
    EXPECT_EQ(l.GetDescryp(), "Stan urządzenia");
    // Items and groups share one index range, so callers ask IsItem or IsGroup before using the
    // typed getter. Past the end both answer false, and GetItem on a group throws.
    EXPECT_TRUE(l.IsItem(0));
    EXPECT_FALSE(l.GetItem(0)->IsColour());
    EXPECT_TRUE(l.GetItem(1)->IsColour());
    EXPECT_EQ(l.GetItem(1)->GetColour(), 255);
    EXPECT_TRUE(l.IsGroup(2));
    EXPECT_FALSE(l.IsItem(2));
    EXPECT_EQ(l.GetGroup(2)->XName(), "DISK");
    EXPECT_EQ(l.GetGroup(2)->GetDescryp(), "Dysk");
    EXPECT_EQ(l.GetGroup(2)->GetItem(0)->INfoValue, "1.2 GB");
    EXPECT_FALSE(l.IsItem(5));
    EXPECT_FALSE(l.IsGroup(5));
    EXPECT_THROW(l.GetItem(2), Exception);
  });
  GoldenRoundTrip<TXMeasureItemList>("meas_list.xml", [](TXMeasureItemList& l) {
    EXPECT_EQ(l.GetItem(0)->GetMType(), 2);
    EXPECT_EQ(l.GetItem(0)->Descr, "Napięcie L1");
    EXPECT_EQ(l.GetItem(1)->GetMType(), 0);
  });
  GoldenRoundTrip<TXEventList>("events_list.xml", [](TXEventList& l) {
    EXPECT_EQ(l.GetItem(0)->ID(), 17);
    EXPECT_EQ(l.GetItem(0)->Time, T("2026.12.01 07:00:01.250"));
    EXPECT_EQ(l.GetItem(1)->Text, "");
  });
  GoldenRoundTrip<TXEvDefList>("evdef_list.xml", [](TXEvDefList& l) {
    // Event numbers may be negative, so -3 cannot serve as a "not found" value; a miss is a null
    // pointer.
    EXPECT_EQ(l.FindEv(-3), l.GetItem(0));
    EXPECT_EQ(l.FindEv(5), l.GetItem(1));
    EXPECT_EQ(l.FindEv(6), nullptr);
    EXPECT_EQ(l.GetItem(0)->Txt, "Błąd zasilania");
  });
  GoldenRoundTrip<TXDevDefList>("dev_def_list.xml", [](TXDevDefList& l) {
    EXPECT_EQ(l.GetItem(0)->XName(), "MRLN");
    EXPECT_EQ(l.GetItem(0)->Descr(), "Rejestrator Mrln");
    EXPECT_FALSE(l.GetItem(0)->Hidden());
    EXPECT_TRUE(l.GetItem(1)->Hidden());
    EXPECT_EQ(l.GetItem(1)->Descr(), "");
  });
  GoldenRoundTrip<TXNameValueList>("namevals.xml", [](TXNameValueList& l) {
    ASSERT_EQ(l.ChildCount(), 4u);
    EXPECT_EQ(l.GetItem(1)->Value, "1");
    EXPECT_EQ(l.GetItem(3)->Descr, "opis");
  });
  GoldenRoundTrip<TXWorkList>("work_list.xml", [](TXWorkList& l) {
    EXPECT_EQ(l.GetItem(0)->ActId, 7);
    // 4000000000 does not fit a signed 32-bit integer, so the tick fields have to stay unsigned.
    EXPECT_EQ(l.GetItem(0)->PutToQueTime, 4000000000u);
    // The stored command keeps its own escapes: reading the XML leaves /2C alone, and only the
    // command parser decodes it.
    EXPECT_EQ(l.GetItem(0)->InpStr, "REC_READ=C1,\\A\\R1.CFG,\"a/2Cb\"");
    EXPECT_EQ(l.FindWork(8), l.GetItem(1));
    EXPECT_EQ(l.FindWork(9), nullptr);
  });
  GoldenRoundTrip<TXCmmDescr>("cmm_descr.xml", [](TXCmmDescr& d) {
    ASSERT_NE(d.GetCmmInfo(), nullptr);
    EXPECT_EQ(d.GetCmmInfo()->Sign, "OTCP");
    EXPECT_EQ(d.GetCmmInfo()->CmmType, "TCP");
    ASSERT_NE(d.GetCfgParams(), nullptr);
    EXPECT_EQ(d.GetDevStr(), "OTCP;192.168.1.100;8040");
    EXPECT_EQ(d.GetDefaultDevStr(), "OTCP;192.168.1.100;8040");
  });
}

TEST_F(PayloadReader, RecordingTestModeFollowsTheRemoteName) {
  // The three items share ID 5, so Find can be told apart by test mode alone. The first two carry
  // a TESTMODE that contradicts their path, and the path wins: TEST in it gives true despite "0",
  // and its absence gives false despite "1".
  auto l = Load<TRecorderInfoList>(Doc(
      "<RZK_INFO_LIST>\r\n"
      "  <RZK_INFO_ITEM ID=\"5\" RMT_NAME=\"\\A\\TEST\\R0001.CFG\" TESTMODE=\"0\"/>\r\n"
      "  <RZK_INFO_ITEM ID=\"5\" RMT_NAME=\"\\A\\R0001.CFG\" TESTMODE=\"1\" ACK=\"yes\" START_TIME=\"garbage\"/>\r\n"
      "  <RZK_INFO_ITEM ID=\"5\" RMT_NAME=\"\\A\\test\\R0002.CFG\" ACK=\"TAK\"/>\r\n"
      "</RZK_INFO_LIST>\r\n"));
  EXPECT_TRUE(Messages.empty());
  EXPECT_TRUE(l->GetItem(0)->TestMode);
  EXPECT_FALSE(l->GetItem(1)->TestMode);
  EXPECT_TRUE(l->GetItem(1)->Ack);
  // An unreadable time becomes 0 without a message, as the empty Messages above shows; a bad
  // integer is reported.
  EXPECT_EQ(l->GetItem(1)->StartTime, 0);
  EXPECT_FALSE(l->GetItem(2)->TestMode);  // case-sensitive
  EXPECT_TRUE(l->GetItem(2)->Ack);
  // Items 1 and 2 both match, and the first one in list order is returned.
  EXPECT_EQ(l->Find(5, false), l->GetItem(1));
  EXPECT_EQ(l->Find(5, true), l->GetItem(0));
}

TEST_F(PayloadReader, ConversionErrorsAreReportedAndTheRestLoads) {
  auto l = Load<TRecorderInfoList>(Doc(
      "<RZK_INFO_LIST REC_NAME=\"C2\">\r\n"
      "  <RZK_INFO_ITEM ID=\"x5\" FILE_SIZE=\"12\" PRIORITY=\"1.5\" REASON=\"r\"/>\r\n"
      "</RZK_INFO_LIST>\r\n"));
  // One message for "x5" and one for "1.5", neither being an integer. Those two fields stay 0,
  // while the other attributes of the same item are still read.
  EXPECT_EQ(Messages.size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  for (const std::string& m : Messages) EXPECT_EQ(m.rfind("ExecAttrib error : ", 0), 0u) << m;
  EXPECT_EQ(l->RecorderName, "C2");
  EXPECT_EQ(l->GetItem(0)->ID, 0);
  EXPECT_EQ(l->GetItem(0)->FileSize, 12);
  EXPECT_EQ(l->GetItem(0)->Priority, 0);
  EXPECT_EQ(l->GetItem(0)->Reason, "r");

  Messages.clear();
  auto v = Load<TXVerInfoList>(Doc(
      "<VER_INFO_LIST>\r\n"
      "  <VER_INFO_ITEM NAME=\"A\" VER=\"1\" REV=\"2\" AGREE=\"yes\"/>\r\n"
      "  <VER_INFO_ITEM NAME=\"B\" VER=\"1\" REV=\"2\" AGREE=\"perhaps\"/>\r\n"
      "  <VER_INFO_ITEM NAME=\"C\" VER=\"1\" REV=\"2\" TIME=\"0\"/>\r\n"
      "</VER_INFO_LIST>\r\n"));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_TRUE(v->GetItem(0)->AgreeExist && v->GetItem(0)->AgreeFlag);
  // An AGREE value that cannot be understood still counts as present, with its flag left false.
  EXPECT_TRUE(v->GetItem(1)->AgreeExist);
  EXPECT_FALSE(v->GetItem(1)->AgreeFlag);
  // A time of zero means no time, so the attribute is left out when the item is saved.
  EXPECT_EQ(Saved(*v->GetItem(2)).find("TIME"), std::string::npos);
  // The two positions agree when the first AGREE in the text is directly followed by ="1", which
  // shows that "yes" is saved in the normal form.
  EXPECT_EQ(Saved(*v->GetItem(0)).find("AGREE=\"1\""), Saved(*v->GetItem(0)).find("AGREE"));

  // Accessors outside a load raise the conversion error to the caller.
  Messages.clear();
  auto s = Load<TXStatusItemList>(Doc("<STATUS_LIST><STATUS_ITEM COLOUR=\"blue\"/></STATUS_LIST>"));
  // IsColour looks just for the attribute's presence. The text is converted when GetColour is
  // called, and by then no load is running that could collect the error, so it reaches the caller.
  EXPECT_TRUE(s->GetItem(0)->IsColour());
  EXPECT_THROW(s->GetItem(0)->GetColour(), Exception);
  auto e = Load<TXEventList>(Doc("<EVENTS_LIST><EVENTS_ITEM NAME=\"x\"/><EVENTS_ITEM/></EVENTS_LIST>"));
  // The ID is read from NAME, and both a non-numeric and a missing NAME raise an error instead of
  // passing for number 0.
  EXPECT_THROW(e->GetItem(0)->ID(), Exception);
  EXPECT_THROW(e->GetItem(1)->ID(), Exception);
}

TEST_F(PayloadReader, MeasurementTypesAndWorkTicks) {
  auto m = Load<TXMeasureItemList>(Doc(
      "<MEAS_LIST><MEAS_ITEM NAME=\"a\" MTYPE=\"float\" VALUE=\"1\"/><MEAS_ITEM MTYPE=\"BOOL\"/></MEAS_LIST>"));
  // An unknown type word reads as 0 and is saved as an empty MTYPE, so the original word does not
  // survive a load and save.
  EXPECT_EQ(m->GetItem(0)->GetMType(), 0);
  EXPECT_NE(Saved(*m->GetItem(0)).find("MTYPE=\"\""), std::string::npos);
  EXPECT_EQ(m->GetItem(1)->GetMType(), 3);

  auto w = Load<TXWorkList>(Doc(
      "<WORK_LIST><WORK_ITEM NAME=\"3\" WORK=\"true\" QUEUE_IN_TM=\"4294967295\" START_WRK_TM=\"4294967296\"/>"
      "</WORK_LIST>"));
  // 4294967295 is the largest 32-bit value and loads. The next number up causes the one message
  // and leaves StartWorkTime at 0.
  EXPECT_EQ(Messages.size(), 1u);  // beyond 32 bits
  EXPECT_TRUE(w->GetItem(0)->WorkFlag);
  EXPECT_EQ(w->GetItem(0)->PutToQueTime, 4294967295u);
  EXPECT_EQ(w->GetItem(0)->StartWorkTime, 0u);
}

TEST_F(PayloadReader, ConnectionStrings) {
  auto d = Load<TXCmmDescr>(Doc(
      "<CMM_DESCR>\r\n"
      "  <CMM_INFO TYPE=\"TCP\" DESCR=\"Port TCP\" SIGN=\"OTCP\"/>\r\n"
      "  <GROUP>\r\n"
      "    <ITEM DESCR=\"IP\" TYPE=\"IP\" DEFVALUE=\"192.168.1.100\" VALUE=\"ALPHA\"/>\r\n"
      "    <ITEM DESCR=\"Port TCP\" TYPE=\"INT\" DEFVALUE=\"8040\"/>\r\n"
      "  </GROUP>\r\n"
      "</CMM_DESCR>\r\n"));
  // The string is the SIGN followed by one field per item, joined with semicolons. An item gives
  // its VALUE, or its DEFVALUE when it has none: the first has ALPHA, the second falls back to
  // 8040.
  EXPECT_EQ(d->GetDevStr(), "OTCP;ALPHA;8040");
  EXPECT_EQ(d->GetDefaultDevStr(), "OTCP;192.168.1.100;8040");

  EXPECT_TRUE(d->SetDevStr("OTCP;BETA"));
  EXPECT_EQ(d->GetDevStr(), "OTCP;BETA;8040");
  EXPECT_TRUE(d->SetDevStr("OTCP;10.0.0.7;9000"));
  EXPECT_EQ(d->GetDevStr(), "OTCP;10.0.0.7;9000");
  EXPECT_TRUE(d->SetDevStr("OTCP;BETA"));  // a missing field takes the default
  // The port returns to 8040 and not to the 9000 set just before, so the result depends on the
  // given string and not on earlier calls.
  EXPECT_EQ(d->GetDevStr(), "OTCP;BETA;8040");
  // An empty field keeps its place, so the port stays the port.
  EXPECT_TRUE(d->SetDevStr("OTCP;;8041"));
  EXPECT_EQ(d->GetDevStr(), "OTCP;;8041");
  EXPECT_TRUE(d->SetDevStr(d->GetDevStr()));
  EXPECT_EQ(d->GetDevStr(), "OTCP;;8041");

  // The sign is compared first and case-sensitively. A refused string changes nothing, which the
  // unchanged OTCP;;8041 below confirms.
  EXPECT_FALSE(d->SetDevStr("XYZ;1;2"));
  EXPECT_FALSE(d->SetDevStr(""));
  EXPECT_FALSE(d->SetDevStr("otcp;1;2"));
  EXPECT_EQ(d->GetDevStr(), "OTCP;;8041");

  // The values set travel with the saved description.
  EXPECT_EQ(Load<TXCmmDescr>(Saved(*d))->GetDevStr(), "OTCP;;8041");

  // A field belongs to a child by its index among all children of the group.
  auto mixed = Load<TXCmmDescr>(Doc(
      "<CMM_DESCR><CMM_INFO SIGN=\"S\"/><GROUP>"
      "<ITEM DEFVALUE=\"a\"/><GROUP NAME=\"SUB\"/><ITEM DEFVALUE=\"c\"/>"
      "</GROUP></CMM_DESCR>"));
  // The nested group at index 1 gives no field, so the text goes straight from a to c.
  EXPECT_EQ(mixed->GetDevStr(), "S;a;c");
  // Field 1 goes to index 0, field 2 falls on the nested group and is dropped, and field 3 goes to
  // index 2, leaving S;1;3.
  EXPECT_TRUE(mixed->SetDevStr("S;1;2;3"));
  EXPECT_EQ(mixed->GetDevStr(), "S;1;3");

  // A child named "KEY=" is the field "KEY=value" after the others, wherever it stands and
  // only when it is not its default; a field no child takes is no parameter.
  auto keyed = Load<TXCmmDescr>(Doc(
      "<CMM_DESCR><CMM_INFO SIGN=\"OTCP\"/><GROUP>"
      "<ITEM DEFVALUE=\"1.2.3.4\"/><ITEM DEFVALUE=\"8040\"/><ITEM NAME=\"FTP=\" TYPE=\"INT\" DEFVALUE=\"21\"/>"
      "</GROUP></CMM_DESCR>"));
  const struct {
    std::string In, Out;
  } keyedCases[] = {
      {"OTCP;9.9.9.9;15311", "OTCP;9.9.9.9;15311"},
      {"OTCP;9.9.9.9;15311;FTP=40317", "OTCP;9.9.9.9;15311;FTP=40317"},
      {"OTCP;9.9.9.9;15311;x=1;ftp=40318", "OTCP;9.9.9.9;15311;FTP=40318"},
      {"OTCP;9.9.9.9;15311;FTP=21", "OTCP;9.9.9.9;15311"},
      {"OTCP;9.9.9.9", "OTCP;9.9.9.9;8040"},
  };
  // All cases run on the same object, so they also show that nothing carries over: the FTP value
  // 40318 is gone in the next case, and the last one gets the default port back. In the third case
  // x=1 matches no child, and ftp is matched in any case but written with the child's own
  // spelling.
  for (const auto& c : keyedCases) {
    EXPECT_TRUE(keyed->SetDevStr(c.In)) << c.In;
    EXPECT_EQ(keyed->GetDevStr(), c.Out) << c.In;
  }
  // The FTP= child is left out of this count because it is found by its key and not by its place.
  EXPECT_EQ(keyed->PositionalCount(), 2u);
  EXPECT_NE(keyed->KeyedItemOf("Ftp=1"), nullptr);
  // The key has to match up to and including its "=", so a longer name with the same beginning is
  // not taken.
  EXPECT_EQ(keyed->KeyedItemOf("FTPX=1"), nullptr);
  EXPECT_EQ(keyed->GetDefaultDevStr(), "OTCP;1.2.3.4;8040");

  auto incomplete = Load<TXCmmDescr>(Doc("<CMM_DESCR><CMM_INFO SIGN=\"OTCP\"/></CMM_DESCR>"));
  // Without the GROUP of parameters there is nothing to build from: both getters return an empty
  // string and setting is refused, even though the sign matches.
  EXPECT_EQ(incomplete->GetDevStr(), "");
  EXPECT_EQ(incomplete->GetDefaultDevStr(), "");
  EXPECT_FALSE(incomplete->SetDevStr("OTCP;1"));

  // The module's own text (no byte-order mark, no encoding) loads too.
  auto module = Load<TXCmmDescr>(
      "<?xml version=\"1.0\" standalone=\"yes\"?>"
      "<CMM_DESCR><CMM_INFO TYPE=\"RS\" DESCR=\"Port RS\" SIGN=\"MCOM\"/><GROUP>"
      "<ITEM NAME=\"COM\" TYPE=\"COM_NR\" DEFVALUE=\"1\"/><ITEM NAME=\"DEV_NR\" TYPE=\"INT\" DEFVALUE=\"1\"/>"
      "</GROUP></CMM_DESCR>");
  EXPECT_EQ(module->GetDevStr(), "MCOM;1;1");
}

TEST_F(PayloadReader, MalformedRepliesGiveAClearError) {
  // The second field is a fragment to look for in the error text, so the rest of the message can
  // change freely. A closing tag that does not fit its opening tag is reported as an element left
  // open, and root names are compared case-sensitively.
  const struct {
    std::string text;
    std::string what;
  } cases[] = {
      {"", "Empty reply"},
      {Doc("<RZK_INFO_LIST><RZK_INFO_ITEM ID=\"1\"/>"), "ends inside an open element"},
      {Doc("<RZK_INFO_LIST><RZK_INFO_ITEM></RZK_INFO_LIST>"), "ends inside an open element"},
      {Doc("<RZK_INFO_LIST></RZK_INFO_ITEM>"), "ends inside an open element"},
      {Doc("<RZK_INFO_LIST/>\r\n<EVENTS_LIST/>\r\n"), "not a well-formed"},
      {Doc("<EVENTS_LIST/>\r\n"), "Reply holds EVENTS_LIST, RZK_INFO_LIST expected"},
      {Doc("<rzk_info_list/>\r\n"), "Reply holds rzk_info_list, RZK_INFO_LIST expected"},
      {"Nieznana komenda.", "not a well-formed"},
      {Doc(""), "holds no element"},
  };
  for (const auto& c : cases) {
    try {
      Load<TRecorderInfoList>(c.text);
      // Reached when a bad reply loads after all. An exception of another type is not caught here
      // and fails the test as well.
      ADD_FAILURE() << "loaded: " << c.text;
    } catch (const EReplyFormat& e) {
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << c.text << ": " << e.what();
    }
  }
  // A child of another kind is refused when asked for, not misread.
  auto l = Load<TRecorderInfoList>(Doc("<RZK_INFO_LIST><FOREIGN/></RZK_INFO_LIST>"));
  // A foreign child does not stop the load; the error comes when it is fetched as a recording. An
  // index past the end throws too, and so does Find when it meets the foreign child, instead of
  // returning null.
  EXPECT_THROW(l->GetItem(0), Exception);
  EXPECT_THROW(l->GetItem(1), Exception);
  EXPECT_THROW(l->Find(1, false), Exception);
}

// Damaged replies either load or give EReplyFormat; nothing else escapes.
TEST_F(PayloadReader, DamagedGoldenReplies) {
  std::mt19937 rng(11);
  for (const char* name : {"rzk_info_list.xml", "status_list.xml", "work_list.xml", "cmm_descr.xml"}) {
    const std::string text = Golden(name);
    for (int round = 0; round < 300; ++round) {
      std::string damaged = text;
      const int cuts = std::uniform_int_distribution<int>(1, 4)(rng);
      // The text may become empty part way through. The check ends the loop then, because size() -
      // 1 would wrap around to a huge number.
      for (int i = 0; i < cuts && !damaged.empty(); ++i) {
        const size_t at = std::uniform_int_distribution<size_t>(0, damaged.size() - 1)(rng);
        // Three kinds of damage: a removed stretch of up to 40 bytes, one byte replaced by a
        // character that matters to XML, or the tail cut off. Erasing beyond the end is harmless,
        // as std::string limits the length. The literal holds nine characters, hence the indexes 0
        // to 8.
        switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
          case 0: damaged.erase(at, std::uniform_int_distribution<size_t>(1, 40)(rng)); break;
          case 1: damaged[at] = "<>/=\"&\r x"[std::uniform_int_distribution<int>(0, 8)(rng)]; break;
          default: damaged.resize(at); break;
        }
      }
      try {
        if (std::string(name) == "rzk_info_list.xml") {
          auto l = Load<TRecorderInfoList>(damaged);
          for (size_t i = 0; i < l->ChildCount(); ++i) {
            try {
              // Damage can turn an item into another element. GetItem may refuse it with an
              // Exception, so that is caught per item and the loop goes on.
              l->GetItem(i);
            } catch (const Exception&) {
            }
          }
        } else if (std::string(name) == "status_list.xml") {
          Load<TXStatusItemList>(damaged);
        } else if (std::string(name) == "work_list.xml") {
          Load<TXWorkList>(damaged);
        } else {
          // Building the string is part of the test, since the damage may have removed the sign,
          // the group or some items.
          Load<TXCmmDescr>(damaged)->GetDevStr();
        }
      } catch (const EReplyFormat&) {
      }
    }
  }
}

// A program without the settings unit's start-up still reads module descriptions.
TEST(PayloadReaderStartUp, DescriptionWithoutSettingsStartUp) {
  // A plain TEST, so the fixture's SetUp does not run; just the two Init calls below are made,
  // still with the scoped registration list in place first. LoadReply is also used without a
  // message callback here.
  TScopedRegNodeList reg;
  InitXObject();
  InitXmlTools();
  auto d = LoadReply<TXCmmDescr>(Golden("cmm_descr.xml"));
  EXPECT_EQ(d->GetDefaultDevStr(), "OTCP;192.168.1.100;8040");
  EXPECT_TRUE(d->SetDevStr("OTCP;10.1.1.1;1"));
  EXPECT_EQ(d->GetDevStr(), "OTCP;10.1.1.1;1");
}

// A list read one item at a time gives the same items, in the same order, as the whole
// list, with the list's own fields already read; a reply that fails gives none. A long
// list has its reader hand out the memory of freed items again.
TEST_F(PayloadReader, ListReadItemByItemMatchesTheWholeList) {
  std::string many = "<RZK_INFO_LIST REC_NAME=\"FAULT\">";
  // Reasons run from 0 to 39 characters and change their letter, so leftovers in reused memory
  // would show. Item 27 has 27 times "b", item 40 has none, and every fifth item is marked
  // TESTMODE.
  for (int i = 1; i <= 3000; ++i)
    many += "<RZK_INFO_ITEM ID=\"" + std::to_string(i) + "\" RMT_NAME=\"A:\\R" + std::to_string(i * 7) +
            ".CFG\" REASON=\"" + std::string(size_t(i % 40), char('a' + i % 26)) + "\" FILE_SIZE=\"" +
            std::to_string(i * 13) + "\"" + (i % 5 ? "" : " TESTMODE=\"1\"") + "/>";
  many += "</RZK_INFO_LIST>\r\n";
  const struct {
    const char* Case;
    std::string Text;
    // True when the reply must be refused. In the last case a valid item comes before the bad
    // element name, which shows whether anything is handed out too early.
    bool Fails;
  } cases[] = {
      {"golden", Golden("rzk_info_list.xml"), false},
      {"archive day, a foreign child and a nested one",
       "<RZK_INFO_LIST ARCHIW=\"1\" ARCHIWPATH=\"\\ARCH\\D1\">"
       "<RZK_INFO_ITEM ID=\"7\" RMT_NAME=\"\\A\\TEST\\R7.CFG\" REASON=\"U1&gt;\"/><OTHER ID=\"8\"/>"
       "<RZK_INFO_ITEM ID=\"9\" FILE_SIZE=\"x\"><SUB A=\"1\"/></RZK_INFO_ITEM></RZK_INFO_LIST>\r\n",
       false},
      {"no items", "<RZK_INFO_LIST REC_NAME=\"C3\"/>\r\n", false},
      {"3,000 items", many, false},
      {"cut short", "<RZK_INFO_LIST><RZK_INFO_ITEM ID=\"1\"/><RZK_INFO_ITEM ID=\"2\"", true},
      {"another answer", "<RZK_ARCH_FOLDER_LIST><RZK_INFO_ITEM ID=\"1\"/></RZK_ARCH_FOLDER_LIST>\r\n", true},
      {"bad name late", "<RZK_INFO_LIST><RZK_INFO_ITEM ID=\"1\"/><BAD-NAME/></RZK_INFO_LIST>\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    Messages.clear();
    std::vector<std::string> taken;
    // Copies the fields into one string during the call, because the item's memory may be used
    // again afterwards. Putting the list's own ArchiwPath first proves that the list's attributes
    // are known before the first item arrives.
    auto take = [&](const TRecorderInfoList& l, const TRecorderInfoItem& i) {
      taken.push_back(l.ArchiwPath + "|" + std::to_string(i.ID) + "|" + i.RmtName + "|" + i.Reason + "|" +
                      std::to_string(i.FileSize) + (i.TestMode ? "|T" : ""));
    };
    // A text read in place is its owner's again afterwards, byte for byte, also after a failure.
    std::string lent = c.Text;
    if (c.Fails) {
      // The extra parentheses keep the comma between the template arguments from being read as a
      // macro argument separator.
      EXPECT_THROW((LoadReplyItems<TRecorderInfoList, TRecorderInfoItem>(c.Text, take)), EReplyFormat);
      EXPECT_THROW((LoadReplyItemsInPlace<TRecorderInfoList, TRecorderInfoItem>(lent, take)), EReplyFormat);
      // No item may be passed on from a failing reply, even when valid ones precede the error, so
      // a caller never has to undo a half-read list.
      EXPECT_TRUE(taken.empty());
      EXPECT_EQ(lent, c.Text);
      continue;
    }
    std::vector<std::string> wholeMessages;
    auto whole = Load<TRecorderInfoList>(c.Text);
    // Puts the messages of the full load aside and leaves Messages empty for the item reader.
    wholeMessages.swap(Messages);
    std::vector<std::string> expected;
    // The foreign OTHER element would make GetItem throw, so children are filtered by type first.
    // The item reader is expected to pass over the same ones.
    for (size_t i = 0; i < whole->ChildCount(); ++i)
      if (ChildIs<TRecorderInfoItem>(*whole, i)) take(*whole, *whole->GetItem(i));
    // Keeps the reference result and empties taken in one step, ready for the next reading.
    expected.swap(taken);
    auto list = LoadReplyItems<TRecorderInfoList, TRecorderInfoItem>(
        c.Text, take, [this](const std::string& m) { Messages.push_back(m); });
    EXPECT_EQ(taken, expected);
    // The bad FILE_SIZE in the archive case has to be reported the same way by both readers, in
    // the same order.
    EXPECT_EQ(Messages, wholeMessages);
    // The returned list carries its own attributes but no children, as the items exist just for
    // the callback.
    EXPECT_EQ(list->ChildCount(), 0u);
    taken.clear();
    // Reads from the separate copy, which may be altered during the call, and passes no message
    // callback, so Messages is not touched.
    EXPECT_EQ((LoadReplyItemsInPlace<TRecorderInfoList, TRecorderInfoItem>(lent, take))->ChildCount(), 0u);
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(lent, c.Text);
    EXPECT_EQ(list->RecorderName, whole->RecorderName);
    EXPECT_EQ(list->ArchiwMode, whole->ArchiwMode);
  }
}
