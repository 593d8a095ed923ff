// What TrvkDevOp.so gives without a device: its exports, the device-type list, the
// modules it uses and the service definition, byte for byte as they leave the library.

#include <gtest/gtest.h>

#include <filesystem>

#include "Cp1250.h"
#include "DriverTestSupport.h"
#include "OpCommands.h"
#include "OpConnection.h"
#include "ReplyDocument.h"

using namespace corvanta;

namespace {

using drivertest::ReadText;

class OpLibrary : public drivertest::DriverLibraryTest {
protected:
  void SetUp() override { LoadLibrary(OP_DRIVER_FILE); }
};

}  // namespace

TEST_F(OpLibrary, ExportsTypeListAndModules) {
  auto* identify = Lib->Export<TDrvIdentify>("Identyfi_K482_PUEE_VER");
  ASSERT_NE(identify, nullptr);
  EXPECT_EQ(identify(), DRV_INTERFACE_VERSION);
  EXPECT_EQ(Lib->Export<void>("CommandCC"), nullptr);  // this revision has none

  std::string xml;
  ASSERT_EQ(Call("GET_DEV_DEF", &xml), 0);
  EXPECT_EQ(xml, Utf8ToCp1250("<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"yes\"?><DEV_DEF_LIST>"
                              "<DEV_DEF_ITEM NAME=\"TrvkOP\" DESCR=\"Rejestrator zakłóceń (wersja OP).\"/>"
                              "</DEV_DEF_LIST>"));
  std::string list;
  ASSERT_EQ(Call("GET_COMM_LIST", &list), 0);
  EXPECT_EQ(list, "MCOM;OTCP;");  // the serial test module beside them is not this driver's
}

TEST_F(OpLibrary, ServiceDefinition) {
  std::string xml;
  ASSERT_EQ(Call(TCmdBldr::CommandText(scmGET_DEVICE_DEF, "TrvkOP"), &xml), 0);
  const std::string golden = ReadText(std::string(CORVANTA_TEST_DATA) + "/service_def_op.xml");
  EXPECT_EQ(xml, golden);
  std::string other;
  ASSERT_EQ(Call(TCmdBldr::CommandText(scmGET_DEVICE_DEF, "XYZ"), &other), 0);
  EXPECT_EQ(other, xml);  // the same for every type

  auto def = LoadReply<TCRV3ServiceDef>(xml);
  size_t containers = 0, nodes = 0, status = 0;
  std::vector<std::string> recorderNodes;
  for (size_t i = 0; i < def->ChildCount(); ++i) {
    containers += def->IsContener(i);
    status += def->IsStatusItem(i);
    if (!def->IsNode(i)) continue;
    ++nodes;
    const TCRV3ServiceDefNode* node = def->NItems(i);
    if (node->XName() != node->TName()) recorderNodes.push_back(node->XName());  // a name of its own
  }
  EXPECT_EQ(containers, 5u);
  EXPECT_EQ(status, 6u);
  EXPECT_EQ(nodes, 8u);
  EXPECT_EQ(recorderNodes, (std::vector<std::string>{"FAULT", "TRENDS", "STATE"}));
}

// The built-in texts are "Polish"; in service mode they are written to the library's
// own language file beside it, also when the host names a language the library lacks.
TEST_F(OpLibrary, LanguageFileOfTheLibrary) {
  TempFolder dir;
  ASSERT_EQ(Call("MODULE_NAME=" + (dir / "TrvkDevOp.so")).Code, 0);
  ASSERT_EQ(Call("LANGUAGE=Deutsch,1").Code, 0);
  const std::string file = ReadText(dir / "LANG/TrvkDevOp_pol.lng");
  EXPECT_NE(file.find("Polish"), std::string::npos);
  EXPECT_NE(file.find("TXT013"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "LANG/TrvkDevOp_PL.lng"));
  std::string text;
  EXPECT_EQ(Call("GETERRSTR=117", &text), 0);
  EXPECT_EQ(text, Utf8ToCp1250("Błąd w pliku konfiguracji"));
  Call("MODULE_NAME=");
}

