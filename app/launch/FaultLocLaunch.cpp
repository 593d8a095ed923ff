#include "FaultLocLaunch.h"

#include <QApplication>
#include <filesystem>

#include "ChartTexts.h"
#include "FaultLocForm.h"
#include "FileManager.h"
#include "ProgCfg.h"

namespace corvanta {

void InitFaultLocation() {
  InitChart();
  InitFaultLocForm();
  SetFaultLocLineMemory([](const std::string& LineFile) { ProgCfg().FaultLoc.LineName = LineFile; });
  FileListManager().OnFaultLocation = [](const std::string& CfgPath) {
    TFaultLocCfg cfg = ProgCfg().FaultLoc;
    cfg.RecFileName = CfgPath;
    // The window keeps its options beside the recording; the program it runs stays
    // the one of the program settings.
    cfg.IniFileName = (std::filesystem::path(CfgPath).parent_path() / "faultloc.ini").string();
    ShowFaultLocDialog(cfg, QApplication::activeWindow());
  };
}

}  // namespace corvanta
