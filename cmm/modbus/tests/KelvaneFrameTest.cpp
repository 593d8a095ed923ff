// Frames, checksums, connection strings, gaps, texts and descriptions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <string>

#include "Cp1250.h"
#include "DevItem.h"
#include "KelvaneModule.h"
#include "MbusFrame.h"

using namespace corvanta;
using namespace corvanta::mbus;
using Bytes = std::vector<uint8_t>;

// Fixed vectors for both framings. RtuFrame appends the CRC low byte first, so 0xCDC5 ends the
// frame as C5 CD. The LRC is the two's complement of the byte sum: 01+03+0A = 0E gives F2, and a
// sum of 0 gives 0 again.
TEST(MbusFrame, ChecksumsAndFrames) {
  const Bytes rq{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
  EXPECT_EQ(RtuFrame(rq.data(), rq.size()), (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}));
  Bytes ascii = AsciiFrame(rq.data(), rq.size());
  EXPECT_EQ(std::string(ascii.begin(), ascii.end()), ":01030000000AF2\r\n");
  EXPECT_EQ(Lrc(rq.data(), rq.size()), 0xF2);
  const Bytes zero{0x00, 0x00};
  EXPECT_EQ(Lrc(zero.data(), 2), 0);

  // The CRC is listed as a number, not in line order: 0x8776 goes out as 76 87. The empty row
  // shows the start value 0xFFFF, and its frame is the two checksum bytes alone.
  struct { Bytes pdu; uint16_t crc; } crcs[] = {
      {{0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}, 0x8776},
      {{0x01, 0x06, 0x00, 0x01, 0x00, 0x03}, 0x0B98},
      {{}, 0xFFFF},
  };
  for (const auto& c : crcs) {
    EXPECT_EQ(Crc16(c.pdu.data(), c.pdu.size()), c.crc);
    Bytes f = RtuFrame(c.pdu.data(), c.pdu.size());
    EXPECT_TRUE(RtuValid(f.data(), f.size()));
    // One flipped bit must break the check. In the empty row f[0] is already the low checksum
    // byte, so there the damage hits the CRC instead of the data.
    f[0] ^= 1;
    EXPECT_FALSE(RtuValid(f.data(), f.size()));
  }
}

