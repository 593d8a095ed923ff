// The OP driver's device commands through the host, the TCP module and the simulated
// recorder: what each answers and which shell lines reach the device.

#include <algorithm>

#include "OpDriverFixture.h"
#include "OrxFrame.h"

using namespace corvanta;
using namespace corvanta::sim;
using namespace corvanta::orx;
using namespace corvanta::testing_op;

namespace {

void Flatten(const TXStatusItemList& list, const std::string& prefix, std::vector<std::string>& out) {
  for (size_t i = 0; i < list.ChildCount(); ++i) {
    if (list.IsGroup(i)) {
      out.push_back(list.GetGroup(i)->XName() + "/");
      Flatten(*list.GetGroup(i), list.GetGroup(i)->XName() + "/", out);
    } else if (list.IsItem(i)) {
      out.push_back(prefix + list.GetItem(i)->InfoName + "=" + list.GetItem(i)->INfoValue);
    }
  }
}

std::vector<std::string> StatusLines(const std::string& xml) {
  auto tree = LoadReply<TXStatusItemList>(xml);
  std::vector<std::string> out;
  Flatten(*tree, "", out);
  return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

// One table: a command, its code and answer, and the shell line the device received.
TEST_F(OpDriver, ShellCommandsReachTheDevice) {
  Open();
  struct Case {
    std::string Cmd;
    int32_t Code;
    std::string Out;
    std::string Line;  // "" when no shell line is expected
  };
  const Case cases[] = {
      {"TIME_GET", 0, "", "GETTIME"},
      {"TIME_SET=2026-03-04 05:06:07.000", 0, "", "SETTIME=2026-03-04 05:06:07.000"},
      {"REC_START=FAULT", 0, "OK", "REC_START=FAULT"},
      {"REC_SHIFTTOARCHIW=FAULT,12", -114, "", "REC_SHIFTTOARCHIW=FAULT,12"},  // no table knows it
      {"RESET", 0, "OK", "RESET"},                                            // a user command
      {"EXECSHELL=REC_CLRPICKUP=TRENDS", 0, "OK", "REC_CLRPICKUP=TRENDS"},     // its parameter as it stands
      {"CHECKONLINE", 0, "", "CHECKONLINE"},
  };
  for (const Case& c : cases) {
    Dev.ClearShellLines();
    const Reply r = Exec(c.Cmd);
    EXPECT_EQ(r.Code, c.Code) << c.Cmd << " " << r.Err;
    if (!c.Out.empty()) { EXPECT_EQ(r.Out, c.Out) << c.Cmd; }
    const auto lines = Dev.ShellLines();
    ASSERT_EQ(lines.size(), 1u) << c.Cmd;
    EXPECT_EQ(lines[0], c.Line) << c.Cmd;
  }
  Dev.SetOnlineAnswer("BUSY");
  const Reply busy = Exec("CHECKONLINE");
  EXPECT_EQ(busy.Code, rc::UnknownReply);
  EXPECT_EQ(busy.Err, "Nieodpowiednia odpowiedź");
}

// The commands this driver does not carry out answer 102 with the shared text.
TEST_F(OpDriver, CommandsNotCarriedOut) {
  Open();
  std::string text;
  ASSERT_TRUE(GetPublicErrStr(rc::UnknownCommand, text, 400));
  for (const char* cmd : {"REC_READARCHIWFOLDERS=FAULT", "REC_READARCHIWLIST=FAULT,x", "CFG_EDIT=CFG", "CFG_TEST"}) {
    const Reply r = Exec(cmd);
    EXPECT_EQ(r.Code, rc::UnknownCommand) << cmd;
    EXPECT_EQ(r.Err, text) << cmd;
  }
  // An exception escaping a command (a missing parameter) is 102 too in this revision.
  const Reply missing = Exec("REC_READLIST");
  EXPECT_EQ(missing.Code, rc::UnknownCommand);
  EXPECT_EQ(missing.Err, "REC_READLIST: za mało parametrów (jest 0, potrzeba 1)");
}

TEST_F(OpDriver, StatusWordsAsLamps) {
  Open();
  struct Case {
    std::string Answer;
    std::vector<std::pair<std::string, std::string>> Expected;
  };
  const Case cases[] = {
      {"ERR=1;NEW_DATA=0;PICK_UP=1;DISK_FREE=45;FAULT=3;TRENDS=2;RSTATE=1;BLOKED=0;TEST=1",
       {{"AWARIA", "1"}, {"NEW_DATA", "0"}, {"PICKUP", "1"}, {"FILLING", "45%"}, {"FAULT_RUN", "1"}, {"FAULT_WR", "1"},
        {"TRENDS_RUN", "0"}, {"TRENDS_WR", "1"}, {"STATE_RUN", "1"}, {"STATE_WR", "0"}, {"BLOCKED", "0"},
        {"TESTMODE", "1"}}},
      {"ERR=0;FAULT=x;TRENDS=2", {{"AWARIA", "0"}, {"TRENDS_RUN", "0"}, {"TRENDS_WR", "1"}}},
  };
  for (const Case& c : cases) {
    Dev.SetStatusAnswer(c.Answer);
    const Reply r = Exec("DEVICESTATUS");
    ASSERT_EQ(r.Code, 0) << r.Err;
    auto got = NameValues(r.Out);
    // The model adds its own counters; only the answer's items are compared.
    std::vector<std::pair<std::string, std::string>> mine;
    for (const auto& nv : got)
      if (std::find_if(c.Expected.begin(), c.Expected.end(), [&](const auto& e) { return e.first == nv.first; }) !=
          c.Expected.end())
        mine.push_back(nv);
    EXPECT_EQ(mine, c.Expected) << c.Answer;
  }
  const Reply dsp = Exec("DSPSTATUS");
  ASSERT_EQ(dsp.Code, 0) << dsp.Err;
  EXPECT_FALSE(NameValues(dsp.Out).empty());
}

TEST_F(OpDriver, DeviceInformationAndVersions) {
  Open();
  const Reply info = Exec("GETDEVINFO");
  ASSERT_EQ(info.Code, 0) << info.Err;
  const auto lines = StatusLines(info.Out);
  for (const char* line : {"MAIN/ID=OP01", "MAIN/Typ=TrvkOP", "MAIN/Nr seryjny.=54321", "MAIN/Adres IP=127.0.0.1",
                           "STATUS/Tryb TEST=Tak", "DSP/Wykorzystanie DSP=20", "GPS/Załączony=TAK",
                           "GPS/Status impulsów synchronizujących=Brak", "SNTP/Status=synchronizacja OK",
                           "SOFT/HOST=3.014 (2011.05.20 08:30:00.000)", "SOFT/DSP=2.007 "})
    EXPECT_TRUE(Has(lines, line)) << line << "\n" << info.Out;
  EXPECT_FALSE(Has(lines, "MAIN/CF typ=SIMCF"));

  // Without "M:I_GPS" the group is there with its unknown state.
  Dev.Files().Remove("M:\\I_GPS");
  const Reply noGps = Exec("GETDEVINFO");
  ASSERT_EQ(noGps.Code, 0) << noGps.Err;
  EXPECT_TRUE(Has(StatusLines(noGps.Out), "GPS/Załączony=???"));

  const Reply ver = Exec("GETVER");
  ASSERT_EQ(ver.Code, 0) << ver.Err;
  auto list = LoadReply<TXVerInfoList>(ver.Out);
  ASSERT_EQ(list->ChildCount(), 3u);
  EXPECT_EQ(list->GetItem(1)->XName(), "HOST");
  EXPECT_EQ(list->GetItem(1)->Ver, 3);
  EXPECT_EQ(list->GetItem(1)->Rev, 14);
  EXPECT_EQ(list->GetItem(2)->ReleaseTm, 0);
}

TEST_F(OpDriver, MeasurementsAndMemory) {
  Open();
  const Reply def = Exec("MEASURE_GETDEF");
  ASSERT_EQ(def.Code, 0) << def.Err;
  // The device's definition, in the code page its header names, with its items.
  auto tree = LoadReply<TSettGroup>(def.Out);
  ASSERT_NE(tree->GetSetting(tree->XName() + "\\U\\U1"), nullptr) << def.Out;
  EXPECT_EQ(tree->GetSetting(tree->XName() + "\\U\\U1")->FGetDescr(), "Napięcie L1");
  const Reply data = Exec("MEASURE_GETDATA");
  ASSERT_EQ(data.Code, 0) << data.Err;
  EXPECT_EQ(data.Out, "43668000436700000023000553494D3031000000");  // U1 230.5, U2 231, ...
  // The definition stamp is not watched: a second read is no "changed" (122).
  EXPECT_EQ(Exec("MEASURE_GETDATA").Code, 0);
  Dev.PutFile("A:\\MEAS.XML", "<GROUP NAME=\"GROUP\"><GROUP NAME=\"U\"></ITEM></GROUP>");
  EXPECT_EQ(Exec("MEASURE_GETDEF").Code, rc::BadCfgFile);

  Dev.AddMemory(0, 0x100, std::vector<uint8_t>{1, 2, 3, 4});
  Dev.AddMemory(0, 0xC0020, std::vector<uint8_t>{9, 8, 7, 6});
  const auto address = [](const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); };
  uint8_t buf[4] = {};
  ASSERT_EQ(Exec("READMEM=DSP_DT," + address(buf) + ",16,4").Code, 0);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>{9, 8, 7, 6}));
  ASSERT_EQ(Exec("READMEM=H8," + address(buf) + ",256,4").Code, 0);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  const uint8_t out[2] = {0x55, 0xAA};
  ASSERT_EQ(Exec("WRITEMEM=DSP_DT," + address(out) + ",16,2").Code, 0);
  EXPECT_EQ(Dev.Memory(0, 0xC0020, 2), (std::vector<uint8_t>{0x55, 0xAA}));
  EXPECT_EQ(Exec("READMEM=XX," + address(buf) + ",0,4").Code, rc::UnknownMem);
  EXPECT_EQ(Exec("READMEM=H8," + address(buf) + ",0,-4").Code, rc::UnknownCommand);  // refused, nothing touched
  EXPECT_EQ(Exec("WRITEMEM=H8," + address(out) + ",0").Code, rc::UnknownCommand);    // padded: no count
}

