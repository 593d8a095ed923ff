// Identification, description, devices, connection and texts of OrxTcp.cmm.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "Cp1250.h"
#include "LangFileForms.h"
#include "Loopback.h"
#include "Language.h"
#include "OrxFixture.h"
#include "TempFolder.h"

using namespace corvanta::sim;

// C linkage leaves the names unmangled, so definitions compiled as plain C link with this C++
// code.
extern "C" int CmmHeaderDevInfoSize(void);
extern "C" int CmmHeaderGuidByte(int i);

namespace {

// A port on which nothing listens: bound, then closed again.
uint16_t ClosedPort() {
  uint16_t port = 0;
  ::close(LoopbackSocket(port, -1));
  // Nothing reserves the number from here on, so it should be used at once.
  return port;
}

// A device that answers the opening's version query with the bytes given, then stays
// silent on a connection it keeps open until it is destroyed.
class TRawAnswerer {
public:
  // The listening socket and Port are ready before the thread starts, so a client may connect as
  // soon as the constructor returns. One connection is accepted in the object's whole life.
  explicit TRawAnswerer(std::vector<uint8_t> Answer) {
    FListen = LoopbackSocket(Port);
    FThread = std::thread([this, answer = std::move(Answer)] {
      FConn = ::accept(FListen, nullptr, nullptr);
      uint8_t query[22];
      size_t got = 0;
      // A stream may deliver the 22 bytes in pieces, so reading goes on until all are there or the
      // peer closes. The answer is sent in either case.
      for (ssize_t n; got < sizeof query && (n = ::recv(FConn, query + got, sizeof query - got, 0)) > 0;)
        got += static_cast<size_t>(n);
      (void)!::send(FConn, answer.data(), answer.size(), MSG_NOSIGNAL);
    });
  }
  // The shutdown wakes a thread still waiting in accept, which would otherwise block the join for
  // good when no client came. It does not wake one waiting in recv: that one ends when the query
  // is complete or the client closes, so delete the module's device before this object goes.
  ~TRawAnswerer() {
    ::shutdown(FListen, SHUT_RDWR);
    FThread.join();
    // FConn is written by the thread and may be read only after the join.
    if (FConn >= 0) ::close(FConn);
    ::close(FListen);
  }
  uint16_t Port = 0;

private:
  int FListen = -1, FConn = -1;
  std::thread FThread;
};

}  // namespace

TEST(ModuleInterface, HeaderIsPlainCWithTheFixedLayouts) {
  EXPECT_EQ(CmmHeaderDevInfoSize(), 32);
  // Spelled out instead of taken from CMM_LIB_GUID_BYTES, so a change to that macro cannot change
  // the expectation along with it.
  const uint8_t expected[16] = {0x17, 0x53, 0xE4, 0xFA, 0xB4, 0x98, 0x99, 0x4F,
                                0x86, 0x82, 0x2C, 0x82, 0x2C, 0xDC, 0x51, 0x96};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(CmmHeaderGuidByte(i), expected[i]);
}

