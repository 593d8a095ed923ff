// The export layer in process, with a scripted device class: every module command's
// answer and code, exceptions turned into 204, the allocator rule, the device list.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "Cp1250.h"
#include "DriverExports.h"
#include "FrameworkTestEnv.h"

using namespace corvanta;
using namespace corvanta::test;

namespace {

// Plays the host for the exported command functions: a command text goes in, a code and up to two
// allocated text blocks come out. Exec sends each text through DriverCommand or DriverCommandCC,
// FakeClass and FakeDevice give scripted answers, and what they record is read back by the tests.
// The fixture installs the device class and the allocator before each test, then deletes its
// devices and removes both. Device numbers run on across the process, so tests compare them with
// one another and not with fixed values.
std::atomic<int> gAllocCount{0};
std::atomic<int32_t> gLastAllocSize{0};
// Blocks come from malloc because Exec releases them with free. The counters are atomic since
// worker threads get here at the same time.
void* TestAlloc(int32_t Size) {
  ++gAllocCount;
  gLastAllocSize = Size;
  return std::malloc(static_cast<size_t>(Size));
}

// Arguments of the latest Create call that was not refused; type "BAD" throws before anything is
// stored.
struct Created {
  std::string Type;
  uintptr_t Owner = 0;
  intptr_t Pipe = 0;
  std::string Conn;
};

class FakeDevice : public TExDevice {
public:
  // The odd result 7 shows that CANCEL hands the device's own code through instead of a plain 0.
  int32_t SetBreakFlag(bool Value) override {
    Break = Value;
    return 7;
  }
  bool IsRecCorrupted(int32_t Code) override {
    // A device that fails to answer is expected to look like a missing or unreadable code: the
    // command table wants 105 for all three.
    if (Code == 999) throw Exception("cannot tell");
    return Code == 111;
  }
  // The command name picks how the call ends. FAIL gives a code without text, so the reply is
  // expected to carry the shared text of 110; FAILTEXT sets ErrStr, and that text must win over
  // the shared one. QUIET sets no text, which must come back as no block at all. THROW and SIZE
  // need a parameter, as at(0) throws without one, while ECHO answers an empty text.
  int32_t CommandSS(TCmdParser& Cmd) override {
    const std::string& n = Cmd.CommandName();
    if (n == "ECHO") Cmd.SetOutStr(Cmd.Params.empty() ? std::string() : Cmd.Params[0]);
    else if (n == "THROW") throw Exception(Cmd.Params.at(0));
    else if (n == "FAIL") return 110;
    else if (n == "FAILTEXT") Cmd.ErrStr = "own failure";
    else if (n == "ZERO") Cmd.SetOutStr(std::string("ab\0cd", 5));
    else if (n == "TESTFUN") Cmd.SetOutStr("testfun");
    else if (n == "QUIET") return 0;
    else if (n == "SIZE") Cmd.SetOutStr(std::to_string(Cmd.Params.at(0).size()));
    else return rc::UnknownCommand;
    return n == "FAILTEXT" ? 121 : 0;
  }
  void SetOnProgressFunc(TOnProgressFunc Func) override { Progress = Func; }
  TPermission GetPermission() override { return prmPRODUC; }
  bool IsNet() override { return true; }
  bool IsConnected() override { return true; }

