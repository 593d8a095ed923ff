// Reply setters, service-definition builders and payload builders of the drivers.

#include <gtest/gtest.h>

#include <sstream>

#include "PublicCommands.h"
#include "ReplyDocument.h"
#include "XmlTools.h"

using namespace corvanta;

namespace {

// The node has to write at least one "<"; otherwise find gives npos and substr throws, which fails
// the test.
std::string Element(TLhXMLNode& node) {
  std::string s;
  node.SaveToStr(s, false, 0, true);
  return s.substr(s.find('<'));  // without the byte-order mark and the indentation
}

class Builders : public testing::Test {
protected:
  // FReg is a member, so it is constructed before SetUp runs and destroyed after the test: it
  // spans all that is registered here. The set-up is repeated for each test.
  void SetUp() override {
    InitXObject();
    InitPublicCommands();
    InitXmlTools();
  }
  TScopedRegNodeList FReg;
};

}  // namespace

TEST_F(Builders, ReplySetters) {
  TCmdParser p;
  p.SetOutStr(true);
  EXPECT_EQ(p.OutStr, "1");
  p.SetOutStr(false);
  EXPECT_EQ(p.OutStr, "0");
  // Pins that a literal is taken as text. A pointer converts to bool by a standard conversion,
  // which the language ranks above the conversion to string_view.
  p.SetOutStr("text");
  EXPECT_EQ(p.OutStr, "text");
  p.SetOutStr(std::string("Łódź;1"));
  EXPECT_EQ(p.OutStr, "Łódź;1");

  std::istringstream empty;
  p.SetOutStr(empty);
  EXPECT_EQ(p.OutStr, "");
  std::istringstream bytes("abc\r\ndef");
  // Position 4 is the line feed, so a read without rewinding would give only "\ndef".
  bytes.seekg(4);  // rewound first
  p.SetOutStr(bytes);
  EXPECT_EQ(p.OutStr, "abc\r\ndef");

  // The length is passed because the first byte is zero: taken as a C string the text would be
  // empty. The three bytes also cover the lowest and highest value and both kinds of digit.
  std::istringstream bin(std::string("\x00\x7F\xFF", 3));
  bin.seekg(2);
  p.SetOutStrFromBin(bin);
  EXPECT_EQ(p.OutStr, "007FFF");
  std::istringstream noBytes;
  p.SetOutStrFromBin(noBytes);
  EXPECT_EQ(p.OutStr, "");

  auto list = NewNode<TXNameValueList>();
  list->Add("A", "1");
  p.SetOutStr(*list);
  // A node set as the reply is a whole document, with byte-order mark, declaration, CRLF line ends
  // and children indented by two blanks.
  EXPECT_EQ(p.OutStr,
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            "<NAMEVALS>\r\n  <NAMEVAL NAME=\"A\" VALUE=\"1\"/>\r\n</NAMEVALS>\r\n");
}

TEST_F(Builders, ServiceDefinitionDefaults) {
  auto d = NewNode<TCRV3ServiceDef>();
  TCRV3ServiceDefItem* item = d->AddNode("Urządzenie")->Add("GETVER", svtSHOWVERSION, "Wersje", prmOPER);
  EXPECT_EQ(Element(*item),
            "<CRV3_SERV_DEF_ITEM NAME=\"GETVER\" PERMISSION=\"OPER\" CMD_TYPE=\"SHOWVERSION\" CAPTION=\"Wersje\"/>\r\n");
  TCRV3StatusItemDef* lamp = d->AddStatusItem("ALARM", "Alarm", sitSLAMP);
  // A colour nobody set stays NoColour and is not written, as the element expected next shows.
  EXPECT_EQ(lamp->ColorON, NoColour);
  EXPECT_EQ(Element(*lamp), "<CRV3_STATUSITEM_DEF NAME=\"ALARM\" TYPE=\"SLAMP\" CAPTION=\"Alarm\"/>\r\n");
  TCRV3ContenerDef* c = d->AddContener("C1", contCOMTRADE);
  EXPECT_EQ(Element(*c), "<CRV3_CONTENER_DEF NAME=\"C1\" TYPE=\"COMTRADE\" CAPTION=\"\"/>\r\n");
  // A flag set and cleared again leaves no attribute behind.
  c->CanTest = true;
  // The result is dropped on purpose: this save happens with the flag on, so an attribute it left
  // in the node would show up in the next save.
  Element(*c);
  c->CanTest = false;
  EXPECT_EQ(Element(*c), "<CRV3_CONTENER_DEF NAME=\"C1\" TYPE=\"COMTRADE\" CAPTION=\"\"/>\r\n");
  // Appended in the order of the calls; duplicates are not looked for.
  d->AddNode("Urządzenie");
  // Node, lamp, container and the second node with the same caption: four children, at indices 0
  // to 3 as checked below.
  ASSERT_EQ(d->ChildCount(), 4u);
  EXPECT_TRUE(d->IsNode(0) && d->IsStatusItem(1) && d->IsContener(2) && d->IsNode(3));
  item->FSetCommandName("GETVER2");
  EXPECT_EQ(item->CommandName(), "GETVER2");
  // A window's command with its level, an item of the main node.
  TCRV3ServiceDefItem* write = d->AddWindowCommand("CFG_WRITE", prmADMIN);
  // AddWindowCommand takes no configuration name, so it is set by hand; LevelOf is asked for the
  // command and this name together.
  write->CfgName = "CFG";
  EXPECT_EQ(Element(*write),
            "<CRV3_SERV_DEF_ITEM NAME=\"CFG_WRITE\" PERMISSION=\"ADMIN\" CMD_TYPE=\"UNKNOWN\" CAPTION=\"\" "
            "CFGNAME=\"CFG\"/>\r\n");
  EXPECT_TRUE(d->IsItem(4));
  EXPECT_EQ(d->LevelOf("CFG_WRITE", "CFG"), prmADMIN);
}

