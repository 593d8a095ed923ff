// Version records and stamps, firmware packages, the FTP fetch from a real FTP server on
// 127.0.0.1, and reading, comparing and writing firmware against the simulated recorder.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "DllLanguage.h"
#include "FirmwareFiles.h"
#include "FtpStallProxy.h"
#include "LinkLoss.h"
#include "ModuleInterface.h"
#include "MrlnFirmware.h"
#include "MrlnLinkFixture.h"

using namespace corvanta;
using namespace corvanta::testing_mrln;


TEST(MrlnVersion, LineRoundTripAndMarker) {
  TVerInfo v;
  // The name fills 12 columns before the separator, and 1.002 is split at the dot into version 1
  // and revision 2.
  v.InitFromStr("H:BOOT      :  1.002  2009.01.15 12:00:05 [abc]");
  ASSERT_TRUE(v.VerOk);
  EXPECT_EQ(v.Name, "H:BOOT");
  EXPECT_EQ(v.Ver, 1);
  EXPECT_EQ(v.Rev, 2);
  EXPECT_EQ(DateText(v.TM), "2009-01-15 12:00:05");
  EXPECT_EQ(v.Info, "abc");
  EXPECT_EQ(v.ToText(), "H:BOOT      :  1.002  2009.01.15 12:00:05 [abc]");
  // VerEqu alone changes the separator from a colon to an exclamation mark; the rest of the line
  // stays as it was read.
  v.VerEqu = false;
  EXPECT_EQ(v.ToText(), "H:BOOT      !  1.002  2009.01.15 12:00:05 [abc]");
  // The version is padded with spaces to three places and the revision with zeros, so these texts
  // line up in the comparison table of the log.
  EXPECT_EQ(v.VerRevStr(), "  1.002");
  // A non-numeric version, month 13, a line without a date and an empty line are all refused, and
  // a record that is not valid prints as empty text.
  for (const char* bad : {"H:BOOT      :  x.002  2009.01.15 12:00:05 [abc]",
                          "H:BOOT      :  1.002  2009.13.15 12:00:05 [abc]", "H:BOOT      :  1.002", ""}) {
    TVerInfo b;
    b.InitFromStr(bad);
    EXPECT_FALSE(b.VerOk) << bad;
    EXPECT_EQ(b.ToText(), "");
  }
  TVerInfoTab tab;
  // The table has a fixed set of names. A line with an unknown name is dropped and looking it up
  // gives null; a known name absent from the text is still found, but with VerOk false. An equals
  // sign is accepted as separator too.
  tab.LoadFromStream("H:MAIN      =  3.007  2009.03.10 10:00:00 [m]\r\nX:UNKNOWN   =  1.000  2009.03.10 10:00:00\r\n");
  EXPECT_EQ(tab.FindVer("H:MAIN")->Rev, 7);
  EXPECT_EQ(tab.FindVer("X:UNKNOWN"), nullptr);
  EXPECT_FALSE(tab.FindVer("H:BOOT")->VerOk);
}

TEST(MrlnVersion, BinaryHeader) {
  struct Case {
    std::string File;
    bool Found;
    int Ver, Rev;
    const char* Time;
    const char* Info;
  } cases[] = {
      {BinFile(16, "09.01.15", "12.00.05", "001", "002"), true, 1, 2, "2009-01-15 12:00:05", ""},
      {BinFile(8, "09.01.15", "12.00.05", "001", "002"), false, 0, 0, "", ""},
      {BinFile(0, "09.01.15", "12.00.05", "001", "002", {"Main *program*", "  second   line"}), true, 1, 2,
       "2009-01-15 12:00:05", "Main program second line"},
      {BinFile(992, "09.01.15", "12.00.05", "001", "002"), false, 0, 0, "", ""},  // runs past the 1024 bytes
      {BinFile(0, "09.01.15", "12.00.05", "001", "002").substr(0, 40), false, 0, 0, "", ""},  // cut short
      {BinFile(0, "09.13.15", "12.00.05", "001", "002"), false, 0, 0, "", ""},
      {BinFile(0, "09.01.15", "12.00.05", "0x1", "002"), false, 0, 0, "", ""},
  };
  // The header is looked for at 16-byte steps, so one at byte 16 is found and one at byte 8 is
  // not. All 48 bytes must lie in the first 1024: a header at 992 would end at 1040. Information
  // lines are joined, with asterisks dropped and runs of spaces reduced to one.
  for (const Case& c : cases) {
    TVerInfo v;
    EXPECT_EQ(v.GetFileVer(c.File, fftBIN), c.Found) << c.File.size();
    EXPECT_EQ(v.VerOk, c.Found);
    // Without a header there are no version fields to compare; the zeros in those rows only fill
    // the columns.
    if (!c.Found) continue;
    EXPECT_EQ(v.Ver, c.Ver);
    EXPECT_EQ(v.Rev, c.Rev);
    EXPECT_EQ(DateText(v.TM), c.Time);
    EXPECT_EQ(v.Info, c.Info);
  }
}