// The tables: 35 public commands with their own codes and 12 user commands, all
// without a permission.
TEST(OpTables, CommandsByNameAndCode) {
  EXPECT_EQ(op::FindOpCommand("REC_READLIST").Cmd, op::opREC_READLIST);
  EXPECT_EQ(op::FindOpCommand("REC_SHIFTTOARCHIW").Cmd, op::opUnknow);
  EXPECT_EQ(op::FindOpCommand(op::opWRITEMEM).Name, "WRITEMEM");
  EXPECT_EQ(op::FindOpCommand("TIME_SET").STyp, svtSETTIME);
  EXPECT_EQ(op::GetOpUserCmdInfo("EXECSHELL").Cmd, ucmEXECSHELL);
  EXPECT_EQ(op::GetOpUserCmdInfo("GENER").Cmd, ucmUnknow);  // the newer recorder's only
  EXPECT_EQ(op::GetOpUserCmdInfo(ucmDSPSTATUS).STyp, svtSHOWRESULT);
  EXPECT_EQ(op::GetOpUserCmdInfo(ucmREAD_FIRMWARE).Cmd, ucmUnknow);
  EXPECT_EQ(op::OpUserCommands().back().Name, "SNTP_START");
  for (const auto& c : op::OpCommandTable) EXPECT_EQ(c.Perm, prmNOPERM) << c.Name;
  for (const auto& c : op::OpUserCommands()) EXPECT_EQ(c.Perm, prmNOPERM) << c.Name;
}

// The Mrln driver keeps the OP type hidden; with both libraries beside the host, the OP
// library serves it and the host offers it once.
TEST(OpHost, OpLibraryServesItsTypeBesideTheMrlnDriver) {
  TScopedRegNodeList reg;
  TScopedDictionary dict;
  InitXObject();
  InitPublicCommands();
  InitXmlTools();
  InitHdDevice();
  TempFolder drivers;
  std::filesystem::create_symlink(MRLN_DRIVER_FILE, drivers / "MrlnDev.so");
  std::filesystem::create_symlink(OP_DRIVER_FILE, drivers / "TrvkDevOp.so");
  DevDllList().LoadFromDir(drivers.Path);
  ASSERT_EQ(DevDllList().Count(), 2u);
  EXPECT_EQ(DevDllList().GetCommandList("TrvkOP"), ReadText(std::string(CORVANTA_TEST_DATA) + "/service_def_op.xml"));
  auto defs = NewNode<TXDevDefList>();
  DevDllList().GetDevDefs(*defs);
  size_t op = 0;
  for (size_t i = 0; i < defs->ChildCount(); ++i)
    if (auto* d = dynamic_cast<TXDevDef*>(defs->FGetChilds(i))) op += d->XName() == "TrvkOP";
  EXPECT_EQ(op, 1u);
  {
    THdDevice host(1, -1);
    host.Open("TrvkOP", "OTCP;127.0.0.1;1");
    ASSERT_TRUE(host.IsBound());
    std::string text;
    host.Exec("GETERRSTR=117", text);
    EXPECT_EQ(text, "Błąd w pliku konfiguracji");  // the OP driver's own text
  }
  DevDllList().Clear();
}

TEST(OpTables, WaitItemOfTheConnection) {
  struct Case {
    const char* Conn;
    uint32_t Pause;
    const char* Rest;
  };
  for (const Case& c : {Case{"OTCP;127.0.0.1;8040", 1000, "OTCP;127.0.0.1;8040"},
                        Case{"MCOM;9;1;115200;RTU;WAITMS=20", 20, "MCOM;9;1;115200;RTU"},
                        Case{"OTCP;waitms=5;127.0.0.1", 5, "OTCP;127.0.0.1"},
                        Case{"OTCP;127.0.0.1;WAITMS=x", 1000, "OTCP;127.0.0.1"}}) {
    EXPECT_EQ(op::WaitPauseFromConnStr(c.Conn), c.Pause) << c.Conn;
    EXPECT_EQ(op::WithoutWaitItem(c.Conn), c.Rest) << c.Conn;
  }
}
