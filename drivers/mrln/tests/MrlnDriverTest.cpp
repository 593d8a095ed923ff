// The whole road: the device host loads MrlnDev.so, which loads the TCP module, which
// talks to the simulated Mrln recorder on 127.0.0.1.

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

#include "Comtrade.h"
#include "Cp1250.h"
#include "ComtradeFiles.h"
#include "ComtradeText.h"
#include "IniFile.h"
#include "Language.h"
#include "MrlnHostCalls.h"
#include "ModuleInterface.h"
#include "MrlnSimDevice.h"
#include "OrxFrame.h"
#include "OrxSimulator.h"
#include "PublicCommands.h"
#include "PublicDef.h"
#include "ReplyDocument.h"
#include "SafeFile.h"
#include "XObject.h"
#include "XmlTools.h"

using namespace corvanta;
using namespace corvanta::sim;
using namespace corvanta::orx;
using namespace corvanta::testing_mrln;
namespace fs = std::filesystem;

namespace {

using drivertest::ExpectSameRecording;
using drivertest::NameValues;
using drivertest::ReadText;

std::string SampleSet(const std::string& name) { return std::string(CORVANTA_SHARED_DATA) + "/comtrade/" + name; }

// Host, driver, module and simulated recorder, wired as in the program.
class MrlnDriver : public drivertest::DriverHostTest<> {
protected:
  void SetUp() override {
    LoadDriver(MRLN_DRIVER_FILE, "MrlnDev.so");
    Bind("Mrln", Sim.ConnStr());
  }

  void Open() { ASSERT_EQ(Exec("OPEN").Code, 0); }

  // Seeds the disturbance recorder with the public sample sets.
  int Seed() {
    TempFolder sets;
    for (const char* name : {"sample_ascii", "sample_bin"})
      for (const char* ext : {".cfg", ".dat"}) fs::copy_file(SampleSet(name) + ext, sets / (name + std::string(ext)));
    return Dev.SeedFromFolder(sets.Path);
  }