TEST_F(OrxTest, IdentifiesAndDescribesItself) {
  ASSERT_TRUE(M.Loaded());
  uint8_t guid[16] = {};
  const uint8_t expected[16] = CMM_LIB_GUID_BYTES;
  // The pointer returned is the caller's own buffer, filled in.
  EXPECT_EQ(M.LibIdentify(guid), guid);
  EXPECT_EQ(std::memcmp(guid, expected, 16), 0);

  // The XML declaration names no encoding, which means UTF-8, so the text is compared without the
  // Utf8ToCp1250 conversion that the error texts need.
  EXPECT_STREQ(M.GetLibProperty(),
               "<?xml version=\"1.0\" standalone=\"yes\"?><LIB_DESCR><INFO TYPE=\"TCP\" DESCR=\"Port TCP (protokół "
               "ORX)\" SIGN=\"OTCP\"/><PARAMS><PARAM DESCR=\"IP\" TYPE=\"IP\" DEFAULT=\"192.168.1.100\"/><PARAM "
               "DESCR=\"Port TCP\" TYPE=\"WORD\" DEFAULT=\"8040\"/></PARAMS></LIB_DESCR>");
  // The emulated version picks the form of the description: 1 gives CMM_DESCR, where the port is
  // an INT with its range, and 2 goes back to LIB_DESCR, where it is a WORD. The call returns the
  // version it was given.
  EXPECT_EQ(M.SetEmulateVer(1), 1);
  EXPECT_STREQ(M.GetLibProperty(),
               "<?xml version=\"1.0\" standalone=\"yes\"?><CMM_DESCR><CMM_INFO TYPE=\"TCP\" DESCR=\"Port TCP "
               "(protokół ORX)\" SIGN=\"OTCP\"/><GROUP><ITEM DESCR=\"IP\" TYPE=\"IP\" DEFVALUE=\"192.168.1.100\"/>"
               "<ITEM DESCR=\"Port TCP\" TYPE=\"INT\" MIN=\"0\" MAX=\"65535\" DEFVALUE=\"8040\"/></GROUP></CMM_DESCR>");
  EXPECT_EQ(M.SetEmulateVer(2), 2);
  EXPECT_NE(std::string(M.GetLibProperty()).find("<LIB_DESCR>"), std::string::npos);

  // A language file that does not exist must leave the texts usable, and the text of code 0 needs
  // no device: access id 0 belongs to none.
  M.SetLanguage("/nonexistent/lang.lng", "EN", 1);
  EXPECT_EQ(ErrStr(0, 0), "Ok");
}

TEST_F(OrxTest, ConnectionStringsAndAccessIds) {
  ASSERT_TRUE(M.Loaded());
  struct Case { const char* conn; bool accepted; } cases[] = {
      {"OTCP;192.168.1.20;8040", true}, {"OTCP;192.168.1.20", true},     {"OTCP;;", true},
      {"OTCP;10.0.0.1;70000", true},    {"otcp;192.168.1.20;8040", false}, {"OTCPX;1.2.3.4;1", false},
      {"MCOM;1;1;115200;RTU;N", false}, {"OTCP;1.2.3;8040", false},       {"OTCP;1.2.3.x;8040", false},
      {"OTCP;300.1.1.1;8040", false},   {"OTCP;1.2.3.4;port", false},     {"OTCP;1.2.3.4;80x", false},
      {"", false},
  };
  // Each device takes a block of ten ids, the base plus its channels. The four accepted strings
  // get 1024, 1034, 1044 and 1054, which leaves next at 1064.
  int32_t next = 1024;
  for (const Case& c : cases) {
    int32_t id = M.AddDev(c.conn);
    if (c.accepted) {
      EXPECT_EQ(id, next) << c.conn;
      next += 10;
    } else {
      EXPECT_EQ(id, -1) << c.conn;
    }
  }
  // Ids are never reused; channels reach the same device; only the base id deletes.
  EXPECT_EQ(M.DelDev(1034), 0);
  // This gets 1064: the nine refused strings used up no id, and the 1034 just deleted is not
  // handed out again.
  EXPECT_EQ(M.AddDev("OTCP;1.2.3.4;1"), next);
  // 1029 is channel 5 of device 1024: good enough for a status query, but not for deleting.
  EXPECT_EQ(M.DelDev(1029), CMM_ERR_TCP_UNKNOWN_ID);
  char out[8] = {};
  EXPECT_EQ(M.GetDrvStatus(1029, "PROTOCOL_VER", out, 7), 0);
  EXPECT_STREQ(out, "1");  // before any open
  // Parameter names are case-sensitive.
  EXPECT_EQ(M.GetDrvStatus(1024, "protocol_ver", out, 7), CMM_ERR_BAD_PARAMETER);
  EXPECT_EQ(M.SetDrvParam(1024, "X", "1"), CMM_ERR_BAD_PARAMETER);
  EXPECT_EQ(M.DelDev(1024), 0);
  EXPECT_EQ(M.OpenDev(1024), CMM_ERR_TCP_UNKNOWN_ID);
  // Closing an id that no longer exists counts as success, unlike opening it.
  EXPECT_EQ(M.CloseDev(1024), 0);
  EXPECT_EQ(M.OpenDev(-5), CMM_ERR_TCP_UNKNOWN_ID);
  uint8_t buf[4];
  // 1034 was deleted above, so the id is checked before the question of an open socket comes up;
  // 1044 below is still defined and gets the other code.
  EXPECT_EQ(M.ReadMem(1034, buf, 0, 4), CMM_ERR_TCP_UNKNOWN_ID);
  // A device whose socket is not open answers 12 before sending anything.
  EXPECT_EQ(M.ReadMem(1044, buf, 0, 4), CMM_ERR_NOT_OPEN);
  // The empty address is accepted and fails only when opened.
  EXPECT_EQ(M.OpenDev(1044), CMM_ERR_TCP_NOT_CONNECTED);
}

