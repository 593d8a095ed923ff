// What Plx1Drv.so answers as the host loads it, without a device: the device types, the
// service definition of both types, the permission, error texts, and the commands that
// fail before any memory is touched.

#include <gtest/gtest.h>

#include <vector>

#include "Cp1250.h"
#include "DriverTestSupport.h"
#include "ReplyDocument.h"

using namespace corvanta;

namespace {

using drivertest::ExpectGolden;
using drivertest::Reply;

// Sends command texts to the loaded driver library and checks the code, output and error text of
// the replies. SetUp must succeed first, because a test has nothing to call until the library is
// loaded and its exports are found. Devices made through AddDevice are remembered by number, and
// TearDown deletes them even when a check has failed. Their connection cannot be opened, so
// replies depend only on the command, its arguments and the device type.
class PlxLibrary : public drivertest::DriverLibraryTest {
protected:
  void SetUp() override {
    LoadLibrary(PLX_DRIVER_FILE);
    ASSERT_NE(Lib->Export<void>("CommandCC"), nullptr);
    auto* identify = Lib->Export<TDrvIdentify>("Identyfi_K482_PUEE_VER");
    ASSERT_NE(identify, nullptr);
    EXPECT_EQ(identify(), DRV_INTERFACE_VERSION);
  }
  void TearDown() override {
    for (int32_t dev : Devices) Call("DELDEV", dev);
  }
  // A device whose connection names no module the library has.
  int32_t AddDevice(const std::string& type) {
    const Reply r = Call("ADDDEV=" + type + ",0,-1,\"NONE;x\"");
    EXPECT_EQ(r.Code, 0) << r.Err;
    // The reply text is the new device's number. EXPECT_EQ does not stop the test, so after a
    // failed ADDDEV an empty text makes stoi throw, which also ends the test.
    Devices.push_back(std::stoi(r.Out));
    return Devices.back();
  }

  std::vector<int32_t> Devices;
};

}  // namespace

TEST_F(PlxLibrary, DeviceTypeListLeavesInCodePage1250) {
  // The ź must arrive as the single byte 0x9F. In UTF-8 it would take two bytes, so text left
  // unconverted fails this byte-for-byte comparison.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"yes\"?><DEV_DEF_LIST>"
      "<DEV_DEF_ITEM NAME=\"Plx1\" DESCR=\"Przeka\x9Fnik ziemnozwarciowy jednopolowy\"/>"
      "<DEV_DEF_ITEM NAME=\"Qndr\" DESCR=\"Detektor rezonansu\"/></DEV_DEF_LIST>";
  EXPECT_EQ(Call("GET_DEV_DEF").Out, expected);
  EXPECT_EQ(Call("GET_DEV_DEF").Out, expected);
}

TEST_F(PlxLibrary, OneServiceDefinitionForBothTypes) {
  const Reply relay = Call(TCmdBldr::CommandText(scmGET_DEVICE_DEF, "Plx1"));
  ASSERT_EQ(relay.Code, 0);
  ExpectGolden("service_def_plx.xml", relay.Out);
  EXPECT_EQ(Call(TCmdBldr::CommandText(scmGET_DEVICE_DEF, "Qndr")).Out, relay.Out);
  auto def = LoadReply<TCRV3ServiceDef>(relay.Out);
  std::vector<std::string> kinds;
  // The prefix records how each child is classed: C for a container, S for a status item, N for
  // the rest. Comparing the whole vector fixes the order of the children as well as their names.
  for (size_t i = 0; i < def->ChildCount(); ++i)
    kinds.push_back(def->IsContener(i) ? "C:" + def->CItems(i)->ContenerName()
                    : def->IsStatusItem(i) ? "S:" + def->SItems(i)->XName()
                                           : "N:" + def->NItems(i)->Caption);
  EXPECT_EQ(kinds, (std::vector<std::string>{"C:FAULT", "C:EVENTS", "C:SRV_EVENTS", "S:FERR", "S:U0", "N:Informacje",
                                             "N:Konfiguracja", "N:Rejestrator zakłóceń", "N:Rejestrator zdarzeń",
                                             "N:Pomiary", "N:Menu producenta"}));
}

TEST_F(PlxLibrary, PermissionErrorTextsAndFlags) {
  const int32_t dev = AddDevice("Plx1");
  EXPECT_EQ(Call("GERPERMISSION", dev).Out, "PRODUC");
  EXPECT_EQ(Call("ISNET", dev).Out, "0");
  EXPECT_EQ(Call("ISCONNECTED", dev).Out, "0");
  EXPECT_EQ(Call("ISRECCORRUPTED=111", dev).Out, "0");
  // 777 has no text of its own, so the number itself is put in the answer, with or without a
  // device.
  EXPECT_EQ(Call("GETERRSTR=777").Out, "Error code: 777");
  EXPECT_EQ(Call("GETERRSTR=777", dev).Out, "Error code: 777");
  EXPECT_NE(Call("GETERRSTR=116").Out, "Error code: 116");  // a public code has its text
}

TEST_F(PlxLibrary, CommandsRefusedBeforeTheDevice) {
  const int32_t dev = AddDevice("Plx1");
  struct Case {
    std::string Cmd;
    int32_t Code;
    std::string Out;
  } cases[] = {
      {"REC_READLIST=EVENTS", 102, ""},
      {"REC_START=EVENTS", 102, ""},
      {"REC_READ=FAULT,Z:1,/tmp/x", 105, ""},
      {"REC_READ=EVENTS,Z:1,/tmp/x,1", 102, ""},
      {"EVENTS_GET=X", 105, ""},
      {"CFG_READ=XYZ", 116, ""},
      {"CFG_WRITE=XYZ,<GROUP/>", 116, ""},
      {"TIME_GET", 5, "???"},
      {"TIME_SET=not a date", 202, ""},
      {"TIME_SET=2024.01.02 03:04:05.006", 5, ""},
      {"DEVICESTATUS", 5, ""},
      {"MEASURE_GETDATA", 5, ""},
      {"EVENTS_GET=EVENTS", 5, ""},
      {"REC_READLIST=FAULT", 5, ""},
      {"FILE_READ=A,B", 102, ""},
      {"NO_SUCH_COMMAND", 102, ""},
      {"CFG_READ", 204, ""},
  };
  for (const Case& c : cases) {
    const Reply r = Call(c.Cmd, dev);
    EXPECT_EQ(r.Code, c.Code) << c.Cmd;
    EXPECT_EQ(r.Out, c.Out) << c.Cmd;
    EXPECT_FALSE(r.Err.empty()) << c.Cmd;
  }
  // The event definitions need no connection.
  const Reply defs = Call("EVENTS_GETDEF", dev);
  ASSERT_EQ(defs.Code, 0);
  auto list = LoadReply<TXEvDefList>(defs.Out);
  ASSERT_EQ(list->ChildCount(), 256u);
  EXPECT_EQ(list->GetItem(23)->Txt, "Człon  K");
}
