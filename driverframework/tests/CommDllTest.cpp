// Communication modules from the driver's side, against the test modules: scanning and
// identification, connections, memory, whole and part file transfers with progress,
// short transfers, listings, the message pipe.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "CommDll.h"
#include "ErrorText.h"
#include "FrameworkTestEnv.h"
#include "LinkLoss.h"
#include "SafeFile.h"
#include "TestCmmControl.h"

using namespace corvanta;
using namespace corvanta::test;
namespace fs = std::filesystem;

namespace {

// The test module as the driver loads it, with its control exports.
class TTestCmm {
public:
  explicit TTestCmm(const std::string& Path = TestBinFolder() + "testcmm.cmm") : FLib(Path) {
    Fn<TTestCmmReset>("TestCmmReset")();
  }
  template <class F>
  F* Fn(const char* Name) const {
    return FLib.Function<F*>(Name);
  }
  void Switch(const char* Name, int32_t Value) const { Fn<TTestCmmSetSwitch>("TestCmmSetSwitch")(Name, Value); }
  void PutFile(const std::string& Path, const std::string& Bytes) const {
    ASSERT_EQ(Fn<TTestCmmPutFile>("TestCmmPutFile")(Path.c_str(), Bytes.data(), static_cast<int32_t>(Bytes.size())), 0);
  }
  std::optional<std::string> File(const std::string& Path) const {
    const int32_t size = Fn<TTestCmmGetFile>("TestCmmGetFile")(Path.c_str(), nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string bytes(static_cast<size_t>(size), '\0');
    Fn<TTestCmmGetFile>("TestCmmGetFile")(Path.c_str(), bytes.data(), size);
    return bytes;
  }
  std::string Log() const {
    std::string s(1 << 16, '\0');
    const int32_t n = Fn<TTestCmmGetLog>("TestCmmGetLog")(s.data(), static_cast<int32_t>(s.size()) - 1);
    s.resize(static_cast<size_t>(std::min<int32_t>(n, static_cast<int32_t>(s.size()) - 1)));
    return s;
  }
  size_t Count(const std::string& Call) const {
    const std::string log = Log();
    size_t n = 0;
    for (size_t p = log.find(Call + ":"); p != std::string::npos; p = log.find(Call + ":", p + 1)) ++n;
    return n;
  }

private:
  TDynLib FLib;
};

std::string Pattern(size_t Size) {
  std::string s(Size, '\0');
  for (size_t i = 0; i < Size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

class CommDllTest : public FrameworkTest {
protected:
  CommDllTest() : FModules(TestBinFolder(), [] { return std::string("testcmm;testcmm_min"); }) {}

  std::unique_ptr<TCmmDevice> Connect(const std::string& Conn = "TCMM;127.0.0.1") {
    auto dev = std::make_unique<TCmmDevice>("TESTDEV", 77, -1, Conn, FModules);
    dev->FOnProgress = [this](double v) { FProgress.push_back(v); };
    dev->FOnWorkOnOff = [this](bool v) { FBusy.push_back(v); };
    return dev;
  }
  std::unique_ptr<TCmmDevice> Open() {
    auto dev = Connect();
    EXPECT_EQ(dev->OpenDev(), 0);
    EXPECT_EQ(dev->OpenSesion(chHOST), 0);
    FProgress.clear();
    FBusy.clear();
    return dev;
  }

  TTestCmm FCmm;
  TCommDllList FModules;
  std::vector<double> FProgress;
  std::vector<bool> FBusy;
};

}  // namespace

TEST_F(CommDllTest, LoadsTheListedModulesBesideTheProgram) {
  const struct {
    std::string list;
    std::string signs;
  } cases[] = {
      {"testcmm;testcmm_min", "TCMM;TMIN;"},
      {"nosuch;testcmm", "TCMM;"},
      {";testcmm_min;;", "TMIN;"},
      {"nosuch", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    TCommDllList modules(TestBinFolder(), [&] { return c.list; });
    std::string signs = "unchanged";
    modules.GetCommList(signs);
    EXPECT_EQ(signs, c.signs);
  }
  std::string descr;
  FModules.GetCommParams("TCMM", descr);
  EXPECT_NE(descr.find("<CMM_DESCR><CMM_INFO TYPE=\"TCP\""), std::string::npos) << descr;  // the newer form
  FModules.GetCommParams("ZZZ", descr);
  EXPECT_EQ(descr, "");
}

TEST_F(CommDllTest, ScansEveryModuleFileAndKeepsOnlyModules) {
  TTempDir dir;
  fs::copy_file(TestBinFolder() + "testcmm.cmm", dir.Path() + "a.cmm");
  fs::copy_file(TestBinFolder() + "testcmm.cmm", dir.Path() + "b.so");  // not a module name
  fs::copy_file(TestBinFolder() + "testcmm.cmm", dir.Path() + "bad.cmm");
  fs::copy_file(TestBinFolder() + "testcmm_min.cmm", dir.Path() + "min.cmm");
  std::ofstream(dir.Path() + "junk.cmm") << "not a library";
  TTestCmm bad(dir.Path() + "bad.cmm");  // the same instance the scan will load
  bad.Switch("BAD_GUID", 1);

  TCommDllList modules(dir.Path(), [] { return std::string(); });
  std::string signs;
  modules.GetCommList(signs);
  EXPECT_EQ(signs, "TCMM;TMIN;");
  EXPECT_EQ(modules.Count(), 2u);
  ASSERT_TRUE(modules.FindLib("TCMM"));
  EXPECT_EQ(modules.FindLib("TCMM")->FileName, dir.Path() + "a.cmm");
  EXPECT_TRUE(modules.FindLib("TCMM")->IsNet());
  EXPECT_FALSE(modules.FindLib("TMIN")->IsNet());
}

TEST_F(CommDllTest, LanguageGoesToLoadedModules) {
  FModules.DoLoadLibr();
  FModules.SetLanguage("English", true);
  EXPECT_NE(FCmm.Log().find("SetLanguage:" + TestBinFolder() + "testcmm.cmm,English,1;"), std::string::npos);
  // The description (the connection dialog's fields) is asked again in that language.
  std::string descr;
  FModules.GetCommParams("TCMM", descr);
  EXPECT_NE(descr.find("DESCR=\"Test module in English\""), std::string::npos) << descr;
  FModules.SetLanguage("Polski", true);
  FModules.GetCommParams("TCMM", descr);
  EXPECT_NE(descr.find("DESCR=\"Test module\""), std::string::npos) << descr;
}

// Modules load on first use: one loaded after the language was chosen speaks it too.
TEST_F(CommDllTest, LanguageGoesToModulesLoadedAfterIt) {
  FModules.SetLanguage("English", false);
  std::string descr;
  FModules.GetCommParams("TCMM", descr);
  EXPECT_NE(FCmm.Log().find("SetLanguage:" + TestBinFolder() + "testcmm.cmm,English,0;"), std::string::npos);
  EXPECT_NE(descr.find("DESCR=\"Test module in English\""), std::string::npos) << descr;
}

TEST_F(CommDllTest, ConnectionWithoutModuleOrExportAnswers101) {
  auto none = Connect("NOPE;1");
  EXPECT_EQ(none->AccId(), -1);
  auto min = Connect("TMIN;1");
  EXPECT_GE(min->AccId(), 1);
  for (TCmmDevice* dev : {none.get(), min.get()}) {
    uint8_t buf[4];
    uint8_t nr = 0;
    std::string s;
    EXPECT_EQ(dev->OpenDev(), 101);
    EXPECT_EQ(dev->ReadMem(chHOST, buf, 0, 4), 101);
    EXPECT_EQ(dev->WriteMem(chHOST, buf, 0, 4), 101);
    EXPECT_EQ(dev->SetBreakFlag(true), 101);
    EXPECT_EQ(dev->OpenSesion(chHOST), 101);
    EXPECT_EQ(dev->SeOpenFile(chHOST, "A:\\X", 'R', nr), 101);
    EXPECT_EQ(dev->SeShell(chHOST, "X"), 101);
    EXPECT_EQ(dev->SeReadToStream(chHOST, s, "A:\\X", s), 101);
    EXPECT_EQ(dev->CloseDev(), 0);
    EXPECT_EQ(dev->GetErrStr(chHOST, 5), "");
  }
  EXPECT_GT(min->DevNumber(), none->DevNumber());
  EXPECT_GE(none->DevNumber(), 2);
}

TEST_F(CommDllTest, ListingLinesEndOnlyAtLineEnds) {
  auto min = Connect("TMIN;1");  // lists through SeGetDir2 with the library's allocator
  std::vector<std::string> lines{"kept"};
  ASSERT_EQ(min->SeGetDir(chHOST, "A:\\*.*", 0, lines), 0);
  const std::vector<std::string> expected{"kept", "R0001.CFG", "IT'S.CFG", "R0002.CFG", "A\"B.CFG", "R0003.CFG"};
  EXPECT_EQ(lines, expected);
}

TEST_F(CommDllTest, OpenReadsDeviceInformationOverThePreset) {
  auto dev = Connect();
  EXPECT_TRUE(dev->IsNet());
  EXPECT_EQ(dev->IP(), "127.0.0.1");
  ASSERT_EQ(dev->OpenDev(), 0);
  EXPECT_STREQ(std::string(dev->mDevInfo.DevName, 16).c_str(), "SIMDEV");

  FCmm.Switch("OPEN_RESULT", CMM_ERR_PORT_OPEN);
  auto refused = Connect();
  EXPECT_EQ(refused->OpenDev(), rc::CmmPortOpen);  // the module's 4, not the driver's
  EXPECT_STREQ(std::string(refused->mDevInfo.DevName, 16).c_str(), "VK0065");
  EXPECT_EQ(refused->mDevInfo.DspDataBase, 0xC0000u);
  EXPECT_EQ(refused->mDevInfo.DspDataSize, 0x40000u);
  EXPECT_EQ(refused->mDevInfo.DspProgBase, 0x80000u);
  EXPECT_EQ(refused->mDevInfo.DspProgSize, 0x40000u);

  // A device without the record keeps the presets and is open; a read that lost the link
  // fails the opening with the module's code.
  FCmm.Switch("OPEN_RESULT", 0);
  FCmm.Switch("INFO_RESULT", CMM_ERR_BAD_PARAMETER);
  auto without = Connect();
  EXPECT_EQ(without->OpenDev(), 0);
  EXPECT_STREQ(std::string(without->mDevInfo.DevName, 16).c_str(), "VK0065");
  FCmm.Switch("INFO_RESULT", CMM_ERR_NOT_OPEN);
  auto lost = Connect();
  EXPECT_EQ(lost->OpenDev(), CMM_ERR_NOT_OPEN);
  FCmm.Switch("INFO_RESULT", 0);
}

TEST_F(CommDllTest, MemoryOnBothChannels) {
  const std::string host = Pattern(300), second = Pattern(64);
  FCmm.Fn<TTestCmmSetMemory>("TestCmmSetMemory")(0, 0x1000, host.data(), 300);
  FCmm.Fn<TTestCmmSetMemory>("TestCmmSetMemory")(1, 0x1000, second.data(), 64);
  auto dev = Open();
  std::string buf(300, '\0');
  ASSERT_EQ(dev->ReadMem(chHOST, buf.data(), 0x1000, 300), 0);
  EXPECT_EQ(buf, host);
  buf.resize(64);
  ASSERT_EQ(dev->ReadMem(chBECK, buf.data(), 0x1000, 64), 0);
  EXPECT_EQ(buf, second);
  const std::string patch = "abcd";
  ASSERT_EQ(dev->WriteMem(chBECK, patch.data(), 0x1010, 4), 0);
  char back[4];
  ASSERT_EQ(FCmm.Fn<TTestCmmGetMemory>("TestCmmGetMemory")(1, 0x1010, back, 4), 0);
  EXPECT_EQ(std::string(back, 4), patch);
  EXPECT_NE(dev->ReadMem(chHOST, buf.data(), 0x9000, 4), 0);  // outside the image
}

TEST_F(CommDllTest, WholeFileReadWithProgressAndIdentity) {
  const std::string bytes = Pattern(10000);
  FCmm.PutFile("A:\\REC\\R1.DAT", bytes);
  for (int32_t part : {0, 3000}) {
    SCOPED_TRACE(part);
    FCmm.Switch("READ_PART", part);
    auto dev = Open();
    std::string stream = "old", status;
    TSeGuid guid{}, byName{};
    ASSERT_EQ(dev->SeReadToStream(chHOST, stream, "A:\\REC\\R1.DAT", guid, status), 0);
    EXPECT_EQ(stream, bytes);
    EXPECT_EQ(status, "Ok");
    // Progress of the transfer only (opening, sizing and closing report none); a module
    // that moves the file in one call reports it rising to 100.
    ASSERT_FALSE(FProgress.empty());
    if (part == 0) {
      EXPECT_TRUE(std::is_sorted(FProgress.begin(), FProgress.end())) << testing::PrintToString(FProgress);
    }
    EXPECT_DOUBLE_EQ(FProgress.back(), 100.0);
    ASSERT_FALSE(FBusy.empty());
    EXPECT_TRUE(FBusy.front());
    EXPECT_FALSE(FBusy.back());
    ASSERT_EQ(dev->GetGuidEx(chHOST, "A:\\REC\\R1.DAT", byName), 0);
    EXPECT_TRUE(CompareSeGuid(guid, byName));
    EXPECT_FALSE(dev->TransmRun());
    EXPECT_EQ(dev->ProgressMode, 1);
  }
  EXPECT_GE(FCmm.Count("SeReadFile"), 1u + 4u);  // one call whole, four in parts of 3000
}

TEST_F(CommDllTest, ShortOrFailedReadsAreErrors) {
  FCmm.PutFile("A:\\R.DAT", Pattern(8000));
  FCmm.PutFile("A:\\EMPTY.DAT", "");
  auto dev = Open();
  std::string stream, status;
  FCmm.Switch("READ_LIMIT", 5000);  // the device ends the file early
  EXPECT_EQ(dev->SeReadToStream(chHOST, stream, "A:\\R.DAT", status), rc::BufferTooShort);
  std::string text;
  GetPublicErrStr(rc::BufferTooShort, text, 500);
  EXPECT_EQ(status, text);
  EXPECT_EQ(FCmm.Count("SeCloseFile"), 1u);  // the file is closed whatever happened
  EXPECT_FALSE(dev->TransmRun());
  FCmm.Switch("READ_LIMIT", 0);

  EXPECT_EQ(dev->SeReadToStream(chHOST, stream, "A:\\NONE.DAT", status), -17);
  EXPECT_EQ(status, "File not found");

  const size_t reads = FCmm.Count("SeReadFile");
  TSeGuid guid{0, 0};
  EXPECT_EQ(dev->SeReadToStream(chHOST, stream, "A:\\EMPTY.DAT", guid, status), 0);
  EXPECT_EQ(stream, "");
  EXPECT_EQ(FCmm.Count("SeReadFile"), reads);  // no read for an empty file
  TSeGuid byName{};
  dev->GetGuidEx(chHOST, "A:\\EMPTY.DAT", byName);
  EXPECT_TRUE(CompareSeGuid(guid, byName));
}

// A read into a local file: the whole file in parts of any size, an empty file, a read
// the device ends early, and a local file that cannot be made.
TEST_F(CommDllTest, WholeFileReadIntoALocalFile) {
  TTempDir dir;
  const std::string bytes = Pattern(10000);
  FCmm.PutFile("A:\\REC\\R1.DAT", bytes);
  FCmm.PutFile("A:\\EMPTY.DAT", "");
  for (int32_t part : {0, 3000}) {
    SCOPED_TRACE(part);
    FCmm.Switch("READ_PART", part);
    auto dev = Open();
    std::string status;
    std::ofstream(dir.Path() + "r1.dat") << "older and longer than the file read " << std::string(20000, 'x');
    ASSERT_EQ(dev->SeReadToFile(chHOST, "A:\\REC\\R1.DAT", dir.Path() + "r1.dat", status), 0);
    EXPECT_EQ(ReadWholeFile(dir.Path() + "r1.dat"), bytes);
    EXPECT_EQ(status, "Ok");
    ASSERT_FALSE(FProgress.empty());
    EXPECT_DOUBLE_EQ(FProgress.back(), 100.0);
    EXPECT_FALSE(dev->TransmRun());
  }
  FCmm.Switch("READ_PART", 0);
  auto dev = Open();
  std::string status;
  ASSERT_EQ(dev->SeReadToFile(chHOST, "A:\\EMPTY.DAT", dir.Path() + "empty.dat", status), 0);
  EXPECT_EQ(ReadWholeFile(dir.Path() + "empty.dat"), "");

  FCmm.Switch("READ_LIMIT", 5000);  // the device ends the file early
  EXPECT_EQ(dev->SeReadToFile(chHOST, "A:\\REC\\R1.DAT", dir.Path() + "short.dat", status), rc::BufferTooShort);
  EXPECT_EQ(ReadWholeFile(dir.Path() + "short.dat"), bytes.substr(0, 5000));
  FCmm.Switch("READ_LIMIT", 0);

  const size_t closed = FCmm.Count("SeCloseFile");
  EXPECT_THROW(dev->SeReadToFile(chHOST, "A:\\REC\\R1.DAT", dir.Path() + "no/such/folder.dat", status), EFileError);
  EXPECT_EQ(FCmm.Count("SeCloseFile"), closed);  // refused before the device file is opened
  EXPECT_FALSE(dev->TransmRun());
}

// A read handed to the caller as it arrives: the caller's own buffer filled part by part
// whatever the module's parts, a read the device ends early, a caller that raises.
TEST_F(CommDllTest, WholeFileReadInPartsIntoTheCallersBuffer) {
  const std::string bytes = Pattern(10000);
  FCmm.PutFile("A:\\REC\\R1.DAT", bytes);
  // The caller's parts of 4096 bytes, each taken from one fixed buffer.
  std::string got;
  int32_t sizeGiven = -1, lastResult = 0;
  const auto collect = [&](int32_t Size, const TCmmDevice::TNextPart& Next) {
    sizeGiven = Size;
    got.clear();
    char buffer[4096];
    for (int32_t at = 0; at < Size;) {
      const int32_t n = std::min<int32_t>(Size - at, sizeof buffer);
      if ((lastResult = Next(buffer, n)) != 0) return lastResult;
      got.append(buffer, static_cast<size_t>(n));
      at += n;
    }
    return 0;
  };
  for (int32_t part : {0, 3000}) {
    SCOPED_TRACE(part);
    FCmm.Switch("READ_PART", part);
    auto dev = Open();
    std::string status;
    ASSERT_EQ(dev->SeReadInParts(chHOST, "A:\\REC\\R1.DAT", status, collect), 0);
    EXPECT_EQ(sizeGiven, 10000);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(status, "Ok");
    // Progress over the whole file, though the caller asks for it in parts.
    ASSERT_FALSE(FProgress.empty());
    if (part == 0) {
      EXPECT_TRUE(std::is_sorted(FProgress.begin(), FProgress.end())) << testing::PrintToString(FProgress);
    }
    EXPECT_DOUBLE_EQ(FProgress.back(), 100.0);
    ASSERT_FALSE(FBusy.empty());
    EXPECT_TRUE(FBusy.front());
    EXPECT_FALSE(FBusy.back());
    EXPECT_FALSE(dev->TransmRun());
    EXPECT_EQ(dev->ProgressMode, 1);
  }
  FCmm.Switch("READ_PART", 0);
  auto dev = Open();
  std::string status;
  FCmm.Switch("READ_LIMIT", 5000);  // the device ends the file early
  size_t closed = FCmm.Count("SeCloseFile");
  EXPECT_EQ(dev->SeReadInParts(chHOST, "A:\\REC\\R1.DAT", status, collect), rc::BufferTooShort);
  EXPECT_EQ(lastResult, rc::BufferTooShort);
  EXPECT_EQ(got, bytes.substr(0, 4096));  // whole parts only
  std::string text;
  GetPublicErrStr(rc::BufferTooShort, text, 500);
  EXPECT_EQ(status, text);
  EXPECT_EQ(FCmm.Count("SeCloseFile"), closed + 1);
  FCmm.Switch("READ_LIMIT", 0);

  // A file that is not there: the caller is never asked.
  sizeGiven = -1;
  EXPECT_EQ(dev->SeReadInParts(chHOST, "A:\\NONE.DAT", status, collect), -17);
  EXPECT_EQ(sizeGiven, -1);
  EXPECT_EQ(status, "File not found");

  // What the caller raises passes on, the file closed and the transfer over.
  closed = FCmm.Count("SeCloseFile");
  EXPECT_THROW(dev->SeReadInParts(chHOST, "A:\\REC\\R1.DAT", status,
                                  [](int32_t, const TCmmDevice::TNextPart& Next) -> int32_t {
                                    char b[100];
                                    Next(b, sizeof b);
                                    throw EFileError("disk full", ENOSPC);
                                  }),
               EFileError);
  EXPECT_EQ(FCmm.Count("SeCloseFile"), closed + 1);
  EXPECT_FALSE(dev->TransmRun());
  EXPECT_EQ(dev->ProgressMode, 1);
  std::string again;
  ASSERT_EQ(dev->SeReadToStream(chHOST, again, "A:\\REC\\R1.DAT", status), 0);
  EXPECT_EQ(again, bytes);
}

TEST_F(CommDllTest, PartReads) {
  const std::string bytes = Pattern(1000);
  FCmm.PutFile("A:\\P.BIN", bytes);
  auto dev = Open();
  const struct {
    int32_t orgin, pos, cnt;
    size_t from, length;
  } cases[] = {
      {2, 0, 100, 900, 100},   {0, 950, 100, 950, 50}, {0, 2000, 100, 0, 100},
      {2, 0, 5000, 0, 1000},   {0, 0, 1000, 0, 1000},  {1, 10, 20, 10, 20},
      {0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.orgin) + "/" + std::to_string(c.pos) + "/" + std::to_string(c.cnt));
    std::string stream, status;
    ASSERT_EQ(dev->SeReadPartToStream(chHOST, stream, "A:\\P.BIN", status, c.orgin, c.pos, c.cnt), 0);
    EXPECT_EQ(stream, bytes.substr(c.from, c.length));
  }
}

TEST_F(CommDllTest, WholeFileWriteAndShortWrite) {
  const std::string bytes = Pattern(5000);
  auto dev = Open();
  int32_t cnt = -1;
  std::string status;
  ASSERT_EQ(dev->SeWriteFromStream(chHOST, bytes, "A:\\W.BIN", cnt, status), 0);
  EXPECT_EQ(cnt, 5000);
  EXPECT_EQ(FCmm.File("A:\\W.BIN"), bytes);
  EXPECT_DOUBLE_EQ(FProgress.back(), 100.0);
  EXPECT_FALSE(dev->TransmRun());

  FCmm.Switch("WRITE_LIMIT", 3000);  // the device takes fewer bytes than sent
  EXPECT_EQ(dev->SeWriteFromStream(chHOST, bytes, "A:\\W2.BIN", cnt, status), rc::BufferTooShort);
  EXPECT_EQ(cnt, 3000);
  EXPECT_EQ(dev->SeWriteFromStream(chHOST, "", "A:\\W3.BIN", cnt, status), 0);
  EXPECT_EQ(cnt, 0);
  EXPECT_EQ(FCmm.File("A:\\W3.BIN"), "");
}

TEST_F(CommDllTest, ListingBufferGrowsAndStops) {
  FCmm.PutFile("A:\\REC\\R1.CFG", "x");
  FCmm.PutFile("A:\\REC\\R2.CFG", "y");
  auto dev = Open();
  FCmm.Switch("DIR_TOO_SMALL", 2);
  std::vector<std::string> lines;
  ASSERT_EQ(dev->SeGetDir(chHOST, "A:\\REC\\*.*", 0, lines), 0);
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_NE(FCmm.Log().find("SeGetDir:5000;SeGetDir:25000;SeGetDir:125000;"), std::string::npos);
  EXPECT_EQ(dev->MaxDirBufLen(), 125000);
  std::string text;
  ASSERT_EQ(dev->SeGetDir(chHOST, "A:\\REC\\*.*", 0, text), 0);
  EXPECT_NE(FCmm.Log().find("SeGetDir:125000;SeGetDir:125000;"), std::string::npos);  // stays grown

  FCmm.Switch("DIR_TOO_SMALL", 1000);  // a module that never has room
  EXPECT_EQ(dev->SeGetDir(chHOST, "A:\\REC\\*.*", 0, text), CMM_ERR_DIR_TOO_LONG);
  EXPECT_LE(dev->MaxDirBufLen(), TCmmDevice::MaxDirBufLimit);
}

TEST_F(CommDllTest, ShellAndFileExist) {
  FCmm.PutFile("A:\\X.TXT", "x");
  auto dev = Open();
  EXPECT_EQ(dev->FileExist(chHOST, "A:\\X.TXT"), 0);
  std::string answer;
  EXPECT_EQ(dev->SeShell(chHOST, "DELFILE=A:\\X.TXT", answer, 100), 0);
  EXPECT_EQ(dev->FileExist(chHOST, "A:\\X.TXT"), -17);
  EXPECT_EQ(dev->SeShell(chHOST, "NOSUCHWORD"), -114);
}

TEST_F(CommDllTest, ProgressModes) {
  auto dev = Connect();
  std::vector<double> flow;
  dev->FOnFlow = [&](double v) { flow.push_back(v); };
  dev->DoBackProc(CMM_EV_PERCENT, 50);  // mode 1: progress also means busy
  dev->DoBackProc(CMM_EV_PERCENT, 60);
  dev->DoBackProc(CMM_EV_PERCENT, 100);
  dev->DoBackProc(CMM_EV_PERCENT, 50);
  EXPECT_EQ(FBusy, (std::vector<bool>{true, false, true}));  // only on changes
  EXPECT_EQ(FProgress, (std::vector<double>{50, 60, 100, 50}));
  dev->ProgressMode = 2;
  dev->DoBackProc(CMM_EV_PERCENT, 100);
  EXPECT_TRUE(dev->TransmRun());
  dev->ProgressMode = 0;
  dev->DoBackProc(CMM_EV_PERCENT, 70);
  EXPECT_EQ(FProgress.size(), 5u);
  dev->DoBackProc(CMM_EV_AMOUNT, 1234);
  dev->DoBackProc(CMM_EV_BUSY, 0);
  dev->DoBackProc(9, 1);
  EXPECT_EQ(flow, (std::vector<double>{1234}));
  EXPECT_EQ(FBusy.back(), false);
  EXPECT_EQ(FBusy.size(), 4u);
}

TEST_F(CommDllTest, MessagePipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    TCmmDevice dev("TESTDEV", 1, fds[1], "TCMM;127.0.0.1", FModules);
    dev.WritePipe("zażółć\\i\\n");
    dev.WritePipe("");
    char buf[64] = {};
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "za\xBF\xF3\xB3\xE6\\i\\n");  // code page 1250
    ::close(fds[0]);
    dev.WritePipe("nobody reads\\n");  // a closed pipe neither stops nor signals the process
  }
  ::close(fds[1]);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST_F(CommDllTest, StatusRegistersControlBytesAndSmallReads) {
  FCmm.PutFile("A:\\SMALL.TXT", "0123456789");
  auto dev = Open();
  std::string text;
  int32_t value = -1;
  ASSERT_EQ(dev->ReadS(text, value), 0);
  EXPECT_EQ(text, "READY");
  EXPECT_EQ(value, 0);
  uint8_t regs[38] = {};
  ASSERT_EQ(dev->ReadReg(regs), 0);
  EXPECT_EQ(regs[0], 1);
  EXPECT_EQ(regs[37], 38);
  ASSERT_EQ(dev->WriteCtrl(chBECK, 3, 0x5A), 0);
  uint8_t ctrl = 0;
  ASSERT_EQ(dev->ReadCtrl(chBECK, 3, ctrl), 0);
  EXPECT_EQ(ctrl, 0x5A);
  ASSERT_EQ(dev->ReadCtrl(chHOST, 3, ctrl), 0);
  EXPECT_EQ(ctrl, 0);  // each processor has its own
  ASSERT_EQ(dev->GetDrvStatus("PROTOCOL_VER", text), 0);
  EXPECT_EQ(text, "3");
  EXPECT_EQ(dev->GetDrvStatus("NOSUCH", text), CMM_ERR_BAD_PARAMETER);
  EXPECT_EQ(dev->SetDrvParam("X", "1"), CMM_ERR_BAD_PARAMETER);
  ASSERT_EQ(dev->SeGetDrvList(chHOST, text), 0);
  EXPECT_EQ(text, "A:M:F:H:B:");
  char buf[16] = {};
  int32_t len = 4;
  uint8_t flag = 0;
  ASSERT_EQ(dev->SeReadFileEx(chHOST, "A:\\SMALL.TXT", 0, buf, len, flag), 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), "0123");
  EXPECT_EQ(flag, 1);  // more follows
  auto min = Connect("TMIN;1");
  EXPECT_EQ(min->ReadS(text, value), 101);
  EXPECT_EQ(min->ReadCtrl(chHOST, 0, ctrl), 101);
  EXPECT_EQ(min->SeGetDrvList(chHOST, text), 101);
}

// The step after a failed command: the module's "LINK" decides when it answers; a module
// that cannot tell is judged by the codes of a link that is gone; a spoilt answer the
// driver found, or none of it at all, ends the link whatever the module says.
TEST_F(CommDllTest, ALostLinkIsTheModulesWordOrTheCodes) {
  InitLinkLoss();
  const char* const noAnswer = "Połączenie przerwane: urządzenie przestało odpowiadać. Nastąpi ponowne połączenie.";
  const char* const badAnswer =
      "Połączenie przerwane: urządzenie przysłało niepoprawną odpowiedź. Nastąpi ponowne połączenie.";
  const char* const closed = "Połączenie przerwane przez urządzenie lub sieć. Nastąpi ponowne połączenie.";
  struct TCase {
    const char* Module;  // connection string: the module and whether it tells
    int32_t Link;        // the test module's "LINK" switch: 0 unknown, 1 serves, 2 gone
    int32_t Result;
    const char* Said;    // null: the link stays
  } const cases[] = {
      {"TCMM;127.0.0.1", 2, CMM_ERR_ANSWER_LENGTH, badAnswer},
      {"TCMM;127.0.0.1", 2, CMM_WSAETIMEDOUT, noAnswer},
      {"TCMM;127.0.0.1", 2, CMM_WSAECONNRESET, closed},
      {"TCMM;127.0.0.1", 1, CMM_WSAETIMEDOUT, nullptr},      // the module knows better than the code
      {"TCMM;127.0.0.1", 1, rc::FileNotFound, nullptr},
      {"TCMM;127.0.0.1", 1, rc::BadCrc, badAnswer},          // the driver's own check
      {"TCMM;127.0.0.1", 2, CMM_ERR_ABORTED, nullptr},       // the user's abort
      {"TCMM;127.0.0.1", 2, rc::Ok, nullptr},
      {"TCMM;127.0.0.1", 0, CMM_WSAECONNABORTED, closed},    // "LINK" unknown: the codes
      {"TCMM;127.0.0.1", 0, CMM_ERR_NOT_OPEN, closed},
      {"TCMM;127.0.0.1", 0, CMM_ERR_ANSWER_TYPE, nullptr},
      {"TMIN;1", 0, CMM_WSAETIMEDOUT, noAnswer},     // no GetDrvStatus at all
      {"TMIN;1", 0, CMM_ERR_DEV_TIMEOUT, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Module) + " link " + std::to_string(c.Link) + " result " + std::to_string(c.Result));
    FCmm.Switch("LINK", c.Link);
    auto dev = Connect(c.Module);
    std::atomic<bool> connected{true};
    std::string err = "the module's text";
    EXPECT_EQ(TakeLinkLoss(*dev, c.Result, connected, err), c.Said != nullptr);
    EXPECT_EQ(connected, c.Said == nullptr);
    EXPECT_EQ(err, c.Said ? c.Said : "the module's text");
    // A device already closed is left as it is.
    EXPECT_FALSE(TakeLinkLoss(*dev, c.Result, connected, err));
  }
}

