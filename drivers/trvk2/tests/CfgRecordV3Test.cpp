// The version-3 configuration record: device order, CRC and the record test.

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>

#include "CfgRecordV3.h"
#include "Language.h"

using namespace corvanta;
using namespace corvanta::v3;

namespace {

// Tests gather their messages in Lines through Out. The members are built before SetUp runs, so
// FDict already exists when InitV3Texts is called.
class CfgV3Test : public testing::Test {
protected:
  void SetUp() override { InitV3Texts(); }
  // A record of N enabled analog channels and one card with Inputs enabled inputs at
  // rate index Rate, 200 ms before and after the trigger.
  static TCfgRecordV3 Record(size_t N, uint16_t Rate, size_t Inputs = 0) {
    TCfgRecordV3 r;
    r.SetU16(cf::Ver, 100);
    r.SetU16(cf::RateIdx, Rate);
    r.SetU16(cf::PreTrig, 200);
    r.SetU16(cf::PostTrig, 200);
    // Each channel gets range 100 and multiplier 1, enabled or not, so a case can spoil a single
    // value and see just that one reported. Channels from N up differ only in lacking the AnOn
    // flag.
    for (size_t i = 0; i < AnalogCount; ++i) {
      const size_t a = TCfgRecordV3::AnalogOff(i);
      r.SetU32(a + cf::AnFlags, i < N ? AnOn : 0);
      r.SetF32(a + cf::AnRange, 100);
      r.SetF32(a + cf::AnMultip, 1);
    }
    if (Inputs) {
      r.SetU32(TCfgRecordV3::CardOff(0), 3);  // IN14
      for (size_t e = 0; e < Inputs; ++e) r.SetU16(TCfgRecordV3::InputOff(0, e) + cf::InFlags, InOn);
    }
    return r;
  }
  std::string Lines;
  TMsgOutEvent Out = [this](const std::string& S) { Lines += S; };
  TScopedDictionary FDict;
};

TEST_F(CfgV3Test, DeviceOrderFieldByField) {
  TCfgRecordV3 r;
  // Writes raw bytes past the record's own setters, so the expected values below do not depend on
  // the setters agreeing with the getters.
  const auto put = [&](size_t Off, std::initializer_list<uint8_t> Bytes) {
    size_t i = Off;
    for (uint8_t b : Bytes) r.B[i++] = b;
  };
  put(cf::Ver, {0x00, 0x65});
  put(cf::Serial, {0x00, 0x01, 0xE2, 0x40});
  put(cf::AutClr, {0x00, 0x01});
  put(cf::PassOper, {'a', 'b', 'c', 'd', 'e', 'f'});
  put(cf::PassAdm, {'O', 'P', 'R', '7', 0, 0});
  put(cf::PassOn, {0x00, 0x01});
  put(cf::EvFlags, {0x80, 0x00});
  put(cf::Ip, {0x0A, 0x01, 0x02, 0x03});
  put(cf::ShiftToGmt, {0xFF, 0xFE});
  put(cf::SetInDevTime, {0x07, 0xE9, 6, 7, 8, 9, 10, 0, 0x01, 0xF4, 0, 0});
  put(TCfgRecordV3::AnalogOff(2) + cf::AnRange, {0x42, 0xC8, 0x00, 0x00});
  put(TCfgRecordV3::CalibOff(5) + 2, {0xFF, 0xF6});
  put(TCfgRecordV3::CalibOff(5) + 12, {0x3F, 0x80, 0x00, 0x00});
  put(TCfgRecordV3::CardOff(1), {0, 0, 0, 4});
  put(TCfgRecordV3::InputOff(1, 13) + cf::InFlags, {0x33, 0x01});
  put(TCfgRecordV3::AnalogOff(0) + cf::AnName, {'U', 'L', '1'});
  put(cf::Crc, {0x12, 0x34});
  // Converts the record in place: before it the numbers are in device order, after it U16, U32 and
  // F32 read host numbers. For example 0x00, 0x65 at Ver becomes 0x0065 = 101.
  r.SwapNumbers();
  EXPECT_EQ(r.U16(cf::Ver), 101);
  EXPECT_EQ(r.U32(cf::Serial), 123456u);
  EXPECT_EQ(r.Text(cf::PassOper, 6), "abcdef");  // a text: its bytes as they stand
  EXPECT_EQ(r.Text(cf::PassAdm, 6), "OPR7");
  // The numbers on either side of the texts are words.
  EXPECT_EQ(r.U16(cf::AutClr), 1);
  EXPECT_EQ(r.U16(cf::PassOn), 1);
  EXPECT_EQ(r.U16(cf::EvFlags), 0x8000);
  EXPECT_EQ(r.U32(cf::Ip), 0x0A010203u);
  EXPECT_EQ(r.I16(cf::ShiftToGmt), -2);
  EXPECT_EQ(r.U16(cf::SetInDevTime), 2025);
  EXPECT_EQ(r.U16(cf::SetInDevTime + 8), 500);
  EXPECT_EQ(r.F32(TCfgRecordV3::AnalogOff(2) + cf::AnRange), 100.0f);
  EXPECT_EQ(r.I16(TCfgRecordV3::CalibOff(5) + 2), -10);
  EXPECT_EQ(r.F32(TCfgRecordV3::CalibOff(5) + 12), 1.0f);
  EXPECT_EQ(r.CardInputCount(1), 15u);
  EXPECT_EQ(r.U16(TCfgRecordV3::InputOff(1, 13) + cf::InFlags), 0x3301);
  EXPECT_EQ(r.Text(TCfgRecordV3::AnalogOff(0) + cf::AnName, 6), "UL1");
  // SwapNumbers leaves the CRC bytes where they are: the first is still 0x12.
  EXPECT_EQ(r.B[cf::Crc], 0x12);

  // Twice is the identity, whatever the bytes.
  std::mt19937 gen(7);
  TCfgRecordV3 any;
  for (uint8_t& b : any.B) b = uint8_t(gen());
  TCfgRecordV3 back = any;
  back.SwapNumbers();
  back.SwapNumbers();
  // Bytes are compared rather than numbers, since random bytes can form a NaN, which is unequal
  // even to itself.
  EXPECT_EQ(back.B, any.B);
}

TEST_F(CfgV3Test, CrcClosesTheRecord) {
  TCfgRecordV3 r;
  std::string("TrvkEV").copy(r.Chars(cf::TypeWord, 16).data(), 6);
  // Computed once the content is in place. A later change needs a new SetCrc, as the single
  // flipped bit in B[5000] shows.
  r.SetCrc();
  EXPECT_TRUE(r.CrcOk());
  EXPECT_TRUE(r.TypeOk());
  r.B[5000] ^= 1;
  EXPECT_FALSE(r.CrcOk());
  r.B[cf::TypeWord] = 'X';
  EXPECT_FALSE(r.TypeOk());
}

TEST_F(CfgV3Test, RecordTest) {
  struct Case {
    const char* Name;
    TCfgRecordV3 Rec;
    bool Ok;
    std::vector<std::string> Lines;  // in this order
  };
  TCfgRecordV3 ports = Record(4, 9);
  ports.SetU16(cf::GpsOn, 1);
  ports.B[cf::PrinterOn] = 1;
  ports.B[cf::PrinterPort] = PortRs232;
  TCfgRecordV3 gps485 = ports;
  gps485.SetU16(cf::Ver, 101);
  gps485.B[cf::GpsPort] = PortRs485;
  // Only two channels are enabled. Index 1 gets an upper threshold of 150, above its range of 100,
  // and is reported as channel 2. Index 3 is off, yet its zero multiplier is still reported, as
  // number 4.
  TCfgRecordV3 thresholds = Record(2, 9);
  thresholds.SetU32(TCfgRecordV3::AnalogOff(1) + cf::AnFlags, AnOn | AnValUpOn);
  thresholds.SetF32(TCfgRecordV3::AnalogOff(1) + cf::AnValUp, 150);
  thresholds.SetF32(TCfgRecordV3::AnalogOff(3) + cf::AnMultip, 0);
  // Rate index 9 is 4000 Hz, so 16 channels give 16 * 4000 = 64000 samples a second. Index 0 is
  // 64000 Hz: 18 * 64000 = 1152000, and the card adds another 64000 for its three inputs together,
  // which makes 1216000.
  const Case cases[] = {
      {"16 channels at 4000 Hz", Record(16, 9), true,
       {"\\nTest konfiguracji\\i\\n", "Wersja pliku konfiguracji :100\\n",
        "Ilość załączonych kanałów analogowych :16\\n", "Ilość załączonych kanałów cyfrowych :0\\n",
        "Przepływ danych  (sampl/sec) :64000\\n", "Wielkość bufora w pamięci FLASH :52.2 kB\\n"}},
      {"18 channels and a card at 64000 Hz", Record(18, 0, 3), false,
       {"Ilość aktywnych kart cyfrowych :1\\n", "Przepływ danych  (sampl/sec) :1216000\\n",
        "Zbyt duży przepływ danych (maximum wynosi 400000)\\e\\n"}},
      {"GPS and printer on RS232", ports, false, {"Zbyt wiele usług na porcie RS232 :GPS, PRINTER\\n"}},
      {"GPS on RS485 from version 101", gps485, true, {}},
      {"thresholds and multiplier", thresholds, false,
       {"Źle ustawiony próg od pobudzenia w górę dla kanału 2\\n", "Źle ustawiony mnoznik 4\\n"}},
  };
  for (const Case& c : cases) {
    Lines.clear();
    EXPECT_EQ(TestCfgRecord(c.Rec, true, Out), c.Ok) << c.Name << "\n" << Lines;
    size_t at = 0;
    for (const std::string& l : c.Lines) {
      const size_t found = Lines.find(l, at);
      EXPECT_NE(found, std::string::npos) << c.Name << ": " << l << "\n" << Lines;
      // The next search starts from this hit, which is how the order of the lines is checked. A
      // missing line leaves at alone, so the lines after it are still checked on their own.
      if (found != std::string::npos) at = found;
    }
    if (c.Ok) {
      EXPECT_EQ(Lines.find("\\e\\n"), std::string::npos) << c.Name;
    }
  }
  // Quiet: no counts, the failure lines stay.
  Lines.clear();
  EXPECT_FALSE(TestCfgRecord(Record(18, 0, 3), false, Out));
  EXPECT_EQ(Lines.find("Ilość"), std::string::npos) << Lines;
  EXPECT_NE(Lines.find("Zbyt duży przepływ danych"), std::string::npos);
  // The same record that TestCfgRecord has just refused is let through here: with the third
  // argument false the result is true.
  EXPECT_TRUE(TestCfgRecordIf(Record(18, 0, 3), true, false, Out));
}

}  // namespace