TEST(MrlnVersion, ProgramStamp) {
  TVerInfo v;
  // The stamp is found after 100 bytes of other content. The version comes from 3.014, and the
  // quoted text becomes Info without its quotes.
  ASSERT_TRUE(v.GetFileVer(ExeFile("3.014 Date:Jan 15 2009 Time:12:00:05 'test build'"), fftEXE));
  EXPECT_EQ(v.Ver, 3);
  EXPECT_EQ(v.Rev, 14);
  EXPECT_EQ(DateText(v.TM), "2009-01-15 12:00:05");
  EXPECT_EQ(v.Info, "test build");
  // An incomplete stamp and an unrelated text in the brackets both count as no version, reported
  // by the return value and not by an exception.
  for (const char* none : {"3.014 Date:Jan 15", "no stamp at all"}) {
    TVerInfo n;
    EXPECT_FALSE(n.GetFileVer(ExeFile(none), fftEXE)) << none;
  }
  TVerInfo bad;
  // A complete stamp with an unknown month name is an error, not a missing version, so it throws.
  // Callers have to be ready for both outcomes.
  EXPECT_THROW(bad.GetFileVer(ExeFile("3.014 Date:Xyz 15 2009 Time:12:00:05 'x'"), fftEXE), Exception);
  EXPECT_FALSE(bad.GetFileVer("anything", fftOTHER));
}

TEST(MrlnVersion, NamesAndPorts) {
  // The first character of the extension becomes an underscore, and a name without an extension
  // gets one added. The folder part is kept, so the temporary file lies beside the file it will
  // replace and a rename within the folder is enough.
  for (auto [in, out] : {std::pair{"BOOT.BIN", "BOOT._IN"}, {"RSTAC.EXE", "RSTAC._XE"}, {"DSP_PRG", "DSP_PRG._"},
                         {"A:\\FIRMWARE\\MAIN.BIN", "A:\\FIRMWARE\\MAIN._IN"}, {"A:\\FIRMWARE\\DSP_ALG1", "A:\\FIRMWARE\\DSP_ALG1._"},
                         {"X.", "X._"}})
    EXPECT_EQ(AddTmpExt(in), out) << in;
  TVerInfo packet;
  packet.InitFromStr("*PACKET*    :  1.007  2009.03.10 10:00:00 []");
  // The revision is padded with spaces, not zeros, to three places, so revision 7 gives two spaces
  // in the file name. Without a valid packet version the name has no number at all.
  EXPECT_EQ(FirmwarePackageName(packet), "Firmware_  7.zip");
  EXPECT_EQ(FirmwarePackageName(TVerInfo()), "Firmware.zip");
  // Port 21 is used when the connection string has no FTP field, and also when the number given
  // does not fit a port, such as 99999.
  EXPECT_EQ(FtpPortFromConnStr("OTCP;192.168.1.5;8040"), 21);
  EXPECT_EQ(FtpPortFromConnStr("OTCP;127.0.0.1;8040;FTP=2121"), 2121);
  EXPECT_EQ(FtpPortFromConnStr("OTCP;127.0.0.1;8040;FTP=99999"), 21);
}


TEST(MrlnFtp, FetchOneFileFromTheDevice) {
  TempFolder root;
  // The added bytes would be changed or cut by a text-mode transfer or by C string handling. The
  // length 4 is given because the first of them is zero.
  const std::string bytes = ExeFile("3.014 Date:Jan 15 2009 Time:12:00:05 'test build'") + std::string("\0\r\n\xff", 4);
  std::ofstream(root / "A:RSTAC.EXE", std::ios::binary) << bytes;
  FtpServer server(root.Path);
  if (!server.Ready) GTEST_SKIP() << "Debian's python3-pyftpdlib is not installed; the FTP fetch is not tested";
  std::string data, err;
  EXPECT_EQ(LoadByFTP("127.0.0.1", server.Port, data, "A:RSTAC.EXE", err), 0) << err;
  EXPECT_EQ(err, "Ok");
  EXPECT_EQ(data, bytes);
  // The same data string still holds the file fetched above, so this also shows that a failed
  // fetch empties it and does not leave old content behind.
  EXPECT_EQ(LoadByFTP("127.0.0.1", server.Port, data, "A:XILINX.BIN", err), rc::FileNotFound);
  EXPECT_FALSE(err.empty());
  EXPECT_NE(err, "Ok");
  EXPECT_TRUE(data.empty());
}

