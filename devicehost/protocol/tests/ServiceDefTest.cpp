/*
 * Loads service definition documents, reads their typed children back and saves them again to
 * compare the text. The fixture's Load passes LoadReply a callback that gathers messages, so a
 * test can tell a clean load from one with unreadable values. Children are addressed by their
 * position in the whole document: the Is methods tell the kind at an index, and the FGet methods
 * return that kind or throw. A golden file covers the unchanged round trip, while short inline
 * documents cover defaults, bad values and the level a command needs.
 */
#include <gtest/gtest.h>


#include "ProtocolTestSupport.h"
#include "PublicCommands.h"
#include "ReplyDocument.h"

using namespace corvanta;
using namespace corvanta::prototest;

namespace {

class ServiceDef : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitPublicCommands();
  }
  // Messages is not cleared here, so a test that loads twice would see the messages of both loads
  // together. The callback writes into the fixture, which has to outlive its use.
  std::unique_ptr<TCRV3ServiceDef> Load(const std::string& text) {
    return LoadReply<TCRV3ServiceDef>(text, [this](const std::string& m) { Messages.push_back(m); });
  }
  // Constructed before SetUp runs, so the registry is in place when the Init functions are called.
  TScopedRegNodeList FReg;
  std::vector<std::string> Messages;
};

// "%DEVPATH%" inside a parameter becomes the device's folder.
std::string DevPath(const std::string& param) {
  // Replaces the first occurrence and returns a parameter without the key as it is. The inserted
  // folder already ends in a backslash, so "%DEVPATH%CFG.set" becomes "C:\DATA\DEV1\CFG.set".
  std::string s = param;
  const std::string key = "%DEVPATH%";
  if (size_t at = s.find(key); at != std::string::npos) s.replace(at, key.size(), "C:\\DATA\\DEV1\\");
  return s;
}

}  // namespace

// The file has to be in the exact form the writer produces, line ends and attribute order
// included, because the last check compares the whole text.
TEST_F(ServiceDef, GoldenLoadsAndSavesUnchanged) {
  const std::string text = ReadFile(std::string(CORVANTA_TEST_DATA) + "/golden/service_def.xml");
  auto d = Load(text);
  EXPECT_TRUE(Messages.empty());
  ASSERT_EQ(d->ChildCount(), 6u);
  // Children of every kind in document order.
  const bool nodes[] = {true, false, true, false, false, false};
  // Read by column, each index is true in exactly one of the three arrays: nodes at 0 and 2,
  // containers at 1 and 5, status items at 3 and 4.
  const bool conts[] = {false, true, false, false, false, true};
  const bool stats[] = {false, false, false, true, true, false};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(d->IsNode(i), nodes[i]) << i;
    EXPECT_EQ(d->IsContener(i), conts[i]) << i;
    EXPECT_EQ(d->IsStatusItem(i), stats[i]) << i;
  }
  // Index 6 is one past the end. Asking for the kind there is harmless and gives false, while
  // fetching throws, both past the end and for a child of another kind, such as the container at
  // 1.
  EXPECT_FALSE(d->IsNode(6));
  EXPECT_THROW(d->FGetNItem(1), Exception);
  EXPECT_THROW(d->FGetSItem(6), Exception);

  TCRV3ServiceDefNode* rec = d->FGetNItem(0);
  EXPECT_EQ(rec->Caption, "Rejestrator");
  TCRV3ServiceDefItem* getver = rec->FGetItem(0);
  EXPECT_EQ(getver->CommandName(), "GETVER");
  EXPECT_EQ(getver->Permission, prmOPER);
  EXPECT_EQ(getver->CRV3ServiceType, svtSHOWVERSION);
  EXPECT_FALSE(getver->Confirmate);
  TCRV3ServiceDefItem* cfg = rec->FGetItem(1);
  EXPECT_EQ(cfg->Permission, prmADMIN);
  EXPECT_TRUE(cfg->Confirmate && cfg->EnableIfNoConnect && cfg->ServiceModeReq && cfg->ForceIniFileFormat &&
              cfg->DontSendRecive && cfg->ZipFile);
  EXPECT_EQ(cfg->RmtFileName, "A:\\CFG.XML");
  EXPECT_EQ(cfg->InputMsgTxt, "Parametry & opcje");
  std::string command;
  // The resolver supplies the device's folder for a parameter. The command is the item's name, an
  // equals sign and the parameters; without parameters the name stands alone. Reusing the string
  // also shows that its old content is replaced.
  cfg->BildSvtCmdCommand(command, DevPath);
  EXPECT_EQ(command, "CFG_EDIT=CFG,C:\\DATA\\DEV1\\CFG.set");
  getver->BildSvtCmdCommand(command, DevPath);
  EXPECT_EQ(command, "GETVER");

  TCRV3ContenerDef* c1 = d->FGetCItem(1);
  EXPECT_EQ(c1->ContenerName(), "C1");
  EXPECT_EQ(c1->ContenerType, contCOMTRADE);
  EXPECT_TRUE(c1->ArchiwExists && c1->CanTest && c1->IsRecStateMode);
  EXPECT_EQ(d->FGetNItem(2)->FGetItem(0)->Caption, "Kasowanie \"wszystkich\" <rejestracji>");
  EXPECT_EQ(d->FGetNItem(2)->FGetItem(0)->Permission, prmPRODUC);
  // The index 3 counts all children of the document, not just the status items.
  TCRV3StatusItemDef* lamp = d->FGetSItem(3);
  EXPECT_EQ(lamp->StatusItemType, sitCLAMP);
  EXPECT_EQ(lamp->ColorON, 255);
  EXPECT_EQ(lamp->ColorOFF, 0);
  EXPECT_EQ(lamp->Width, 40);
  TCRV3StatusItemDef* time = d->FGetSItem(4);
  // Zero is a usable colour, as the lamp's ColorOFF shows, so an item without a colour needs
  // NoColour as a value of its own.
  EXPECT_EQ(time->ColorON, NoColour);
  EXPECT_EQ(time->Width, 0);
  EXPECT_EQ(d->FGetCItem(5)->ContenerType, contEVENTS);

  EXPECT_EQ(Saved(*d), text);
}

