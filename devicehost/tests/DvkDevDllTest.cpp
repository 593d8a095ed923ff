/*
 * Checks how the device object turns its methods into driver commands. The first test queues each
 * request as a job and compares its command text, its caption and whether repeating the request
 * gives back the waiting job. The second calls methods that answer at once, first with no driver
 * bound and then against the stub driver, whose log shows what reached it. Binding comes before
 * opening, and opening before any job that has to run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "HostTestSupport.h"
#include "HxStrUtils.h"

namespace corvanta::hosttest {
namespace {

class CommandFacade : public StubDeviceTest {};

// Each table row is queued twice against a worker held in WAIT, so both jobs are still pending
// when they are compared.
TEST_F(CommandFacade, CommandTextsCaptionsAndQueueing) {
  // The connection string is needed again below: the caption of the OPEN job shows it in brackets.
  ASSERT_TRUE(Dev->BindDevice("STUB", "TCMM;1"));
  // Without an open connection the WAIT job would be refused before it reached the driver, and
  // nothing would hold the queue.
  ASSERT_EQ(Dev->DirectExec("OPEN"), 0);
  // A running job holds the queue, so every job below stays pending for inspection.
  Dev->NewJob(MakeDoTarget(0, 0), "WAIT", "");
  ASSERT_TRUE(Stub->WaitEntered(1));

  const TDoTarget t = MakeDoTarget(Owner.Handle, 1340);
  // The quotes, equals sign and slash exercise the escaping: inside a quoted parameter each
  // becomes a slash and its hex code, so A="1"/ is sent as A/3D/221/22/2F.
  std::istringstream cfg("<CFG A=\"1\"/>");
  using Op = std::function<TDoObject*()>;
  struct {
    Op Queue;
    const char* Command;
    const char* Caption;
    // True when a second identical request must return the job already waiting instead of adding
    // another.
    bool Unique;
  } cases[] = {
      {[&] { return Dev->Open(t); }, "OPEN", "Otwarcie połączenia [TCMM;1]", true},
      {[&] { return Dev->ReadConfig(t, "CFG"); }, "CFG_READ=CFG", "Odczyt konfiguracji", false},
      {[&] { return Dev->WriteConfig(t, "CFG", cfg); }, "CFG_WRITE=CFG,\"<CFG A/3D/221/22/2F>\"",
       "Zapis konfiguracji do urządzenia", false},
      {[&] { return Dev->StartRecorder(t, "R", '0'); }, "REC_START=R,0", "Zatrzymanie rejestracji", false},
      {[&] { return Dev->StartRecorder(t, "R", '1'); }, "REC_START=R,1", "Uruchomienie rejestracji", false},
      {[&] { return Dev->StartRecorder(t, "R", 'P'); }, "REC_START=R,P", "Start rejestracji (impulsem)", false},
      {[&] { return Dev->StartRecorder(t, "R", 'X'); }, "REC_START=R,X", "", false},
      {[&] { return Dev->ReadRecording(t, "C", "A:\\R,1.CFG", "/tmp/*", true); },
       "REC_READ=C,\"A:\\R/2C1.CFG\",\"/2Ftmp/2F*\",1", "Odczyt zakłócenia A:\\R,1.CFG", false},
      {[&] { return Dev->ReadRecordingList(t, "C"); }, "REC_READLIST=C", "Odczyt listy zakłóceń", true},
      {[&] { return Dev->ReadArchiveFolders(t, "C"); }, "REC_READARCHIWFOLDERS=C", "Odczyt listy folderów", true},
      {[&] { return Dev->ReadArchiveList(t, "C", "F"); }, "REC_READARCHIWLIST=C,F",
       "Odczyt listy plików z archiwum", true},
      {[&] { return Dev->DeleteArchiveDay(t, "C", "F"); }, "REC_DELARCHIWDAY=C,F", "Odczyt listy plików z archiwum",
       true},
      {[&] { return Dev->BuildArchiveDayIndex(t, "C", "F"); }, "REC_BUILDONEARCHIWSPS=C,F",
       "Odczyt listy plików z archiwum", true},
      {[&] { return Dev->ClearPickup(t); }, "REC_CLRPICKUP", "Kasuj pobudzenie", false},
      {[&] { return Dev->AckRecording(t, "C", "R"); }, "REC_ACK=C,R", "Potwierdź plik zakłócenia", false},
      {[&] { return Dev->MoveToArchive(t, "C", "R"); }, "REC_SHIFTTOARCHIW=C,R", "Przenieś do archiwum", false},
      {[&] { return Dev->DeleteRecording(t, "C", "R"); }, "REC_DELFILE=C,R", "Usuń plik", false},
      {[&] { return Dev->SetTestMode(t, true); }, "REC_TESTMODE=1", "Wł/Wył tryb testowy", false},
      {[&] { return Dev->DisableRecorder(t, false); }, "REC_DISABLE=0", "Wł/Wył blokadę rejestracji", false},
      {[&] { return Dev->ClearRecorder(t, "R", 'A'); }, "REC_CLR=R,A", "Wyczyść pamięć rejestratora", false},
      {[&] { return Dev->ReadVersion(t); }, "GETVER", "Odczyt wersji oprogramowania", false},
      {[&] { return Dev->ReadDeviceInfo(t); }, "GETDEVINFO", "Odczyt informacji o urządzeniu", false},
      {[&] { return Dev->ReadMeasureDef(t); }, "MEASURE_GETDEF", "Odczyt definicji pomiarów", false},
      {[&] { return Dev->ReadMeasurements(t); }, "MEASURE_GETDATA", "Odczyt pomiarów", false},
      {[&] { return Dev->ReadEvents(t, "EV", -1, 20); }, "EVENTS_GET=EV,-1,20", "Odczyt zdarzeń", false},
      {[&] { return Dev->ReadEventDefs(t); }, "EVENTS_GETDEF", "Odczyt definicji zdarzeń", false},
      {[&] { return Dev->SetTime(t, HxStrToDateTime("2024.03.05 10:20:30.125")); },
       "TIME_SET=2024.03.05 10:20:30.125", "Ustawienie czasu w urządzeniu", false},
      {[&] { return Dev->ReadStatus(t); }, "DEVICESTATUS", "Odczyt statusu urządzenia", true},
      {[&] { return Dev->Login(t, "pw"); }, "LOGIN=pw", "Logowanie", false},
      {[&] { return Dev->WriteFile(t, "local.txt", "A:\\X.TXT"); }, "WRITEFILE=local.txt,A:\\X.TXT", "Zapis pliku",
       false},
      {[&] { return Dev->ReadFile(t, "local.txt", "A:\\X.TXT"); }, "READFILE=local.txt,A:\\X.TXT", "Odczyt pliku",
       false},
  };
  for (const auto& c : cases) {
    TDoObject* job = c.Queue();
    EXPECT_EQ(job->GetCommand(), c.Command);
    EXPECT_EQ(job->GetCaption(), c.Caption) << c.Command;
    EXPECT_EQ(job->Target.Window, Owner.Handle);
    // The whole stream goes into the CFG_WRITE text, so it must be rewound before the row is
    // queued again. The state is cleared first because seekg does not move a stream whose fail bit
    // is set.
    cfg.clear();
    cfg.seekg(0);
    // Equal pointers mean the waiting job was reused; the first job still exists here, so a new
    // one cannot share its address.
    EXPECT_EQ(c.Queue() == job, c.Unique) << c.Command;
  }

  // A language change affects the jobs queued afterwards only.
  TDoObject* before = Dev->ReadVersion(t);
  GlobDictionary().Find("DvkDevDll")->FindItem("TXT_OdczytWersji")->Text = "Read version";
  EXPECT_EQ(Dev->ReadVersion(t)->GetCaption(), "Read version");
  EXPECT_EQ(before->GetCaption(), "Odczyt wersji oprogramowania");

  // The pending jobs go while WAIT still holds the worker; released first, it would start running
  // them.
  Dev->ClearPending();
  Stub->Release();
}

TEST_F(CommandFacade, DirectCalls) {
  std::string text;
  // Without a driver.
  EXPECT_EQ(Dev->GetPermission(), prmNOPERM);
  // With no driver the host supplies the text itself: 300 and 301 have their own wording, while 5
  // falls back to one that just quotes the number.
  Dev->GetErrStr(300, text);
  EXPECT_EQ(text, "Nie rozpoznany typ urządzenia.");
  Dev->GetErrStr(301, text);
  EXPECT_EQ(text, "Nie rozpoznana odpowiedź urządzenia");
  Dev->GetErrStr(5, text);
  EXPECT_EQ(text, "Blad nr :5");
  EXPECT_FALSE(Dev->IsRecordingCorrupted(111));

  ASSERT_TRUE(Dev->BindDevice("STUB", "c"));
  // Empties the log so that the comparison at the end starts with the permission query.
  Stub->Reset();
  EXPECT_EQ(Dev->GetPermission(), prmADMIN);
  // Code 5 gave the host's fallback text before; once bound, the driver's own text wins.
  Dev->GetErrStr(5, text);
  EXPECT_EQ(text, "Stub text 5");
  EXPECT_TRUE(Dev->IsRecordingCorrupted(111));
  EXPECT_FALSE(Dev->IsRecordingCorrupted(5));
  std::istringstream data("a,b");
  // The driver's refusal comes back as the result, and the comma is escaped to /2C so that the
  // data stays one parameter.
  EXPECT_EQ(Dev->TestConfig("CFG", data), rc::UnknownCommand);
  // The driver answered all the calls above without a connection.
  EXPECT_FALSE(Dev->IsConnected());
  EXPECT_EQ(Dev->OpenSync(), 0);
  EXPECT_TRUE(Dev->IsConnected());
  const auto log = Stub->Commands();
  // Only the first six entries count; the IsConnected call made before OPEN leaves none in this
  // list.
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 6),
            (std::vector<std::string>{"1:GERPERMISSION", "1:GETERRSTR=5", "1:ISRECCORRUPTED=111",
                                      "1:ISRECCORRUPTED=5", "1:CFG_TEST=CFG,\"a/2Cb\"", "1:OPEN"}));
}

}  // namespace
}  // namespace corvanta::hosttest