TEST_F(OrxTest, OpenFailsOnAClosedPortAndTheDeviceStaysDefined) {
  ASSERT_TRUE(M.Loaded());
  std::string conn = "OTCP;127.0.0.1;" + std::to_string(ClosedPort());
  Id = M.AddDev(conn.c_str());
  EXPECT_EQ(M.OpenDev(Id), CMM_ERR_TCP_NOT_CONNECTED);
  // The second attempt gives the same code, not an unknown id: a failed opening does not remove
  // the device.
  EXPECT_EQ(M.OpenDev(Id), CMM_ERR_TCP_NOT_CONNECTED);
  uint8_t b;
  // After a refused connection requests say only that the port is not open; after a spoilt opening
  // they repeat the opening's own error.
  EXPECT_EQ(M.ReadCtrl(Id, 1, &b), CMM_ERR_NOT_OPEN);
  // The failure's text says why: the port refused, not "Błąd nr  -1".
  int32_t known = 0;
  // The same code has different texts for different devices, so the text must be asked with the
  // access id of the device that failed.
  EXPECT_EQ(ErrStr(Id, CMM_ERR_TCP_NOT_CONNECTED, &known),
            corvanta::Utf8ToCp1250("Połączenie odrzucone (brak usługi na tym porcie)."));
  EXPECT_NE(known, 0);
  // The empty address names no host: its text is the socket's, not the refusal.
  const int32_t nowhere = M.AddDev("OTCP;;1");
  EXPECT_EQ(M.OpenDev(nowhere), CMM_ERR_TCP_NOT_CONNECTED);
  // 10049 is the Winsock number for an address that is not available.
  EXPECT_EQ(ErrStr(nowhere, CMM_ERR_TCP_NOT_CONNECTED, &known),
            corvanta::Utf8ToCp1250("Nie nawiązanie połączenie. (10049)"));
  M.DelDev(nowhere);
}