TEST_F(Builders, NameValuesFromText) {
  // Each case holds a text and the name, value and description expected per entry. They cover an
  // entry without a value, an empty field between two colons, an empty text, and stray semicolons
  // with a fourth field.
  const struct {
    std::string text;
    std::vector<std::tuple<std::string, std::string, std::string>> items;
  } cases[] = {
      {"A:1;B:2:opis;C", {{"A", "1", ""}, {"B", "2", "opis"}}},
      {"A::1", {{"A", "1", ""}}},
      {"", {}},
      {";;X:1:d:extra;", {{"X", "1", "d"}}},
  };
  for (const auto& c : cases) {
    auto list = NewNode<TXNameValueList>();
    list->AddFromString(c.text);
    // A wrong count stops the test here, before the loop asks GetItem for an index that does not
    // exist.
    ASSERT_EQ(list->ChildCount(), c.items.size()) << c.text;
    for (size_t i = 0; i < c.items.size(); ++i) {
      TXNameValue* n = list->GetItem(i);
      EXPECT_EQ(std::make_tuple(n->XName(), n->Value, n->Descr), c.items[i]) << c.text;
    }
  }
  auto list = NewNode<TXNameValueList>();
  list->Add("ON", true);
  auto own = NewNode<TXNameValue>();
  own->FSetXName("OWN");
  own->Value = "v";
  // Taken before the move, which leaves own null. The checks below use it to show that the list
  // holds this very object and has become its owner.
  TXNameValue* raw = own.get();
  list->Add(std::move(own));
  EXPECT_EQ(list->GetItem(1), raw);
  EXPECT_EQ(raw->Owner(), list.get());
  EXPECT_EQ(Element(*list), "<NAMEVALS>\r\n  <NAMEVAL NAME=\"ON\" VALUE=\"1\"/>\r\n  <NAMEVAL NAME=\"OWN\" VALUE=\"v\"/>\r\n"
                            "</NAMEVALS>\r\n");
}

TEST_F(Builders, StatusGroupsAndEventCodes) {
  std::vector<std::string> messages;
  // The lambda refers to messages, so the vector is declared before the list and outlives it.
  auto list = NewNode<TXStatusItemList>(nullptr, "", [&](const std::string& m) { messages.push_back(m); });
  list->AddItem("A", "1");
  TXStatusItemList* g1 = list->AddGroup("G1", "Pierwsza");
  list->AddGroup("G2", "Druga");
  // Items and groups share one order, that of the calls, and a group without entries is written as
  // a closed element.
  EXPECT_EQ(Element(*list),
            "<STATUS_LIST>\r\n"
            "  <STATUS_ITEM INAME=\"A\" IVALUE=\"1\"/>\r\n"
            "  <STATUS_LIST NAME=\"G1\" DESCR=\"Pierwsza\"/>\r\n"
            "  <STATUS_LIST NAME=\"G2\" DESCR=\"Druga\"/>\r\n"
            "</STATUS_LIST>\r\n");
  g1->DoMsgOut("x");  // the group reports through the list's output
  EXPECT_EQ(messages, std::vector<std::string>{"x"});
  list->SetDescryp("Opis");
  EXPECT_EQ(list->GetDescryp(), "Opis");

  auto defs = NewNode<TXEvDefList>();
  TXEvDef* d = defs->AddItem();
  // A negative code, so that the sign has to survive in the name, in Code and in the search by
  // FindEv.
  d->FSetCode(-3);
  EXPECT_EQ(d->XName(), "-3");
  EXPECT_EQ(d->Code(), -3);
  EXPECT_EQ(defs->FindEv(-3), d);
}