TEST_F(OpDriver, SessionLostOnceIsReopenedAndRepeated) {
  Open();
  Dev.ForgetSessions();
  Sim.ClearRequests();
  const Reply r = Exec("CHECKONLINE");
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(Sim.CountRequests(rqFile, fsOpenSession), 1u);
  EXPECT_EQ(Sim.CountRequests(rqFile, fsShell), 2u);
  Sim.Inject({SimFault::Status, rqFile, fsShell, 0, 2, 0, rc::BadSessionId});
  EXPECT_EQ(Exec("CHECKONLINE").Code, rc::BadSessionId);
}

TEST_F(OpDriver, FilesReadWrittenAndCompared) {
  Open();
  const std::string local = Local / "f.txt";
  Dev.PutFile("A:\\EIGHT.TXT", "12345678");
  std::ofstream(local, std::ios::binary) << "1234567890";
  Log();
  const Reply cmp = Exec("CMPFILE=" + local + ",A:\\EIGHT.TXT");
  EXPECT_EQ(cmp.Code, rc::FilesDiffer);
  const std::string log = Log();
  EXPECT_NE(log.find("Rozmiar pliku lokalnego: 10\\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Rozmiar pliku zdalnego: 8\\n"), std::string::npos) << log;

  // A read that fails leaves the local file as it was.
  EXPECT_EQ(Exec("READFILE=" + local + ",A:\\NONE.TXT").Code, rc::FileNotFound);
  // Parts of 3 bytes: a part as long as the size's answer (4) could not be told from a
  // copy of it that came late.
  Dev.SetMaxReadPart(3);
  Sim.Inject({SimFault::Drop, rqFile, fsRead, 1, 1});
  EXPECT_NE(Exec("READFILE=" + local + ",A:\\EIGHT.TXT").Code, 0);
  EXPECT_EQ(ReadText(local), "1234567890");
  Open();
  ASSERT_EQ(Exec("READFILE=" + local + ",A:\\EIGHT.TXT").Code, 0);
  EXPECT_EQ(ReadText(local), "12345678");
  ASSERT_EQ(Exec("WRITEFILE=" + local + ",A:\\COPY.TXT").Code, 0);
  EXPECT_EQ(*Dev.FileText("A:\\COPY.TXT"), "12345678");
  EXPECT_EQ(Exec("CMPFILE=" + local + ",A:\\COPY.TXT").Code, 0);
}

// Texts of codes as the host asks for them (asynchronously: the module is not asked).
TEST_F(OpDriver, ErrorTexts) {
  Bind();
  struct Case {
    int32_t Code;
    int32_t Result;
    std::string Text;
  };
  std::string ok;
  ASSERT_TRUE(GetPublicErrStr(0, ok, 400));
  const Case cases[] = {
      {999, rc::BadErrCode, "Błąd nr 999"},
      {117, 0, "Błąd w pliku konfiguracji"},
      {121, 0, "Błąd zapisu konfiguracji w urządzeniu"},
      {0, 0, ok},
      {5, rc::BadErrCode, "Błąd nr 5"},  // not in this revision's shared texts
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(Host->Exec("GETERRSTR=" + std::to_string(c.Code), text), c.Result) << c.Code;
    EXPECT_EQ(text, c.Text) << c.Code;
  }
  std::string corrupted;
  EXPECT_EQ(Host->Exec("ISRECCORRUPTED=111", corrupted), 0);
  EXPECT_EQ(corrupted, "1");
  EXPECT_EQ(Host->Exec("ISRECCORRUPTED=110", corrupted), 0);
  EXPECT_EQ(corrupted, "0");
}
