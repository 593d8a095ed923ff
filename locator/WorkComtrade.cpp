#include "WorkComtrade.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "Comtrade.h"
#include "ComtradeFiles.h"
#include "ComtradeText.h"
#include "Exception.h"
#include "FileNames.h"
#include "FolderWalk.h"
#include "FormatText.h"
#include "LocTexts.h"
#include "LocatorRun.h"
#include "SafeFile.h"

namespace corvanta {

namespace {

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    from = end + 1;
  }
  return lines;
}

// The reader puts its default in place of a line frequency that is not a finite number; a location
// computed on a guessed period would look sound, so the line itself is checked: the
// line after the header, the counts and the channel lines.
void CheckLineFreqText(const std::string& cfgFile) {
  const std::vector<std::string> lines = TextLines(ReadWholeFile(cfgFile));
  if (lines.size() < 2) return;
  const std::string counts = Trim(lines[1].substr(0, lines[1].find(',')));
  size_t channels = 0;
  auto [ptr, ec] = std::from_chars(counts.data(), counts.data() + counts.size(), channels);
  if (ec != std::errc() || ptr != counts.data() + counts.size() || channels + 2 >= lines.size()) return;
  const std::string text = Trim(lines[channels + 2]);
  try {
    ComStrToFloat(text);  // a number the reader took; zero and below are refused later
  } catch (const EComtrade&) {
    throw Exception(FormatText(LocText("MSG_BAD_LINE_FREQ"), {text}));
  }
}

}  // namespace

TWorkComtrade::TWorkComtrade() : FRec(std::make_unique<TComtrade>()) {}
TWorkComtrade::~TWorkComtrade() = default;

void TWorkComtrade::Load(const std::string& fileName, TWorkRecording& rec) {
  std::string path = FindFileNoCase(fileName);
  FRec->LoadFromFile(path.empty() ? fileName : path);
  CheckLineFreqText(path.empty() ? fileName : path);
  FRec->FSetDataMode(dmPrimary);

  // Every window of the locator is counted in samples of one rate: a recording
  // whose rate changes would put them at wrong times.
  const TRateList& rates = FRec->RateList();
  if (rates.Count() == 0 || FRec->BufSize() <= 0) throw Exception(LocText("MSG_NO_SAMPLES"));
  const double fs = rates.Items(0)->Freq;
  bool oneRate = fs > 0 && !rates.IsVarPeriod();
  for (int i = 1; i < rates.Count() && oneRate; ++i) oneRate = rates.Items(i)->Freq == fs;
  if (!oneRate)
    throw Exception(LocText("MSG_VARIABLE_RATE"));

  rec = TWorkRecording{};
  rec.LineFreq = FRec->FileParam.NominalLineFreq;
  rec.SampleRate = fs;
  rec.StartTime = FRec->FileParam.StartPomTime();
  rec.TrigTime = FRec->FileParam.WzwTime();
  rec.Length = rates.GetTimeLength();
  rec.Station = FRec->FileParam.Station_Name;
  rec.RecDevId = FRec->FileParam.Rec_Dev_Id;
  for (TAnalogDescr* a : FRec->AnList()) {
    TWorkChannel ch;
    ch.Name = a->Name();
    ch.Descr = a->Opis();
    // Voltages in V and currents in A, whatever the recorder's prefix: the line
    // parameters are in ohm, so only base units give impedances of the line.
    const TChannelUnit unit = ReadChannelUnit(a->Units());
    ch.Kind = unit.Kind;
    ch.FileUnit = a->Units();
    ch.Unit = unit.Kind == ukOther ? a->Units() : unit.Base;
    ch.Phase = a->PhaseIden();
    const int32_t count = a->BufferSize();
    ch.Samples.resize(static_cast<size_t>(count));
    // A block at a time, its values as GetValue gives them, then checked and scaled
    // while the block is in the cache.
    constexpr int32_t kBlock = 4096;
    for (int32_t from = 0; from < count; from += kBlock) {
      const int32_t n = std::min(kBlock, count - from);
      double* out = ch.Samples.data() + from;
      a->GetValues(dmPrimary, from, n, out);
      for (int32_t i = from; i < from + n; ++i) {
        // A sample the data file did not hold (a short .dat, or the file's own
        // missing-value marker) would enter the phasors as a real value.
        if (a->MemMode() == mmINT16 && a->SDATA[i] == I_MISSING_VAL)
          throw Exception(FormatText(LocText("MSG_SAMPLE_MISSING"), {std::to_string(i), a->Name()}));
        const double v = out[i - from];
        if (!std::isfinite(v))
          throw Exception(FormatText(LocText("MSG_SAMPLE_BAD"), {std::to_string(i), a->Name()}));
        out[i - from] = v * unit.Scale;
      }
    }
    rec.Channels.push_back(std::move(ch));
  }
  // The working channels hold the samples from here on; the copy takes new channels.
  FRec->AnList().Clear();
  CheckRates(rec);
}