  MrlnSimDevice Dev;
  OrxSimulator Sim{Dev};
};

// Every group of a status tree as "GROUP/caption=value" lines.
void Flatten(const TXStatusItemList& list, const std::string& prefix, std::vector<std::string>& out) {
  for (size_t i = 0; i < list.ChildCount(); ++i) {
    if (list.IsGroup(i)) {
      Flatten(*list.GetGroup(i), list.GetGroup(i)->XName() + "/", out);
    } else if (list.IsItem(i)) {
      out.push_back(prefix + list.GetItem(i)->InfoName + "=" + list.GetItem(i)->INfoValue);
    }
  }
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

TEST_F(MrlnDriver, OpenStatusAndInformation) {
  Open();
  EXPECT_TRUE(Host->IsConnected());

  Dev.SetStatusAnswer("ERR=0;PICK_UP=0;DISK_FREE=45;FAULT=3;TRENDS=1;RSTATE=2;BLOKED=0;TEST=0");
  Reply st = Exec("DEVICESTATUS");
  ASSERT_EQ(st.Code, 0) << st.Err;
  using NV = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(NameValues(st.Out), (NV{{"AWARIA", "0"}, {"NEW_DATA", "0"}, {"PICKUP", "0"}, {"FILLING", "45%"},
                                    {"FAULT_RUN", "1"}, {"FAULT_WR", "1"}, {"TRENDS_RUN", "1"}, {"TRENDS_WR", "0"},
                                    {"STATE_RUN", "0"}, {"STATE_WR", "1"}, {"BLOCKED", "0"}, {"TESTMODE", "0"}}));
  Dev.SetStatusAnswer("ERR=1;FAULT=x");
  EXPECT_EQ(NameValues(Exec("DEVICESTATUS").Out), (NV{{"AWARIA", "1"}, {"NEW_DATA", "0"}}));

  Reply info = Exec("GETDEVINFO");
  ASSERT_EQ(info.Code, 0) << info.Err;
  std::vector<std::string> lines;
  Flatten(*LoadReply<TXStatusItemList>(info.Out), "", lines);
  for (const char* want :
       {"MAIN/ID=SIM01", "MAIN/Typ=Mrln", "MAIN/Numer seryjny=12345", "MAIN/Rozmiar dysku=1000000",
        "STATUS/Blokada rejestracji=Nie", "DSP/Status=Ok", "FAULTS/Ilość plików na dysku=0",
        "SNTP/Załączony=TAK", "SNTP/Status=synchronizacja OK", "GPS/Załączony=NIE",
        "SOFT/H:BOOT=1.002 (2009.01.15 12:00:00.000)",
        "SOFT/*STATUS*=Pomyślnie zweryfikowano nagłówki biblioteki dll"})
    EXPECT_TRUE(Contains(lines, want)) << want;

  Reply ver = Exec("GETVER");
  ASSERT_EQ(ver.Code, 0) << ver.Err;
  auto versions = LoadReply<TXVerInfoList>(ver.Out);
  ASSERT_EQ(versions->ChildCount(), 2u);
  EXPECT_EQ(versions->GetItem(0)->XName(), "H:BOOT");
  EXPECT_EQ(versions->GetItem(0)->Ver, 1);
  EXPECT_EQ(versions->GetItem(0)->Rev, 2);
  EXPECT_TRUE(versions->GetItem(0)->AgreeFlag);

  // A recorder without its device record still answers with what it has.
  Dev.Files().Remove("M:\\I_DEVICE");
  info = Exec("GETDEVINFO");
  EXPECT_EQ(info.Code, rc::FileNotFound);
  lines.clear();
  Flatten(*LoadReply<TXStatusItemList>(info.Out), "", lines);
  EXPECT_FALSE(Contains(lines, "MAIN/ID=SIM01"));
  EXPECT_TRUE(Contains(lines, "MAIN/Rozmiar dysku=1000000"));

  // An information file ends at its first empty line; GPS without ON is unknown, with
  // ON=1 it shows its state words; SNTP switched off.
  Dev.PutFile("M:\\I_DEVICE", "ID=X1\r\nTYP=Mrln\r\n\r\nSN=999\r\n");
  Dev.PutFile("M:\\I_GPS", "STATUS=1\r\nSAT_CNT=5\r\n");
  Dev.PutFile("M:\\I_SNTP", "ON=0\r\nSVR_IP=127.0.0.1\r\n");
  info = Exec("GETDEVINFO");
  ASSERT_EQ(info.Code, 0) << info.Err;
  lines.clear();
  Flatten(*LoadReply<TXStatusItemList>(info.Out), "", lines);
  EXPECT_TRUE(Contains(lines, "MAIN/Typ=Mrln"));
  EXPECT_FALSE(Contains(lines, "MAIN/Numer seryjny=999"));
  const auto group = [&lines](const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  };
  EXPECT_EQ(group("GPS/"), std::vector<std::string>{"GPS/Załączony=???"});
  EXPECT_EQ(group("SNTP/"), std::vector<std::string>{"SNTP/Załączony=NIE"});
  Dev.PutFile("M:\\I_GPS", "ON=1\r\nSTATUS=1\r\nFRM_ST=1\r\nIMP_ST=0\r\nSAT_CNT=5\r\n");
  lines.clear();
  Flatten(*LoadReply<TXStatusItemList>(Exec("GETDEVINFO").Out), "", lines);
  EXPECT_EQ(group("GPS/"), (std::vector<std::string>{"GPS/Załączony=TAK", "GPS/Status=Ok",
                                                     "GPS/Status ramek z czasem=Ok",
                                                     "GPS/Status impulsów synchronizujących=Brak",
                                                     "GPS/Ilość widzianych satelitów=5"}));
  // The switched-on words follow the language the host names, and come back in Polish.
  fs::create_directories(Drivers / "LANG");
  fs::copy_file(MRLN_LANG_EN, Drivers / "LANG/MrlnDev_EN.lng");
  for (auto [language, on, off] : {std::tuple{"English", "GPS/Enabled=YES", "SNTP/Enabled=NO"},
                                   std::tuple{"Polski", "GPS/Załączony=TAK", "SNTP/Załączony=NIE"}}) {
    DevDllList().SetLanguage(language, false);
    lines.clear();
    Flatten(*LoadReply<TXStatusItemList>(Exec("GETDEVINFO").Out), "", lines);
    EXPECT_TRUE(Contains(lines, on)) << language;
    EXPECT_TRUE(Contains(lines, off)) << language;
  }
  // A module that disagrees with its reference; a line with no numbers and no date.
  Dev.PutFile("M:\\VER",
              "H:BOOT      =  1.002  2009.01.15 12:00:00\r\nH:MAIN      !  2.010\r\nX:OLD       x\r\nab\r\n");
  lines.clear();
  Flatten(*LoadReply<TXStatusItemList>(Exec("GETDEVINFO").Out), "", lines);
  EXPECT_EQ(group("SOFT/"),
            (std::vector<std::string>{"SOFT/H:BOOT=1.002 (2009.01.15 12:00:00.000)", "SOFT/H:MAIN=2.010 ",
                                      "SOFT/X:OLD=0.000 ",
                                      "SOFT/*STATUS*=Wykryto niezgodność nagłówków biblioteki dll"}));

  Reply dsp = Exec("DSPSTATUS");
  ASSERT_EQ(dsp.Code, 0) << dsp.Err;
  EXPECT_EQ(NameValues(dsp.Out), (NV{{"STS", "0001"}, {"ERR", "0000"}, {"CALLC", "35"}}));
}

TEST_F(MrlnDriver, ShellCommands) {
  Open();
  Sim.ClearRequests();
  struct Case {
    std::string Command;
    int32_t Code;
    std::string ShellLine;
  } cases[] = {
      {"TIME_GET", 0, "GETTIME"},
      {TCmdBldr::CommandText(cmTIME_SET, "2009-01-15 12:00:00"), 0, "SETTIME=2009-01-15 12:00:00"},
      {"FOO=1", rc::UnknownShellCmd, "FOO=1"},
      {TCmdBldr::CommandText("EXECSHELL", "GETTIME"), 0, "GETTIME"},
      {"CHECKONLINE", 0, "CHECKONLINE"},
      {"README_FIRMWARE", 0, ""},
      {"CFG_TEST", rc::UnknownCommand, ""},
      {"CFG_EDIT", rc::UnknownCommand, ""},
      {TCmdBldr::CommandText(cmREC_START, "FAULT"), 0, "REC_START=FAULT"},
      {TCmdBldr::CommandText(cmREC_DISABLE, "1"), 0, "REC_DISABLE=1"},
      {TCmdBldr::CommandText(cmREC_DELARCHIWDAY, "FAULT", "A:\\R_FAULT\\ARCHIW\\20090115"), rc::FileNotFound,
       "REC_DELARCHIWDAY=FAULT,A:\\R_FAULT\\ARCHIW\\20090115"},
      {"OFFSET_CALIBRATION", rc::UnknownShellCmd, "OFFSET_CALIBRATION"},
      {"GENER", 0, "GENER"},  // then the wait for its progress, which only logs
  };
  for (const Case& c : cases) {
    Sim.ClearRequests();
    Reply r = Exec(c.Command);
    EXPECT_EQ(r.Code, c.Code) << c.Command << ": " << r.Err;
    std::vector<std::string> shell = Sim.ShellCommands();
    if (c.ShellLine.empty()) {
      EXPECT_TRUE(Sim.Requests().empty()) << c.Command;
    } else {
      ASSERT_EQ(shell.size(), 1u) << c.Command;
      EXPECT_EQ(shell[0], c.ShellLine);
    }
  }
  // The clock in the form the other drivers answer it in.
  EXPECT_EQ(Exec("TIME_GET").Out, "2009.01.15 12:00:00.000");

  // "GENER" answers with the shell's code; the device's failure reaches only the log.
  Dev.SetLongCommandResult(true);
  Log();
  EXPECT_EQ(Exec("GENER").Code, 0);
  EXPECT_NE(Log().find("*ERROR*"), std::string::npos);
  Dev.SetLongCommandResult(false);

  Dev.SetOnlineAnswer("ok");
  Reply online = Exec("CHECKONLINE");
  EXPECT_EQ(online.Code, rc::UnknownReply);
  EXPECT_FALSE(online.Err.empty());

  // A code neither the shared table nor the module knows.
  Sim.Inject({SimFault::Status, rqFile, fsShell, 0, 1, 0, -77});
  Reply unknown = Exec("TIME_GET");
  EXPECT_EQ(unknown.Code, -77);
  EXPECT_EQ(unknown.Err, "Błąd nr  -77");  // two blanks: the text ends with one
}

// The text of a code as the host asks for it: the shared table first, else the generic
// text with the number.
TEST_F(MrlnDriver, ErrorTextsOfCodes) {
  Open();
  Reply shared = Exec("GETERRSTR=5");
  EXPECT_EQ(shared.Code, 0);
  std::string expected;
  ASSERT_TRUE(GetPublicErrStr(5, expected, 400));
  EXPECT_EQ(shared.Out, expected);
  Reply unknown = Exec("GETERRSTR=-77");
  EXPECT_NE(unknown.Code, 0);
  EXPECT_EQ(unknown.Out, "Błąd nr  -77");
}

TEST_F(MrlnDriver, SessionForgottenByTheController) {
  Open();
  Dev.ForgetSessions();
  Sim.ClearRequests();
  Reply r = Exec("DEVICESTATUS");
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(Sim.CountRequests(rqFile, fsOpenSession), 1u);
  EXPECT_EQ(Sim.CountRequests(rqFile, fsShell), 2u);

  // Twice -100: no further retry.
  Sim.Inject({SimFault::Status, rqFile, fsShell, 0, 2, 0, rc::BadSessionId});
  EXPECT_EQ(Exec("DEVICESTATUS").Code, rc::BadSessionId);
  // Reopening fails: its code is the result.
  Sim.Inject({SimFault::Status, rqFile, fsShell, 0, 1, 0, rc::BadSessionId});
  Sim.Inject({SimFault::Status, rqFile, fsOpenSession, 0, 1, 0, -5});
  EXPECT_EQ(Exec("DEVICESTATUS").Code, -5);
}

TEST_F(MrlnDriver, RecordingListsPerContainerAndArchive) {
  ASSERT_EQ(Seed(), 2);
  MrlnSimDevice::Recording test;
  test.Number = 7;
  test.Trigger = "2009-01-15 12:34:56.250";
  test.Cfg = ReadText(SampleSet("sample_ascii.cfg"));
  test.Dat = ReadText(SampleSet("sample_ascii.dat"));
  ASSERT_TRUE(Dev.AddRecording("FAULT", test, true));
  MrlnSimDevice::Recording trend = test;
  trend.Number = 3;
  ASSERT_TRUE(Dev.AddRecording("TRENDS", trend));
  Open();

  Reply fault = Exec(TCmdBldr::CommandText(cmREC_READLIST, "FAULT"));
  ASSERT_EQ(fault.Code, 0) << fault.Err;
  auto list = LoadReply<TRecorderInfoList>(fault.Out);
  ASSERT_EQ(list->ChildCount(), 3u);
  EXPECT_EQ(list->GetItem(0)->RmtName, "A:\\R_FAULT\\R00001.cfg");
  EXPECT_EQ(list->GetItem(0)->PcFileName, "20110112_055530_078");
  EXPECT_EQ(list->GetItem(1)->RmtName, "A:\\R_FAULT\\R00002.cfg");
  EXPECT_EQ(list->GetItem(2)->RmtName, "A:\\R_FAULT\\TEST\\P00007.cfg");
  EXPECT_TRUE(list->GetItem(2)->TestMode);
  EXPECT_EQ(list->GetItem(2)->PcFileName, "20090115_123456_250");

  // Unchanged stamps: no file travels, the same items come back.
  const int reads = Dev.TotalReads();
  Reply again = Exec(TCmdBldr::CommandText(cmREC_READLIST, "FAULT"));
  EXPECT_EQ(again.Code, 0);
  EXPECT_EQ(Dev.TotalReads(), reads);
  EXPECT_EQ(again.Out.size(), fault.Out.size());
  EXPECT_EQ(Dev.ReadCount("A:\\R_TRENDS\\LIST.TXT"), 0);  // one container asked, one read
  // "CLOSE" and "OPEN" drop the cached lists: the next list read fetches the index again.
  ASSERT_EQ(Exec("CLOSE").Code, 0);
  EXPECT_FALSE(Host->IsConnected());
  Open();
  ASSERT_EQ(Exec(TCmdBldr::CommandText(cmREC_READLIST, "FAULT")).Code, 0);
  EXPECT_EQ(Dev.ReadCount("A:\\R_FAULT\\LIST.TXT"), 2);

  // Every container of a device without the state recorder: that one's missing index
  // is no failure.
  Reply all = Exec(TCmdBldr::CommandText(cmREC_READLIST, "XYZ"));
  EXPECT_EQ(all.Code, 0) << all.Err;
  auto allList = LoadReply<TRecorderInfoList>(all.Out);
  ASSERT_EQ(allList->ChildCount(), 4u);
  EXPECT_EQ(allList->GetItem(3)->RmtName, "A:\\R_TRENDS\\L00003.cfg");
  EXPECT_EQ(Dev.ReadCount("A:\\R_FAULT\\LIST.TXT"), 2);
  EXPECT_EQ(Dev.ReadCount("A:\\R_TRENDS\\LIST.TXT"), 1);

  // A lost index of a container the device has is the command's failure.
  Dev.Files().Remove("A:\\R_TRENDS\\TEST\\LIST.TXT");
  Reply lost = Exec(TCmdBldr::CommandText(cmREC_READLIST, "XYZ"));
  EXPECT_EQ(lost.Code, rc::FileNotFound);
  EXPECT_EQ(LoadReply<TRecorderInfoList>(lost.Out)->ChildCount(), 4u);  // the cache still answers
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_READLIST, "TRENDS")).Code, rc::FileNotFound);
  Dev.PutFile("A:\\R_TRENDS\\TEST\\LIST.TXT", std::string_view());

  // Archive: day folders, and a day whose index the device builds on request.
  MrlnSimDevice::Recording old = test;
  old.Trigger = "2009-01-15 08:05:09.000";
  ASSERT_TRUE(Dev.AddArchiveRecording("FAULT", "20090115", old, false));
  ASSERT_TRUE(Dev.AddArchiveRecording("FAULT", "20090116", test, true));
  Reply days = Exec(TCmdBldr::CommandText(cmREC_READARCHIWFOLDERS, "FAULT"));
  ASSERT_EQ(days.Code, 0) << days.Err;
  auto folders = LoadReply<TRecorderArchiwFolderList>(days.Out);
  ASSERT_EQ(folders->ChildCount(), 2u);
  EXPECT_EQ(folders->GetItem(0)->Caption, "2009.01.15");
  EXPECT_EQ(folders->GetItem(0)->Path, "A:\\R_FAULT\\ARCHIW\\20090115");
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_READARCHIWFOLDERS, "XYZ")).Code, rc::BadRecorderName);

  Log();
  Sim.ClearRequests();
  Reply day = Exec(TCmdBldr::CommandText(cmREC_READARCHIWLIST, "FAULT", folders->GetItem(0)->Path));
  ASSERT_EQ(day.Code, 0) << day.Err;
  EXPECT_EQ(Sim.ShellCommands(),
            std::vector<std::string>{"REC_BUILDONEARCHIWSPS=FAULT,A:\\R_FAULT\\ARCHIW\\20090115"});
  auto dayList = LoadReply<TRecorderInfoList>(day.Out);
  ASSERT_EQ(dayList->ChildCount(), 1u);
  EXPECT_EQ(dayList->GetItem(0)->RmtName, "A:\\R_FAULT\\ARCHIW\\20090115\\08_05_09.cfg");
  EXPECT_TRUE(dayList->ArchiwMode);
  EXPECT_EQ(dayList->ArchiwPath, "A:\\R_FAULT\\ARCHIW\\20090115");
  const std::string log = Log();
  EXPECT_NE(log.find("Odbiór odpowiedzi urządzenia\\i\\n"), std::string::npos) << log;
  EXPECT_NE(log.find("*DONE*"), std::string::npos) << log;
  EXPECT_NE(log.find("Ok.\\i\\n"), std::string::npos) << log;

  // A failing long command ends with 114 and reports the device's text.
  Dev.SetLongCommandResult(true, "step 1\r\n");
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_BUILDMAINSPS, "FAULT")).Code, rc::CfgNotAccepted);
  // A day index the device fails to build: the text is that of the failure, not that of
  // the missing index.
  ASSERT_TRUE(Dev.AddArchiveRecording("FAULT", "20090117", old, false));
  Reply unbuilt = Exec(TCmdBldr::CommandText(cmREC_READARCHIWLIST, "FAULT", "A:\\R_FAULT\\ARCHIW\\20090117"));
  EXPECT_EQ(unbuilt.Code, rc::CfgNotAccepted);
  std::string failed;
  Host->Exec("GETERRSTR=" + std::to_string(rc::CfgNotAccepted), failed);
  EXPECT_EQ(unbuilt.Err, failed);
  EXPECT_TRUE(unbuilt.Out.empty());
  Dev.SetLongCommandResult(false);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_BUILDMAINSPS, "FAULT")).Code, 0);
}