// A fetch that the server stalls (no data, data dripping, no answer) is broken off by
// the connection's cancel at once, long before any bound of the client would end it.
TEST(MrlnFtp, TheConnectionsCancelBreaksAStalledFetchOff) {
  TempFolder root;
  std::ofstream(root / "A:RSTAC.EXE", std::ios::binary) << std::string(64 * 1024, 'r');
  FtpServer server(root.Path);
  if (!server.Ready) GTEST_SKIP() << "Debian's python3-pyftpdlib is not installed; the FTP fetch is not tested";
  // The stall limit is shared by the process, so the old value is kept and put back at the end. At
  // 600 seconds it cannot be what ends a fetch within the 60 seconds allowed below.
  const long stall = FtpLimits().StallS;
  FtpLimits().StallS = 600;
  for (sim::TFtpStall how : {sim::TFtpStall::Stop, sim::TFtpStall::Drip, sim::TFtpStall::Silent}) {
    // The proxy stands between the client and the real server and stalls the connection at the
    // RETR command, in a different way in each round.
    sim::FtpStallProxy proxy(server.Port, "RETR", how);
    std::atomic<bool> cancel{false};
    std::string data, err;
    // The fetch blocks, so it runs on its own thread while this one cancels it. The future is
    // declared after the objects the thread refers to, so it is destroyed first, and its
    // destructor waits for the thread.
    auto done = std::async(std::launch::async, [&] {
      return LoadByFTP("127.0.0.1", proxy.Port, data, "A:RSTAC.EXE", err, [&cancel] { return cancel.load(); });
    });
    // Waits up to 6000 * 10 ms = 60 s for the stall to begin. Cancelling earlier would only test a
    // fetch that had not yet reached the transfer.
    for (int i = 0; i < 6000 && proxy.Triggered() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(proxy.Triggered(), 1);
    cancel = true;
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(done.get(), CMM_ERR_ABORTED) << err;
  }
  FtpLimits().StallS = stall;
}

// ---- against the simulated recorder ----------------------------------------------------

class MrlnFirmwareDevice : public MrlnLinkTest {
protected:
  void SetUp() override {
    MrlnLinkTest::SetUp();
    Dev.Files().MakeFolder("A:\\FIRMWARE");
    // The device renames within the folder of the first name: "RENAME=<from>;<file name>".
    Dev.OnShell("RENAME", [this](sim::SimDevice& d, std::string_view args) {
      // The request is recorded before it can be refused, so Renames counts failed attempts too.
      Renames.push_back(std::string(args));
      const size_t semi = args.find(';');
      if (semi == std::string_view::npos || RenameFails) return sim::SimDevice::ShellAnswer{-1, ""};
      const std::string from(args.substr(0, semi));
      // The new name arrives without a folder and takes that of the old one:
      // A:\FIRMWARE\MAIN._IN;MAIN.BIN becomes A:\FIRMWARE\MAIN.BIN.
      const std::string to = from.substr(0, from.find_last_of('\\') + 1) + std::string(args.substr(semi + 1));
      return sim::SimDevice::ShellAnswer{d.Files().Rename(from, to) ? sim::stOk : sim::stNotFound, ""};
    });
    Dev.OnShell("DELFILE", [this](sim::SimDevice& d, std::string_view args) {
      // The flag is read at each request, so a test can make deletes fail and work again without
      // installing a new handler.
      if (DelFileFails) return sim::SimDevice::ShellAnswer{-1, ""};
      return sim::SimDevice::ShellAnswer{d.Files().Remove(std::string(args)) ? sim::stOk : sim::stNotFound, ""};
    });
  }
  // Entries that the map lacks are left as they are on the device, not removed. A test that needs
  // a module absent has to remove it itself.
  void PutRelease(const std::map<std::string, std::string>& files) {
    for (const TDownloadItem& row : DownLoadFileTab)
      if (!row.NoLoad && files.count(row.LocalName)) Dev.PutFile(row.RemoteName, files.at(row.LocalName));
  }
  // Each call makes a new command and a new firmware object, so nothing is carried from one
  // command to the next except through the device, the log and the fixture. A name other than the
  // two tested below runs the write.
  int32_t Run(const std::string& name, const std::string& param, int ftpPort = 21) {
    TCmdParser c = Command(name, {param});
    TMrlnFirmware fw(*Link, "127.0.0.1", ftpPort);
    // Copies the error text on every way out, after the return value has been computed. It is
    // declared after the command it refers to, so it is destroyed while that command still exists.
    struct TKeep {
      TCmdParser& C;
      std::string& Err;
      ~TKeep() { Err = C.ErrStr; }
    } keep{c, ErrStr};
    if (name == "READ_FIRMWARE") return fw.ExecReadFirmware(c);
    if (name == "CHECK_FIRMWARE") return fw.ExecCompareFirmwareVer(c);
    return fw.ExecWriteFirmware(c);
  }
  std::string ErrStr;  // the last command's error text
  std::vector<std::string> Renames;
  bool RenameFails = false;
  bool DelFileFails = false;
  TempFolder Local;
};

TEST_F(MrlnFirmwareDevice, ReadBuildsThePackageFromTheDevice) {
  auto files = Release("007");
  files["ver.inf"] = VerInf(files, 7);
  PutRelease(files);
  Dev.PutFile("A:\\FIRMWARE\\VER.INF", files["ver.inf"]);
  Dev.Files().Remove("A:\\FIRMWARE\\DSP_ALG1");  // only the running copy: read instead
  Dev.PutFile("F:\\DSP_ALG1", files["DSP_ALG1"]);
  Dev.Files().Remove("A:\\FIRMWARE\\XLX_BECK.BIN");  // neither: left out

  ASSERT_EQ(Run("READ_FIRMWARE", Local.Path, 1), 0) << Log;  // nobody serves FTP there
  const std::string pkg = Local / "Firmware_  7.zip";
  ASSERT_TRUE(fs::exists(pkg)) << Log;
  auto entries = ZipEntries(pkg);
  // The release has seven modules; xlx_beck.bin is on neither the device nor an FTP server, which
  // leaves six.
  EXPECT_EQ(entries.size(), 7u);  // six modules and ver.inf
  EXPECT_EQ(entries["Main.bin"], files["Main.bin"]);
  EXPECT_EQ(entries["DSP_ALG1"], files["DSP_ALG1"]);
  EXPECT_EQ(entries.count("xlx_beck.bin"), 0u);
  const std::string verInf = entries["ver.inf"];
  // Searching backwards from position 0 can only match at the very start, so this checks that the
  // packet line comes first.
  EXPECT_EQ(verInf.rfind("*PACKET*    :  1.007  2009.03.10 10:00:00 [release]\r\n", 0), 0u) << verInf;
  EXPECT_NE(verInf.find("\r\nH:MAIN      :  3.007  2009.03.10 10:00:00 [Main program]\r\n"), std::string::npos);
  EXPECT_NE(verInf.find("\r\nB:RSTAC     :  3.014  2009.01.15 12:00:05 [test build]\r\n"), std::string::npos);
  // The package is announced as it is written, after everything was read.
  EXPECT_GT(Log.find("Tworzenie pliku: " + pkg + "\\i\\n"), Log.rfind("Pobieranie ")) << Log;

  // The package is complete and agrees with its own version list.
  Log.clear();
  // Reading tolerates a missing module, but a check or a write requires a complete package, so a
  // package just read may still be refused here.
  EXPECT_EQ(Run("CHECK_FIRMWARE", pkg), rc::FirmwareError);  // xlx_beck.bin missing
  EXPECT_NE(Log.find("W pakiecie oprogramowania brak pliku: xlx_beck.bin\\e\\n"), std::string::npos);
}

// A read that obtained no module fails, says so and leaves no package that looks like a
// backup; one that missed some names them.
TEST_F(MrlnFirmwareDevice, AReadThatObtainsNoModuleFailsAndOneThatMissesSomeNamesThem) {
  const auto files = Release("007");
  const struct {
    const char* What;
    std::vector<std::string> OnDevice;  // the package entries the device holds
    int32_t Code;
    bool Package;
    const char* Said;  // the log line that ends it, or the command's error
  } cases[] = {
      {"nothing but the version file", {"ver.inf"}, rc::FirmwareError, false,
       "Nie odczytano żadnego modułu oprogramowania, pakietu nie zapisano"},
      {"nothing at all", {}, rc::FirmwareError, false,
       "Nie odczytano żadnego modułu oprogramowania, pakietu nie zapisano"},
      {"two modules missing", {"Boot.bin", "xlx_main.bin", "Main.bin", "DSP_PRG", "rstac.exe", "ver.inf"}, rc::Ok, true,
       "Nie odczytano modułów: F:DSP_ALG1, B:XILINX\\w\\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Empties the device first, because PutRelease only adds files and those of the previous case
    // would otherwise remain.
    for (const TDownloadItem& row : DownLoadFileTab)
      if (!row.NoLoad) Dev.Files().Remove(row.RemoteName);
    std::map<std::string, std::string> held;
    // The version list is always made from the full release, so it names modules the device does
    // not hold. The outcome must follow from the files really read, not from that list.
    for (const std::string& name : c.OnDevice) held[name] = name == "ver.inf" ? VerInf(files, 7) : files.at(name);
    PutRelease(held);
    // Starts with an empty folder so that the count of packages below covers this case alone.
    fs::remove_all(Local.Path);
    fs::create_directories(Local.Path);
    Log.clear();
    EXPECT_EQ(Run("READ_FIRMWARE", Local.Path, 1), c.Code) << Log;  // nobody serves FTP there
    int zips = 0;
    for (const auto& e : fs::directory_iterator(Local.Path)) zips += e.path().extension() == ".zip";
    EXPECT_EQ(zips, c.Package ? 1 : 0) << Log;
    // A partial read succeeds and ends its log with a warning naming the missing modules. A read
    // without any module puts its text in the command's error and must not repeat it in the log.
    if (c.Code == 0) {
      EXPECT_TRUE(Log.ends_with(c.Said)) << Log;
      EXPECT_EQ(ErrStr, "");
    } else {
      EXPECT_EQ(ErrStr, c.Said);  // said once, as the command's failure
      EXPECT_EQ(Log.find(c.Said), std::string::npos) << Log;
    }
  }
}

// A link lost while the modules are read ends the read there: no module after it is
// tried, and no package is announced or written.
TEST_F(MrlnFirmwareDevice, ReadStopsAtALostLinkAndAnnouncesNoPackage) {
  auto files = Release("007");
  files["ver.inf"] = VerInf(files, 7);
  PutRelease(files);
  Dev.PutFile("A:\\FIRMWARE\\VER.INF", files["ver.inf"]);
  // The connection drops at the opening of the fourth file: the version file, the boot
  // loader, the logic image, then the main program.
  Sim.Inject({sim::SimFault::Drop, 'F', '4', 3, 1, 0, 0, 0});
  const int32_t r = Run("READ_FIRMWARE", Local.Path, 1);
  EXPECT_NE(r, rc::Ok) << Log;
  // Checks only that the code means the link has ended, since the exact code depends on how the
  // drop is noticed.
  EXPECT_TRUE(LinkEnded(*Cmm, r)) << r;
  size_t reads = 0;
  // Each attempt to read a file writes one such line before its result is known. Three successful
  // reads and the one that met the drop make four; a fifth would mean the reading went on over a
  // dead link.
  for (size_t at = Log.find("Pobieranie "); at != std::string::npos; at = Log.find("Pobieranie ", at + 1)) ++reads;
  EXPECT_EQ(reads, 4u) << Log;
  EXPECT_EQ(Log.find("Tworzenie pliku"), std::string::npos) << Log;
  EXPECT_TRUE(fs::is_empty(Local.Path)) << Log;
}

TEST_F(MrlnFirmwareDevice, ReadFetchesTheCommunicationFilesByFtp) {
  TempFolder ftpRoot;
  auto files = Release("007");
  std::ofstream(ftpRoot / "A:RSTAC.EXE", std::ios::binary) << files["rstac.exe"];
  FtpServer server(ftpRoot.Path);
  if (!server.Ready) GTEST_SKIP() << "Debian's python3-pyftpdlib is not installed; the FTP fetch is not tested";
  PutRelease(files);
  // With the file gone from the firmware folder the read over the link fails, and the FTP server
  // holds the only remaining copy. The log line below shows the name used for the FTP fetch.
  Dev.Files().Remove("A:\\FIRMWARE\\RSTAC.EXE");
  ASSERT_EQ(Run("READ_FIRMWARE", Local.Path, server.Port), 0) << Log;
  auto entries = ZipEntries(Local / "Firmware.zip");  // no version file on the device
  EXPECT_EQ(entries["rstac.exe"], files["rstac.exe"]);
  EXPECT_NE(Log.find("Pobieranie A:RSTAC.EXE\\i Ok\\n"), std::string::npos) << Log;
}

TEST_F(MrlnFirmwareDevice, CheckComparesThePackageWithTheDevice) {
  auto files = Release("007");
  files["ver.inf"] = VerInf(files, 7);
  const std::string pkg = Local / "pkg.zip";
  WritePackage(pkg, files);
  // The check takes the recorder's versions from this list, not from the module files, so the test
  // needs no modules on the device.
  Dev.PutFile("M:\\VER", files["ver.inf"]);
  ASSERT_EQ(Run("CHECK_FIRMWARE", pkg), 0) << Log;
  EXPECT_NE(Log.find("Nazwa         ver.RZ   ver.pck\\n------------+--------+--------\\n"), std::string::npos);
  // A module whose versions agree shows one version only. When they differ, the recorder's comes
  // first and the package's second, as in 3.005 and 3.007 below.
  EXPECT_NE(Log.find("H:MAIN      :  3.007\\n"), std::string::npos) << Log;
  EXPECT_NE(Log.find("Oprogramowanie w RZ jest zgodne z plikiem.\\n"), std::string::npos);

  auto older = Release("005");
  Dev.PutFile("M:\\VER", VerInf(older, 5));
  Log.clear();
  ASSERT_EQ(Run("CHECK_FIRMWARE", pkg), 0);
  EXPECT_NE(Log.find("H:MAIN      :  3.005 :  3.007\\n"), std::string::npos) << Log;
  EXPECT_EQ(Log.find("zgodne z plikiem"), std::string::npos);

  Dev.Files().Remove("M:\\VER");
  EXPECT_EQ(Run("CHECK_FIRMWARE", pkg), rc::FileNotFound);  // nothing compared is no success

  // A package whose files do not match its list, or that lacks entries.
  auto wrong = files;
  // The main program in the package is now revision 9 while ver.inf still says 7. The device list
  // was removed above, so getting FirmwareError and not FileNotFound shows that the package is
  // examined before the recorder is asked.
  wrong["Main.bin"] = Release("009")["Main.bin"];
  WritePackage(pkg, wrong);
  Log.clear();
  EXPECT_EQ(Run("CHECK_FIRMWARE", pkg), rc::FirmwareError);
  EXPECT_NE(Log.find("H:MAIN      :  3.009  2009.03.10 10:00:00 [Main program]\\n<->\\n"), std::string::npos) << Log;
  // The write has to refuse an incomplete package just as the check does, and both must name the
  // missing entry, whether it is a module or the version list.
  for (const char* missing : {"Main.bin", "ver.inf"}) {
    auto less = files;
    less.erase(missing);
    WritePackage(pkg, less);
    Log.clear();
    EXPECT_EQ(Run("CHECK_FIRMWARE", pkg), rc::FirmwareError);
    EXPECT_EQ(Run("WRITE_FIRMWARE", pkg), rc::FirmwareError);
    EXPECT_NE(Log.find(std::string("W pakiecie oprogramowania brak pliku: ") + missing + "\\e\\n"), std::string::npos);
  }
  EXPECT_EQ(Run("CHECK_FIRMWARE", Local / "none.zip"), rc::FirmwareError);
}

TEST_F(MrlnFirmwareDevice, WriteReplacesOnlyTheChangedModules) {
  auto files = Release("007");
  files["ver.inf"] = VerInf(files, 7);
  PutRelease(files);
  const std::string pkg = Local / "pkg.zip";
  WritePackage(pkg, files);
  // The device already holds this release, so the write succeeds without a single rename.
  ASSERT_EQ(Run("WRITE_FIRMWARE", pkg), 0) << Log;
  EXPECT_TRUE(Renames.empty());
  EXPECT_NE(Log.find("\\nFirmware jest aktualny.\\e\\nNie ma nic do aktualizacji\\e\\n"), std::string::npos);

  auto next = Release("008");
  next["ver.inf"] = VerInf(next, 8);
  WritePackage(pkg, next);
  Log.clear();
  // Forgets the requests of the first write, so that the shell commands compared below belong to
  // the upgrade alone.
  Sim.ClearRequests();
  ASSERT_EQ(Run("WRITE_FIRMWARE", pkg), 0) << Log;
  EXPECT_EQ(*Dev.FileText("A:\\FIRMWARE\\MAIN.BIN"), next["Main.bin"]);
  EXPECT_EQ(*Dev.FileText("A:\\FIRMWARE\\VER.INF"), next["ver.inf"]);
  // The boot loader is the same in both releases and must be left alone; only the main program and
  // the version list differ.
  EXPECT_EQ(*Dev.FileText("A:\\FIRMWARE\\BOOT.BIN"), files["Boot.bin"]);
  EXPECT_FALSE(Dev.FileText("A:\\FIRMWARE\\MAIN._IN"));
  EXPECT_EQ(Renames, std::vector<std::string>({"A:\\FIRMWARE\\MAIN._IN;MAIN.BIN", "A:\\FIRMWARE\\VER._NF;VER.INF"}));
  const std::vector<std::string> shell = Sim.ShellCommands();
  // The new file is first sent under its temporary name, and only then is the old one deleted and
  // the new one renamed. The version list goes last, so the device does not claim the new release
  // before the module is in place.
  EXPECT_EQ(shell, std::vector<std::string>({"DELFILE=A:\\FIRMWARE\\MAIN.BIN", "RENAME=A:\\FIRMWARE\\MAIN._IN;MAIN.BIN",
                                             "DELFILE=A:\\FIRMWARE\\VER.INF", "RENAME=A:\\FIRMWARE\\VER._NF;VER.INF"}));
  EXPECT_NE(Log.find("Do aktualizacji:   3.007 ->   3.008 \\i\\n"), std::string::npos) << Log;
  EXPECT_NE(Log.find("należy zrestartować rejestrator.\\e\\n"), std::string::npos);
}

TEST_F(MrlnFirmwareDevice, WriteStopsAtTheFirstFailedStep) {
  auto files = Release("007");
  files["ver.inf"] = VerInf(files, 7);
  PutRelease(files);
  auto next = Release("008");
  next["ver.inf"] = VerInf(next, 8);
  const std::string pkg = Local / "pkg.zip";
  WritePackage(pkg, next);

  // The read-back differs: 108, nothing renamed, the old module stays.
  Dev.WriteHook = [](const std::string& path, std::vector<uint8_t>& data) {
    // Changes the first byte as the temporary file is stored, so the copy read back for
    // verification differs from what was sent.
    if (path.find("MAIN._IN") != std::string::npos && !data.empty()) data[0] ^= 0xFF;
  };
  EXPECT_EQ(Run("WRITE_FIRMWARE", pkg), rc::FilesDiffer);
  EXPECT_TRUE(Renames.empty());
  // The old module is touched only after the verification, so a bad transfer leaves the recorder
  // with its working file.
  EXPECT_EQ(*Dev.FileText("A:\\FIRMWARE\\MAIN.BIN"), files["Main.bin"]);
  EXPECT_EQ(Log.find("zrestartować"), std::string::npos);
  // Backslashes in names are doubled in the log because a single one begins a mark such as a line
  // end. A search for a path has to use the doubled form.
  EXPECT_NE(Log.find("A:\\\\FIRMWARE\\\\MAIN.BIN: "), std::string::npos);

  // A delete that fails: its code, the module named, nothing renamed, the old module
  // still in place, no restart advice.
  Dev.WriteHook = nullptr;
  // The hook has to be cleared first, or this write would stop at the verification again and never
  // reach the delete.
  DelFileFails = true;
  Log.clear();
  EXPECT_NE(Run("WRITE_FIRMWARE", pkg), 0);
  EXPECT_TRUE(Renames.empty());
  EXPECT_EQ(*Dev.FileText("A:\\FIRMWARE\\MAIN.BIN"), files["Main.bin"]);
  EXPECT_EQ(Log.find("zrestartować"), std::string::npos);
  EXPECT_EQ(Log.find("aktualny"), std::string::npos);
  EXPECT_NE(Log.find("A:\\\\FIRMWARE\\\\MAIN.BIN: "), std::string::npos) << Log;
  DelFileFails = false;

  // A rename that fails: its code, the module named, no restart advice.
  RenameFails = true;
  Log.clear();
  EXPECT_NE(Run("WRITE_FIRMWARE", pkg), 0);
  // One rename was tried and none after it: the version list is not replaced once a module has
  // failed.
  EXPECT_EQ(Renames.size(), 1u);
  EXPECT_EQ(Log.find("zrestartować"), std::string::npos);
  EXPECT_NE(Log.find("A:\\\\FIRMWARE\\\\MAIN.BIN: "), std::string::npos) << Log;
}

// Damaged stamps and lines never read outside the data: each prefix of a good stamp and
// of a version line, and stamps whose fields are cut or shifted.
TEST(MrlnVersion, CutAndShiftedStampsAreNoVersion) {
  const std::string bin = BinFile(16, "09.01.15", "12.00.05", "001", "002", {"Info"});
  const std::string exe = ExeFile("3.014 Date:Jan 15 2009 Time:12:00:05 'test build'");
  const std::string line = "H:BOOT      :  1.002  2009.01.15 12:00:05 [abc]";
  for (size_t n = 0; n <= bin.size(); ++n) {
    TVerInfo v;
    // The header starts at 16 and is 48 bytes long, so the version is found from 64 bytes on. The
    // information block behind it may be cut without losing the version.
    EXPECT_EQ(v.GetFileVer(bin.substr(0, n), fftBIN), n >= 16 + 48) << n;
  }
  for (size_t n = 0; n <= exe.size(); ++n) {
    TVerInfo v;
    bool found = false;
    try {
      found = v.GetFileVer(exe.substr(0, n), fftEXE);
    } catch (const Exception&) {
      // Reports the length at which it happened and lets the loop go on, so one run shows every
      // failing length.
      ADD_FAILURE() << "a cut stamp is no version, not an error: " << n;
    }
    // The image ends with the four letters of its tail, so the closing bracket is the last byte at
    // length size - 4. One byte less and the stamp is incomplete.
    EXPECT_EQ(found, n >= exe.size() - 4) << n;  // the whole stamp up to its ']'
  }
  for (size_t n = 0; n <= line.size(); ++n) {
    TVerInfo v;
    v.InitFromStr(line.substr(0, n));
    // The name field, separator, version, date and time take 41 characters. The information in
    // brackets is optional, so any cut after that still gives a valid record.
    EXPECT_EQ(v.VerOk, n >= 41) << n;
  }
  // These stamps have their closing bracket but wrong fields. Either a false return or an
  // Exception is accepted here, unlike for the plain cuts above, where an exception is a failure.
  for (const char* stamp : {"3.014 Date:Jan 15 2009 Time:12:00", "Date:Jan 15",
                            "3.0 Date:Jan 15 2009 Time:12:00:05"}) {
    TVerInfo v;
    bool found = true;
    try {
      found = v.GetFileVer(ExeFile(stamp), fftEXE);
    } catch (const Exception&) {
      found = false;
    }
    EXPECT_FALSE(found) << stamp;
  }
}

// The firmware commands' log lines follow the language the host names, from one command
// to the next, and come back in Polish.
TEST_F(MrlnFirmwareDevice, LogLinesFollowTheLanguage) {
  InitLanguage();  // language files are read through their node classes
  TempFolder dir;
  fs::create_directories(dir / "LANG");
  // The language file goes into the LANG folder beside the module path given to InitDllMode below.
  // Only English has a file here; the Polish round runs without one.
  fs::copy_file(MRLN_LANG_EN, dir / "LANG/MrlnDev_EN.lng");
  TLanguageList list;
  auto files = Release("007");
  files["ver.inf"] = VerInf(files, 7);
  PutRelease(files);
  Dev.PutFile("M:\\VER", files["ver.inf"]);
  const std::string pkg = Local / "pkg.zip";
  WritePackage(pkg, files);
  auto next = Release("008");
  next["ver.inf"] = VerInf(next, 8);
  const std::string newer = Local / "newer.zip";
  WritePackage(newer, next);
  struct Case {
    const char* Language;
    std::vector<std::string> Lines;
  } cases[] = {
      {"English",
       {"Contents of the file: ", "Module        ver.dev  ver.pck\\n", "The software in the recorder matches the file.\\n",
        "\\nThe firmware is up to date.\\e\\nNothing to upgrade\\e\\n", "Sending the firmware: " + newer,
        "Reading A:\\\\FIRMWARE\\\\MAIN.BIN ... \\i", "Upgrade needed:   3.007 ->   3.008 \\i\\n",
        "Sending A:\\\\FIRMWARE\\\\MAIN._IN ... \\i", "Verifying A:\\\\FIRMWARE\\\\MAIN._IN ... \\i", "\\nSent\\n",
        "Deleting A:\\\\FIRMWARE\\\\MAIN.BIN ... \\i", "Renaming A:\\\\FIRMWARE\\\\MAIN._IN -> MAIN.BIN... \\i",
        "\\nTo start the new software modules\\e\\nrestart the recorder.\\e\\n"}},
      {"Polski",
       {"Zawartość pliku: ", "Nazwa         ver.RZ   ver.pck\\n", "Oprogramowanie w RZ jest zgodne z plikiem.\\n",
        "\\nFirmware jest aktualny.\\e\\nNie ma nic do aktualizacji\\e\\n", "Wysyłanie oprogramowania: " + newer,
        "Pobieranie A:\\\\FIRMWARE\\\\MAIN.BIN ... \\i", "Do aktualizacji:   3.007 ->   3.008 \\i\\n",
        "Wysyłanie A:\\\\FIRMWARE\\\\MAIN._IN ... \\i", "Sprawdzanie A:\\\\FIRMWARE\\\\MAIN._IN ... \\i", "\\nWysłano\\n",
        "Usuwanie A:\\\\FIRMWARE\\\\MAIN.BIN ... \\i", "Zmiana nazwy A:\\\\FIRMWARE\\\\MAIN._IN -> MAIN.BIN... \\i",
        "\\nAby nowe moduły oprogramowania zostały uruchomione\\e\\nnależy zrestartować rejestrator.\\e\\n"}}};
  // English comes first so that the Polish round proves the texts really switch back, and are not
  // just the ones in force from the start.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Language);
    InitDllMode(list, dir / "MrlnDev.so", k.Language, false);
    // The upgrade at the end of the first round leaves release 8 on the device. Both the modules
    // and the version list have to be put back, or the second round would find nothing to send.
    PutRelease(files);
    Dev.PutFile("A:\\FIRMWARE\\VER.INF", files["ver.inf"]);
    Log.clear();
    // The three commands together reach all the expected lines: a matching check, a write with
    // nothing to do and a full upgrade. The log is not cleared between them.
    ASSERT_EQ(Run("CHECK_FIRMWARE", pkg), 0) << Log;
    ASSERT_EQ(Run("WRITE_FIRMWARE", pkg), 0) << Log;
    ASSERT_EQ(Run("WRITE_FIRMWARE", newer), 0) << Log;
    for (const std::string& line : k.Lines) EXPECT_NE(Log.find(line), std::string::npos) << line << "\n" << Log;
    if (std::string(k.Language) == "English") {
      // Searches the whole log and not only the listed lines, so a message that stayed
      // untranslated is noticed by its Polish letters or by one of these words.
      for (const char* polish : {"ą", "ć", "ę", "ł", "ń", "ó", "ś", "ź", "ż", "Sended", "DownLoad", "Nazwa", "RZ "})
        EXPECT_EQ(Log.find(polish), std::string::npos) << polish << " in " << Log;
    }
  }
}
