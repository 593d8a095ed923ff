// The files the main program writes hold the same bytes whatever the user's locale: the
// program settings and a recordings folder's index, written once in the C locale and
// once as a Polish user's program (C library, shown numbers and Qt in pl_PL).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FileManager.h"
#include "LocaleBytes.h"
#include "ProgCfg.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "UserLocale.h"
#include "Language.h"
#include "XmlNode.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

void WriteBytes(const std::string& Path, const std::string& Bytes) {
  fs::create_directories(fs::path(Path).parent_path());
  std::ofstream(Path, std::ios::binary) << Bytes;
}

// The settings file with a number of each kind it holds, fractions in all of them.
void WriteProgramSettings(const std::string& Folder) {
  TScopedEnv config("XDG_CONFIG_HOME", Folder + "/cfg");
  TProgCfg cfg;
  cfg.ProgramFolder = Folder + "/bin/";
  cfg.SetWorkDir(Folder + "/data");
  cfg.ScanTime = 2.5;
  cfg.MeasureTime = 0.25;
  cfg.SystemFreq = 16.7;
  cfg.ShowEventCnt = 1234;
  cfg.GraphCfg.AnalogLevel = 1.25;
  cfg.GraphCfg.EquLength = 12.5;
  cfg.GraphCfg.ZoomLimitOn = true;
  cfg.GraphCfg.MaxZoom = 2.5;
  cfg.FaultLoc.WinTime = 12.5;
  cfg.Fonts.TreeFont.Name = "Courier New";
  cfg.ReopenList.AddFile(Folder + "/rec/a.cfg");
  cfg.Save();
}

// A recordings folder scanned as a device's list does: its SPIS.XML.
void WriteRecordingsIndex(const std::string& Folder) {
  TScopedRegNodeList registry;
  TScopedDictionary dictionary;
  InitFileManager();
  WriteBytes(Folder + "/FAULT/r1.cfg", "cfg\r\n");
  WriteBytes(Folder + "/FAULT/r1.dat", "dat");
  WriteBytes(Folder + "/FAULT/r1.inf", "[Vorntek RecAttribs]\r\nID=12\r\nKomment=próba 1.5\r\nTrigSrcDescr=U1>\r\n");
  WriteBytes(Folder + "/FAULT/r2.cfg", "cfg\r\n");
  TCRV3FileList list;
  list.SetRootDir(Folder);
  list.AddContener("FAULT", ctComtrade);
  list.ScanContener("FAULT");
}

TEST(LocaleFiles, EveryFileOfTheProgramIsTheSameInAPolishUsersLocale) {
  TempFolder dir;
  testfiles::ExpectSameBytesInEveryLocale<TScopedUserLocale>(
      dir.Path, {{"program settings", WriteProgramSettings}, {"recordings index", WriteRecordingsIndex}});
}

}  // namespace
