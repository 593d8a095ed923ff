// The documents MrlnDev.so gives without a device: the device-type list and the service
// definition of each type, byte for byte as they leave the library.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "DriverTestSupport.h"
#include "ReplyDocument.h"

using namespace corvanta;

namespace {

using drivertest::ExpectGolden;

// The library loaded as the host loads it, called through its Command export.
class MrlnLibrary : public drivertest::DriverLibraryTest {
protected:
  void SetUp() override {
    LoadLibrary(MRLN_DRIVER_FILE);
    auto* identify = Lib->Export<TDrvIdentify>("Identyfi_K482_PUEE_VER");
    ASSERT_NE(identify, nullptr);
    EXPECT_EQ(identify(), DRV_INTERFACE_VERSION);
  }
};

}  // namespace

TEST_F(MrlnLibrary, DeviceTypeList) {
  std::string xml;
  ASSERT_EQ(Call("GET_DEV_DEF", &xml), 0);
  ExpectGolden("dev_def_list.xml", xml);
  EXPECT_EQ(xml.find('\n'), std::string::npos);  // one line
  std::string list;
  ASSERT_EQ(Call("GET_COMM_LIST", &list), 0);
  EXPECT_EQ(list, "MCOM;OTCP;");  // the Modbus and TCP modules lie beside the test program
}

TEST_F(MrlnLibrary, ServiceDefinitionOfEachType) {
  struct Case {
    std::string Type, Golden;
    size_t Containers, Groups;
  } cases[] = {
      {"Mrln", "service_def_mrln.xml", 4, 8},
      {"PLC", "service_def_plc.xml", 5, 9},
      {"plc", "service_def_mrln.xml", 4, 8},  // the type name compares exactly
  };
  for (const Case& c : cases) {
    std::string xml;
    ASSERT_EQ(Call(TCmdBldr::CommandText(scmGET_DEVICE_DEF, c.Type), &xml), 0);
    ExpectGolden(c.Golden, xml);
    auto def = LoadReply<TCRV3ServiceDef>(xml);
    size_t containers = 0, groups = 0, status = 0;
    for (size_t i = 0; i < def->ChildCount(); ++i) {
      containers += def->IsContener(i);
      groups += def->IsNode(i);
      status += def->IsStatusItem(i);
    }
    EXPECT_EQ(containers, c.Containers) << c.Type;
    EXPECT_EQ(groups, c.Groups) << c.Type;
    EXPECT_EQ(status, 6u) << c.Type;
  }

  std::string xml;
  ASSERT_EQ(Call(TCmdBldr::CommandText(scmGET_DEVICE_DEF, "Mrln"), &xml), 0);
  auto def = LoadReply<TCRV3ServiceDef>(xml);
  const TCRV3ServiceDefNode* trends = nullptr;
  const TCRV3ServiceDefNode* config = nullptr;
  for (size_t i = 0; i < def->ChildCount(); ++i) {
    if (!def->IsNode(i)) continue;
    if (def->NItems(i)->XName() == "TRENDS") trends = def->NItems(i);
    if (def->NItems(i)->Caption == "Konfiguracja") config = def->NItems(i);
  }
  ASSERT_NE(trends, nullptr);
  const TCRV3ServiceDefItem* clear = trends->Items(2);
  EXPECT_EQ(clear->CommandName(), "REC_CLRPICKUP");
  EXPECT_EQ(clear->ContenerName, "TRENDS");
  std::string command;
  clear->BildSvtCmdCommand(command, [](const std::string& p) { return p; });
  EXPECT_EQ(command, "REC_CLRPICKUP=TRENDS");
  ASSERT_NE(config, nullptr);
  config->Items(0)->BildSvtCmdCommand(command, [](std::string p) {
    const size_t at = p.find("%DEVPATH%");
    return at == std::string::npos ? p : p.replace(at, 9, "C:\\DATA\\DEV1\\");
  });
  EXPECT_EQ(command, "CFG_EDIT=CFG,C:\\DATA\\DEV1\\CFG.set");
}

// The captions and the firmware packages' file filter follow the language the host names
// and come back in Polish.
TEST_F(MrlnLibrary, ServiceDefinitionFollowsTheLanguage) {
  TempFolder dir;
  std::filesystem::create_directories(dir / "LANG");
  std::filesystem::copy_file(MRLN_LANG_EN, dir / "LANG/MrlnDev_EN.lng");
  ASSERT_EQ(Call("MODULE_NAME=" + (dir / "MrlnDev.so")).Code, 0);
  struct Case {
    const char *Language, *Filter, *Caption;
  } cases[] = {{"English", "FILENAME=\"Firmware files|*.zip|All files|*.*\"", "CAPTION=\"Compare firmware\""},
               {"Polski", "FILENAME=\"Pliki firmware|*.zip|Wszystkie pliki|*.*\"", "CAPTION=\"Por"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Language);
    ASSERT_EQ(Call(std::string("LANGUAGE=") + c.Language + ",0").Code, 0);
    std::string xml;
    ASSERT_EQ(Call(TCmdBldr::CommandText(scmGET_DEVICE_DEF, "Mrln"), &xml), 0);
    EXPECT_NE(xml.find(c.Filter), std::string::npos) << xml;
    EXPECT_NE(xml.find(c.Caption), std::string::npos) << xml;
  }
  Call("MODULE_NAME=");
}

// Sending and comparing firmware read a package the user already has: the host must offer
// an open-file dialog for them, never a save dialog that could lead to overwriting a file.
TEST_F(MrlnLibrary, FirmwarePackagesAreChosenWithAnOpenDialog) {
  for (const char* type : {"Mrln", "PLC"}) {
    std::string xml;
    ASSERT_EQ(Call(TCmdBldr::CommandText(scmGET_DEVICE_DEF, type), &xml), 0);
    auto def = LoadReply<TCRV3ServiceDef>(xml);
    std::map<std::string, TCRV3ServiceType> kinds;
    for (size_t i = 0; i < def->ChildCount(); ++i) {
      if (!def->IsNode(i)) continue;
      const TCRV3ServiceDefNode* node = def->NItems(i);
      for (size_t j = 0; j < node->ChildCount(); ++j)
        if (const TCRV3ServiceDefItem* item = node->Items(j)) kinds[item->CommandName()] = item->CRV3ServiceType;
    }
    EXPECT_EQ(kinds.at("WRITE_FIRMWARE"), svtGETOPENFILENAME) << type;
    EXPECT_EQ(kinds.at("CHECK_FIRMWARE"), svtGETOPENFILENAME) << type;
  }
}