TEST_F(OrxTest, OpenDetectsTheProtocolVersionAndBlockSizes) {
  // The simulator's write1 and read1 matter only at version 3. There 100000 is capped to 32768 and
  // -5 falls back to 1024. A device that leaves the version query unanswered still opens, and
  // counts as version 1.
  struct Case { int version; bool answers; int32_t write1, read1; const char* reported; int32_t expectRead1; } cases[] = {
      {1, true, 0, 0, "1", 1024},       {2, true, 0, 0, "2", 1024},
      {3, true, 2048, 100000, "3", 32768}, {3, true, 0, -5, "3", 1024},
      {3, false, 0, 0, "1", 1024},
  };
  for (const Case& c : cases) {
    SimOptions o;
    o.ProtocolVersion = c.version;
    o.AnswerVersionQuery = c.answers;
    o.WriteBlock1 = c.write1;
    o.ReadBlock1 = c.read1;
    Dev.AddMemory(1, 0, 70000, 0x5A);
    Start(o);
    char out[8] = {};
    EXPECT_EQ(M.GetDrvStatus(Id, "PROTOCOL_VER", out, 7), 0);
    EXPECT_STREQ(out, c.reported) << c.version;
    // 70000 bytes exceed the largest block of 32768, so the first request's length is the block
    // size itself and not the size of the whole read.
    Bytes buf(70000);
    EXPECT_EQ(M.ReadMem(Id + 1, buf.data(), 0, 70000), 0);
    auto requests = Sim->Requests();
    ASSERT_FALSE(requests.empty());
    // Bytes 12 to 15 of a request header hold the length asked for, big-endian. Start cleared the
    // opening's requests, so the first one left is the first memory block.
    EXPECT_EQ(corvanta::orx::GetBE32(&requests[0].Header[12]), uint32_t(c.expectRead1)) << c.version;
    EXPECT_EQ(requests[0].Channel, 1);
    M.DelDev(Id);
    // Without this TearDown would delete the same id again.
    Id = -1;
  }
}

TEST_F(OrxTest, VersionThreeIsAcknowledgedAndItsBlocksStayUntilTheNextOpenFindsOthers) {
  ASSERT_TRUE(M.Loaded());
  SimOptions o;
  o.WriteBlock1 = 2048;
  o.ReadBlock1 = 3000;
  Dev.AddMemory(1, 0, 5000, 0x11);
  // Set up by hand instead of through Start, which clears the recorded requests after opening;
  // here the opening's own traffic is what gets checked.
  Sim = std::make_unique<corvanta::sim::OrxSimulator>(Dev, o);
  Id = M.AddDev(Sim->ConnStr().c_str());
  ASSERT_EQ(M.OpenDev(Id), 0);
  // The query (0xFF, argument 0) and, for version 3 only, the acknowledgement (0xFE, 3),
  // both on the second processor's channel.
  auto opening = Sim->Requests();
  ASSERT_EQ(opening.size(), 2u);
  EXPECT_EQ(opening[0].Type, 0xFF);
  EXPECT_EQ(opening[0].Header[1], 0);
  EXPECT_EQ(opening[0].Channel, 1);
  EXPECT_EQ(opening[1].Type, 0xFE);
  EXPECT_EQ(opening[1].Header[1], 3);
  EXPECT_EQ(opening[1].Channel, 1);

  // Collects, in order of sending, the lengths asked for by the requests of one type.
  auto blocks = [&](uint8_t type) {
    std::vector<uint32_t> sizes;
    for (const SimRequest& r : Sim->Requests())
      if (r.Type == type) sizes.push_back(corvanta::orx::GetBE32(&r.Header[12]));
    return sizes;
  };
  Bytes data = Pattern(5000);
  Sim->ClearRequests();
  ASSERT_EQ(M.WriteMem(Id + 1, data.data(), 0, 5000), 0);
  // Reads and writes have separate block sizes: 5000 bytes go out as 2048 + 2048 + 904 and come
  // back as 3000 + 2000, the last block taking what is left.
  EXPECT_EQ(blocks('W'), (std::vector<uint32_t>{2048, 2048, 904}));
  Bytes back(5000);
  ASSERT_EQ(M.ReadMem(Id + 1, back.data(), 0, 5000), 0);
  EXPECT_EQ(blocks('R'), (std::vector<uint32_t>{3000, 2000}));
  EXPECT_EQ(back, data);

  // The same device found at version 1 later keeps the blocks of the first open.
  o.ProtocolVersion = 1;
  // The new options take effect for the version query of the next opening, so the device has to be
  // closed and opened again.
  Sim->SetOptions(o);
  ASSERT_EQ(M.CloseDev(Id), 0);
  ASSERT_EQ(M.OpenDev(Id), 0);
  char out[8] = {};
  ASSERT_EQ(M.GetDrvStatus(Id, "PROTOCOL_VER", out, 7), 0);
  EXPECT_STREQ(out, "1");
  Sim->ClearRequests();
  ASSERT_EQ(M.ReadMem(Id + 1, back.data(), 0, 5000), 0);
  // A device that had never been opened at version 3 would ask for 1024 here, as the version table
  // in the test before shows.
  EXPECT_EQ(blocks('R'), (std::vector<uint32_t>{3000, 2000}));
  EXPECT_EQ(blocks(0xFE), std::vector<uint32_t>{});
}