  std::atomic<bool> Break{false};
  // Stored and never called, so a test may install an address where no function lives.
  std::atomic<TOnProgressFunc> Progress{nullptr};
};

class FakeClass : public TExDeviceClass {
public:
  std::unique_ptr<TExDevice> Create(const std::string& ADevType, uintptr_t AOwnerH, intptr_t AMsgPipe,
                                    const std::string& AConnectStr) const override {
    if (ADevType == "BAD") throw Exception("no such type");
    std::lock_guard lock(FLock);
    Last = {ADevType, AOwnerH, AMsgPipe, AConnectStr};
    return std::make_unique<FakeDevice>();
  }
  void GetCommList(std::string& S) const override { S = "AAA;BBB;"; }
  void GetCommParams(const std::string& ALibSign, std::string& S) const override {
    // The empty text for an unknown sign is what the command table expects to become code 106.
    S = ALibSign == "AAA" ? "<CMM_DESCR/>" : "";
  }
  void LoadDeviceDefinitions(const std::string& DevTypeName, TCRV3ServiceDef& ServDef) const override {
    if (DevTypeName == "X") ServDef.AddNode("N")->Add("ECHO", svtCOMMAND, "Echo", prmOPER);
  }
  void SetLanguage(const std::string& ALanguage, bool AServiceMode) const override {
    std::lock_guard lock(FLock);
    Language = ALanguage + (AServiceMode ? ",1" : ",0");
  }
  bool GetErrStrSS(TExDevice* Dev, bool ASynch, int32_t Code, std::string& S, int32_t MaxLen) const override {
    // The base class answers first, so shared codes keep their texts; 555 is known only here, and
    // a code such as 12345 stays unknown and ends as 100.
    if (TExDeviceClass::GetErrStrSS(Dev, ASynch, Code, S, MaxLen)) return true;
    if (Code != 555) return false;
    S = "own text";
    return true;
  }
  void GetDevDefXml(std::string& S) const override { S = "<DEV_DEF_LIST/>"; }

  // Mutable, like the fields it guards, because the overrides that record into them are const.
  mutable std::mutex FLock;
  mutable Created Last;
  mutable std::string Language;
};

// An empty optional means a null pointer came back, which differs from a block holding an empty
// text.
struct Reply {
  int32_t Code = 0;
  std::optional<std::string> Out;
  std::optional<std::string> Err;
};

// Runs one command through either entry point and owns both returned blocks: it copies the texts,
// then frees them.
Reply Exec(TLnId LnId, const std::string& Text, bool CC = false) {
  char* out = reinterpret_cast<char*>(1);  // must be overwritten
  char* err = reinterpret_cast<char*>(1);
  Reply r;
  r.Code = CC ? DriverCommandCC(LnId, Text.c_str(), &out, &err) : DriverCommand(LnId, Text.c_str(), &out, &err);
  // The copy stops at the first zero byte, so "ab\0cd" arrives here as "ab".
  if (out) r.Out = out;
  if (err) r.Err = err;
  // Freeing null does nothing, so replies without blocks need no special case.
  std::free(out);
  std::free(err);
  return r;
}

// The command takes the function's address as a decimal number.
std::string AllocatorText() { return "SET_GETMEM_FUNC=" + std::to_string(reinterpret_cast<uintptr_t>(&TestAlloc)); }

// The expected text as the host sees it: fetched in UTF-8, then converted to code page 1250.
std::string Text(int32_t Code) {
  std::string s;
  GetPublicErrStr(Code, s, 400);
  return Utf8ToCp1250(s);
}

class DriverExportsTest : public FrameworkTest {
protected:
  void SetUp() override {
    SetExDeviceClass(&FClass);
    // Without an allocator no text comes back, and Add could not read the new device's number.
    ASSERT_EQ(Exec(-1, AllocatorText()).Code, 0);
  }
  void TearDown() override {
    // Devices go while their class and the allocator are still installed. A number the test has
    // already deleted is simply tried again and its code ignored.
    for (TLnId n : FAdded) Exec(n, "DELDEV");
    Exec(-1, "SET_GETMEM_FUNC=0");
    // FClass is a member of the fixture, so the pointer to it must not outlive the test.
    SetExDeviceClass(nullptr);
  }
  TLnId Add(const std::string& Params = "TYPE,1,2,CONN") {
    Reply r = Exec(-1, "ADDDEV=" + Params);
    EXPECT_EQ(r.Code, 0);
    // The fallback "0" keeps stoi from throwing when ADDDEV gave no text; the failed code has been
    // reported by then.
    const TLnId n = std::stoi(r.Out.value_or("0"));
    FAdded.push_back(n);
    return n;
  }
  FakeClass FClass;
  std::vector<TLnId> FAdded;
};

}  // namespace