// Unknown words such as "command" or "admin" in lower case quietly become UNKNOWN and NOPERM,
// without a message. Booleans accept TRUE and -1 as true.
TEST_F(ServiceDef, OptionalAttributesAndDefaults) {
  auto d = Load(Doc(
      "<CRV3_SERV_DEF>\r\n"
      "  <CRV3_SERV_DEF_NODE CAPTION=\"A\">\r\n"
      "    <CRV3_SERV_DEF_ITEM NAME=\"X\" CONFIRM=\"0\" FILENAME=\"\" CMD_TYPE=\"command\" PERMISSION=\"admin\" "
      "SERVICE=\"TRUE\" ZIP_FILE=\"-1\" OTHER=\"kept\"/>\r\n"
      "    <CRV3_SERV_DEF_ITEM CMP_PAR=\"&#x22;a/2Cb&#x22;,%P%\"/>\r\n"
      "  </CRV3_SERV_DEF_NODE>\r\n"
      "  <CRV3_STATUSITEM_DEF NAME=\"S\" TYPE=\"lamp\" WIDTH=\"0\"/>\r\n"
      "</CRV3_SERV_DEF>\r\n"));
  EXPECT_TRUE(Messages.empty());
  TCRV3ServiceDefItem* x = d->FGetNItem(0)->FGetItem(0);
  EXPECT_FALSE(x->Confirmate);
  EXPECT_TRUE(x->ServiceModeReq);
  EXPECT_TRUE(x->ZipFile);
  EXPECT_EQ(x->CRV3ServiceType, svtUNKNOWN);
  EXPECT_EQ(x->Permission, prmNOPERM);
  // An item without NAME is named after its element; an escaped comma survives.
  TCRV3ServiceDefItem* unnamed = d->FGetNItem(0)->FGetItem(1);
  std::string command;
  // The attribute decodes to "a/2Cb",%P% and the resolver turns %P% into v,w. The comma inside
  // that value is written as /2C and the value is quoted, so it cannot be taken for a separator
  // between parameters.
  unnamed->BildSvtCmdCommand(command, [](const std::string& p) { return p == "%P%" ? "v,w" : p; });
  EXPECT_EQ(command, "CRV3_SERV_DEF_ITEM=\"a/2Cb\",\"v/2Cw\"");
  EXPECT_EQ(d->FGetSItem(1)->StatusItemType, sitUNKNOWN);

  // Saving normalises: CONFIRM="0", FILENAME="" and WIDTH="0" hold defaults and disappear, true
  // values become "1", and an attribute the class does not know is kept. Attributes that were read
  // keep their order; CAPTION and other missing ones that are written even at their default follow
  // at the end.
  EXPECT_EQ(Saved(*d), Doc(
      "<CRV3_SERV_DEF>\r\n"
      "  <CRV3_SERV_DEF_NODE CAPTION=\"A\">\r\n"
      "    <CRV3_SERV_DEF_ITEM NAME=\"X\" CMD_TYPE=\"UNKNOWN\" PERMISSION=\"NOPERM\" SERVICE=\"1\" ZIP_FILE=\"1\" "
      "OTHER=\"kept\" CAPTION=\"\"/>\r\n"
      "    <CRV3_SERV_DEF_ITEM CMP_PAR=\"&#x22;a/2Cb&#x22;,%P%\" PERMISSION=\"NOPERM\" CMD_TYPE=\"UNKNOWN\" "
      "CAPTION=\"\"/>\r\n"
      "  </CRV3_SERV_DEF_NODE>\r\n"
      "  <CRV3_STATUSITEM_DEF NAME=\"S\" TYPE=\"UNKNOWN\" CAPTION=\"\"/>\r\n"
      "</CRV3_SERV_DEF>\r\n"));
}