TEST_F(OrxTest, ReadsIdentityStatusRegistersAndControlBytes) {
  Dev.SetInfo("MRLN-0042", 0xC0000, 0x40000, 0x80000, 0x20000);
  Dev.SetShortStatus("RUN01", 0x123456);
  Dev.SetRegisters(Pattern(38, 7));
  Start();
  TDevInfo info{};
  ASSERT_EQ(M.ReadDevInfo(Id, &info), 0);
  // The length is bounded at 16 because a name that fills the field may have no terminator.
  EXPECT_EQ(std::string(info.DevName, strnlen(info.DevName, 16)), "MRLN-0042");
  EXPECT_EQ(info.DspDataBase, 0xC0000u);
  EXPECT_EQ(info.DspDataSize, 0x40000u);
  EXPECT_EQ(info.DspProgBase, 0x80000u);
  EXPECT_EQ(info.DspProgSize, 0x20000u);

  // Filled beforehand so that the comparison proves all five characters and the terminator were
  // written.
  char status[6] = "xxxxx";
  int32_t value = 0;
  ASSERT_EQ(M.ReadS(Id, status, &value), 0);
  EXPECT_STREQ(status, "RUN01");
  EXPECT_EQ(value, 0x123456);

  uint8_t regs[38] = {};
  ASSERT_EQ(M.ReadReg(Id, regs), 0);
  EXPECT_EQ(Bytes(regs, regs + 38), Pattern(38, 7));

  for (int ch : {0, 1}) {
    // The two channels get different values, 0xA0 and 0xA1, and the device's own store is checked
    // too, so a write that reached the wrong processor would show even if reading it back agreed.
    ASSERT_EQ(M.WriteCtrl(Id + ch, 7, uint8_t(0xA0 + ch)), 0);
    uint8_t b = 0;
    ASSERT_EQ(M.ReadCtrl(Id + ch, 7, &b), 0);
    EXPECT_EQ(b, 0xA0 + ch);
    EXPECT_EQ(Dev.Ctrl(ch, 7), 0xA0 + ch);
  }
}

TEST_F(OrxTest, RawExchangeOnTheSecondProcessor) {
  // A model that knows one raw request: it answers the payload reversed.
  struct EchoDevice : SimDevice {
    // Requests for any other channel or type are refused, so a successful exchange also proves
    // where the request arrived.
    DevError RawRequest(int channel, const uint8_t* header, const std::vector<uint8_t>& payload, uint8_t* answerHeader,
                        std::vector<uint8_t>& answer) override {
      if (channel != 1 || header[0] != 0x31) return DevError::BadParameter;
      answerHeader[0] = header[0];
      answer.assign(payload.rbegin(), payload.rend());
      return DevError::None;
    }
  } echo;
  SimOptions o;
  ASSERT_TRUE(M.Loaded());
  // The fixture's Dev cannot answer raw requests, so a local simulator serves the derived model.
  // Both are gone by the time TearDown deletes the device.
  OrxSimulator sim(echo, o);
  Id = M.AddDev(sim.ConnStr().c_str());
  ASSERT_EQ(M.OpenDev(Id), 0);
  uint8_t header[16] = {0x31};
  uint8_t buf[8] = {1, 2, 3, 0, 0, 0, 0, 0};
  int32_t len = sizeof buf;
  // The base id is passed, yet the request arrives on channel 1. The buffer serves both ways: 3
  // bytes are sent from it, and len goes in as its capacity of 8 and comes out as the answer's
  // length.
  ASSERT_EQ(M.OwnKonwers(Id, header, buf, &len, 3), 0);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{3, 2, 1}));
  header[0] = 0x32;  // unknown: device error 5 on channel 1
  len = sizeof buf;
  EXPECT_EQ(M.OwnKonwers(Id, header, buf, &len, 3), 29);
}