// A main index that cannot be read gives its text, also when the test index read after
// it succeeds.
TEST_F(MrlnDriver, FailedIndexReadKeepsItsText) {
  Open();
  const std::string missing = Exec(TCmdBldr::CommandText(cmFILE_READ, Local / "x", "A:\\NONE.TXT")).Err;
  ASSERT_FALSE(missing.empty());
  Dev.Files().Remove("A:\\R_TRENDS\\LIST.TXT");
  Reply r = Exec(TCmdBldr::CommandText(cmREC_READLIST, "TRENDS"));
  EXPECT_EQ(r.Code, rc::FileNotFound);
  EXPECT_EQ(r.Err, missing);
}

TEST_F(MrlnDriver, ThePlcHasTheStateRecorder) {
  // The same recorder addressed as a PLC: its missing state index is a failure there.
  THdDevice plc(2, -1);
  plc.Open("PLC", Sim.ConnStr());
  std::string out, err;
  ASSERT_EQ(plc.Exec("OPEN", out, err), 0);
  EXPECT_EQ(plc.Exec(TCmdBldr::CommandText(cmREC_READLIST, "XYZ"), out, err), rc::FileNotFound);
  EXPECT_FALSE(err.empty());
  Open();
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_READLIST, "XYZ")).Code, 0);

  // A PLC lists its state recorder's recordings, main and test, with the others.
  MrlnSimDevice plcDev(true);
  OrxSimulator plcSim{plcDev};
  MrlnSimDevice::Recording rec;
  rec.Number = 4;
  rec.Trigger = "2009-01-15 12:34:56.250";
  rec.Cfg = ReadText(SampleSet("sample_ascii.cfg"));
  rec.Dat = ReadText(SampleSet("sample_ascii.dat"));
  ASSERT_TRUE(plcDev.AddRecording("STATE", rec));
  ASSERT_TRUE(plcDev.AddRecording("STATE", rec, true));
  ASSERT_TRUE(plcDev.AddRecording("FAULT", rec));
  THdDevice plc2(3, -1);
  plc2.Open("PLC", plcSim.ConnStr());
  ASSERT_EQ(plc2.Exec("OPEN", out, err), 0) << err;
  ASSERT_EQ(plc2.Exec(TCmdBldr::CommandText(cmREC_READLIST, "STATE"), out, err), 0) << err;
  auto state = LoadReply<TRecorderInfoList>(out);
  ASSERT_EQ(state->ChildCount(), 2u);
  EXPECT_EQ(state->GetItem(0)->RmtName, "A:\\R_STATE\\T00004.cfg");
  EXPECT_EQ(state->GetItem(1)->RmtName, "A:\\R_STATE\\TEST\\S00004.cfg");
  EXPECT_TRUE(state->GetItem(1)->TestMode);
  ASSERT_EQ(plc2.Exec(TCmdBldr::CommandText(cmREC_READLIST, "XYZ"), out, err), 0) << err;
  auto all = LoadReply<TRecorderInfoList>(out);
  ASSERT_EQ(all->ChildCount(), 3u);
  EXPECT_EQ(all->GetItem(0)->RmtName, "A:\\R_FAULT\\R00004.cfg");
  EXPECT_EQ(all->GetItem(2)->RmtName, "A:\\R_STATE\\TEST\\S00004.cfg");
  ASSERT_EQ(plc2.Exec(TCmdBldr::CommandText(cmREC_READ, "STATE", "A:\\R_STATE\\T00004.cfg", Local.Path + "/*", "1"), out, err),
            0)
      << err;
  EXPECT_EQ(out, Local / "20110112_055530_078.cfg");  // the set's own trigger time
}

TEST_F(MrlnDriver, CorruptIndexLinesAreSkipped) {
  Open();
  Dev.PutFile("A:\\R_FAULT\\LIST.TXT",
              "1;0;1;2009-01-15 12:34:56.250;10;1.5;2009-01-15 13:00:00;2;7;Zwarcie\r\n"
              "garbage\r\n;;;;\r\n2;0;0;2009-01-15 12:34:56.250;10\r\n\xff\xfe;1;1;x;y\r\n"
              "3;1;1;2009-01-15 12:00:00.000;20;0.5;2009-01-15 13:00:00;1;1;OK\r\n");
  Reply r = Exec(TCmdBldr::CommandText(cmREC_READLIST, "FAULT"));
  ASSERT_EQ(r.Code, 0) << r.Err;
  auto list = LoadReply<TRecorderInfoList>(r.Out);
  ASSERT_EQ(list->ChildCount(), 3u);
  EXPECT_EQ(list->GetItem(0)->ID, 1);
  EXPECT_EQ(list->GetItem(1)->ID, 0);  // not a number: no remote name
  EXPECT_EQ(list->GetItem(1)->RmtName, "");
  EXPECT_EQ(list->GetItem(2)->ID, 3);
}

