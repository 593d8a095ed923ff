#pragma once
// The exports both communication modules present, declared once against the function
// types of the module interface so that the compiler checks every definition. A module
// includes this in the one file that defines its exports and declares its own extras
// beside it.
#include "Export.h"
#include "ModuleInterface.h"

CORVANTA_EXPORT TCmmLibIdentify LibIdentify;
CORVANTA_EXPORT TCmmSetEmulateVer SetEmulateVer;
CORVANTA_EXPORT TCmmGetLibProperty GetLibProperty;
CORVANTA_EXPORT TCmmAddDev AddDev;
CORVANTA_EXPORT TCmmDelDev DelDev;
CORVANTA_EXPORT TCmmOpenDev OpenDev;
CORVANTA_EXPORT TCmmCloseDev CloseDev;
CORVANTA_EXPORT TCmmRegisterCallBackFun RegisterCallBackFun;
CORVANTA_EXPORT TCmmSetBreakFlag SetBreakFlag;
CORVANTA_EXPORT TCmmGetDrvStatus GetDrvStatus;
CORVANTA_EXPORT TCmmSetDrvParam SetDrvParam;
CORVANTA_EXPORT TCmmReadS ReadS;
CORVANTA_EXPORT TCmmReadMem ReadMem;
CORVANTA_EXPORT TCmmWriteMem WriteMem;
CORVANTA_EXPORT TCmmReadCtrl ReadCtrl;
CORVANTA_EXPORT TCmmWriteCtrl WriteCtrl;
CORVANTA_EXPORT TCmmSeOpenSesion SeOpenSesion;
CORVANTA_EXPORT TCmmSeCloseSesion SeCloseSesion;
CORVANTA_EXPORT TCmmSeOpenFile SeOpenFile;
CORVANTA_EXPORT TCmmSeGetDir SeGetDir;
CORVANTA_EXPORT TCmmSeGetDrvList SeGetDrvList;
CORVANTA_EXPORT TCmmSeShell SeShell;
CORVANTA_EXPORT TCmmSeReadFile SeReadFile;
CORVANTA_EXPORT TCmmSeWriteFile SeWriteFile;
CORVANTA_EXPORT TCmmSeSeek SeSeek;
CORVANTA_EXPORT TCmmSeGetFileSize SeGetFileSize;
CORVANTA_EXPORT TCmmSeCloseFile SeCloseFile;
CORVANTA_EXPORT TCmmSeGetGuid SeGetGuid;
CORVANTA_EXPORT TCmmSeGetGuidEx SeGetGuidEx;
CORVANTA_EXPORT TCmmSeReadFileEx SeReadFileEx;
CORVANTA_EXPORT TCmmGetErrStr GetErrStr;