TEST_F(OrxTest, ErrorTexts) {
  Start();
  // Most codes have a fixed text in the module. Only a code it does not know itself goes to the
  // device, and the generic text with the number, reported as not known, is what remains when the
  // device has no text either.
  struct Case { int32_t code; const char* text; bool known; } cases[] = {
      {0, "Ok", true},
      {19, "Przekroczony czas oczekiwania.", true},
      {10060, "Przekroczony czas oczekiwania.", true},
      {15, "Operacja przerwana.", true},
      {18, "Nie nawiązanie połączenie.", true},
      {12, "Port nie otwarty.", true},
      {21, "Błąd sumy kontrolnej nagłówka.", true},
      {22, "Błąd sumy kontrolnej bufora danych.", true},
      {20, "Błąd komunikacji (20)", true},
      {24, "Błąd komunikacji (24)", true},
      {28, "Błąd komunikacji (28)", true},
      {10054, "Połączenie zamknięte przez zdalnego hosta", true},
      {10057, "Połączenie nie nawiązane.", true},
      {25, "Przekroczony czas oczekiwania (Ack).", true},
      {29, "Niepoprawny parametr zapytania", true},
      {10053, "Zerwane połączenie", true},
      {30, "Brak pamięci", true},
      {31, "Błąd procesora HOST", true},
      {-17, "File not found", true},      // asked of the device
      {-4242, "Błąd nr  -4242", false},   // nobody knows it
  };
  for (const Case& c : cases) {
    int32_t known = -1;
    EXPECT_EQ(ErrStr(Id, c.code, &known), corvanta::Utf8ToCp1250(c.text)) << c.code;
    EXPECT_EQ(known != 0, c.known) << c.code;
  }
  // Only -17 and -4242 were asked of the device; the texts of all the other codes cost no request.
  EXPECT_EQ(Sim->CountRequests('F', ';'), 2u);
  int32_t known = -1;
  // With no device behind the id there is nobody to ask, so the generic text comes at once.
  EXPECT_EQ(ErrStr(99999, 77, &known), corvanta::Utf8ToCp1250("Błąd nr  77"));
  EXPECT_EQ(known, 0);
  char small[4] = {};
  // The size leaves out the terminator: 3 in an array of 4 gives three characters and a closing
  // zero. A text cut short still counts as known. 0xB3 is the Polish letter ł in code page 1250.
  EXPECT_EQ(M.GetErrStr(Id, 10054, small, 3), 1);
  EXPECT_STREQ(small, "Po\xB3");
}