TEST_F(MrlnDriver, DownloadStoresTheSetUnderItsStandardName) {
  ASSERT_EQ(Seed(), 2);
  Open();
  // A stale local file of a recording's name never joins a download.
  std::ofstream(Local / "R00001.dat") << "stale";
  struct Case {
    std::string Remote, Binary, Expected, Source;
  } cases[] = {
      {"A:\\R_FAULT\\R00001.cfg", "1", "20110112_055530_078.cfg", "sample_ascii.cfg"},
      {"A:\\R_FAULT\\R00002.cfg", "false", "", "sample_bin.cfg"},
  };
  for (const Case& c : cases) {
    Reply r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", c.Remote, Local.Path + "/*", c.Binary));
    ASSERT_EQ(r.Code, 0) << r.Err;
    const std::string written = r.Out;
    if (!c.Expected.empty()) {
      EXPECT_EQ(written, Local / c.Expected);
    }
    EXPECT_TRUE(fs::exists(written));
    EXPECT_TRUE(fs::exists(fs::path(written).replace_extension(".dat")));
    EXPECT_TRUE(fs::exists(fs::path(written).replace_extension(".inf")));
    ExpectSameRecording(SampleSet(c.Source), written);
    const std::string kind = ReadText(written);
    EXPECT_NE(kind.find(c.Binary == "1" ? "BINARY" : "ASCII"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(Local / "R00001.cfg"));
  EXPECT_FALSE(fs::exists(Local / "R00001.dat"));

  // A local name of its own is kept.
  Reply own = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "A:\\R_FAULT\\R00001.cfg", Local / "mine.cfg", "0"));
  ASSERT_EQ(own.Code, 0) << own.Err;
  EXPECT_EQ(own.Out, Local / "mine.cfg");
  ExpectSameRecording(SampleSet("sample_ascii.cfg"), Local / "mine.cfg");

  // Errors: too few parameters, a missing recording, an empty data file, a remote name
  // that would leave the folder, a set that does not convert.
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "A:\\R_FAULT\\R00001.cfg", Local.Path + "/*")).Code,
            rc::BadParams);
  Reply missing = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "A:\\R_FAULT\\R00099.cfg", Local.Path + "/*", "1"));
  EXPECT_EQ(missing.Code, rc::FileNotFound);
  EXPECT_EQ(missing.Out, "");
  EXPECT_FALSE(missing.Err.empty());
  EXPECT_FALSE(fs::exists(Local / "R00099.cfg"));
  Dev.PutFile("A:\\R_FAULT\\R00002.dat", std::string_view());
  Reply empty = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "A:\\R_FAULT\\R00002.cfg", Local.Path + "/*", "1"));
  EXPECT_EQ(empty.Code, rc::ComtradeError);
  EXPECT_FALSE(empty.Err.empty());
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "A:\\R_FAULT\\..", Local.Path + "/*", "1")).Code, rc::BadParams);
  Dev.PutFile("A:\\R_FAULT\\R00001.cfg", "not a configuration\r\n");
  Reply broken = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "A:\\R_FAULT\\R00001.cfg", Local.Path + "/*", "1"));
  EXPECT_EQ(broken.Code, rc::ComtradeError);
  EXPECT_EQ(broken.Out, "");  // nothing of it is kept
  EXPECT_FALSE(fs::exists(Local / "R00001.cfg"));
  EXPECT_FALSE(broken.Err.empty());
  std::string corrupted;
  EXPECT_EQ(Host->Exec(TCmdBldr::CommandText(scmISRECCORRUPTED, std::to_string(broken.Code)), corrupted), 0);
  EXPECT_EQ(corrupted, "1");
  EXPECT_EQ(Host->Exec(TCmdBldr::CommandText(scmISRECCORRUPTED, "110"), corrupted), 0);
  EXPECT_EQ(corrupted, "0");
}

// A download the device or the link refuses says what went wrong in words of the
// dictionary, never the module's number text ("Błąd nr  -6", "Błąd komunikacji (20)").
TEST_F(MrlnDriver, AFailedDownloadSaysWords) {
  ASSERT_EQ(Seed(), 2);
  const struct {
    uint8_t Step;
    int Code;
    const char* Text;
  } cases[] = {
      {fsOpenFile, -6, "Urządzenie nie zna pliku o tym numerze."},  // the device's file session status
      {fsRead, CMM_ERR_ANSWER_TOO_LONG, "Odpowiedź urządzenia dłuższa niż oczekiwana."},  // "Błąd komunikacji (20)"
      {fsRead, CMM_ERR_ANSWER_TYPE, "Odpowiedź urządzenia niewłaściwego typu."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    if (!Host->IsConnected()) Open();
    Sim.Inject({SimFault::Status, rqFile, c.Step, 0, 1, 0, c.Code});
    Reply r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "A:\\R_FAULT\\R00001.cfg", Local.Path + "/*", "1"));
    EXPECT_EQ(r.Code, c.Code);
    EXPECT_EQ(r.Err, c.Text);
  }
}

// One answer of a download comes twice, the answer before it again and then its own: at
// the size of the configuration, at the data file's first and a later part, at a file's
// closing. The repeat is dropped and each request takes its own answer: the download goes
// on over the same connection, stores the set the device holds and logs nothing of it.
TEST_F(MrlnDriver, AnAnswerThatComesTwiceLeavesTheDownloadWhole) {
  ASSERT_EQ(Seed(), 2);
  Dev.SetMaxReadPart(18);  // a record an answer: the data file in five parts
  Open();
  const SimFault cases[] = {
      {SimFault::Twice, rqFile, fsSize, 0, 1, 0, 0, 0},
      {SimFault::Twice, rqFile, fsRead, 38, 1, 0, 0, 0},  // the data file's first part
      {SimFault::Twice, rqFile, fsRead, 40, 1, 0, 0, 0},
      {SimFault::Twice, rqFile, fsClose, 0, 1, 0, 0, 0},
  };
  for (const SimFault& f : cases) {
    SCOPED_TRACE(std::string(1, char(f.Sub)) + std::to_string(f.Skip));
    Log();
    Sim.Inject(f);
    Reply r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "A:\\R_FAULT\\R00002.cfg", Local.Path + "/*", "1"));
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Sim.PendingFaults(), 0u);
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(Host->IsConnected());
    if (r.Code == 0) ExpectSameRecording(SampleSet("sample_bin.cfg"), r.Out);
    else if (!Host->IsConnected()) Open();
  }
  EXPECT_EQ(Sim.ConnectionsAccepted(), 1);
}

// A data file whose records are out of order (a piece of it came twice on the way, the
// transfer's count still right) is a spoilt download, whether it is converted as it
// arrives or fetched whole: nothing of it is kept, and the host fetches it again.
TEST_F(MrlnDriver, ADataFileSpoiltOnTheWayIsNotKept) {
  ASSERT_EQ(Seed(), 2);
  std::string bin = ReadText(SampleSet("sample_bin.dat")), text = ReadText(SampleSet("sample_ascii.dat"));
  bin.replace(36, 18, bin.substr(18, 18));  // the third record is the second again
  const size_t l2 = text.find("\n2,") + 1, l3 = text.find("\n3,") + 1, l4 = text.find("\n4,") + 1;
  text.replace(l3, l4 - l3, text.substr(l2, l3 - l2));
  Dev.PutFile("A:\\R_FAULT\\R00002.dat", bin);
  Dev.PutFile("A:\\R_FAULT\\R00001.dat", text);
  struct Case {
    const char* Remote;
    const char* Binary;
  } cases[] = {
      {"A:\\R_FAULT\\R00002.cfg", "1"},  // BINARY, converted as it arrives
      {"A:\\R_FAULT\\R00002.cfg", "0"},  // BINARY, converted as it arrives into a text set
      {"A:\\R_FAULT\\R00001.cfg", "1"},  // text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Remote) + " " + c.Binary);
    Open();
    Reply r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", c.Remote, Local.Path + "/*", c.Binary));
    EXPECT_EQ(r.Code, rc::BadCrc) << r.Err;
    EXPECT_EQ(r.Out, "");
    for (const auto& e : fs::directory_iterator(Local.Path)) ADD_FAILURE() << e.path().filename();
  }
}

// A recording downloaded again replaces its set whole, keeps the comment the user gave
// it, and clears what an interrupted download had left in the folder.
TEST_F(MrlnDriver, DownloadAgainKeepsTheUsersCommentAndClearsLeftovers) {
  ASSERT_EQ(Seed(), 2);
  Open();
  const std::string remote = "A:\\R_FAULT\\R00001.cfg";
  Reply first = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", remote, Local.Path + "/*", "1"));
  ASSERT_EQ(first.Code, 0) << first.Err;
  const std::string inf = fs::path(first.Out).replace_extension(".inf").string();
  TMemIniFile attribs;
  attribs.SetText(FileTextToUtf8(ReadText(inf)));
  attribs.WriteString("Vorntek RecAttribs", "Komment", "sprawdzić, łącznik L2");
  std::ofstream(inf, std::ios::binary) << Utf8ToFileText(attribs.GetText());
  for (const char* f : {".~R00002.cfg", ".~R00002.dat", ".~cnv77_3.cfg", ".~cnv77_3.inf"})
    std::ofstream(Local / f) << "left by a download that was stopped";

  Reply again = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", remote, Local.Path + "/*", "1"));
  ASSERT_EQ(again.Code, 0) << again.Err;
  EXPECT_EQ(again.Out, first.Out);
  ExpectSameRecording(SampleSet("sample_ascii.cfg"), again.Out);
  TMemIniFile now;
  now.SetText(FileTextToUtf8(ReadText(inf)));
  EXPECT_EQ(now.ReadString("Vorntek RecAttribs", "Komment", ""), "sprawdzić, łącznik L2");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Local.Path)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"20110112_055530_078.cfg", "20110112_055530_078.dat",
                                             "20110112_055530_078.inf"}));
}

namespace {

// This test program started afresh as the user Uid, running only the test now running,
// with Env added to its environment; what it writes to the descriptor that
// kAnswerFdVariable names comes back with its exit status (128 + signal when a signal
// ended it). A process with threads cannot go on working in a forked copy of itself (the
// thread sanitizer does not support it), so the copy becomes the program again at once.
constexpr const char* kAnswerFdVariable = "MRLN_TEST_ANSWER_FD";
struct RunAsUser {
  int Status = -1;
  std::string Answer;
};
RunAsUser RunThisTestAs(uid_t Uid, std::vector<std::string> Env) {
  RunAsUser run;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=" + std::string(test->test_suite_name()) + "." + test->name();
  int answer[2];
  if (pipe2(answer, O_CLOEXEC) != 0) return run;
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  Env.push_back(std::string(kAnswerFdVariable) + "=" + std::to_string(answer[1]));
  for (char** e = environ; *e; ++e) Env.push_back(*e);
  std::vector<char*> argv = {self.data(), filter.data(), nullptr}, envp;
  for (std::string& e : Env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only calls that a forked copy of a process with threads may make.
    if (fcntl(answer[1], F_SETFD, 0) != 0 || dup2(devNull, STDOUT_FILENO) < 0 || setgroups(0, nullptr) != 0 ||
        setresgid(Uid, Uid, Uid) != 0 || setresuid(Uid, Uid, Uid) != 0)
      _exit(126);
    execve(self.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(answer[1]);
  close(devNull);
  if (pid < 0) {
    close(answer[0]);
    return run;
  }
  char buf[4096];
  for (ssize_t n; (n = read(answer[0], buf, sizeof buf)) > 0;) run.Answer.append(buf, static_cast<size_t>(n));
  close(answer[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace

// A device folder shared with another user, Bob, who put links where Alice's download
// writes: at its hidden parts (to her file, and to one she has not got) and at a member
// of the set's final name. Run as Alice: the hidden names' links are cleared, never
// followed; the final name's link is passed over, named once in the device's messages,
// and the set is stored whole under the next free name, with none of the device's raw
// files left; her files stay as they were. Alice's download runs in this test program
// started as her (RunThisTestAs): the simulated recorder and the folder are the first
// run's, named in the environment, and her run's messages come back with its answer.
TEST_F(MrlnDriver, DownloadIntoASharedFolderFollowsNoLinkOfAnotherUser) {
  const std::string remote = "A:\\R_FAULT\\R00001.cfg", stored = "20110112_055530_078";
  if (const char* answerFd = std::getenv(kAnswerFdVariable)) {
    // Alice's run: her download, its codes and texts written back to the first run.
    Bind("Mrln", std::getenv("MRLN_TEST_RECORDER"));
    Reply opened = Exec("OPEN");
    Reply r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", remote, std::string(std::getenv("MRLN_TEST_FOLDER")) + "/*", "1"));
    const std::string text =
        std::to_string(opened.Code) + " " + std::to_string(r.Code) + "\n" + r.Out + "\n" + r.Err + "\n" + Log();
    ASSERT_EQ(write(std::atoi(answerFd), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    return;
  }
  if (geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
  constexpr uid_t alice = 60021, bob = 60022;
  ASSERT_EQ(Seed(), 2);
  TempFolder homes;
  chmod(homes.Path.c_str(), 0755);
  const std::string home = homes / "alice", canary = home + "/.bash_profile";
  fs::create_directories(home);
  std::ofstream(canary) << "export PATH=/usr/bin\n";
  ASSERT_EQ(chown(home.c_str(), alice, alice), 0);
  ASSERT_EQ(chown(canary.c_str(), alice, alice), 0);
  chmod(home.c_str(), 0700);
  chmod(canary.c_str(), 0600);
  chmod(Local.Path.c_str(), 0777);
  struct Case {
    std::vector<std::pair<std::string, std::string>> Links;  // name in the folder, file in her home
    std::string StoredAs;
    std::string Said;  // the link the download names
  } cases[] = {
      {{{".~R00001.cfg", ".bash_profile"}, {".~R00001.dat", ".profile"}, {".~R00001.inf", ".bash_profile"}}, stored,
       ""},
      {{{stored + ".dat", ".bash_profile"}}, stored + "_1", stored + ".dat"},
      {{{stored + ".inf", ".bash_profile"}}, stored + "_1", stored + ".inf"},
      {{{stored + ".cfg", ".bash_profile"}, {stored + "_1.cfg", ".profile"}}, stored + "_2", stored + ".cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Links[0].first);
    for (const auto& e : fs::directory_iterator(Local.Path)) fs::remove(e.path());
    for (const auto& [name, target] : c.Links) {
      ASSERT_EQ(symlink((home + "/" + target).c_str(), (Local / name).c_str()), 0);
      ASSERT_EQ(lchown((Local / name).c_str(), bob, bob), 0);
    }
    const RunAsUser run = RunThisTestAs(alice, {"MRLN_TEST_RECORDER=" + Sim.ConnStr(), "MRLN_TEST_FOLDER=" + Local.Path});
    ASSERT_EQ(run.Status, 0) << run.Answer;
    const std::string& text = run.Answer;
    EXPECT_EQ(text.substr(0, text.find('\n')), "0 0") << text;
    EXPECT_NE(text.find(Local / (c.StoredAs + ".cfg")), std::string::npos) << text;
    ExpectSameRecording(SampleSet("sample_ascii.cfg"), Local / (c.StoredAs + ".cfg"));
    for (const auto& e : fs::directory_iterator(Local.Path)) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name.rfind(c.StoredAs + ".", 0) == 0 || fs::is_symlink(e.path())) << name;
    }
    const std::string& said = text;  // her run's messages follow its answer
    const std::string refused = Local / c.Said + "\" jest dowiązaniem utworzonym przez użytkownika " + std::to_string(bob);
    size_t times = 0;
    for (size_t at = said.find(refused); !c.Said.empty() && at != std::string::npos; at = said.find(refused, at + 1))
      ++times;
    EXPECT_EQ(times, c.Said.empty() ? 0u : 1u) << said;
    for (const auto& [name, target] : c.Links) {
      if (name.rfind(".~", 0) != 0) {
        EXPECT_TRUE(fs::is_symlink(Local / name)) << name;
      }
    }
    EXPECT_EQ(ReadText(canary), "export PATH=/usr/bin\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 1);
  }
}

TEST_F(MrlnDriver, DroppedConnectionDuringDownload) {
  ASSERT_EQ(Seed(), 2);
  Open();
  Dev.SetMaxReadPart(64);  // the data file travels in many parts
  // The configuration takes 8 parts; the drop comes inside the data file.
  Sim.Inject({SimFault::Drop, rqFile, fsRead, 12, 1});
  Reply r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "A:\\R_FAULT\\R00001.cfg", Local.Path + "/*", "1"));
  EXPECT_EQ(r.Code, 10054);
  EXPECT_FALSE(r.Err.empty());
  EXPECT_EQ(r.Out, "");  // no name of a file that is gone
  EXPECT_FALSE(Host->IsConnected()) << r.Code;
  EXPECT_FALSE(fs::exists(Local / "20110112_055530_078.cfg"));
  EXPECT_TRUE(fs::is_empty(Local.Path));

  Open();
  Reply retry = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "A:\\R_FAULT\\R00001.cfg", Local.Path + "/*", "1"));
  ASSERT_EQ(retry.Code, 0) << retry.Err;
  ExpectSameRecording(SampleSet("sample_ascii.cfg"), Local / "20110112_055530_078.cfg");

  // The connection drops while the optional information file is read: the download
  // still fails with the lost connection's code and leaves nothing behind.
  fs::remove_all(Local.Path);
  fs::create_directory(Local.Path);
  Sim.ClearRequests();
  Sim.Inject({SimFault::Drop, rqFile, fsOpenFile, 1, 1});
  Reply lost = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "A:\\R_FAULT\\R00001.cfg", Local.Path + "/*", "1"));
  EXPECT_TRUE(lost.Code == 10053 || lost.Code == 10054) << lost.Code << " " << lost.Err;
  EXPECT_EQ(lost.Out, "");
  EXPECT_FALSE(Host->IsConnected());
  EXPECT_TRUE(fs::is_empty(Local.Path));
  std::vector<std::string> opened;
  for (const SimRequest& q : Sim.Requests())
    if (q.Type == rqFile && q.Sub == fsOpenFile) opened.push_back(q.Text);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], "A:\\R_FAULT\\R00001.inf");
}

namespace {

// A BINARY recording of Samples records of 16 analog and 16 status channels (42 bytes a
// record), as the device stores it.
MrlnSimDevice::Recording BinaryRecording(int Samples) {
  MrlnSimDevice::Recording r;
  r.Number = 1;
  r.Trigger = "2024-03-05 10:20:30.456";
  std::string cfg = "station,sim,1999\r\n32,16A,16D\r\n";
  for (int c = 1; c <= 16; ++c)
    cfg += std::to_string(c) + ",U" + std::to_string(c) + ",A,obj,kV,0.001,0,0,-32767,32767,1,1,P\r\n";
  for (int c = 1; c <= 16; ++c) cfg += std::to_string(c) + ",B" + std::to_string(c) + ",,,0\r\n";
  r.Cfg = cfg + "50\r\n1\r\n10000," + std::to_string(Samples) +
          "\r\n05/03/2024,10:20:30.356000\r\n05/03/2024,10:20:30.456000\r\nBINARY\r\n1\r\n";
  for (int s = 0; s < Samples; ++s) {
    const auto put = [&r](uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) r.Dat += char((v >> (8 * i)) & 0xFF);
    };
    put(uint32_t(s + 1), 4);
    put(uint32_t(s) * 100, 4);
    for (int c = 0; c < 16; ++c) put(uint16_t(int16_t(std::lround(20000 * std::sin(0.0314 * s + c)))), 2);
    put(uint32_t((s / 100) % 2 ? 0x5555 : 0), 2);
  }
  return r;
}

// The members of the stored set Cfg that differ from those a whole load and save (in
// Mode) of the device's files R gives; empty when none does.
std::string DifferFromWholeSave(const MrlnSimDevice::Recording& R, const std::string& Cfg,
                                TDataFileFormat Mode = fmBINARY) {
  TempFolder ref;
  WriteFileSafely(ref / "R00001.cfg", R.Cfg);
  WriteFileSafely(ref / "R00001.dat", R.Dat);
  TComtrade rec;
  rec.LoadFromFile(ref / "R00001.cfg");
  rec.SaveToFile(ref / "whole.cfg", false, Mode, false, false);
  std::string differ;
  for (const char* ext : {".cfg", ".dat", ".hdr", ".inf"}) {
    const fs::path a = fs::path(Cfg).replace_extension(ext), b = fs::path(ref / "whole.cfg").replace_extension(ext);
    if (fs::exists(a) != fs::exists(b) || (fs::exists(a) && ReadText(a.string()) != ReadText(b.string())))
      differ += ext;
  }
  return differ;
}

// The recording R as a device that keeps text data gives it.
MrlnSimDevice::Recording AsTextRecording(MrlnSimDevice::Recording R) {
  TempFolder dir;
  WriteFileSafely(dir / "R00001.cfg", R.Cfg);
  WriteFileSafely(dir / "R00001.dat", R.Dat);
  TComtrade rec;
  rec.LoadFromFile(dir / "R00001.cfg");
  rec.SaveToFile(dir / "text.cfg", false, fmASCII, false, false);
  R.Cfg = ReadText(dir / "text.cfg");
  R.Dat = ReadText(dir / "text.dat");
  return R;
}

std::vector<std::string> FolderNames(const std::string& Folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A small disk of its own at Path; needs the right to mount.
struct TSmallDisk {
  TSmallDisk(const std::string& APath, const std::string& Size) : Path(APath) {
    fs::create_directories(Path);
    Mounted = mount("tmpfs", Path.c_str(), "tmpfs", 0, ("size=" + Size).c_str()) == 0;
  }
  ~TSmallDisk() {
    if (Mounted) umount2(Path.c_str(), MNT_DETACH);
  }
  std::string Path;
  bool Mounted = false;
};

}  // namespace

// A BINARY recording is converted as its data arrive: the disk needs room for the set
// once, never for the device's raw data besides, and the set is byte for byte what a
// whole load and save gives. A disk without room for a second copy refuses the next
// download with 126 and keeps the first set as it was, with nothing else beside it.
TEST_F(MrlnDriver, BinaryDownloadNeedsRoomForItsSetOnly) {
  const MrlnSimDevice::Recording rec = BinaryRecording(20000);  // a .dat of 840 000 bytes
  ASSERT_TRUE(Dev.AddRecording("FAULT", rec));
  TSmallDisk disk(Local / "disk", "1300k");
  if (!disk.Mounted) GTEST_SKIP() << "no tmpfs: " << ErrnoText(errno);
  Open();
  const std::string remote = MrlnSimDevice::ContainerPath("FAULT") + "R00001.cfg";
  Reply r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", remote, disk.Path + "/*", "1"));
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(r.Out, disk.Path + "/20240305_102030_456.cfg");
  EXPECT_EQ(DifferFromWholeSave(rec, r.Out), "");
  const std::vector<std::string> stored = {"20240305_102030_456.cfg", "20240305_102030_456.dat",
                                           "20240305_102030_456.inf"};
  EXPECT_EQ(FolderNames(disk.Path), stored);

  const std::string dat = ReadText(fs::path(r.Out).replace_extension(".dat").string());
  Reply again = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", remote, disk.Path + "/*", "1"));
  EXPECT_EQ(again.Code, rc::LocalWriteError) << again.Err;
  EXPECT_NE(again.Err.find("No space left on device"), std::string::npos) << again.Err;
  EXPECT_EQ(FolderNames(disk.Path), stored);
  EXPECT_EQ(ReadText(fs::path(r.Out).replace_extension(".dat").string()), dat);
  EXPECT_TRUE(Host->IsConnected());
}

// A transfer of the data that breaks off fails the same way whether the recording is
// converted as it arrives (into BINARY or text data) or after it arrived whole (a device
// that keeps text data): the same code, the connection closed where it was lost, and
// nothing in the folder.
TEST_F(MrlnDriver, BinaryDownloadCutShortFailsAsAWholeOne) {
  const MrlnSimDevice::Recording binary = BinaryRecording(2000);  // 84 000 bytes, 21 parts
  MrlnSimDevice::Recording text = AsTextRecording(binary);
  text.Number = 2;
  ASSERT_TRUE(Dev.AddRecording("FAULT", binary));
  ASSERT_TRUE(Dev.AddRecording("FAULT", text));
  Dev.SetMaxReadPart(4096);
  const std::string container = MrlnSimDevice::ContainerPath("FAULT");
  const struct {
    SimFault::Kind What;
    int Code;
  } faults[] = {{SimFault::Drop, 0}, {SimFault::DropMidAnswer, 0}, {SimFault::Status, 5}, {SimFault::WrongLength, 0}};
  const struct {
    const char* Remote;
    const char* Binary;
  } roads[] = {{"R00001.cfg", "1"}, {"R00001.cfg", "0"}, {"R00002.cfg", "1"}};
  for (const auto& f : faults) {
    std::vector<int32_t> codes;
    std::vector<bool> connected;
    for (const auto& road : roads) {
      SCOPED_TRACE(std::to_string(f.What) + " " + road.Remote + " binary " + road.Binary);
      if (!Host->IsConnected()) Open();
      SimFault fault{f.What, rqFile, fsRead, 10, 1};  // well inside the data file
      fault.Code = f.Code;
      fault.Count = f.What == SimFault::WrongLength ? 10 : 0;
      Sim.Inject(fault);
      Reply r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", container + road.Remote, Local.Path + "/*", road.Binary));
      EXPECT_NE(r.Code, 0);
      EXPECT_NE(r.Code, rc::ComtradeError);
      EXPECT_FALSE(r.Err.empty());
      EXPECT_EQ(r.Out, "");
      EXPECT_TRUE(fs::is_empty(Local.Path)) << testing::PrintToString(FolderNames(Local.Path));
      codes.push_back(r.Code);
      connected.push_back(Host->IsConnected());
    }
    EXPECT_EQ(codes[0], codes[1]) << f.What;
    EXPECT_EQ(codes[0], codes[2]) << f.What;
    EXPECT_EQ(connected[0], connected[1]) << f.What;
    EXPECT_EQ(connected[0], connected[2]) << f.What;
  }
  // The same downloads with no fault store what a whole load and save stores.
  const struct {
    const char* Remote;
    const char* Binary;
    const MrlnSimDevice::Recording& Source;
    TDataFileFormat Mode;
  } whole[] = {{"R00001.cfg", "1", binary, fmBINARY}, {"R00001.cfg", "0", binary, fmASCII},
               {"R00002.cfg", "0", text, fmASCII}};
  for (const auto& w : whole) {
    SCOPED_TRACE(std::string(w.Remote) + " binary " + w.Binary);
    if (!Host->IsConnected()) Open();
    Reply r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", container + w.Remote, Local.Path + "/*", w.Binary));
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(DifferFromWholeSave(w.Source, r.Out, w.Mode), "");
  }
}

// A set that cannot take its place (a folder holds the name of its data file) is refused
// by this computer, not damaged in the device: nothing of it stays, not even the device's
// files, also when the data were converted as they arrived, and it is fetched again.
TEST_F(MrlnDriver, BinaryDownloadThatCannotBeStoredIsRefusedHereAndLeavesNothing) {
  const MrlnSimDevice::Recording rec = BinaryRecording(3000);
  ASSERT_TRUE(Dev.AddRecording("FAULT", rec));
  Open();
  fs::create_directory(Local / "20240305_102030_456.dat");
  const std::string remote = MrlnSimDevice::ContainerPath("FAULT") + "R00001.cfg";
  Reply r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", remote, Local.Path + "/*", "1"));
  EXPECT_EQ(r.Code, rc::LocalRefused);
  EXPECT_EQ(r.Err, ErrnoText(EISDIR) + ": \"" + Local.Path + "/\"");
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(FolderNames(Local.Path), (std::vector<std::string>{"20240305_102030_456.dat"}));
  EXPECT_TRUE(Host->IsConnected());
}

// How a download ends, one line a case: the code, the error text said with it, the set
// the answer names and what the destination folder holds afterwards. Nothing of a
// download that failed stays: a failed transfer, a recording that does not convert, a
// folder that is another user's link (said as this computer's refusal, with who made
// it, never as a damaged recording) and a disk that cannot take the set.
TEST_F(MrlnDriver, DownloadOutcomeTable) {
  ASSERT_EQ(Seed(), 2);
  TSmallDisk full(Local / "full", "4k");
  if (!full.Mounted) GTEST_SKIP() << "no tmpfs: " << ErrnoText(errno);
  Dev.PutFile("A:\\R_FAULT\\R00002.cfg", "not a configuration\r\n");
  Open();
  constexpr uid_t other = 60022;
  const std::string stored = "20110112_055530_078";
  using Names = std::vector<std::string>;
  const Names storedSet = {stored + ".cfg", stored + ".dat", stored + ".inf"};
  const std::string linkText = "linked\" jest dowiązaniem utworzonym przez użytkownika 60022";
  const struct {
    const char* Case;
    std::string Remote, Folder;  // Folder in Local
    bool Linked;                 // the folder another user's link to a folder
    int32_t Code;
    std::string Err, Out;  // Err: a part of the error text; Out: the name in Folder the answer gives
    Names Kept;
  } cases[] = {
      {"success", "R00001.cfg", "ok", false, rc::Ok, "", stored + ".cfg", storedSet},
      {"fetch fails", "R00099.cfg", "missing", false, rc::FileNotFound, "pliku nie odnaleziono", "", {}},
      {"convert fails", "R00002.cfg", "broken", false, rc::ComtradeError, "1 linii pliku .cfg", "", {}},
      {"link refused", "R00001.cfg", "linked", true, rc::LocalRefused, linkText, "", {}},
      {"storage full", "R00001.cfg", "full", false, rc::LocalWriteError, "No space left on device: \"", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    const std::string folder = Local / c.Folder;
    if (c.Linked) {
      const std::string target = Local / (c.Folder + ".target");
      fs::create_directories(target);
      ASSERT_EQ(symlink(target.c_str(), folder.c_str()), 0);
      ASSERT_EQ(lchown(folder.c_str(), other, other), 0);
    }
    fs::create_directories(folder);
    const Reply r = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "A:\\R_FAULT\\" + c.Remote, folder + "/*", "1"));
    EXPECT_EQ(r.Code, c.Code) << r.Err;
    EXPECT_EQ(r.Err.empty(), c.Err.empty()) << r.Err;
    EXPECT_NE(r.Err.find(c.Err), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, c.Out.empty() ? "" : folder + "/" + c.Out);
    EXPECT_EQ(FolderNames(folder), c.Kept);
    EXPECT_TRUE(Host->IsConnected());
  }
}

TEST_F(MrlnDriver, AcknowledgeMoveToArchiveAndDelete) {
  ASSERT_EQ(Seed(), 2);
  Open();
  ASSERT_EQ(Exec(TCmdBldr::CommandText(cmREC_READLIST, "FAULT")).Code, 0);

  // The device rewrites its index a while after an acknowledgement; a list read at once
  // would still show the recording unacknowledged.
  Dev.SetListRewriteDelay(1000);
  Reply ack = Exec(TCmdBldr::CommandText(cmREC_ACK, "FAULT", "A:\\R_FAULT\\R00001.cfg"));
  ASSERT_EQ(ack.Code, 0) << ack.Err;
  EXPECT_TRUE(Dev.Recordings("FAULT")[0].Ack);
  // The list read after an acknowledgement waits until the device has rewritten it.
  Reply list = Exec(TCmdBldr::CommandText(cmREC_READLIST, "FAULT"));
  ASSERT_EQ(list.Code, 0);
  EXPECT_TRUE(LoadReply<TRecorderInfoList>(list.Out)->GetItem(0)->Ack);
  Dev.SetListRewriteDelay(0);

  ASSERT_EQ(Exec(TCmdBldr::CommandText(cmREC_SHIFTTOARCHIW, "FAULT", "A:\\R_FAULT\\R00001.cfg")).Code, 0);
  ASSERT_EQ(Exec(TCmdBldr::CommandText(cmREC_DELFILE, "FAULT", "A:\\R_FAULT\\R00002.cfg")).Code, 0);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_DELFILE, "FAULT", "A:\\R_FAULT\\R00002.cfg")).Code, rc::FileNotFound);
  Reply empty = Exec(TCmdBldr::CommandText(cmREC_READLIST, "FAULT"));
  EXPECT_EQ(empty.Code, 0);
  EXPECT_TRUE(empty.Out.empty());  // no items: no reply
  Reply day = Exec(TCmdBldr::CommandText(cmREC_READARCHIWLIST, "FAULT", "A:\\R_FAULT\\ARCHIW\\20110112"));
  ASSERT_EQ(day.Code, 0) << day.Err;
  auto dayList = LoadReply<TRecorderInfoList>(day.Out);
  ASSERT_EQ(dayList->ChildCount(), 1u);
  EXPECT_EQ(dayList->GetItem(0)->RmtName, "A:\\R_FAULT\\ARCHIW\\20110112\\05_55_30.cfg");
  Reply fetched = Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", dayList->GetItem(0)->RmtName, Local.Path + "/*", "1"));
  ASSERT_EQ(fetched.Code, 0) << fetched.Err;
  ExpectSameRecording(SampleSet("sample_ascii.cfg"), fetched.Out);

  // Clearing a recorder's lists is waited for the same way.
  MrlnSimDevice::Recording trend;
  trend.Number = 3;
  trend.Trigger = "2009-01-15 12:34:56.250";
  trend.Cfg = ReadText(SampleSet("sample_ascii.cfg"));
  trend.Dat = ReadText(SampleSet("sample_ascii.dat"));
  ASSERT_TRUE(Dev.AddRecording("TRENDS", trend));
  ASSERT_EQ(Exec(TCmdBldr::CommandText(cmREC_READLIST, "TRENDS")).Code, 0);
  Dev.SetListRewriteDelay(1000);
  ASSERT_EQ(Exec(TCmdBldr::CommandText(cmREC_CLR, "TRENDS")).Code, 0);
  Reply cleared = Exec(TCmdBldr::CommandText(cmREC_READLIST, "TRENDS"));
  EXPECT_EQ(cleared.Code, 0);
  EXPECT_TRUE(cleared.Out.empty()) << cleared.Out;
}

TEST_F(MrlnDriver, DeviceFiles) {
  Open();
  Dev.PutFile("A:\\DIGI.KEY", "\\DIGITS\\CNT_CD1=8\r\n");
  Dev.PutFile("A:\\EMPTY.TXT", std::string_view());
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmFILE_READ, Local / "digi.key", "A:\\DIGI.KEY")).Code, 0);
  EXPECT_EQ(ReadText(Local / "digi.key"), "\\DIGITS\\CNT_CD1=8\r\n");
  std::ofstream(Local / "empty.txt") << "an older copy";
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmFILE_READ, Local / "empty.txt", "A:\\EMPTY.TXT")).Code, 0);
  EXPECT_FALSE(fs::exists(Local / "empty.txt"));
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmFILE_READ, Local / "x", "A:\\NONE.TXT")).Code, rc::FileNotFound);

  std::ofstream(Local / "up.txt") << "0123456789";
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmFILE_WRITE, Local / "up.txt", "A:\\UP.TXT")).Code, 0);
  EXPECT_EQ(Dev.FileText("A:\\UP.TXT"), "0123456789");
  Dev.PutFile("A:\\UP.TXT", "0123456789X");
  Log();
  // Files of different sizes are not equal, although the shorter one is the other's
  // beginning: the byte the local file lacks counts as a difference.
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmFILE_CMP, Local / "up.txt", "A:\\UP.TXT")).Code, rc::FilesDiffer);
  std::string log = Log();
  EXPECT_NE(log.find("Rozmiar pliku lokalnego: 10\\nRozmiar pliku zdalnego: 11\\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Wynik porównania: 1 błędów.\\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Wynik porównania: OK."), std::string::npos) << log;
  Dev.PutFile("A:\\UP.TXT", "0123456789");
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmFILE_CMP, Local / "up.txt", "A:\\UP.TXT")).Code, 0);
  log = Log();
  EXPECT_NE(log.find("Wynik porównania: OK.\\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Rozmiar pliku"), std::string::npos) << log;
  Dev.PutFile("A:\\UP.TXT", "01x34y6789");
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmFILE_CMP, Local / "up.txt", "A:\\UP.TXT")).Code, rc::FilesDiffer);
  EXPECT_NE(Log().find("Wynik porównania: 2 błędów.\\n"), std::string::npos);
  // A local file that cannot be read ends the command.
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmFILE_WRITE, Local / "none.txt", "A:\\UP.TXT")).Code, rc::AppException);

  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREADMEM, "X", "0", "0", "4")).Code, rc::UnknownMem);

  // "MODBUS.TXT" is the register list the driver writes; "modbus.txt" a device file.
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmFILE_READ, Local / "regs.txt", "MODBUS.TXT")).Code, rc::FileNotFound);
  EXPECT_FALSE(fs::exists(Local / "regs.txt"));  // no measurement definition, no report
  Dev.PutFile("A:\\MEAS.XML",
              "<GROUP NAME=\"MEAS\"><ITEM NAME=\"U1\" DESCR=\"Napiecie\" TYPE=\"INT\" STT_TYPE=\"ppWORD\" VALUE=\"1\"/>"
              "<ITEM NAME=\"I1\" DESCR=\"Prad\" TYPE=\"INT\" STT_TYPE=\"ppWORD\" VALUE=\"2\"/></GROUP>");
  Reply regs = Exec(TCmdBldr::CommandText(cmFILE_READ, Local / "regs.txt", "MODBUS.TXT"));
  ASSERT_EQ(regs.Code, 0) << regs.Err;
  const std::string report = Cp1250ToUtf8(ReadText(Local / "regs.txt"));
  EXPECT_EQ(report.rfind("Lista rejestrów MODBUS-a\r\n" + std::string(45, '-') + "\r\n"
                         "ID urządzenia  :SIM01\r\nTyp            :Mrln\r\n", 0), 0u) << report;
  EXPECT_NE(report.find("1001"), std::string::npos) << report;
  EXPECT_NE(report.find("U1"), std::string::npos) << report;
  // Without the device record the report is written all the same, and the read's code
  // is the result.
  Dev.Files().Remove("M:\\I_DEVICE");
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmFILE_READ, Local / "regs2.txt", "MODBUS.TXT")).Code, rc::FileNotFound);
  const std::string bare = Cp1250ToUtf8(ReadText(Local / "regs2.txt"));
  EXPECT_EQ(bare.rfind("Lista rejestrów MODBUS-a\r\n" + std::string(45, '-') + "\r\nData gener.    :", 0), 0u) << bare;
  EXPECT_NE(bare.find("U1"), std::string::npos) << bare;
  Sim.ClearRequests();
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmFILE_READ, Local / "dev.txt", "modbus.txt")).Code, rc::FileNotFound);
  ASSERT_FALSE(Sim.Requests().empty());
  EXPECT_EQ(Sim.Requests()[0].Text, "modbus.txt");  // asked of the device
}

// Memory by name: "H8" at the address given, "DSP_DT" at twice the address above the
// signal processor's data base (the module's when reading, the preset one when writing).
TEST_F(MrlnDriver, MemoryByName) {
  Dev.SetInfo("VK0065", 0xD0000, 0x40000, 0x80000, 0x40000);
  Dev.AddMemory(0, 0x100, std::vector<uint8_t>{1, 2, 3, 4});
  Dev.AddMemory(0, 0xC0000, 0x100, 0);
  Dev.AddMemory(0, 0xD0020, std::vector<uint8_t>{9, 8, 7, 6});
  Open();
  const auto address = [](const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); };
  uint8_t buf[4] = {};
  Reply h8 = Exec(TCmdBldr::CommandText(cmREADMEM, "H8", address(buf), "256", "4"));
  ASSERT_EQ(h8.Code, 0) << h8.Err;
  EXPECT_EQ(h8.Out, "");
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  ASSERT_EQ(Exec(TCmdBldr::CommandText(cmREADMEM, "DSP_DT", address(buf), "16", "4")).Code, 0);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>{9, 8, 7, 6}));
  const uint8_t out[2] = {0x55, 0xAA};
  ASSERT_EQ(Exec(TCmdBldr::CommandText(cmWRITEMEM, "DSP_DT", address(out), "16", "2")).Code, 0);
  EXPECT_EQ(Dev.Memory(0, 0xC0020, 2), (std::vector<uint8_t>{0x55, 0xAA}));
  EXPECT_EQ(Dev.Memory(0, 0xD0020, 2), (std::vector<uint8_t>{9, 8}));
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmWRITEMEM, "X", address(out), "16", "2")).Code, rc::UnknownMem);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREADMEM, "H8", address(buf), "x", "4")).Code, rc::AppException);
  // A byte count below zero, or bytes without a buffer, never reach the module.
  Sim.ClearRequests();
  for (const auto& [buffer, count] : {std::pair{address(buf), std::string("-4")}, std::pair{std::string("0"), std::string("4")}}) {
    EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREADMEM, "H8", buffer, "256", count)).Code, rc::AppException) << buffer << " " << count;
    EXPECT_EQ(Exec(TCmdBldr::CommandText(cmWRITEMEM, "H8", buffer, "256", count)).Code, rc::AppException) << buffer << " " << count;
  }
  EXPECT_TRUE(Sim.Requests().empty());
}

// The settings trees of the configurations report in the settings unit's own words.
TEST_F(MrlnDriver, SettingsMessagesCarryTheirTexts) {
  Open();
  Dev.PutFile("A:\\PROC.KEY", "\\CH1\\RANGE=abc\r\n");
  Log();
  Reply r = Exec(TCmdBldr::CommandText(cmCFG_READ, "SVCFG"));
  ASSERT_EQ(r.Code, 0) << r.Err;
  const std::string log = Log();
  EXPECT_NE(log.find("Wartość nie jest liczbą rzeczywistą dla nastawy"), std::string::npos) << log;
  EXPECT_EQ(log.find("!!Not found in dictionary:SettingsTools"), std::string::npos) << log;
}

TEST_F(MrlnDriver, LostSocketMarksTheDeviceClosed) {
  Open();
  ASSERT_TRUE(Host->IsConnected());
  Sim.DropConnections();
  Reply r = Exec("DEVICESTATUS");
  EXPECT_NE(r.Code, 0);
  EXPECT_FALSE(r.Err.empty());
  EXPECT_TRUE(r.Code == 10053 || r.Code == 10054) << r.Code;
  EXPECT_FALSE(Host->IsConnected());
  Open();
  EXPECT_EQ(Exec("DEVICESTATUS").Code, 0);

  // The connection is lost while the forgotten session is opened again.
  Sim.Inject({SimFault::Status, rqFile, fsShell, 0, 1, 0, rc::BadSessionId});
  Sim.Inject({SimFault::Drop, rqFile, fsOpenSession});
  Reply reopen = Exec("DEVICESTATUS");
  EXPECT_TRUE(reopen.Code == 10053 || reopen.Code == 10054) << reopen.Code;
  std::string forgotten;
  Host->Exec("GETERRSTR=-100", forgotten);
  EXPECT_FALSE(reopen.Err.empty());
  EXPECT_NE(reopen.Err, forgotten);  // the text tells the reopening's failure
  EXPECT_FALSE(Host->IsConnected());
}

TEST_F(MrlnDriver, LongCommandsFollowTheProgressFile) {
  Open();
  Log();
  // The end marker comes as a second piece of output, later.
  Dev.SetLongCommandResult(false, "step 1\r\n", 300);
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_BUILDARCHIWSPS, "FAULT")).Code, 0);
  std::string log = Log();
  const size_t step = log.find("step 1"), done = log.find("*DONE*");
  ASSERT_NE(step, std::string::npos) << log;
  ASSERT_NE(done, std::string::npos) << log;
  EXPECT_LT(step, done);
  EXPECT_NE(log.find("Ok.\\i\\n"), std::string::npos);

  // Both markers: the error wins.
  Dev.SetLongCommandResult(true, "*DONE*\r\n");
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_BUILDMAINSPS, "FAULT")).Code, rc::CfgNotAccepted);

  // A progress file that cannot be opened.
  Dev.SetLongCommandResult(false);
  Log();
  Sim.Inject({SimFault::Status, rqFile, fsOpenFile, 0, 1, 0, rc::FileNotFound});
  EXPECT_EQ(Exec(TCmdBldr::CommandText(cmREC_BUILDMAINSPS, "FAULT")).Code, rc::FileNotFound);
  EXPECT_NE(Log().find("Brak dostępu do pliku M:ST\\e\\n"), std::string::npos);

  // The connection drops while the command runs: the wait ends at once with the
  // connection's code instead of polling a dead link until its time-out.
  // (A wait that timed out would give 121.)
  Dev.SetLongCommandResult(false, "step 1\r\n", 400);
  Sim.Inject({SimFault::Drop, rqFile, fsSize, 1, 1});
  Reply dropped = Exec(TCmdBldr::CommandText(cmREC_BUILDMAINSPS, "FAULT"));
  EXPECT_EQ(dropped.Code, 10054) << dropped.Err;
  EXPECT_FALSE(Host->IsConnected());
}

TEST_F(MrlnDriver, DownloadReportsProgress) {
  ASSERT_EQ(Seed(), 2);
  Open();
  std::vector<double> values;
  Host->SetOnProgress([&](THdDevice&, double v) { values.push_back(v); });
  Dev.SetMaxReadPart(256);
  ASSERT_EQ(Exec(TCmdBldr::CommandText(cmREC_READ, "FAULT", "A:\\R_FAULT\\R00001.cfg", Local.Path + "/*", "1")).Code, 0);
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.back(), 100.0);
}