namespace {

// Channel ch of the copy with its samples already as the file holds them: the factor
// that saving a channel scaled from its samples gives (ScaleAnalog) and every sample's
// raw value under it, rounded as the BINARY save rounds a channel of doubles (a value
// that is no number is missing; the factor leaves every other one within the range).
// The file is the same byte for byte as from the working samples, which can go as
// soon as this is made: the copy then takes 4 bytes a sample where they took 8.
// Known extremes of the samples give the same factor as the samples themselves (it
// depends on those alone), without reading them once more.
std::unique_ptr<TAnalogDescr> FileChannel(const TWorkChannel& ch, int32_t count, const TSampleExtremes* known) {
  std::unique_ptr<TAnalogDescr> scaled = AnalogDescrClass(mmDOUBLE);
  double extremes[2] = {known ? known->Lo : 0.0, known ? known->Hi : 0.0};
  if (known)
    scaled->ShareValues(extremes, 2);
  else
    scaled->ShareValues(ch.Samples.data(), count);
  scaled->PS = svPrimary;
  scaled->Multipl = 1;
  scaled->Offset = 0;
  scaled->AutoScale = true;
  scaled->ScaleAnalog();
  std::unique_ptr<TAnalogDescr> a = AnalogDescrClass(mmINT16);
  a->PrepareBuffer(count);
  const double m = scaled->Multipl, o = scaled->Offset;
  int64_t beyond = 0;  // none: the factor was taken from these samples
  ScaledToRaw(ch.Samples.data(), count, m, o, INT32_MAX, a->SDATA.data(), beyond);
  a->SetName(ch.Name);
  a->SetOpis(ch.Descr);
  a->SetUnits(ch.Unit);
  a->SetPhaseIden(ch.Phase);
  a->PS = scaled->PS;
  a->Primary = scaled->Primary;
  a->Secondary = scaled->Secondary;
  a->Multipl = scaled->Multipl;
  a->Offset = scaled->Offset;
  a->RangMin = scaled->RangMin;
  a->RangMax = scaled->RangMax;
  a->SetVisible(true);
  a->AutoScale = false;  // scaled above
  return a;
}

// The copy's channel of samples the run keeps until the save: read where they are.
std::unique_ptr<TAnalogDescr> SharedChannel(const TWorkChannel& ch, int32_t count) {
  std::unique_ptr<TAnalogDescr> a = AnalogDescrClass(mmDOUBLE);
  a->ShareValues(ch.Samples.data(), count);
  a->SetName(ch.Name);
  a->SetOpis(ch.Descr);
  a->SetUnits(ch.Unit);
  a->SetPhaseIden(ch.Phase);
  a->PS = svPrimary;
  a->SetVisible(true);
  a->Multipl = 1;
  a->Offset = 0;
  a->AutoScale = true;  // the save scales every such channel from its samples
  return a;
}

}  // namespace

void TWorkComtrade::SaveCopy(TWorkRecording& rec, const std::string& fileName, const TMakeSignal& make,
                             const std::vector<int>& compact) {
  TAnalogList& an = FRec->AnList();
  an.Clear();
  const int32_t count = FRec->BufSize();
  const size_t channels = rec.Channels.size();
  std::vector<std::unique_ptr<TAnalogDescr>> file(channels);
  try {
    // The listed channels one at a time, in their order: made when the run did not
    // keep them, put in the file's form, their working samples freed before the next.
    // The array of a channel put in the file's form is kept for the next one made: its
    // pages are in use already, where a new array's would be cleared by the system first.
    TSignal spare;
    for (int k : compact) {
      if (k < 0 || static_cast<size_t>(k) >= channels || file[static_cast<size_t>(k)]) continue;
      TWorkChannel& ch = rec.Channels[static_cast<size_t>(k)];
      TSampleExtremes x;
      bool made = false;
      if (make && ch.Samples.empty()) {
        ch.Samples.swap(spare);
        ch.Samples.clear();
        made = make(k, ch.Samples, x);
      }
      // Samples beyond the count would not go into the file: their extremes are no use.
      const size_t had = ch.Samples.size(), size = static_cast<size_t>(std::max(count, 0));
      made = made && had <= size;
      ch.Samples.resize(size, 0.0);
      if (size > had) x.Take(ch.Samples.data() + had, size - had);
      file[static_cast<size_t>(k)] = FileChannel(ch, count, made ? &x : nullptr);
      if (spare.capacity() < ch.Samples.capacity()) spare.swap(ch.Samples);
      TSignal().swap(ch.Samples);
    }
    // The others are read where they are, without a second set of arrays.
    for (size_t k = 0; k < channels; ++k) {
      if (file[k]) continue;
      TWorkChannel& ch = rec.Channels[k];
      TSampleExtremes unused;
      if (make && ch.Samples.empty()) make(static_cast<int>(k), ch.Samples, unused);
      ch.Samples.resize(static_cast<size_t>(std::max(count, 0)), 0.0);
      file[k] = SharedChannel(ch, count);
    }
    for (std::unique_ptr<TAnalogDescr>& a : file) {
      a->Index = an.GetMaxChNo() + 1;
      an.Add(a.release());
    }
    // A derived copy written anew on every run, not flushed: streaming its data file
    // to disk would cost a thread, blocks of its own and waits for the disk.
    FRec->StreamDataFile = false;
    FRec->SaveToFile(fileName, false, fmBINARY, false, false);
  } catch (...) {
    an.Clear();
    for (TWorkChannel& ch : rec.Channels) TSignal().swap(ch.Samples);
    // A copy without its data file would open as a broken recording: none is left.
    // Only a file: a link another user put at the name is no part of the copy.
    for (const char* ext : {".cfg", ".dat", ".inf", ".hdr"}) RemoveRegularFile(ChangeFileExt(fileName, ext));
    throw;
  }
  an.Clear();
  for (TWorkChannel& ch : rec.Channels) TSignal().swap(ch.Samples);
}

std::string CopyFileName(const std::string& fileName) {
  return ChangeFileExt(fileName, "") + "_X" + ExtractFileExt(fileName);
}

}  // namespace corvanta