TEST_F(DriverExportsTest, ModuleCommandsAnswerAndCode) {
  const TLnId d = Add();
  // No command in the table answers this byte, so a missing block and an empty text cannot be
  // confused.
  const std::string none = "\x01";  // marks "no block"
  const struct {
    TLnId dev;
    std::string cmd;
    int32_t code;
    std::string out;
    std::string err;
  } cases[] = {
      {-1, "GERPERMISSION", 0, "NOPERM", none},
      {d, "GERPERMISSION", 0, "PRODUC", none},
      {-1, "ISCONNECTED", 0, "0", none},
      {d, "ISCONNECTED", 0, "1", none},
      {-1, "ISNET", 104, none, Text(104)},
      {d, "ISNET", 0, "1", none},
      {-1, "CANCEL=1", 104, none, Text(104)},
      {d, "CANCEL=1", 7, none, none},  // the device's code; no text known for it
      {d, "CANCEL", 204, none, Utf8ToCp1250("CANCEL: za mało parametrów (jest 0, potrzeba 1)")},
      {-1, "CALLBACKFUNC=1", 104, none, Text(104)},
      {d, "CALLBACKFUNC=-5", 204, none, "'-5' is not a valid address"},
      {d, "CALLBACKFUNC=12x", 204, none, "'12x' is not a valid address"},
      {-1, "GETERRSTR=102", 0, Text(102), none},
      {-1, "GETERRSTR=555", 0, "own text", none},
      {-1, "GETERRSTR=12345", 100, none, Text(100)},
      {-1, "GETERRSTR=abc", 204, none, Utf8ToCp1250("'abc' nie jest liczbą całkowitą")},
      {d, "ISRECCORRUPTED=111", 0, "1", none},
      {d, "ISRECCORRUPTED=5", 0, "0", none},
      {d, "ISRECCORRUPTED", 105, none, Text(105)},
      {d, "ISRECCORRUPTED=x", 105, none, Text(105)},
      {d, "ISRECCORRUPTED=999", 105, none, Text(105)},
      {-1, "ISRECCORRUPTED=1", 104, none, Text(104)},
      {-1, "GET_DEV_DEF", 0, "<DEV_DEF_LIST/>", none},
      {-1, "GET_COMM_LIST", 0, "AAA;BBB;", none},
      {-1, "GET_COMM_PARAMS=AAA", 0, "<CMM_DESCR/>", none},
      {-1, "GET_COMM_PARAMS=ZZZ", 106, none, Text(106)},
      {-1, "GET_COMM_PARAMS", 204, none, Utf8ToCp1250("GET_COMM_PARAMS: za mało parametrów (jest 0, potrzeba 1)")},
      {-1, "DELDEV", 104, none, Text(104)},
      {d, "TESTFUN", 0, "testfun", none},
      {-1, "TESTFUN", 102, none, Text(102)},
      {-1, "ECHO=a", 102, none, Text(102)},
      {d, "ECHO=a", 0, "a", none},
      {d, "QUIET", 0, none, none},
      {d, "NOSUCH", 102, none, Text(102)},
      {d, "THROW=boom", 204, none, "boom"},
      {d, "FAIL", 110, none, Text(110)},
      {d, "FAILTEXT", 121, none, "own failure"},
      {d, "ZERO", 0, "ab", none},
      {d + 1000, "ECHO=a", 102, none, Text(102)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dev) + " " + c.cmd);
    const Reply r = Exec(c.dev, c.cmd);
    EXPECT_EQ(r.Code, c.code);
    EXPECT_EQ(r.Out.value_or(none), c.out);
    EXPECT_EQ(r.Err.value_or(none), c.err);
    // Each row runs a second time through the other entry point, so a command in the table must
    // give the same answer when repeated.
    const Reply cc = Exec(c.dev, c.cmd, true);
    EXPECT_EQ(cc.Code, r.Code);
    EXPECT_EQ(cc.Out, r.Out);
    EXPECT_EQ(cc.Err, r.Err);
  }
}