// The description and the error texts follow the language the driver names, from the
// file beside the module, and come back to the built-in Polish; a damaged file is ignored.
TEST_F(OrxTest, TextsFollowTheLanguage) {
  Start();
  // The process id keeps test processes that run at the same time out of each other's folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("orxlang" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "LANG");
  std::filesystem::copy_file(ORX_LANG_EN, dir / "LANG/OrxTcp_EN.lng", std::filesystem::copy_options::overwrite_existing);
  // Cut off in the middle of an attribute, yet it names English as its language, so it competes
  // with the good file beside it and must not win or stop the search. The temporary stream closes
  // at the end of the statement, so the content is on disk before the module looks.
  std::ofstream(dir / "LANG/OrxTcp_XX.lng") << "<LANG_CFG LANGUAGE=\"English\"><LANG_GROUP NAME=\"TcpOrxUnit\"><LANG_ITEM NAME=";
  // No module is copied there: the path only tells where the LANG folder is.
  const std::string module = (dir / "OrxTcp.cmm").string();
  // The strings searched for below, CMM_INFO and ITEM, occur only in the form that emulated
  // version 1 gives.
  M.SetEmulateVer(1);
  struct Case {
    const char *Language, *Descr, *Port, *Aborted;
  } cases[] = {{"English", "TCP port (ORX protocol)", "TCP port", "Operation aborted."},
               {"Polski", "Port TCP (protokół ORX)", "Port TCP", "Operacja przerwana."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Language);
    M.SetLanguage(module.c_str(), c.Language, 0);
    const std::string descr = M.GetLibProperty();
    EXPECT_NE(descr.find(std::string("<CMM_INFO TYPE=\"TCP\" DESCR=\"") + c.Descr + "\""), std::string::npos) << descr;
    EXPECT_NE(descr.find(std::string("<ITEM DESCR=\"") + c.Port + "\" TYPE=\"INT\""), std::string::npos) << descr;
    EXPECT_EQ(ErrStr(Id, 15, nullptr), corvanta::Utf8ToCp1250(c.Aborted));
  }
  std::filesystem::remove_all(dir);
}

// Every form a text takes in a language file reads as the program reads it: named and
// numbered references, a raw ">" and the language's letters alike.
TEST_F(OrxTest, EveryFormOfATextReadsAsTheProgramReadsIt) {
  ASSERT_TRUE(M.Loaded());
  TempFolder dir;
  std::filesystem::create_directories(dir / "LANG");
  const std::string module = dir / "OrxTcp.cmm", file = dir / "LANG/OrxTcp_TT.lng";
  // Every form is written over the same path under the same language name, so the module has to
  // read the file afresh at each SetLanguage.
  for (const TLangTextForm& f : kLangTextForms) {
    SCOPED_TRACE(f.What);
    std::ofstream(file, std::ios::binary) << LangFileText("Testowy", "TcpOrxUnit", {{"TXT003", f.Attribute}});
    M.SetLanguage(module.c_str(), "Testowy", 0);
    // No device is defined; 1024 is just an id, and the text of an abort comes from the module
    // itself.
    EXPECT_EQ(corvanta::Cp1250ToUtf8(ErrStr(1024, CMM_ERR_ABORTED)), f.Text);
    // The program's dictionary, given the same file.
    corvanta::TScopedRegNodeList registry;
    corvanta::InitLanguage();
    corvanta::TScopedDictionary dict;
    // The group is registered with its built-in Polish text first, and the file then updates it.
    corvanta::RegisterLangGroup("TcpOrxUnit", {{"TXT003", "Operacja przerwana."}});
    ASSERT_TRUE(dict.Dictionary().UpDateFromFile(file));
    EXPECT_EQ(corvanta::LangText("TcpOrxUnit", "TXT003"), f.Text);
  }
  // The language belongs to the module as a whole, not to a device, so it is put back.
  M.SetLanguage(module.c_str(), "Polski", 0);
}

TEST_F(OrxTest, ClosingLeavesNoConnectionAndTheDeviceOpensAgain) {
  Dev.AddMemory(0, 0, 16, 1);
  Start();
  EXPECT_EQ(Sim->OpenConnections(), 1);
  EXPECT_EQ(M.CloseDev(Id), 0);
  // The simulator notices a closed connection in its own time, so the count is waited for and not
  // read at once.
  EXPECT_TRUE(Sim->WaitForOpenConnections(0, std::chrono::seconds(5)));
  uint8_t b[16];
  EXPECT_EQ(M.ReadMem(Id, b, 0, 16), CMM_ERR_NOT_OPEN);
  ASSERT_EQ(M.OpenDev(Id), 0);
  ASSERT_EQ(M.OpenDev(Id), 0);  // an open device is closed first
  // Waiting for exactly one connection shows that the second opening did not leave the first one's
  // socket behind.
  EXPECT_TRUE(Sim->WaitForOpenConnections(1, std::chrono::seconds(5)));
  EXPECT_EQ(M.ReadMem(Id, b, 0, 16), 0);
  // Deleting an open device closes its connection as well, with no CloseDev before it.
  EXPECT_EQ(M.DelDev(Id), 0);
  Id = -1;
  EXPECT_TRUE(Sim->WaitForOpenConnections(0, std::chrono::seconds(5)));
}

