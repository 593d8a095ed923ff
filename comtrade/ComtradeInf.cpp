// The information file (.inf), the folder defaults ("Default.inf") and the header
// file (.hdr) of a COMTRADE set.

#include <algorithm>

#include "ComtradeFiles.h"
#include "ComtradeText.h"
#include "Cp1250.h"
#include "DotNumber.h"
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
  ini.WriteInteger(sec, "Background_Color", static_cast<int32_t>(s.BkColor()));
  ini.WriteBool(sec, "Channel_Visible", s.Visible());
  if (withTrig) ini.WriteBool(sec, "IsTrigSource", s.IsTrigSrc);
  ini.WriteString(sec, "UserWaveComment", OneLine(s.UserWaveComment()));
}

// Reads a .inf or "Default.inf" a piece at a time and puts each channel section's display
// keys on its channel as the section comes, so that a recording of very many channels is
// never held as a whole settings file. What is read is what TMemIniFile would read from
// the whole text: of repeated keys the first, a value that is no number leaves the
// channel as it is, and a channel without a comment gets none. With a keeper, the
// maker's section is kept there (it is read again after the load).
class TInfDisplayReader {
public:
  TInfDisplayReader(TComtrade& c, TMemIniFile* keeper)
      : FAnalogs(c.AnList()), FDigitals(c.CyfList()), FKeeper(keeper),
        FTaken(size_t(FAnalogs.Count()) + size_t(FDigitals.Count()), 0) {
    for (TAnalogDescr* a : FAnalogs) a->SetUserWaveComment("");
    for (TCyfrDescr* d : FDigitals) d->SetUserWaveComment("");
  }

  void Read(TDataStream& data) {
    TIniTextReader reader([this](std::string_view section) { Enter(section); },
                          [this](std::string_view section, std::string_view name, std::string_view value) {
                            Value(section, name, value);
                          });
    constexpr size_t kPiece = 64 * 1024;
    std::string piece(kPiece, '\0');
    bool utf8 = false;
    for (uint64_t pos = 0;;) {
      const size_t got = data.ReadAt(pos, piece.data(), kPiece);
      const std::string_view bytes(piece.data(), got);
      // The code page is told by the text's start, as FileTextToUtf8 tells it.
      if (pos == 0) utf8 = bytes.substr(0, 3) == "\xEF\xBB\xBF";
      if (utf8)
        reader.Feed(pos == 0 ? bytes.substr(3) : bytes);
      else
        reader.Feed(Cp1250ToUtf8(bytes));
      pos += got;
      if (got < kPiece) break;
    }
    reader.Finish();
  }

private:
  enum : uint8_t { kPen = 1, kBk = 2, kVisible = 4, kComment = 8 };

  // The channel whose section this is, if any: its index among all channels.
  static bool Number(std::string_view name, std::string_view prefix, int count, int& n) {
    if (name.size() <= prefix.size() || !SameText(name.substr(0, prefix.size()), prefix)) return false;
    const std::string_view digits = name.substr(prefix.size());
    if (digits.size() > 9 || digits.front() == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
      return false;
    n = 0;
    for (char ch : digits) n = n * 10 + (ch - '0');
    return n <= count;
  }

  void Enter(std::string_view section) {
    FChannel = nullptr;
    FAttribs = FKeeper && SameText(section, kRecAttribs);
    int n = 0;
    if (Number(section, "Public Analog_Channel_#", FAnalogs.Count(), n)) {
      FChannel = FAnalogs[n - 1];
      FIndex = size_t(n - 1);
    } else if (Number(section, "Public Status_Channel_#", FDigitals.Count(), n)) {
      FChannel = FDigitals[n - 1];
      FIndex = size_t(FAnalogs.Count()) + size_t(n - 1);
    }
  }

  void Value(std::string_view section, std::string_view name, std::string_view value) {
    if (FAttribs) FKeeper->AddLine(section, name, value);
    if (!FChannel) return;
    uint8_t& taken = FTaken[FIndex];
    const auto first = [&](uint8_t key, const char* keyName) {
      if ((taken & key) || !SameText(name, keyName)) return false;
      taken |= key;
      return true;
    };
    int32_t i = 0;
    int64_t b = 0;
    if (first(kPen, "Pen_Color")) {
      if (TextToInt(value, i)) FChannel->PenColor = static_cast<uint32_t>(i);
    } else if (first(kBk, "Background_Color")) {
      if (TextToInt(value, i)) FChannel->SetBkColor(static_cast<uint32_t>(i));
    } else if (first(kVisible, "Channel_Visible")) {
      if (TextToInt(value, b)) FChannel->SetVisible(b != 0);
    } else if (first(kComment, "UserWaveComment")) {
      FChannel->SetUserWaveComment(std::string(value));
    }
  }

  TAnalogList& FAnalogs;
  TCyfrList& FDigitals;
  TMemIniFile* FKeeper;
  std::vector<uint8_t> FTaken;  // the display keys already read, per channel
  TSygDescr* FChannel = nullptr;
  size_t FIndex = 0;
  bool FAttribs = false;
};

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
  TInfDisplayReader reader(c, c.InfFile.get());
  if (data && !data->IsMissing()) reader.Read(*data);
  LoadVorntekRecAttribs(*c.InfFile, c.RecAttribs);
}

void TComtradeInterface::ParseDefaultInfFile(TComtrade& c, TDataStream* data, const TMsgOut&) {
  if (!data || data->IsMissing() || data->Size() == 0) return;
  TInfDisplayReader(c, nullptr).Read(*data);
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
    ini.WriteString(sec, "Phase_ID", OneLine(a->PhaseIden()));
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
    ini.WriteString(sec, "Phase_ID", OneLine(d->PhaseIden()));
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