TEST_F(DriverExportsTest, ReplyBlockHoldsTheWholeTextAndItsZero) {
  const TLnId d = Add();
  Exec(d, "ECHO=abcd");
  // Four characters and the closing zero.
  EXPECT_EQ(gLastAllocSize, 5);
  Exec(d, "ZERO");  // the block is sized for the text; the host gets it cut at the zero
  EXPECT_EQ(gLastAllocSize, 6);
}

TEST_F(DriverExportsTest, ServiceDefinitionIsUtf8XmlWithByteOrderMark) {
  const Reply r = Exec(-1, "GETCOMMANDLIST=X");
  ASSERT_EQ(r.Code, 0);
  const std::string xml = r.Out.value_or("");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(xml.rfind("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n", 0), 0u) << xml;
  EXPECT_NE(xml.find("NAME=\"ECHO\""), std::string::npos);
  EXPECT_NE(xml.find("<CRV3_SERV_DEF>"), std::string::npos);
  EXPECT_EQ(Exec(-1, "GETCOMMANDLIST").Code, 204);  // the device type is required
}

TEST_F(DriverExportsTest, AddDevNumbersAndParameters) {
  const TLnId a = Add("TYPE,1,2,CONN");
  const TLnId b = Add("TYPE,1,2,CONN");
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(Exec(a, "DELDEV").Code, 0);
  EXPECT_EQ(Exec(a, "ISNET").Code, 104);  // gone
  const TLnId c = Add("TYPE,1,2,CONN");
  EXPECT_EQ(c, b + 1);  // numbers are never reused

  // Owner windows and pipes are pointer-wide; a pipe text reads as its leading digits.
  const struct {
    // The rows probe the width and the reading of numbers: 4294967296 needs 33 bits, the pipe text
    // "12x" reads as 12 and "abc" as 0, and 18446744073709551615 has all 64 bits set, which as a
    // signed pipe is -1.
    std::string params;
    uintptr_t owner;
    intptr_t pipe;
  } cases[] = {
      {"T,18446744073709551615,-1,\"S;1\"", UINTPTR_MAX, -1},
      {"T,4294967296,12x,C", 4294967296u, 12},
      {"T,0,abc,C", 0, 0},
      {"T,7,18446744073709551615,C", 7, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    Add(c.params);
    std::lock_guard lock(FClass.FLock);
    EXPECT_EQ(FClass.Last.Owner, c.owner);
    EXPECT_EQ(FClass.Last.Pipe, c.pipe);
  }
  EXPECT_EQ(FClass.Last.Conn, "C");

  // Counted after the successful additions, so the three refused ones below must leave it
  // unchanged.
  const size_t before = NumDeviceList().Count();
  EXPECT_EQ(Exec(-1, "ADDDEV=T,-1,2,C").Code, 204);  // a negative window fails
  EXPECT_EQ(Exec(-1, "ADDDEV=T,1,2").Code, 204);      // the connection string is required
  const Reply bad = Exec(-1, "ADDDEV=BAD,1,2,C");
  EXPECT_EQ(bad.Code, 204);
  EXPECT_EQ(bad.Err.value_or(""), "no such type");
  EXPECT_EQ(NumDeviceList().Count(), before);  // none of them registered
}

TEST_F(DriverExportsTest, CallbackAddressIsPointerWide) {
  const TLnId d = Add();
  // Bit 40 is set, so an address cut to 32 bits would come back as 0x1234 and fail the comparison.
  const uintptr_t high = (uintptr_t{1} << 40) + 0x1234;
  ASSERT_EQ(Exec(d, "CALLBACKFUNC=" + std::to_string(high)).Code, 0);
  auto dev = std::dynamic_pointer_cast<FakeDevice>(NumDeviceList().FindDevice(d));
  ASSERT_TRUE(dev);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(dev->Progress.load()), high);
  // Break starts as false, so this step proves only the code; CANCEL=1 afterwards shows that the
  // value reaches the device.
  EXPECT_EQ(Exec(d, "CANCEL=0").Code, 7);
  EXPECT_FALSE(dev->Break);
  EXPECT_EQ(Exec(d, "CANCEL=1").Code, 7);
  EXPECT_TRUE(dev->Break);
}

