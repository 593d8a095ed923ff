// The information file (.inf), the folder defaults ("Default.inf") and the header
// file (.hdr) of a COMTRADE set.

#include <algorithm>

#include "ComtradeFiles.h"
#include "ComtradeText.h"
#include "Round.h"

namespace corvanta {

namespace {

const char* const kFileDescr = "Public File_Description";
const char* const kRecAttribs = "Vorntek RecAttribs";

// An ini value is one line: line breaks in user texts become blanks.
std::string OneLine(std::string s) {
  std::replace(s.begin(), s.end(), '\r', ' ');
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

void WriteFloat(TMemIniFile& ini, const std::string& sec, const char* key, double v) {
  ini.WriteString(sec, key, FormatShortest(v));
}

// The four display keys that a recording's .inf and "Default.inf" share.
void WriteDisplayKeys(TMemIniFile& ini, const std::string& sec, const TSygDescr& s, bool withTrig) {
  ini.WriteInteger(sec, "Pen_Color", static_cast<int32_t>(s.PenColor));
  ini.WriteInteger(sec, "Background_Color", static_cast<int32_t>(s.BkColor));
  ini.WriteBool(sec, "Channel_Visible", s.Visible());
  if (withTrig) ini.WriteBool(sec, "IsTrigSource", s.IsTrigSrc);
  ini.WriteString(sec, "UserWaveComment", OneLine(s.UserWaveComment()));
}

void ReadDisplayKeys(const TMemIniFile& ini, const std::string& sec, TSygDescr& s) {
  s.PenColor = static_cast<uint32_t>(ini.ReadInteger(sec, "Pen_Color", static_cast<int32_t>(s.PenColor)));
  s.BkColor = static_cast<uint32_t>(ini.ReadInteger(sec, "Background_Color", static_cast<int32_t>(s.BkColor)));
  s.SetVisible(ini.ReadBool(sec, "Channel_Visible", s.Visible()));
  s.SetUserWaveComment(ini.ReadString(sec, "UserWaveComment", ""));
}

void ApplyDisplayKeys(TComtrade& c, const TMemIniFile& ini) {
  int n = 1;
  for (TAnalogDescr* a : c.AnList()) ReadDisplayKeys(ini, TComtradeInterface::GetAnalogInfSectionName(n++), *a);
  n = 1;
  for (TCyfrDescr* d : c.CyfList()) ReadDisplayKeys(ini, TComtradeInterface::GetDigitalInfSectionName(n++), *d);
}

}  // namespace

std::string TComtradeInterface::GetAnalogInfSectionName(int chNr) {
  return "Public Analog_Channel_#" + std::to_string(chNr);
}

std::string TComtradeInterface::GetDigitalInfSectionName(int chNr) {
  return "Public Status_Channel_#" + std::to_string(chNr);
}

void TComtradeInterface::LoadHdrFile(TComtrade& c, TDataStream* data) {
  c.HdrFile.clear();
  if (data && !data->IsMissing()) c.HdrFile = SplitLines(FileTextToUtf8(data->Bytes()));
}

void TComtradeInterface::LoadInfFile(TComtrade& c, TDataStream* data) {
  c.InfFile->Clear();
  if (data && !data->IsMissing()) c.InfFile->SetText(FileTextToUtf8(data->Bytes()));
}

void TComtradeInterface::ParseInfFile(TComtrade& c, const TMsgOut&) {
  ApplyDisplayKeys(c, *c.InfFile);
  LoadVorntekRecAttribs(*c.InfFile, c.RecAttribs);
}

void TComtradeInterface::ParseDefaultInfFile(TComtrade& c, TDataStream* data, const TMsgOut&) {
  if (!data || data->IsMissing() || data->Size() == 0) return;
  TMemIniFile ini;
  ini.SetText(FileTextToUtf8(data->Bytes()));
  ApplyDisplayKeys(c, ini);
}

void TComtradeInterface::SaveVorntekRecAttribs(TMemIniFile& inf, const TRecAttribs& r) {
  inf.WriteString(kRecAttribs, "TrigSrcDescr", OneLine(r.TrigSrcDescr));
  inf.WriteString(kRecAttribs, "Komment", OneLine(r.Komment));
  inf.WriteInteger(kRecAttribs, "ID", r.ID);
  inf.WriteBool(kRecAttribs, "Interrupted", r.Interrupted);
}

void TComtradeInterface::LoadVorntekRecAttribs(const TMemIniFile& inf, TRecAttribs& r) {
  r.TrigSrcDescr = inf.ReadString(kRecAttribs, "TrigSrcDescr", "");
  r.Komment = inf.ReadString(kRecAttribs, "Komment", "");
  r.ID = inf.ReadInteger(kRecAttribs, "ID", 0);
  r.Interrupted = inf.ReadBool(kRecAttribs, "Interrupted", false);
}

void TComtradeInterface::WriteInfText(TComtrade& c, const std::string& fileTypeName, const TInfSink& put,
                                      const TAnalogList* anList, const TCyfrList* cyList) {
  // The maker's section is made first (what a kept name could refuse, it refuses before
  // anything is put) and stays the recording's .inf: a later save keeps its values.
  TMemIniFile& attribs = *c.InfFile;
  const TMemIniFile::TValues kept = attribs.ReadSectionValues(kRecAttribs);
  attribs.Clear();
  SaveVorntekRecAttribs(attribs, c.RecAttribs);
  for (const auto& [key, value] : kept)
    if (!attribs.ValueExists(kRecAttribs, key)) attribs.WriteString(kRecAttribs, key, value);

  // Every other section goes out as soon as it is made: a recording of many channels is
  // never held as a whole settings file.
  TMemIniFile ini;
  const auto flush = [&] {
    put(Utf8ToFileText(ini.GetText()));
    ini.Clear();
  };
  const TAnalogList& an = anList ? *anList : c.AnList();
  const TCyfrList& cy = cyList ? *cyList : c.CyfList();
  const TObFileParam& fp = c.FileParam;
  const TRateList& rates = c.RateList();
  const std::string fd = kFileDescr;
  ini.WriteString(fd, "Station_Name", OneLine(fp.Station_Name));
  ini.WriteString(fd, "Recording_Device_ID", OneLine(fp.Rec_Dev_Id));
  ini.WriteInteger(fd, "Revision_Year", fp.Rev_Year);
  ini.WriteInteger(fd, "Total_Channel_Count", an.Count() + cy.Count());
  ini.WriteInteger(fd, "Analog_Channel_Count", an.Count());
  ini.WriteInteger(fd, "Status_Channel_Count", cy.Count());
  WriteFloat(ini, fd, "Line_Frequency", fp.NominalLineFreq);
  ini.WriteInteger(fd, "Sample_Rate_Count", rates.Count());
  for (int i = 0; i < rates.Count(); ++i) {
    std::string n = std::to_string(i + 1);
    ini.WriteString(fd, "Sample_Rate_#" + n, FormatShortest(rates.Items(i)->Freq));
    ini.WriteInteger(fd, "End_Sample_Rate_#" + n, rates.Items(i)->EndSamplNumber());
  }
  TUsTime start = fp.UsStartPomTime;
  if (c.ViewParam.IsSet()) start.IncMikro(RoundToInt64(c.ViewParam.Start() * 1000000.0));
  ini.WriteString(fd, "File_Start_Time", start.GetComtradeStr());
  ini.WriteString(fd, "Trigger_Time", fp.UsWzwTime.GetComtradeStr());
  ini.WriteString(fd, "File_Type", fileTypeName);
  WriteFloat(ini, fd, "Time_Multiplier", fp.TimeMultiplier);
  flush();

  int n = 1;
  for (const TAnalogDescr* a : an) {
    std::string sec = GetAnalogInfSectionName(n++);
    ini.WriteString(sec, "Channel_ID", OneLine(a->Name()));
    ini.WriteString(sec, "Phase_ID", OneLine(a->PhaseIden));
    ini.WriteString(sec, "Monitored_Component", OneLine(a->Opis()));
    WriteDisplayKeys(ini, sec, *a, true);
    ini.WriteString(sec, "Channel_Units", OneLine(a->Units()));
    WriteFloat(ini, sec, "Channel_Multiplier", a->Multipl);
    WriteFloat(ini, sec, "Channel_Offset", a->Offset);
    WriteFloat(ini, sec, "Channel_Skew", a->TimeSkew);
    ini.WriteInteger(sec, "Range_Minimum_Limit_Value", a->RangMin);
    ini.WriteInteger(sec, "Range_Maximum_Limit_Value", a->RangMax);
    WriteFloat(ini, sec, "Channel_Ratio_Primary", a->Primary);
    WriteFloat(ini, sec, "Channel_Ratio_Secondary", a->Secondary);
    ini.WriteString(sec, "Data_Primary_Secondary", a->PS == svSecoundary ? "S" : "P");
    flush();
  }
  n = 1;
  for (const TCyfrDescr* d : cy) {
    std::string sec = GetDigitalInfSectionName(n++);
    ini.WriteString(sec, "Channel_ID", OneLine(d->Name()));
    ini.WriteString(sec, "Phase_ID", OneLine(d->PhaseIden));
    ini.WriteString(sec, "Monitored_Component", OneLine(d->Opis()));
    WriteDisplayKeys(ini, sec, *d, true);
    ini.WriteBool(sec, "Normal_State", d->NomState);
    flush();
  }
  put(Utf8ToFileText(attribs.GetText()));
}

std::string TComtradeInterface::InfText(TComtrade& c, const std::string& fileTypeName, const TAnalogList* anList,
                                        const TCyfrList* cyList) {
  std::string text;
  WriteInfText(c, fileTypeName, [&text](std::string_view piece) { text += piece; }, anList, cyList);
  return text;
}

void TComtradeInterface::SaveDefaultInfToStream(TComtrade& c, TDataStream& stream) const {
  TMemIniFile ini;
  int n = 1;
  for (const TAnalogDescr* a : c.AnList()) WriteDisplayKeys(ini, GetAnalogInfSectionName(n++), *a, false);
  n = 1;
  for (const TCyfrDescr* d : c.CyfList()) WriteDisplayKeys(ini, GetDigitalInfSectionName(n++), *d, false);
  stream.Clear();
  stream.Data() = Utf8ToFileText(ini.GetText());
}

std::string TComtradeInterface::HdrText(const TComtrade& c) {
  bool any = std::any_of(c.HdrFile.begin(), c.HdrFile.end(), [](const std::string& l) { return !l.empty(); });
  return any ? Utf8ToFileText(JoinLines(c.HdrFile)) : std::string();
}

}  // namespace corvanta
