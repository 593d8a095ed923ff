/*
 * Turns device operations into command texts and hands them to the worker thread of the base
 * class, which runs one job at a time and posts the outcome to the Target window. Queued calls
 * return before the device has answered; their pointer identifies the job, which the thread's
 * lists own. Apart from open and close, a queued job that starts without a connection ends with
 * CmmNotOpen, so an Open has to succeed first. The calls in the last part wait for the driver's
 * answer on the caller's own thread. InitDvkDevDll fills the language group from which the
 * captions are read.
 */
#include "DvkDevDll.h"

#include "HxStrUtils.h"
#include "Language.h"
#include "ModuleVersions.h"
#include "PublicCommands.h"

namespace corvanta {

namespace {

// Names the group both when captions are looked up and when InitDvkDevDll fills it, so the two
// cannot drift apart.
constexpr std::string_view kGroup = "DvkDevDll";

struct TCaptionText {
  std::string_view Key;
  std::string_view Text;
};
// Keys are matched as plain text with the literals in the calls below, so a key renamed on one
// side still compiles. The first entry has a second role: InitDvkDevDll tests its key to see
// whether the group is already loaded.
constexpr TCaptionText kCaptions[] = {
    {"TXT_UstawCzas", "Ustawienie czasu w urządzeniu"},
    {"TXT_OdczytCzas", "Odczyt czasu z urządzenia"},
    {"TXT_OdczytStatusu", "Odczyt statusu urządzenia"},
    {"TXT_Otwarcie", "Otwarcie połączenia"},
    {"TXT_Zamkniecie", "Zamknięcie połączenia"},
    {"TXT_OdczytKonf", "Odczyt konfiguracji"},
    {"TXT_ZapisKonf", "Zapis konfiguracji do urządzenia"},
    {"TXT_OdczytKonfProd", "Odczyt konfiguracji producenta"},
    {"TXT_BildDefZdarzen", "Odczyt definicji zdarzeń"},
    {"TXT_ZapisKonfProd", "Zapis konfiguracji producenta"},
    {"TXT_CompareKonf", "Porównanie konfiguracji"},
    {"TXT_CompareSvKonf", "Porównanie konfiguracji producenta"},
    {"TXT_TestKonf", "Test konfiguracji"},
    {"TXT_TestSvKonf", "Test konfiguracji producenta"},
    {"TXT_Oczekiwanie", "Oczekiwanie na dostęp do łącza danych"},
    {"TXT_OdczytListy", "Odczyt listy zakłóceń"},
    {"TXT_OdczytFolderow", "Odczyt listy folderów"},
    {"TXT_OdczytArchiwum", "Odczyt listy plików z archiwum"},
    {"TXT_OdczytZakl", "Odczyt zakłócenia"},
    {"TXT_TestMode", "Wł/Wył tryb testowy"},
    {"TXT_Blokada", "Wł/Wył blokadę rejestracji"},
    {"TXT_ClrRecorder", "Wyczyść pamięć rejestratora"},
    {"TXT_Potwierdz", "Potwierdź plik zakłócenia"},
    {"TXT_ShiftToArchiw", "Przenieś do archiwum"},
    {"TXT_PotwierdzRSlow", "Potwierdź plik trendów"},
    {"TXT_UsunPlik", "Usuń plik"},
    {"TXT_OdczytWersji", "Odczyt wersji oprogramowania"},
    {"TXT_Informacji", "Odczyt informacji o urządzeniu"},
    {"TXT_OdczytPomiarow", "Odczyt pomiarów"},
    {"TXT_OdczytDefPomiarow", "Odczyt definicji pomiarów"},
    {"TXT_OdczytZdarzen", "Odczyt zdarzeń"},
    {"TXT_OdczytDefZdarzen", "Odczyt definicji zdarzeń"},
    {"TXT_Kasuj", "Kasuj pobudzenie"},
    {"TXT_ResetBeck", "Reset karty komunikacyjnej"},
    {"TXT_GetChipIni", "Odczytaj CHIP.INI"},
    {"TXT_PutChipIni", "Zapisz CHIP.INI"},
    {"TXT_CmpChipIni", "Porównaj CHIP.INI"},
    {"TXT_Start", "Uruchomienie rejestracji"},
    {"TXT_RejStop", "Zatrzymanie rejestracji"},
    {"TXT_RejPulse", "Start rejestracji (impulsem)"},
    {"TXT_Logowanie", "Logowanie"},
    {"TXT_KalibrOfsetu", "Kalibracja ofsetu"},
    {"TXT_DefaultCfg", "Ładowanie ustawień domyślnych"},
    {"TXT_ZeroCfg", "Zerowanie ustawień"},
    {"TXT_CheckOnLine", "Sprawdzanie połaczenia"},
};

// Values for the last parameter of Queue: whether an equal job still in the queue may stand in for
// a new one.
constexpr bool kUnique = true;
constexpr bool kNew = false;

// The views point at string literals, so they stay valid however long the caller keeps them.
std::string_view BoolParam(bool B) { return B ? "1" : "0"; }

std::string Caption(std::string_view Key) { return LangText(kGroup, Key); }


}  // namespace

// Every queueing call: the text first, the caption as the language is now, then the job.
TDoObject* TDvkDevice::Queue(TDoTarget Target, const std::string& Command, std::string_view Text, bool Unique) {
  // A unique request returns the job already queued if window and command text agree; the caption
  // and the message number are not compared. The job found may be running already, as it stays in
  // the queue until it is finished.
  return Unique ? NewJobUnique(Target, Command, Text) : NewJob(Target, Command, Text);
}

TDoObject* TDvkDevice::Open(TDoTarget Target) {
  // The connection string is only in the caption, not in the command. A second Open from the same
  // window therefore gets the queued job with its old caption, even if the device was bound to
  // another connection in between.
  return Queue(Target, TCmdBldr::CommandText(cmOPEN), Caption("TXT_Otwarcie") + " [" + ConnectionString() + "]", kUnique);
}

TDoObject* TDvkDevice::Close(TDoTarget Target) {
  // Has to come before the queueing, or the purge would take the CLOSE job with it. Pointers to
  // jobs that were still waiting must not be used afterwards.
  ClearPending();
  return Queue(Target, TCmdBldr::CommandText(cmCLOSE), Caption("TXT_Zamkniecie"), kNew);
}

TDoObject* TDvkDevice::ReadConfig(TDoTarget Target, std::string_view Name) {
  return Queue(Target, TCmdBldr::CommandText(cmCFG_READ, Name), Caption("TXT_OdczytKonf"), kNew);
}

TDoObject* TDvkDevice::WriteConfig(TDoTarget Target, std::string_view Name, std::istream& Data) {
  // The command text is complete before the job is queued, so the worker does not read from Data
  // later.
  return Queue(Target, TCmdBldr::CommandText(cmCFG_WRITE, Name, Data), Caption("TXT_ZapisKonf"), kNew);
}

TDoObject* TDvkDevice::StartRecorder(TDoTarget Target, std::string_view P1, char Mode) {
  std::string caption;
  // Picks the caption only; Mode itself goes to the driver unchecked. 'P' gives the pulse caption
  // and the parameter "P", while an unlisted 'X' would still be queued, with an empty caption.
  if (Mode == '0') caption = Caption("TXT_RejStop");
  else if (Mode == '1') caption = Caption("TXT_Start");
  else if (Mode == 'P') caption = Caption("TXT_RejPulse");
  return Queue(Target, TCmdBldr::CommandText(cmREC_START, P1, std::string(1, Mode)), caption, kNew);
}

TDoObject* TDvkDevice::ReadRecording(TDoTarget Target, std::string_view Container, std::string_view RmtName,
                                     std::string_view LocalName, bool Binary) {
  // The remote name is added to the caption so that several downloads in the queue can be told
  // apart. If the connection is lost during this command, RunJob sets EndedConnection on the job.
  return Queue(Target, TCmdBldr::CommandText(cmREC_READ, Container, RmtName, LocalName, BoolParam(Binary)),
               Caption("TXT_OdczytZakl") + " " + std::string(RmtName), kNew);
}

TDoObject* TDvkDevice::ReadRecordingList(TDoTarget Target, std::string_view Container) {
  // When this command succeeds, RunJob also parses the answer into the job's RecorderList; that
  // stays null if the answer is empty or cannot be read.
  return Queue(Target, TCmdBldr::CommandText(cmREC_READLIST, Container), Caption("TXT_OdczytListy"), kUnique);
}

TDoObject* TDvkDevice::ReadArchiveFolders(TDoTarget Target, std::string_view Container) {
  return Queue(Target, TCmdBldr::CommandText(cmREC_READARCHIWFOLDERS, Container), Caption("TXT_OdczytFolderow"), kUnique);
}

TDoObject* TDvkDevice::ReadArchiveList(TDoTarget Target, std::string_view Container, std::string_view Folder) {
  return Queue(Target, TCmdBldr::CommandText(cmREC_READARCHIWLIST, Container, Folder), Caption("TXT_OdczytArchiwum"), kUnique);
}

TDoObject* TDvkDevice::DeleteArchiveDay(TDoTarget Target, std::string_view Container, std::string_view Folder) {
  return Queue(Target, TCmdBldr::CommandText(cmREC_DELARCHIWDAY, Container, Folder), Caption("TXT_OdczytArchiwum"), kUnique);
}

TDoObject* TDvkDevice::BuildArchiveDayIndex(TDoTarget Target, std::string_view Container, std::string_view Folder) {
  return Queue(Target, TCmdBldr::CommandText(cmREC_BUILDONEARCHIWSPS, Container, Folder), Caption("TXT_OdczytArchiwum"),
               kUnique);
}

TDoObject* TDvkDevice::ClearPickup(TDoTarget Target) {
  return Queue(Target, TCmdBldr::CommandText(cmREC_CLRPICKUP), Caption("TXT_Kasuj"), kNew);
}

TDoObject* TDvkDevice::AckRecording(TDoTarget Target, std::string_view Container, std::string_view Recording) {
  return Queue(Target, TCmdBldr::CommandText(cmREC_ACK, Container, Recording), Caption("TXT_Potwierdz"), kNew);
}

TDoObject* TDvkDevice::MoveToArchive(TDoTarget Target, std::string_view Container, std::string_view Recording) {
  return Queue(Target, TCmdBldr::CommandText(cmREC_SHIFTTOARCHIW, Container, Recording), Caption("TXT_ShiftToArchiw"), kNew);
}

TDoObject* TDvkDevice::DeleteRecording(TDoTarget Target, std::string_view Container, std::string_view Recording) {
  return Queue(Target, TCmdBldr::CommandText(cmREC_DELFILE, Container, Recording), Caption("TXT_UsunPlik"), kNew);
}

TDoObject* TDvkDevice::SetTestMode(TDoTarget Target, bool On) {
  // Queued as new because order counts: for on, off, on the parameters are "1", "0", "1". As a
  // unique job the third call would return the waiting first one, and the device would end with
  // "0".
  return Queue(Target, TCmdBldr::CommandText(cmREC_TESTMODE, BoolParam(On)), Caption("TXT_TestMode"), kNew);
}

TDoObject* TDvkDevice::DisableRecorder(TDoTarget Target, bool On) {
  // On refers to the block, not to the recording: true sends "1" to disable the recorder.
  return Queue(Target, TCmdBldr::CommandText(cmREC_DISABLE, BoolParam(On)), Caption("TXT_Blokada"), kNew);
}

TDoObject* TDvkDevice::ClearRecorder(TDoTarget Target, std::string_view P1, char Mode) {
  return Queue(Target, TCmdBldr::CommandText(cmREC_CLR, P1, std::string(1, Mode)), Caption("TXT_ClrRecorder"), kNew);
}

TDoObject* TDvkDevice::ReadVersion(TDoTarget Target) {
  return Queue(Target, TCmdBldr::CommandText(cmGETVER), Caption("TXT_OdczytWersji"), kNew);
}

TDoObject* TDvkDevice::ReadDeviceInfo(TDoTarget Target) {
  return Queue(Target, TCmdBldr::CommandText(cmGETDEVINFO), Caption("TXT_Informacji"), kNew);
}

TDoObject* TDvkDevice::ReadMeasureDef(TDoTarget Target) {
  return Queue(Target, TCmdBldr::CommandText(cmMEASURE_GETDEF), Caption("TXT_OdczytDefPomiarow"), kNew);
}

TDoObject* TDvkDevice::ReadMeasurements(TDoTarget Target) {
  return Queue(Target, TCmdBldr::CommandText(cmMEASURE_GETDATA), Caption("TXT_OdczytPomiarow"), kNew);
}

TDoObject* TDvkDevice::ReadEvents(TDoTarget Target, std::string_view Container, int32_t FromId, int32_t Count) {
  // Both numbers travel as decimal text: FromId 100 and Count 50 become "100" and "50".
  return Queue(Target, TCmdBldr::CommandText(cmEVENTS_GET, Container, std::to_string(FromId), std::to_string(Count)),
               Caption("TXT_OdczytZdarzen"), kNew);
}

TDoObject* TDvkDevice::ReadEventDefs(TDoTarget Target) {
  return Queue(Target, TCmdBldr::CommandText(cmEVENTS_GETDEF), Caption("TXT_OdczytDefZdarzen"), kNew);
}

TDoObject* TDvkDevice::SetTime(TDoTarget Target, TDateTime Time) {
  // The time is turned into text now, not when the job runs, so time spent waiting in the queue is
  // not added.
  return Queue(Target, TCmdBldr::CommandText(cmTIME_SET, HxDateTimeToStr(Time)), Caption("TXT_UstawCzas"), kNew);
}

TDoObject* TDvkDevice::ReadStatus(TDoTarget Target) {
  // Unique, so that repeated status requests from one window do not pile up behind a slow job.
  return Queue(Target, TCmdBldr::CommandText(cmDEVICESTATUS), Caption("TXT_OdczytStatusu"), kUnique);
}

TDoObject* TDvkDevice::Login(TDoTarget Target, std::string_view P1) {
  return Queue(Target, TCmdBldr::CommandText(cmLOGIN, P1), Caption("TXT_Logowanie"), kNew);
}

TDoObject* TDvkDevice::WriteFile(TDoTarget Target, std::string_view LocalName, std::string_view RmtName) {
  // The local name comes first here and in ReadFile, whereas ReadRecording takes the remote name
  // first. Both captions are fixed texts and do not follow the language.
  return Queue(Target, TCmdBldr::CommandText(cmFILE_WRITE, LocalName, RmtName), "Zapis pliku", kNew);
}

TDoObject* TDvkDevice::ReadFile(TDoTarget Target, std::string_view LocalName, std::string_view RmtName) {
  return Queue(Target, TCmdBldr::CommandText(cmFILE_READ, LocalName, RmtName), "Odczyt pliku", kNew);
}

// ---- direct and synchronous calls ------------------------------------------------------------

int32_t TDvkDevice::TestConfig(std::string_view Name, std::istream& Data) {
  // Bypasses the queue, and with it the connection check in RunJob; the driver's result code is
  // returned as it is.
  return DirectExec(TCmdBldr::CommandText(cmCFG_TEST, Name, Data));
}

int32_t TDvkDevice::OpenSync() {
  std::string reply;
  // Goes to the head of the queue, but a running job finishes first. The caller blocks until the
  // job is done or the thread is told to end, which gives CmmTerminate. On the worker thread
  // itself this would wait for a job that cannot start.
  return SyncCommand(TCmdBldr::CommandText(cmOPEN), reply);
}

bool TDvkDevice::IsRecordingCorrupted(int32_t Code) {
  std::string reply;
  // Drivers answer "1"; the long form "ISRECCORRUPTED=1" is accepted as well.
  return DirectExec(TCmdBldr::CommandText(scmISRECCORRUPTED, Code), reply) == 0 && IsRecCorruptedReply(reply);
}

TPermission TDvkDevice::GetPermission() {
  std::string reply;
  // A failed query counts as no permission; the reply is interpreted only after result 0.
  return DirectExec(TCmdBldr::CommandText(scmGERPERMISSION), reply) == 0 ? StrToPermission(reply) : prmNOPERM;
}

void TDvkDevice::GetErrStr(int32_t Code, std::string& Text) {
  // These two codes are answered here without asking the driver. UnexpectedReply, for one, is set
  // by the host itself, in SyncCommandEx, when a reply carries another name than expected.
  if (Code == hrc::NoDriver) {
    Text = "Nie rozpoznany typ urządzenia.";
    return;
  }
  if (Code == hrc::UnexpectedReply) {
    Text = "Nie rozpoznana odpowiedź urządzenia";
    return;
  }
  std::string reply;
  // If the driver cannot supply a text, the number is shown instead: code 17 gives "Blad nr :17".
  Text = DirectExec(TCmdBldr::CommandText(scmGETERRSTR, Code), reply) == 0 ? reply : "Blad nr :" + std::to_string(Code);
}

void InitDvkDevDll() {
  RegisterModuleVersion("$Id: DvkDevDll.cpp device command facade $");
  const TXLangGroup* known = GlobDictionary().Find(kGroup);
  // With the first key present, the whole table is skipped, so texts already loaded are kept and a
  // second call adds nothing. An entry new to the table is then not added to such a group either.
  if (known && known->FindItem(kCaptions[0].Key)) return;
  TXLangGroup* g = GlobDictionary().AddGroup(kGroup);
  for (const TCaptionText& c : kCaptions) g->AddItem(c.Key, c.Text);
}

}  // namespace corvanta