TEST_F(DriverExportsTest, WithoutAllocatorOnlyTheCodeComesBack) {
  const TLnId d = Add();
  ASSERT_EQ(Exec(-1, "SET_GETMEM_FUNC=0").Code, 0);
  // Compared after all the commands below, to show that the removed allocator is not called behind
  // an empty reply.
  const int before = gAllocCount;
  for (const char* cmd : {"ECHO=a", "THROW=x", "FAIL", "GERPERMISSION"}) {
    SCOPED_TRACE(cmd);
    const Reply r = Exec(d, cmd);
    // Exec starts both pointers at a non-null value, so an empty optional means the export itself
    // set them to null.
    EXPECT_FALSE(r.Out);
    EXPECT_FALSE(r.Err);
  }
  EXPECT_EQ(Exec(d, "THROW=x").Code, 204);
  EXPECT_EQ(Exec(d, "FAIL").Code, 110);
  EXPECT_EQ(gAllocCount, before);
  ASSERT_EQ(Exec(-1, AllocatorText()).Code, 0);
  EXPECT_EQ(Exec(d, "ECHO=a").Out.value_or(""), "a");
}

TEST_F(DriverExportsTest, TextsCrossInCodePage1250) {
  const TLnId d = Add();
  const std::string polish = "zażółć gęślą";
  const Reply echo = Exec(d, "ECHO=" + Utf8ToCp1250(polish));
  EXPECT_EQ(echo.Out.value_or(""), Utf8ToCp1250(polish));
  const Reply thrown = Exec(d, "THROW=" + Utf8ToCp1250("błąd"));
  EXPECT_EQ(thrown.Err.value_or(""), Utf8ToCp1250("błąd"));
  // XML keeps its UTF-8 form.
  FClass.Language.clear();
  const Reply xml = Exec(-1, "GETCOMMANDLIST=X");
  EXPECT_TRUE(IsValidUtf8(xml.Out.value_or("")));
}

TEST_F(DriverExportsTest, DocumentParameterKeepsItsUtf8Bytes) {
  const TLnId d = Add();
  // A configuration document arrives as the bytes of its file: no conversion of the
  // mark or of its UTF-8 characters; a plain text next to it is converted.
  const std::string doc = "\xEF\xBB\xBF<CFG A/3D/22żółw/22/2F>";
  // Four escapes of three characters (/3D, /22, /22, /2F) each shrink to one, which takes 8 bytes
  // off: 29 become 21. The mark and the UTF-8 letters count in full.
  EXPECT_EQ(Exec(d, "SIZE=\"" + doc + "\"").Out.value_or(""), std::to_string(doc.size() - 8));
  // Four bytes in code page 1250 reach the device as seven in UTF-8, since three of the letters
  // take two bytes each.
  EXPECT_EQ(Exec(d, "SIZE=" + Utf8ToCp1250("żółw")).Out.value_or(""), "7");
}

TEST_F(DriverExportsTest, AbstractClassAnswers204) {
  // Takes out the class that SetUp installed; TearDown clearing it again does no harm.
  SetExDeviceClass(nullptr);
  for (const char* cmd : {"GET_DEV_DEF", "GET_COMM_LIST", "ADDDEV=T,1,2,C", "GETCOMMANDLIST=X"}) {
    SCOPED_TRACE(cmd);
    const Reply r = Exec(-1, cmd);
    EXPECT_EQ(r.Code, 204);
    EXPECT_EQ(r.Err.value_or(""), "Abstract Error");
  }
  EXPECT_EQ(Exec(-1, "GETERRSTR=102").Code, 0);  // the shared codes need no device class
}

