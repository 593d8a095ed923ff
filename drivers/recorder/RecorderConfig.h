#pragma once
// The two configurations of a recorder as settings trees: the main one, kept by the
// device as "A:\CFG.XML" and written back as a file of differences that the device
// applies ("WRCFG"), and the service one, described by the driver and kept by the
// device in three key files ("A:\ENV.KEY", "A:\PROC.KEY", "A:\DIGI.KEY").

#include <cstdint>
#include <string>

#include "HxStrUtils.h"
#include "RecorderLink.h"
#include "PublicCommands.h"
#include "SettingsTools.h"

namespace corvanta {

// The service configuration's description with its defaults, built into an empty tree;
// each recorder has its own.
using TBildServiceCfg = void (*)(TSettGroup& XCfg);

// A string item of a device record field of Size characters at most, no default.
void AddChars(TSettGroup& G, std::string_view Name, std::string_view Caption, size_t Size,
              std::string_view Current = "");
// The "DSC" subgroup every top group of a service configuration begins with; the key of
// the serial number's caption may differ from the device information's.
void AddStdInfo(TSettGroup& Group, std::string_view SerialKey = "KEY_SERIAL_NUMBER");

// The key-file lines of a top group of the tree ("\<subgroup>\<item>=<value>"); false
// when the tree has no such group.
bool KeyFileLines(const TSettGroup& XCfg, const std::string& GroupName, TStringList& Lines);

// "CFG_READ" and "CFG_WRITE".
class TRecorderConfig {
public:
  TRecorderConfig(const TRecorderLink& Link, TBildServiceCfg Bild) : L(Link), BildService(Bild) {}

  int32_t ReadCfg(TCmdParser& Cmd);
  int32_t WriteCfg(TCmdParser& Cmd);

  int32_t ReadCfg_Main(TSettGroup& XCfg, std::string& ErrStr);
  int32_t ReadCfg_Service(TSettGroup& XCfg, std::string& ErrStr);
  int32_t LoadSettingFromKeyFile(TSettGroup& XCfg, const std::string& SettKey, std::string& ErrStr);
  int32_t LoadSettingFromKeyFile(TSettGroup& XCfg, const std::string& KeyFName, std::string& ErrStr,
                                 const std::string& SettKey);
  int32_t ReadCfgXmToStream(std::string& Strm, std::string& S);
  // The new configuration's differences against the device's. BadCfgFile when either
  // does not load; Ok with an empty DiffStream when they are equal.
  int32_t LoadDiffStream(const std::string& SrcStream, const std::string& Strm, TTxtStream& DiffStream);
  int32_t WriteCfg_Main(const std::string& CfgStr, std::string& ErrStr);
  int32_t SendToKeyFile(const TSettGroup& XCfg, const std::string& GroupName, std::string& ErrStr);
  int32_t WriteCfg_Service(const std::string& CfgStr, std::string& ErrStr);

  // How often and how long to wait for "A:\CFG.XML" after "BILD_CF_XML".
  int RebuildTries = 11;
  int RebuildPauseMs = 1000;

private:
  std::unique_ptr<TSettGroup> NewTree() const;
  // A tree that logs nothing: the device's own limits, against which a write is checked.
  std::unique_ptr<TSettGroup> OwnTree() const;
  int32_t CheckHoldable(TSettGroup& Own, const std::string& CfgStr, std::string& ErrStr) const;

  const TRecorderLink& L;
  TBildServiceCfg BildService;
};

}  // namespace corvanta