TEST(MbusFrame, AsciiDecoding) {
  // The decoded bytes keep the LRC as their last one, and a frame is valid when they all sum to 0
  // modulo 256: FF+01 = 0x100 passes. A wrong LRC still delivers the bytes, while a missing colon
  // or CR is refused. In the X row 01+0A = 0B, so F5 is the matching LRC.
  struct { std::string text; bool valid; Bytes bytes; } cases[] = {
      {":01030000000AF2\r\n", true, {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xF2}},
      {":01030000000af2\r\n", true, {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xF2}},
      {":01030000000AF3\r\n", false, {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xF3}},
      {":01XX0000000AF5\r\n", true, {0x01, 0x00, 0x00, 0x00, 0x00, 0x0A, 0xF5}},  // X reads as 0
      {":FF01\r\n", true, {0xFF, 0x01}},
      {"01030000000AF2\r\n", false, {}},
      {":01030000000AF2\n", false, {}},
      {":\r\n", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    Bytes out;
    EXPECT_EQ(AsciiDecode(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size(), out), c.valid) << c.text;
    // Rows without expected bytes check the verdict alone and leave the content of out open.
    if (!c.bytes.empty()) {
      EXPECT_EQ(out, c.bytes) << c.text;
    }
  }
  // Never more bytes than the room.
  std::string longText = ":" + std::string(2000, 'A') + "\r\n";
  // 2000 digits would make 1000 bytes, so the size shows the cap at kMaxRtuAnswer. The verdict on
  // the cut frame is not looked at.
  Bytes out;
  AsciiDecode(reinterpret_cast<const uint8_t*>(longText.data()), longText.size(), out);
  EXPECT_EQ(out.size(), kMaxRtuAnswer);
}

TEST(MbusFrame, ConnectionStrings) {
  // Left out or empty fields after the device number take the defaults 115200, RTU and no parity.
  // A field that is present must match exactly: 9601 is not in the rate table, and lower case is
  // refused for the sign, the mode and the parity alike.
  struct Case {
    const char* text;
    bool ok;
    int port = 0, dev = 0, rate = 0;
    TMbusMode mode = TMbusMode::Rtu;
    TParity parity = TParity::None;
  } cases[] = {
      {"MCOM;3;1", true, 3, 1, 115200, TMbusMode::Rtu, TParity::None},
      {"MCOM;3;1;;ASCII", true, 3, 1, 115200, TMbusMode::Ascii, TParity::None},
      {"MCOM;12;247;9600;RTU;E", true, 12, 247, 9600, TMbusMode::Rtu, TParity::Even},
      {"MCOM;1;0;14400;ASCII;O", true, 1, 0, 14400, TMbusMode::Ascii, TParity::Odd},
      {"MCOM;1;5;110;;N", true, 1, 5, 110, TMbusMode::Rtu, TParity::None},
      {"MCOM;3;1;9601", false, 0, 0, 0, TMbusMode::Rtu, TParity::None},
      {"MCOM;3;x", false, 0, 0, 0, TMbusMode::Rtu, TParity::None},
      {"MCOM;3;", false, 0, 0, 0, TMbusMode::Rtu, TParity::None},
      {"MCOM;;1", false, 0, 0, 0, TMbusMode::Rtu, TParity::None},
      {"MCOM;3", false, 0, 0, 0, TMbusMode::Rtu, TParity::None},
      {"MCOM;3;1;115200;rtu", false, 0, 0, 0, TMbusMode::Rtu, TParity::None},
      {"MCOM;3;1;115200;RTU;n", false, 0, 0, 0, TMbusMode::Rtu, TParity::None},
      {"MCOM;3;256", false, 0, 0, 0, TMbusMode::Rtu, TParity::None},   // only 0-255 can be sent
      {"MCOM;0;1", false, 0, 0, 0, TMbusMode::Rtu, TParity::None},     // port 0 marks a free entry of the shared table
      {"OTCP;127.0.0.1;8040", false},
      {"mcom;3;1", false},
      {"", false},
  };
  for (const auto& c : cases) {
    TDevSettings s;
    ASSERT_EQ(ParseConnStr(c.text, s), c.ok) << c.text;
    // After a refusal the settings are not compared, so the zeros in those rows are only fillers.
    if (!c.ok) continue;
    EXPECT_EQ(s.PortNr, c.port) << c.text;
    EXPECT_EQ(s.DevNr, c.dev) << c.text;
    // The settings hold an index into kBaudRates, not the rate itself.
    EXPECT_EQ(kBaudRates[s.BaudIndex], c.rate) << c.text;
    EXPECT_EQ(s.Mode, c.mode) << c.text;
    EXPECT_EQ(s.Parity, c.parity) << c.text;
  }
}

TEST(MbusFrame, ReceiveGap) {
  // The expected gaps fit 50000 / rate in milliseconds, rounded to the nearest, with a floor of
  // 10. 110 baud gives 454.5 and so 455, 4800 gives 10.4 and so 10, and 9600 would give 5.2 but is
  // raised to 10.
  struct { int rate, gap; } cases[] = {{110, 455}, {300, 167}, {1200, 42}, {9600, 10}, {115200, 10}, {4800, 10}, {2400, 21}};
  for (const auto& c : cases) EXPECT_EQ(TDevItem::GapMs(c.rate), c.gap) << c.rate;
}

TEST(KelvaneModuleBasics, IdentityDescriptionsTextsAndIds) {
  KelvaneModule m;
  ASSERT_TRUE(m.Loaded());
  uint8_t guid[16] = {};
  const uint8_t expected[16] = CMM_LIB_GUID_BYTES;
  // LibIdentify fills the caller's 16 bytes and hands the same pointer back.
  EXPECT_EQ(m.LibIdentify(guid), guid);
  EXPECT_EQ(Bytes(guid, guid + 16), Bytes(expected, expected + 16));

  EXPECT_EQ(m.SetEmulateVer(0), 0);
  std::string old = m.GetLibProperty();
  // rfind with position 0 can match at the start only, which makes this a prefix test.
  EXPECT_EQ(old.rfind("<?xml version=\"1.0\" standalone=\"yes\"?><LIB_DESCR><INFO TYPE=\"RS\" "
                      "DESCR=\"Port RS (protokół Modbus+)\" SIGN=\"MCOM\"/><PARAMS>",
                      0),
            0u);
  EXPECT_NE(old.find("<PARAM DESCR=\"RTU/ASCII\" TYPE=\"SELECT\" DEFAULT=\"RTU\"/></PARAMS></LIB_DESCR>"),
            std::string::npos);
  EXPECT_EQ(m.SetEmulateVer(1), 1);
  std::string now = m.GetLibProperty();
  // The description is compared as it comes, in the encoding of these literals, whereas the error
  // texts further down need Cp1250ToUtf8 first.
  EXPECT_NE(now.find("<CMM_DESCR><CMM_INFO TYPE=\"RS\" DESCR=\"Port RS (protokół Modbus+)\" SIGN=\"MCOM\"/>"),
            std::string::npos);
  EXPECT_NE(now.find("<ITEM NAME=\"DEV_NR\" TYPE=\"INT\" DESCR=\"Numer urządzenia\" DEFVALUE=\"1\" MIN=\"1\" "
                     "MAX=\"240\"/>"),
            std::string::npos);
  EXPECT_NE(now.find("ITEMS=\"N|E|O\" ITEMDESCR=\"Brak parzystości|Parzysta|Nieparzysta\" DEFVALUE=\"N\"/></GROUP></CMM_DESCR>"),
            std::string::npos);
  // Only version 1 is seen to switch to the CMM_DESCR form; 2 gives the same text as 0.
  m.SetEmulateVer(2);
  EXPECT_EQ(std::string(m.GetLibProperty()), old);

  // With 1 the list holds just the last four of the names that 0 returns.
  EXPECT_STREQ(m.GetDrvParamList(1), "DIVIDE_LEN;DRIVER_MODE;RS485_WAIT;CLR_RDCNT;");
  EXPECT_STREQ(m.GetDrvParamList(0),
               "REPEAT_CNT;FRAME_CNT;WAIT_CNT;RECIVE_TIME;SEND_TIME;DIVIDE_LEN;DRIVER_MODE;RS485_WAIT;CLR_RDCNT;");

  // Codes are a base plus the number shown in the text: 35 = 32+3, 104 = 100+4, 418 = 400+18. The
  // ranges would overlap, so 32+n ends at 99 (n = 67) and exception 68 becomes 468. Exception 18
  // becomes 418 because 50 is taken by the listing error. 356 to 399 and codes from 656 on belong
  // to no range.
  struct { int code; const char* text; int known; } texts[] = {
      {0, "Ok", 1},
      {1, "Błąd semafora dostępowego", 1},
      {2, "Zbyt dużo otwartych dostępów.", 1},
      {12, "Port nie otwarty.", 1},
      {16, "Brak dostępu do semafora portu.", 1},
      {17, "Nieprawidłowa odpowiedź urządzenia.", 1},
      {18, "Złe argumenty dla zapytania MODBUS.", 1},
      {35, "Błąd protokołu MODBUS :3", 1},
      {99, "Błąd protokołu MODBUS :67", 1},
      {50, "Lista plików dłuższa niż bufor.", 1},  // never exception 18
      {104, "Błąd protokołu MODBUS_EX :4", 1},
      {355, "Błąd protokołu MODBUS_EX :255", 1},
      {356, "Błąd 356", 0},
      {399, "Błąd 399", 0},
      {418, "Błąd protokołu MODBUS :18", 1},
      {468, "Błąd protokołu MODBUS :68", 1},
      {655, "Błąd protokołu MODBUS :255", 1},
      {656, "Błąd 656", 0},
      {-17, "Błąd -17", 0},
      {13, "Błąd 13", 0},
  };
  for (const auto& t : texts) {
    char buf[101] = {};
    // No device has the id 99999, so the answer comes from the module's own texts. An unknown code
    // returns 0 but still fills the buffer with a text that names it.
    EXPECT_EQ(m.GetErrStr(99999, t.code, buf, 100), t.known) << t.code;
    EXPECT_EQ(Cp1250ToUtf8(buf), t.text) << t.code;
  }
  char small[5] = {};
  // The size passed leaves out the terminator: 4 characters go into an array of 5.
  m.GetErrStr(0, 17, small, 4);
  EXPECT_EQ(std::string(small), Utf8ToCp1250("Niep"));

  // Ids 1, 2, 3 ... never reused; unknown ids.
  int32_t a = m.AddDev("MCOM;41;1");
  int32_t b = m.AddDev("MCOM;41;2;9600;ASCII;E");
  EXPECT_EQ(b, a + 1);
  // A refused connection string gives -1 and uses up no id, as the b + 1 further down confirms.
  EXPECT_EQ(m.AddDev("OTCP;127.0.0.1;8040"), -1);
  EXPECT_EQ(m.GetDevNr(b), 2);
  EXPECT_EQ(m.GetDevNr(9999), 255);
  EXPECT_EQ(m.GetPortHandle(a), -1);
  EXPECT_EQ(m.OpenDev(9999), CMM_ERR_RS_UNKNOWN_ID);
  // Closing an unknown id counts as done, while opening or deleting one is an error.
  EXPECT_EQ(m.CloseDev(9999), 0);
  EXPECT_EQ(m.DelDev(9999), CMM_ERR_RS_UNKNOWN_ID);
  uint8_t v = 0;
  EXPECT_EQ(m.ReadCtrl(a, 1, &v), CMM_ERR_NOT_OPEN);
  EXPECT_EQ(m.ReadMem(a, &v, 0, 0), 0);  // nothing to move: no traffic, not even on a closed port
  // Arguments are checked before the port state: the null buffer gives 18, the bad arguments code,
  // although the port is closed.
  EXPECT_EQ(m.RdReg(a, nullptr, 0, 1), 18);
  EXPECT_EQ(m.DelDev(a), 0);
  EXPECT_EQ(m.DelDev(a), CMM_ERR_RS_UNKNOWN_ID);
  EXPECT_EQ(m.AddDev("MCOM;41;3"), b + 1);
  EXPECT_EQ(m.DelDev(b), 0);
}

// The description and the error texts follow the language the driver names, from the file
// beside the module, and come back to the built-in Polish.
TEST(KelvaneModuleBasics, TextsFollowTheLanguage) {
  KelvaneModule m;
  ASSERT_TRUE(m.Loaded());
  // The process id in the name keeps test runs at the same time out of each other's folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kelvanelang" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "LANG");
  std::filesystem::copy_file(KELVANE_LANG_EN, dir / "LANG/Kelvane_EN.lng",
                             std::filesystem::copy_options::overwrite_existing);
  // No module is copied to this path. It only tells SetLanguage where to find the LANG folder; the
  // library in use was loaded from elsewhere.
  const std::string module = (dir / "Kelvane.cmm").string();
  m.SetEmulateVer(1);
  struct Case {
    const char *Language, *Descr, *DevNr, *TimeOut, *Modbus;
  } cases[] = {{"English", "RS port (Modbus+ protocol)", "Device number", "Time-out.", "MODBUS protocol error :3"},
               {"Polski", "Port RS (protokół Modbus+)", "Numer urządzenia", "Przekroczony czas oczekiwania.",
                "Błąd protokołu MODBUS :3"}};
  // The order matters: Polish comes second, so its row proves the return from a loaded language
  // and not just the initial state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Language);
    m.SetLanguage(module.c_str(), c.Language, 0);
    const std::string descr = m.GetLibProperty();
    EXPECT_NE(descr.find(std::string("DESCR=\"") + c.Descr + "\" SIGN"), std::string::npos) << descr;
    EXPECT_NE(descr.find(std::string("TYPE=\"INT\" DESCR=\"") + c.DevNr + "\""), std::string::npos) << descr;
    char buf[101] = {};
    m.GetErrStr(99999, 11, buf, 100);
    EXPECT_EQ(Cp1250ToUtf8(buf), c.TimeOut);
    // 35 is 32+3: the exception number must still follow the translated text.
    m.GetErrStr(99999, 35, buf, 100);
    EXPECT_EQ(Cp1250ToUtf8(buf), c.Modbus);
  }
  std::filesystem::remove_all(dir);
}