TEST_F(DriverExportsTest, ModuleNameAndLanguage) {
  TTempDir dir;
  const std::string module = dir.Path() + "FakeDrv.so";
  ASSERT_EQ(Exec(-1, "MODULE_NAME=" + module).Code, 0);
  EXPECT_EQ(ModuleName(), module);
  EXPECT_EQ(Exec(-1, "LANGUAGE=Polski,0").Code, 0);
  EXPECT_EQ(FClass.Language, "Polski,0");
  // Has to be checked before the next command, which creates this very file.
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "LANG/FakeDrv_PL.lng"));
  EXPECT_EQ(Exec(-1, "LANGUAGE=Polski,1").Code, 0);  // build-language mode writes the file
  EXPECT_EQ(FClass.Language, "Polski,1");
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "LANG/FakeDrv_PL.lng"));
  EXPECT_EQ(Exec(-1, "LANGUAGE=Polski").Code, 204);
  // The name is kept outside the fixture, so it is cleared lest later tests work with this test's
  // folder.
  Exec(-1, "MODULE_NAME=");
}

TEST_F(DriverExportsTest, DeviceListIsSafeWhileThreadsRunCommands) {
  std::vector<TLnId> live;
  for (int i = 0; i < 4; ++i) live.push_back(Add());
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> workers;
  const TLnId first = live.front();
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; !stop; ++i) {
        // Only the main thread adds devices, so the numbers are consecutive: 4 at the start and 30
        // later make 34. A window of 40 from the first therefore hits live, deleted and not yet
        // assigned numbers.
        const TLnId n = first + (i + t) % 40;
        const Reply r = Exec(n, i % 2 ? "ECHO=x" : "ISCONNECTED");
        // A number without a device may answer 102; any other failure is counted here and checked
        // once the threads have ended.
        if (r.Code != 0 && r.Code != 102) ++bad;
      }
    });
  }
  for (int i = 0; i < 30; ++i) {
    live.push_back(Add());
    // Deletes the oldest remaining device after each addition, so four stay live while workers may
    // be inside a command on the one that goes.
    Exec(live[static_cast<size_t>(i)], "DELDEV");
  }
  // The workers loop until this is set, so joining them first would never return.
  stop = true;
  for (auto& w : workers) w.join();
  EXPECT_EQ(bad, 0);
}

// "LANGUAGE" comes from the host's main thread while worker threads are inside commands
// that read texts of the dictionary.
TEST_F(DriverExportsTest, LanguageChangesWhileCommandsReadTexts) {
  TTempDir dir;
  ASSERT_EQ(Exec(-1, "MODULE_NAME=" + dir.Path() + "FakeDrv.so").Code, 0);
  const TLnId d = Add();
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 3; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; !stop; ++i) {
        // Odd rounds fetch text 102 as an answer and even rounds get it as the error of an unknown
        // command; one thread does so without a device, the other two share one.
        const Reply r = Exec(t == 0 ? -1 : d, i % 2 ? "GETERRSTR=102" : "NOSUCH");
        // With code 0 the text must be in Out; otherwise the code must be 102 and the text in Err.
        // The language is the same on every reload, so a differing text means a read met the
        // dictionary in mid-change.
        if (r.Code == 0 ? r.Out != Text(102) : r.Code != 102 || r.Err != Text(102)) ++bad;
      }
    });
  }
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Exec(-1, "LANGUAGE=Polski,0").Code, 0);
  stop = true;
  for (auto& w : workers) w.join();
  EXPECT_EQ(bad, 0);
  Exec(-1, "MODULE_NAME=");
}