// A code's text: the shared table (as far as the driver's revision knows it), the
// driver's own codes, the device's and its module's texts only for the device's own call,
// the framework's words for a link's codes, and the driver's words and the number last.
TEST_F(CommDllTest, ACodesTextComesFromTheFirstSourceThatKnowsIt) {
  InitErrorText();
  auto dev = Connect();
  std::string shared;
  ASSERT_TRUE(GetPublicErrStr(rc::UnknownCommand, shared, 300));
  const auto own = [](int32_t Code, std::string& S) { return Code == 555 && (S = "own", true); };
  const auto deviceOwn = [](int32_t Code, std::string& S) { return Code == -600 && (S = "device's", true); };
  const auto noShared = [](int32_t) { return false; };
  struct TCase {
    int32_t Code;
    bool WithDevice;
    bool AllShared;
    const char* Text;
    bool Known;
  } const cases[] = {
      {rc::UnknownCommand, false, true, shared.c_str(), true},
      {rc::UnknownCommand, true, false, "Nr 102", false},  // a code this revision lacks
      {555, false, true, "own", true},
      {-600, true, true, "device's", true},
      {-600, false, true, "Nr -600", false},
      {0, true, false, "Ok", true},                       // the module's own text
      {CMM_WSAETIMEDOUT, false, true, "Urządzenie nie odpowiedziało w wyznaczonym czasie.", true},
      {CMM_WSAETIMEDOUT, true, true, "Urządzenie nie odpowiedziało w wyznaczonym czasie.", true},
      {CMM_ERR_ANSWER_LENGTH, false, true, "Odpowiedź urządzenia o niewłaściwej długości.", true},
      {CMM_ERR_ANSWER_TOO_LONG, false, true, "Odpowiedź urządzenia dłuższa niż oczekiwana.", true},
      {-6, false, true, "Urządzenie nie zna pliku o tym numerze.", true},
      {-6, true, true, "Urządzenie nie zna pliku o tym numerze.", true},  // before the module's words
      {-77, true, true, "Nr -77", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Code) + (c.WithDevice ? " with the device" : ""));
    TErrTextRoad road{.Own = own, .Unknown = "Nr"};
    if (!c.AllShared) road.IsPublic = noShared;
    if (c.WithDevice) {
      road.DeviceOwn = deviceOwn;
      road.Module = dev.get();
    }
    std::string text = "before";
    EXPECT_EQ(DriverErrText(road, c.Code, text, 300), c.Known);
    EXPECT_EQ(text, c.Text);
  }
}