TEST(OrxTcpUnload, DevicesStillDefinedAreClosedWhenTheModuleUnloads) {
  // The simulator is declared outside the inner block so that it outlives the module and can see
  // the connection end.
  SimDevice dev;
  OrxSimulator sim(dev);
  {
    OrxModule m;
    ASSERT_TRUE(m.Loaded());
    int32_t id = m.AddDev(sim.ConnStr().c_str());
    // This holds only if the module was really unloaded after earlier tests, since its id counter
    // lives as long as the library does. A handle kept open elsewhere in the process would break
    // it.
    ASSERT_EQ(id, 1024);  // a fresh module starts again at 1024
    ASSERT_EQ(m.OpenDev(id), 0);
    EXPECT_EQ(sim.OpenConnections(), 1);
  }
  // Neither CloseDev nor DelDev was called; the unloading in the module object's destructor must
  // have closed the socket.
  EXPECT_TRUE(sim.WaitForOpenConnections(0, std::chrono::seconds(5)));
}

// An opening whose version query is answered with what is no frame of the protocol, or
// with a frame that announces more than comes, is said as a spoilt opening: not as an
// answer longer than expected, nor as no answer in time. The requests after it say the
// same until the device is opened again.
TEST_F(OrxTest, ASpoiltOpeningIsSaidAsSpoilt) {
  ASSERT_TRUE(M.Loaded());
  // The version answer of a version 2 device, its length field 64 too big.
  std::vector<uint8_t> overlong{0x00, 0x00, 0x00, 18 + 64, 0x11, 0x00, 0xFF, 0x00, 0x02};
  // The 22 bytes are a 4-byte length field and 18 bytes after it. The field promises 82, so the
  // reader is left waiting for 64 that do not come.
  overlong.resize(22, 0);
  struct TCase {
    const char* What;
    std::vector<uint8_t> Answer;
  } const cases[] = {
      {"bytes that are no frame", {0x5A, 0xC3, 0x17, 0x9E, 0x42, 0x08, 0xD1, 0x7F, 0x33, 0xB6, 0x01, 0xE4,
                                   0x9C, 0x2D, 0x70, 0x5B, 0xA8, 0x16, 0xCF, 0x63, 0x0E, 0x94}},
      {"a length below a frame's header", {0x00, 0x00, 0x00, 0x05, 0x11, 0x00, 0xFF, 0x00, 0x02}},
      {"a frame announcing 64 bytes more than come", overlong},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // It keeps the connection open after answering, so the module must decide by itself that the
    // opening is spoilt; no close by the peer helps it.
    TRawAnswerer device(c.Answer);
    const std::string conn = "OTCP;127.0.0.1;" + std::to_string(device.Port);
    Id = M.AddDev(conn.c_str());
    EXPECT_EQ(M.OpenDev(Id), CMM_ERR_OPEN_SPOILT);
    EXPECT_EQ(ErrStr(Id, CMM_ERR_OPEN_SPOILT),
              corvanta::Utf8ToCp1250("Urządzenie odpowiedziało na otwarcie połączenia uszkodzoną ramką (inny "
                                     "protokół lub zakłócone łącze)."));
    uint8_t b = 0;
    EXPECT_EQ(M.ReadCtrl(Id, 1, &b), CMM_ERR_OPEN_SPOILT);
    char link[4] = {};
    EXPECT_EQ(M.GetDrvStatus(Id, "LINK", link, 3), 0);
    EXPECT_STREQ(link, "0");
    // Deleted before the answerer goes out of scope, and the next case gets a new device on a new
    // port.
    M.DelDev(Id);
    Id = -1;
  }
}
