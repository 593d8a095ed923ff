/*
 * Gathers the start-up of the program's units into one function, a fixed sequence of plain calls
 * without conditions. What the calls set up is kept by the units themselves; nothing is passed
 * from one call to the next, so the order of the lines is the only place where a dependency
 * between units shows. InitProgramEnd is typical of the work done: it registers a group of texts
 * and a version line.
 */
#include "LinkRefusal.h"
#include "ProgramUnits.h"

#include "AboutForm.h"
#include "ActionListForm.h"
#include "AddDev.h"
#include "ComtradeFiles.h"
#include "DeviceFileList.h"
#include "DoObj.h"
#include "DvkDevDll.h"
#include "DvkThread.h"
#include "EditConnParam.h"
#include "EditTextForm.h"
#include "EvDefinitionForm.h"
#include "EventsForm.h"
#include "ExtMemo.h"
#include "FaultLocLaunch.h"
#include "FileFormats.h"
#include "HdDevice.h"
#include "Language.h"
#include "Main.h"
#include "MainFileView.h"
#include "MainTree.h"
#include "MeasureForm.h"
#include "ModuleVersions.h"
#include "ProgCfg.h"
#include "ProgramEnd.h"
#include "PublicCommands.h"
#include "PublicDef.h"
#include "RzkList.h"
#include "RzkListForm.h"
#include "SetTimeForm.h"
#include "SettingsTools.h"
#include "StatusForm.h"
#include "StatusFrame.h"
#include "TrashRefusal.h"
#include "TreeAct.h"
#include "TrvkParent.h"
#include "UstProg.h"
#include "VerInfoForm.h"
#include "Viewer1Launch.h"
#include "InputFaults.h"
#include "ViewerLaunch.h"
#include "VkBase.h"
#include "VkBuilderTypes.h"
#include "WrDir.h"
#include "XCfgEditForm.h"
#include "XObject.h"
#include "XmlTools.h"
#include "XCfgBox.h"
#include "dlgCRV3.h"
#include "dlgInputFolderName.h"
#include "dlgRename.h"
#include "dlgSelectClrMode.h"
#include "dlgStartRecoreder.h"

namespace corvanta {

// What each unit does when the program starts, in unit order: the version list, the
// node classes, the dictionary and every unit's texts, the settings, the formats.
void InitProgramUnits() {
  // Stands ahead of the units that hand in a version line, as InitProgramEnd does through
  // RegisterModuleVersion.
  InitModuleVersions();
  InitXObject();
  // Precedes the units that register their texts, such as InitProgramEnd with its
  // RegisterLangGroup call; keep a new unit with texts below this line.
  InitLanguage();
  InitLinkRefusal();
  InitTrashRefusal();
  InitInputFaults();
  InitVkBase();
  InitVkBuilderTypes();
  InitSettingsTools();
  InitPublicDef();
  InitPublicCommands();
  InitXmlTools();
  InitRecordingSubsystem();
  InitDoObj();
  InitHdDevice();
  InitDvkThread();
  InitDvkDevDll();
  InitProgCfg();
  InitTreeAct();
  InitExtMemo();
  InitAboutForm();
  InitMainTree();
  InitMainForm();
  // Has to run before a TProgramEnd is made: its constructor already looks up TXT_LeftBusy in the
  // group registered here.
  InitProgramEnd();
  InitDlgCRV3();
  InitDlgInputFolderName();
  InitDlgSelectClrMode();
  InitAddDev();
  InitEditConnParam();
  InitXCfgBox();  // the parameter grids of the dialogs, in the language files from the start
  InitDlgRename();
  InitFileManager();
  InitFaultLocation();
  InitViewer1Launch();
  InitViewerLaunch();
  InstallDeviceRecordFiles();
  InitWrDir();
  InitTrvkParent();
  InitVerInfoForm();
  InitStatusForm();
  InitActionListForm();
  InitSetTimeForm();
  InitStatusFrame();
  InitEditTextForm();
  InitDlgStartRecoreder();
  InitEventsForm();
  InitEvDefinitionForm();
  InitMeasureForm();
  InitXCfgEditForm();
  InitRzkList();
  InitRzkListForm();
  InitMainFileView();
  InitUstProg();
  // No call returns a result that is looked at, so a unit that fails without throwing does not
  // stop the ones after it.
  InitMain();
}

}  // namespace corvanta