// A module's result comes into the driver under the code that means it in the driver's
// table, with that meaning's text, and the way back asks the module with its own number;
// a code the driver's table gives its own meaning is never asked of the module.
TEST_F(CommDllTest, AModulesCodeComesInUnderTheDriversCodeOfItsMeaning) {
  InitErrorText();
  struct TCase {
    const char* Sign;
    int32_t Module;
    int32_t Driver;
    const char* Text;
  } const cases[] = {
      {"MCOM", CMM_ERR_SEM_TABLE, rc::CmmPortTableLock, "Błąd semafora dostępowego"},
      {"MCOM", CMM_ERR_TABLE_FULL, rc::CmmPortTableFull, "Zbyt dużo otwartych dostępów."},
      {"MCOM", CMM_ERR_PORT_SEM, rc::CmmPortLock, "Błąd semafora dostępu do portu."},
      {"MCOM", CMM_ERR_PORT_OPEN, rc::CmmPortOpen, "Błąd otwarcia portu."},
      {"OrxCom", CMM_ERR_PORT_OPEN, rc::CmmPortOpen, "Błąd otwarcia portu."},
      {"MCOM", CMM_ERR_RS_BAD_ARGS, rc::CmmBadArguments, "Złe argumenty dla zapytania MODBUS."},
      {"OTCP", CMM_ERR_TCP_UNKNOWN_ID, CMM_ERR_TCP_UNKNOWN_ID, "Nieznany identyfikator połączenia."},
      {"MCOM", CMM_ERR_MODBUS_EX_FIRST + 17, rc::CmmModbusExFirst + 17,
       "Urządzenie zgłosiło wyjątek MODBUS_EX nr 17"},  // a missing file, as the recorders send it
      {"MCOM", CMM_ERR_MODBUS_EX_FIRST + 103, rc::CmmModbusExFirst + 103,
       "Urządzenie zgłosiło wyjątek MODBUS_EX nr 103"},  // not the driver's 203, a spoilt answer
      {"MCOM", CMM_ERR_MODBUS_EX_LAST, rc::CmmModbusExLast, "Urządzenie zgłosiło wyjątek MODBUS_EX nr 255"},
      {"MCOM", CMM_ERR_MODBUS_FIRST, rc::CmmModbusFirst, "Urządzenie zgłosiło wyjątek MODBUS nr 0"},  // not a send
      {"MCOM", CMM_ERR_MODBUS_FIRST + 17, rc::CmmModbusFirst + 17, "Urządzenie zgłosiło wyjątek MODBUS nr 17"},
      {"MCOM", CMM_ERR_MODBUS_FIRST + 19, rc::CmmModbusFirst + 19, "Urządzenie zgłosiło wyjątek MODBUS nr 19"},
      {"MCOM", CMM_ERR_MODBUS_LAST, rc::CmmModbusLast, "Urządzenie zgłosiło wyjątek MODBUS nr 67"},
      {"MCOM", CMM_ERR_MODBUS_HIGH_FIRST + 18, rc::CmmModbusHighFirst + 18, "Urządzenie zgłosiło wyjątek MODBUS nr 18"},
      {"MCOM", CMM_ERR_MODBUS_HIGH_FIRST + 68, rc::CmmModbusHighFirst + 68, "Urządzenie zgłosiło wyjątek MODBUS nr 68"},
      {"MCOM", CMM_ERR_MODBUS_HIGH_LAST, rc::CmmModbusHighLast, "Urządzenie zgłosiło wyjątek MODBUS nr 255"},
      {"MCOM", CMM_ERR_DIR_TOO_LONG, CMM_ERR_DIR_TOO_LONG, "Lista plików dłuższa niż bufor."},  // as in every module
      {"OTCP", CMM_ERR_DIR_TOO_LONG, CMM_ERR_DIR_TOO_LONG, "Lista plików dłuższa niż bufor."},
      {"OTCP", CMM_ERR_SEND, CMM_ERR_SEND, "Nie udało się wysłać zapytania."},
      {"OTCP", CMM_ERR_ANSWER_CUT, CMM_ERR_ANSWER_CUT, "Odpowiedź urządzenia urwała się w połowie."},
      {"OTCP", CMM_ERR_OPEN_SPOILT, CMM_ERR_OPEN_SPOILT,
       "Urządzenie odpowiedziało na otwarcie połączenia uszkodzoną ramką (inny protokół lub zakłócone łącze)."},
      {"MCOM", CMM_ERR_ABORTED, rc::Aborted, "Operacja przerwana."},
      {"MCOM", CMM_ERR_NO_ANSWER, CMM_ERR_NO_ANSWER, "Urządzenie nie przysłało poprawnej odpowiedzi."},
      {"OTCP", CMM_ERR_ABORTED, rc::Aborted, "Operacja przerwana."},
      {"OTCP", CMM_WSAECONNRESET, CMM_WSAECONNRESET, "Połączenie zamknięte przez urządzenie lub sieć."},
      {"OTCP", rc::FileNotFound, rc::FileNotFound, nullptr},  // the device's own status, as it came
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Sign) + " " + std::to_string(c.Module));
    EXPECT_EQ(DriverCodeOf(c.Sign, c.Module), c.Driver);
    int32_t back = 0;
    EXPECT_TRUE(ModuleCodeOf(c.Sign, c.Driver, back));
    EXPECT_EQ(back, c.Module);
    std::string text;
    const bool known = DriverErrText(TErrTextRoad{.Unknown = "Nr"}, c.Driver, text, 300);
    if (c.Text) {
      EXPECT_TRUE(known);
      EXPECT_EQ(text, c.Text);
    }
  }
  // The driver's table's own 1..4 and 100..124, 201..204 are no module's numbers there.
  for (const int32_t own : {rc::CmmTimeError, rc::CmmBadId, rc::NoDevice, rc::LocalWriteError, rc::BadCrc}) {
    SCOPED_TRACE(own);
    int32_t back = 0;
    EXPECT_FALSE(ModuleCodeOf("MCOM", own, back));
  }
  int32_t back = 0;
  EXPECT_FALSE(ModuleCodeOf("OTCP", rc::CmmTimeError, back));
  EXPECT_TRUE(ModuleCodeOf("OTCP", rc::BadCrc, back));  // the TCP module's numbers stop at 50
  EXPECT_EQ(back, rc::BadCrc);
}

// The connection takes the module's number in at the call and gives it back when it asks
// the module for the text.
TEST_F(CommDllTest, AConnectionTakesTheModulesCodeInAndAsksWithItsOwnNumber) {
  FCmm.Switch("OPEN_RESULT", CMM_ERR_PORT_OPEN);
  auto dev = Connect();
  ASSERT_EQ(dev->OpenDev(), rc::CmmPortOpen);
  std::string text;
  EXPECT_FALSE(dev->GetErrStr(chHOST, rc::CmmPortOpen, 300, text));
  EXPECT_EQ(text, "Błąd nr 4");
  EXPECT_FALSE(dev->GetErrStr(chHOST, rc::CmmBadId, 300, text));  // the driver's 4: not the module's
}
