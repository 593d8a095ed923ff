// Status words, device information and software versions of the Mrln recorder.

#include <charconv>
#include <cstdio>
#include <sstream>

#include "DeviceText.h"
#include "HdDevice.h"
#include "IniFile.h"
#include "MrlnTexts.h"
#include "VkBase.h"

namespace corvanta {

namespace {

// Turns the recorder's text answers into the trees that the status commands return. Each method
// reads a device file or runs a shell command through CmmDevice, splits the answer into name and
// value pairs or fixed columns, and hands the resulting tree to the command with SetOutStr.
// ReadFileToValueList and the list form of ReadVer are the shared readers; GetStatus calls both to
// gather several device files into one grouped report. The number parser below accepts a text only
// if all of it is a number.
bool ToInt(std::string_view S, int32_t& V) {
  auto [p, ec] = std::from_chars(S.data(), S.data() + S.size(), V);
  return !S.empty() && ec == std::errc() && p == S.data() + S.size();
}

// Adds the item with the caption of Key and the file's value of Name, when present.
void AddValue(TXStatusItemList& Group, const TValueList& VL, std::string_view Name, std::string_view Key) {
  std::string v;
  if (VL.GetAsStr(Name, v)) Group.AddItem(ThreadText(Key), v);
}

// A missing name counts as not set, and only the exact text "1" counts as set. Callers that must
// tell "missing" from "off" ask Find first.
bool IsOne(const TValueList& VL, std::string_view Name) {
  std::string v;
  return VL.GetAsStr(Name, v) && v == "1";
}

// The fault, trends and state files share these five names, so one routine fills all three
// recorder groups.
void AddStdRecorderInfo(TXStatusItemList& Group, const TValueList& VL) {
  AddValue(Group, VL, "FILE_CNT", "KEY_FILE_CNT");
  AddValue(Group, VL, "UNACK_CNT", "KEY_NOT_ACK_FILES");
  AddValue(Group, VL, "TOTAL_SIZ", "KEY_DISK_USAGE");
  AddValue(Group, VL, "PERCENT", "KEY_DISK_PERCENT_USAGE");
  AddValue(Group, VL, "CURR_NR", "KEY_LATEST_REC_NO");
}

}  // namespace

// On a failed read the list stays as the caller passed it and the status text is dropped; only the
// code is returned. GetStatus relies on this: an unread file looks like one without entries.
int32_t THdDevice::ReadFileToValueList(const std::string& RmtName, TValueList& ValueList) {
  std::string data, status;
  const int32_t r = SeReadText(*CmmDevice, chHOST, RmtName, data, status);
  if (r != rc::Ok) return r;
  std::istringstream in(data);
  ValueList.LoadFromStream(in, "=", " - ");
  return rc::Ok;
}

// The answer is set even when the shell command fails; it then holds just the standard
// information, and the result carries the failure.
int32_t THdDevice::ReadDeviceStatus(TCmdParser& Cmd) {
  auto list = NewNode<TXNameValueList>();
  FillStdInfo(*list);
  std::string answer;
  const int32_t r = CmmDevice->SeShell(chHOST, "STATUS", answer, 200);
  if (r == rc::Ok) {
    TValueList vl;
    vl.LoadFromStr(answer, "=", "");
    std::string v;
    auto plain = [&](std::string_view name, std::string_view as) {
      if (vl.GetAsStr(name, v)) list->Add(as, v);
    };
    // Splits one number into two flags: bit 0 gives the _RUN value and bit 1 the _WR value. For
    // "TRENDS=2" the list gets TRENDS_RUN false and TRENDS_WR true. A missing or non-numeric value
    // adds neither.
    auto contener = [&](std::string_view name, const std::string& as) {
      int32_t bits = 0;
      if (vl.GetAsStr(name, v) && ToInt(v, bits)) {
        list->Add(as + "_RUN", (bits & 1) != 0);
        list->Add(as + "_WR", (bits & 2) != 0);
      }
    };
    plain("ERR", "AWARIA");
    plain("NEW_DATA", "NEW_DATA");
    plain("PICK_UP", "PICKUP");
    plain("DISK_FREE", "FILLING");
    contener("FAULT", "FAULT");
    contener("TRENDS", "TRENDS");
    // The device's name and the reported name differ here: RSTATE is given out as STATE_RUN and
    // STATE_WR.
    contener("RSTATE", "STATE");
    plain("BLOKED", "BLOCKED");
    plain("TEST", "TESTMODE");
  }
  Cmd.SetOutStr(*list);
  return r;
}

// Reads the version file by fixed byte columns: name in 0 to 11, marker in 12, version in 13 to
// 15, revision in 17 to 19, release time in 22 to 40. Entries are appended to the caller's list.
int32_t THdDevice::ReadVer(TXVerInfoList& VL, std::string& ErrStr) {
  std::string data;
  const int32_t r = CmmDevice->SeReadToStream(chHOST, data, "M:VER", ErrStr);
  if (r != rc::Ok) return r;
  TTxtStream strm(std::move(data));
  std::string line;
  while (!strm.Eof()) {
    strm.ReadLn(line);
    // Blank lines and leftovers of one or two characters make no entry.
    if (line.size() < 3) continue;
    auto* v = VL.ChildAdd<TXVerInfo>();
    // The columns count bytes of the device's code page; the name is converted after.
    v->FSetXName(DeviceText(TrimText(line.substr(0, 12))));
    // A line that ends before the marker column counts as unmarked, so AgreeExist is not set for
    // it.
    const char marker = line.size() > 12 ? line[12] : ' ';
    // The length test comes first because substr throws when its start lies beyond the end; a
    // short line gives an empty field instead.
    auto field = [&](size_t from, size_t len) {
      return line.size() > from ? std::string(TrimText(line.substr(from, len))) : std::string();
    };
    // The parser may store a leading number before it fails, as 12 for "12x", so a refused field
    // is set back to 0.
    if (!ToInt(field(13, 3), v->Ver)) v->Ver = 0;
    if (!ToInt(field(17, 3), v->Rev)) v->Rev = 0;
    if (!HxStrToDateTime(v->ReleaseTm, field(22, 19))) v->ReleaseTm = 0;
    // '=' means agreement and '!' means none; another character says nothing about it.
    if (marker == '!' || marker == '=') {
      v->AgreeExist = true;
      v->AgreeFlag = marker == '=';
    }
  }
  return rc::Ok;
}

int32_t THdDevice::ReadVer(TCmdParser& Cmd) {
  auto list = NewNode<TXVerInfoList>();
  FillStdInfo(*list);
  const int32_t r = ReadVer(*list, Cmd.ErrStr);
  // An empty version file succeeds, but leaves the command without an answer text.
  if (r == rc::Ok && list->ChildCount() > 0) Cmd.SetOutStr(*list);
  return r;
}

int32_t THdDevice::ReadDspStatus(TCmdParser& Cmd) {
  std::string answer;
  const int32_t r = CmmDevice->SeShell(chHOST, "DSPSTATUS", answer, 160);
  // Unlike ReadDeviceStatus, a failed shell command here sets no answer at all.
  if (r == rc::Ok) {
    auto list = NewNode<TXNameValueList>();
    FillStdInfo(*list);
    list->AddFromString(answer);
    Cmd.SetOutStr(*list);
  }
  return r;
}

// The result is that of M:I_DEVICE alone. When another file can't be read, its group stays in the
// report with few or no items, and the command can still succeed.
int32_t THdDevice::GetStatus(TCmdParser& Cmd) {
  // Sent before the files are read; its result is not checked, so a refusal does not stop the
  // report.
  CmmDevice->SeShell(chHOST, "UPDATE_BECK");
  auto tree = NewNode<TXStatusItemList>();
  FillStdInfo(*tree);
  TXStatusItemList* mainG = tree->AddGroup("MAIN", ThreadText("KEY_GENERAL"));
  TXStatusItemList* statusG = tree->AddGroup("STATUS", ThreadText("KEY_STATUS"));
  TXStatusItemList* dspG = tree->AddGroup("DSP", ThreadText("KEY_STATUS_DSP"));

  TValueList dev;
  const int32_t result = ReadFileToValueList("M:I_DEVICE", dev);
  if (result == rc::Ok) {
    std::string v;
    if (dev.GetAsStr("ID", v)) mainG->AddItem("ID", v);
    AddValue(*mainG, dev, "TYP", "KEY_DEV_TYPE");
    AddValue(*mainG, dev, "SN", "KEY_SERIAL_NUMBER");
    AddValue(*mainG, dev, "STATION", "KEY_LOCALIZATION");
    AddValue(*mainG, dev, "IP", "KEY_IP_NUMBER");
    AddValue(*mainG, dev, "ALGORYTM", "KEY_ALGORITHM_NAME");
    AddValue(*mainG, dev, "TEMP", "KEY_TEMPERATURE");
    // Find keeps a flag the device did not send out of the report; IsOne alone would show it as
    // "no".
    if (dev.Find("BLOKADA")) statusG->AddItem(ThreadText("KEY_BLK_DEV"), TakNieLang(IsOne(dev, "BLOKADA")));
    if (dev.Find("TEST")) statusG->AddItem(ThreadText("KEY_TEST_MODE"), TakNieLang(IsOne(dev, "TEST")));
    if (dev.Find("DSP_WORK")) dspG->AddItem(ThreadText("KEY_DSP_STATUS"), OkErrorLang(IsOne(dev, "DSP_WORK")));
    AddValue(*dspG, dev, "DSP_STS", "KEY_STATUS_REGISTER");
    AddValue(*dspG, dev, "DSP_ERR", "KEY_ERROR_CODE_REGISTER");
    AddValue(*dspG, dev, "DSP_CALLC", "KEY_DSP_USAGE");
    AddValue(*mainG, dev, "CF_NAME", "KEY_CF_NAME");
    AddValue(*mainG, dev, "CF_SN", "KEY_CF_SN");
    AddValue(*mainG, dev, "CF_REV", "KEY_CF_REV");
  }

  TValueList fault;
  TXStatusItemList* faultsG = tree->AddGroup("FAULTS", ThreadText("KEY_DISTS_RECORDER"));
  if (ReadFileToValueList("M:I_FAULT", fault) == rc::Ok) {
    AddStdRecorderInfo(*faultsG, fault);
    // The disk figures come from the fault recorder's file but are shown in the general group.
    AddValue(*mainG, fault, "DISK_SIZE", "KEY_DISK_SIZE");
    AddValue(*mainG, fault, "DISK_FREE", "KEY_FREE_SPACE");
    AddValue(*mainG, fault, "PER_FREE", "KEY_DISK_PERCENT_FREE");
  }
  TValueList trends;
  TXStatusItemList* trendsG = tree->AddGroup("TRENDS", ThreadText("KEY_TRENDS_RECORDER"));
  if (ReadFileToValueList("M:I_TRENDS", trends) == rc::Ok) AddStdRecorderInfo(*trendsG, trends);
  TValueList state;
  TXStatusItemList* stateG = tree->AddGroup("RSTATE", ThreadText("KEY_STATES_RECORDER"));
  if (ReadFileToValueList("M:I_STATE", state) == rc::Ok) AddStdRecorderInfo(*stateG, state);

  TValueList sntp;
  TXStatusItemList* sntpG = tree->AddGroup("SNTP", "SNTP");
  ReadFileToValueList("M:I_SNTP", sntp);
  if (!sntp.Find("ON")) {
    sntpG->AddItem(ThreadText("KEY_ENABLED"), "???");
  } else if (IsOne(sntp, "ON")) {
    sntpG->AddItem(ThreadText("KEY_ENABLED"), "TAK");
    // Shows the comment that came with the value, not the value itself.
    if (const TValueItem* st = sntp.Find("STATUS")) sntpG->AddItem("Status", st->Comment);
    AddValue(*sntpG, sntp, "SVR_IP", "KEY_SNTP_INSTANCE");
    AddValue(*sntpG, sntp, "FRM_CNT", "KEY_SNTP_REC_COUNTER");
    AddValue(*sntpG, sntp, "TIME", "KEY_LATEST_NTP_SYN");
  } else {
    sntpG->AddItem(ThreadText("KEY_ENABLED"), "NIE");
  }

  TValueList gps;
  TXStatusItemList* gpsG = tree->AddGroup("GPS", "GPS");
  ReadFileToValueList("M:I_GPS", gps);
  if (!gps.Find("ON")) {
    gpsG->AddItem(ThreadText("KEY_ENABLED"), "???");
  } else if (!IsOne(gps, "ON")) {
    gpsG->AddItem(ThreadText("KEY_ENABLED"), "NIE");
  } else {
    gpsG->AddItem(ThreadText("KEY_ENABLED"), "TAK");
    gpsG->AddItem("Status", OkErrorLang(IsOne(gps, "STATUS")));
    gpsG->AddItem(ThreadText("KEY_GPSSTAT_FRAMES"), OkBrakLang(IsOne(gps, "FRM_ST")));
    gpsG->AddItem(ThreadText("KEY_GPSSTAT_IMPULSES"), OkBrakLang(IsOne(gps, "IMP_ST")));
    AddValue(*gpsG, gps, "TIME", "KEY_GPS_LATEST_FRAME");
    AddValue(*gpsG, gps, "FRM_CNT", "KEY_GPS_TIME_FRAMES_CNT");
    AddValue(*gpsG, gps, "IMP_CNT", "KEY_GPS_SYN_CNT");
    AddValue(*gpsG, gps, "QUALITY", "KEY_SIGNAL_QUALITY");
    AddValue(*gpsG, gps, "SAT_CNT", "KEY_SATELLITES_VISIBLE");
  }

  auto versions = NewNode<TXVerInfoList>();
  std::string verErr;
  if (ReadVer(*versions, verErr) == rc::Ok) {
    TXStatusItemList* softG = tree->AddGroup("SOFT", ThreadText("KEY_SOFT_VERSIONS"));
    // Unmarked modules do not count. The summary line appears once at least one module is marked,
    // and a single '!' among them makes it "not equal".
    bool marked = false, agree = true;
    for (size_t i = 0; i < versions->ChildCount(); ++i) {
      const TXVerInfo* v = versions->GetItem(i);
      // "%u.%.03u %s"
      const std::string number =
          std::to_string(static_cast<uint32_t>(v->Ver)) + "." + ZeroPadIntToStr(static_cast<uint32_t>(v->Rev), 3) + " ";
      // Version 2, revision 7 gives "2.007 ", followed by the release time in brackets if it is
      // known.
      softG->AddItem(v->XName(), number + (v->ReleaseTm != 0 ? "(" + HxDateTimeToStr(v->ReleaseTm) + ")" : ""));
      if (v->AgreeExist) {
        marked = true;
        agree = agree && v->AgreeFlag;
      }
    }
    if (marked) softG->AddItem("*STATUS*", ThreadText(agree ? "KEY_DLL_EQ" : "KEY_DLL_NOT_EQ"));
  } else if (Cmd.ErrStr.empty()) {
    Cmd.ErrStr = verErr;
  }
  Cmd.SetOutStr(*tree);
  return result;
}

}  // namespace corvanta