TEST_F(ServiceDef, BadValuesAreReportedAndKeepDefaults) {
  auto d = Load(Doc(
      "<CRV3_SERV_DEF>\r\n"
      "  <CRV3_STATUSITEM_DEF NAME=\"S\" TYPE=\"VALUE\" COLOR_ON=\"red\" WIDTH=\"12\"/>\r\n"
      "  <CRV3_CONTENER_DEF NAME=\"C\" CAN_TEST=\"maybe\" CAN_DEL_ALL=\"true\"/>\r\n"
      "</CRV3_SERV_DEF>\r\n"));
  // One message for "red" and one for "maybe". The other attributes of the same elements still
  // load, even WIDTH, which comes after the bad colour.
  ASSERT_EQ(Messages.size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(Messages[0].rfind("ExecAttrib error : ", 0), 0u) << Messages[0];
  EXPECT_EQ(d->FGetSItem(0)->ColorON, NoColour);
  EXPECT_EQ(d->FGetSItem(0)->Width, 12);
  EXPECT_EQ(d->FGetSItem(0)->StatusItemType, sitVALUE);
  EXPECT_FALSE(d->FGetCItem(1)->CanTest);
  EXPECT_TRUE(d->FGetCItem(1)->CanDelAll);
}

// Words are case-sensitive, and a value outside the enumeration is written as UNKNOWN.
TEST_F(ServiceDef, EnumerationWords) {
  EXPECT_EQ(StrToContenerType("COMTRADE"), contCOMTRADE);
  EXPECT_EQ(StrToContenerType("EVENTS"), contEVENTS);
  EXPECT_EQ(StrToContenerType("events"), contUNKNOWN);
  EXPECT_EQ(StrToStatusItemType("SLAMP"), sitSLAMP);
  EXPECT_EQ(StrToStatusItemType("TEXT"), sitTEXT);
  EXPECT_EQ(StrToStatusItemType(""), sitUNKNOWN);
  EXPECT_EQ(ContenerTypeToStr(static_cast<TCRV3ContenerType>(9)), "UNKNOWN");
  EXPECT_EQ(StatusItemTypeToStr(sitVALUE), "VALUE");
}

// The level of a command is what its items name, in a menu or as a window's command of
// the main node, which no menu shows; the highest when several do, NOPERM when none.
TEST_F(ServiceDef, TheLevelACommandNeeds) {
  auto d = Load(Doc(
      "<CRV3_SERV_DEF>\r\n"
      "  <CRV3_SERV_DEF_NODE CAPTION=\"Konfiguracja\">\r\n"
      "    <CRV3_SERV_DEF_ITEM NAME=\"CFG_EDIT\" PERMISSION=\"NOPERM\" CMD_TYPE=\"SHOWCFG\" CFGNAME=\"CFG\"/>\r\n"
      "    <CRV3_SERV_DEF_ITEM NAME=\"CFG_WRITE\" PERMISSION=\"OPER\" CMD_TYPE=\"COMMAND\" CFGNAME=\"SVCFG\"/>\r\n"
      "  </CRV3_SERV_DEF_NODE>\r\n"
      "  <CRV3_SERV_DEF_ITEM NAME=\"CFG_WRITE\" PERMISSION=\"ADMIN\" CFGNAME=\"CFG\"/>\r\n"
      "  <CRV3_SERV_DEF_ITEM NAME=\"CFG_WRITE\" PERMISSION=\"PRODUC\" CFGNAME=\"SVCFG\"/>\r\n"
      "  <CRV3_CONTENER_DEF NAME=\"FAULT\" TYPE=\"COMTRADE\"/>\r\n"
      "</CRV3_SERV_DEF>\r\n"));
  EXPECT_TRUE(Messages.empty());
  ASSERT_EQ(d->ChildCount(), 4u);
  // Items directly under the root are a kind of their own. Child 0 is a menu node that merely
  // contains items, so IsItem is false for it and FGetItem(0) throws.
  EXPECT_TRUE(!d->IsItem(0) && d->IsItem(1) && d->IsItem(2) && !d->IsItem(3));
  EXPECT_FALSE(d->IsNode(1) || d->IsContener(1) || d->IsStatusItem(1));
  EXPECT_THROW(d->FGetItem(0), Exception);
  const struct {
    const char* Command;
    const char* CfgName;
    TPermission Level;
  } cases[] = {
      {"CFG_WRITE", "CFG", prmADMIN},     // the window's command alone names it
      {"CFG_WRITE", "SVCFG", prmPRODUC},  // the menu's OPER and the window's PRODUC: the higher
      {"CFG_WRITE", "", prmPRODUC},       // of any configuration
      {"CFG_EDIT", "CFG", prmNOPERM},
      {"CFG_WRITE", "OTHER", prmNOPERM},  // no item names it
      {"REC_CLR", "", prmNOPERM},
  };
  // An empty configuration name matches all of them: CFG_WRITE then has OPER, ADMIN and PRODUC to
  // choose from and gives PRODUC. NOPERM comes back both for an item that names it and for a
  // command that no item names, so the result alone does not tell the two apart.
  for (const auto& c : cases) EXPECT_EQ(d->LevelOf(c.Command, c.CfgName), c.Level) << c.Command << " " << c.CfgName;
}
