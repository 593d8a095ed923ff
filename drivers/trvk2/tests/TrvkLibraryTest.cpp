// What TrvkDev2.so answers without a device: the device-type list, the service tree of
// each type, the modules it loads, creating devices and the public error texts.

#include "TrvkTestEnv.h"

using namespace corvanta;
using namespace corvanta::testing_trvk;

namespace {

class TrvkLib : public drivertest::DriverLibraryTest {
protected:
  void SetUp() override { LoadLibrary(TRVK_DRIVER_FILE); }
};

TEST_F(TrvkLib, DeviceTypeListSpeaksTheBuiltInLanguage) {
  const Reply r = Call("GET_DEV_DEF");
  ASSERT_EQ(r.Code, 0);
  EXPECT_EQ(r.Out, Utf8ToCp1250(
                       "<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"yes\"?><DEV_DEF_LIST>"
                       "<DEV_DEF_ITEM NAME=\"Trvk\" DESCR=\"Rejestrator zakłóceń (bez rejestratora zdarzeń).\"/>"
                       "<DEV_DEF_ITEM NAME=\"TrvkEV\" DESCR=\"Rejestrator zakłóceń i zdarzeń.\"/></DEV_DEF_LIST>"));
}

TEST_F(TrvkLib, ServiceTreeOfTheRecorder) {
  const Reply r = Call(TCmdBldr::CommandText(scmGET_DEVICE_DEF, "Trvk"));
  ASSERT_EQ(r.Code, 0) << r.Err;
  drivertest::ExpectGolden("service_def_trvk.xml", r.Out);
  // The type name compares exactly; a type no prototype serves has no tree.
  const Reply lower = Call(TCmdBldr::CommandText(scmGET_DEVICE_DEF, "trvk"));
  EXPECT_EQ(lower.Code, 204);
  EXPECT_EQ(lower.Out, "");
  EXPECT_NE(lower.Err.find("Nie znany typ urz"), std::string::npos) << lower.Err;
}

TEST_F(TrvkLib, ServiceTreeOfTheEventRecorder) {
  const Reply r = Call(TCmdBldr::CommandText(scmGET_DEVICE_DEF, "TrvkEV"));
  ASSERT_EQ(r.Code, 0) << r.Err;
  ExpectGolden("service_def_trvkev.xml", r.Out);
}

TEST_F(TrvkLib, OnlyItsTwoModulesAreLoaded) {
  // Other modules lie beside the test program as well (the Modbus one, the test ones).
  const Reply r = Call("GET_COMM_LIST");
  ASSERT_EQ(r.Code, 0);
  EXPECT_EQ(r.Out, "OrxCom;OTCP;");
}

TEST_F(TrvkLib, AnUnknownDeviceTypeMakesNoDevice) {
  const Reply r = Call(TCmdBldr::CommandText(scmADDDEV, "Mrln", "1", "-1", "OTCP;127.0.0.1;1"));
  EXPECT_EQ(r.Code, 204);
  EXPECT_EQ(r.Out, "");
  // A known type gets the next number.
  const Reply ok = Call(TCmdBldr::CommandText(scmADDDEV, "Trvk", "1", "-1", "OTCP;127.0.0.1;1"));
  EXPECT_EQ(ok.Code, 0) << ok.Err;
  EXPECT_EQ(ok.Out, "1");
  EXPECT_EQ(Call("DELDEV", 1).Code, 0);
}

TEST_F(TrvkLib, PublicErrorTexts) {
  const struct {
    int32_t code;
    std::string text;
    int32_t result;  // 100: no text for the code
  } cases[] = {
      {102, "Nieznana komenda.", 0},
      {-605, "Przekroczenie czasu wykonania operacji.", 0},
      {-600, "Nie załadowane oprogramowanie firmowe urządzenia.", 0},
      {500, "Ok.", 0},
      {501, "Błąd danych konfiguracji", 0},
      {502, "Błąd. Brak uprawnień do wykonania operacji.", 0},
      {503, "Błąd. Zapis do flash niemożliwy.", 0},
      {504, "Błąd. Brak uprawnień do zmiany kalibracji", 0},
      {505, "Rejestrator zakłóceń jest wyłączony.", 0},
      {10053, "Zerwane połączenie", 0},
      {-606, "Błąd nr -606", 100},
      // The device functions' texts reach the host only with a failed command.
      {-613, "Błąd nr -613", 100},
      {-616, "Błąd nr -616", 100},
  };
  for (const auto& c : cases) {
    const Reply r = Call("GETERRSTR=" + std::to_string(c.code));
    EXPECT_EQ(r.Code, c.result) << c.code;
    EXPECT_EQ(Cp1250ToUtf8(r.Out), c.text) << c.code;
  }
}

}  // namespace
