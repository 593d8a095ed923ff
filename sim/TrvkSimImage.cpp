#include "TrvkSimImage.h"

#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Comtrade.h"
#include "ComtradeFiles.h"
#include "Cp1250.h"
#include "FtpServer.h"
#include "IniFile.h"
#include "TrvkSimBytes.h"

namespace corvanta::sim {

namespace {

using trvkbytes::Be16;
using trvkbytes::Be32;
using trvkbytes::Text;

// The 88-byte block header: marker and the channel's descriptor.
void AddBlockHead(std::vector<uint8_t>& b, const TrvkImageChannel& c) {
  const size_t at = b.size();
  b.resize(at + 88, 0);
  Be32(b, at, c.Analog ? 0x2537AB55 : 0x2537AB44);
  const size_t d = at + 4;
  Be32(b, d + 8, std::bit_cast<uint32_t>(c.Range));
  Be32(b, d + 12, std::bit_cast<uint32_t>(c.Multip));
  Be16(b, d + 24, uint16_t(c.Offset));
  Be16(b, d + 26, c.Gain);
  Text(b, d + 28, c.Name, 6);
  Text(b, d + 34, c.Descr, 24);
  Text(b, d + 58, c.Unit, 6);
}

}  // namespace

std::vector<uint8_t> TrvkImage::Bytes() const {
  std::vector<uint8_t> b = TrvkSimDevice::HeaderImage(Head);
  const size_t n = size_t(std::max(Head.Pre, 0)) + Head.Post;
  for (const TrvkImageChannel& c : Channels) {
    AddBlockHead(b, c);
    const size_t at = b.size();
    if (c.Analog) {
      b.resize(at + 2 * n, 0);
      for (size_t i = 0; i < n && i < c.Words.size(); ++i) Be16(b, at + 2 * i, uint16_t(c.Words[i]));
    } else {
      b.resize(at + (n + 15) / 16 * 2, 0);
      for (size_t i = 0; i < n && i < c.Bits.size(); ++i)
        if (c.Bits[i]) b[at + 2 * (i / 16) + (i % 16 < 8 ? 0 : 1)] |= uint8_t(0x80 >> (i % 8));
    }
  }
  Be32(b, 0, uint32_t(b.size()));
  return b;
}

double TrvkImage::Value(const TrvkImageChannel& c, int16_t Word) {
  const int32_t s = std::clamp<int32_t>(Word, -16383, 16383);
  return double(c.Range) * c.Multip * (c.Gain / 10000.0) * (s - c.Offset) / 16384.0;
}

std::vector<uint8_t> TrvkDiskFile(const std::vector<uint8_t>& image) {
  static constexpr char kText[] = "[Trvk FORMAT 1.1   ]";
  std::vector<uint8_t> f(kText, kText + 20);
  f.insert(f.end(), image.begin(), image.end());
  return f;
}

bool TrvkImageFromComtrade(const std::string& CfgFile, uint32_t Number, size_t MaxSamples, TrvkImage& Image,
                           std::string& Error) {
  if (!FindParser("COMTRADE")) InitComtradeSubsystem();  // a program that never read a set
  TComtrade rec;
  try {
    rec.LoadFromFile(CfgFile);
  } catch (const std::exception& e) {
    Error = e.what();
    return false;
  }
  if (rec.RateList().Count() == 0 || rec.RateList().Items(0)->Freq < 1) {
    Error = "no sampling rate: " + CfgFile;
    return false;
  }
  const size_t n = std::min<size_t>(size_t(std::max(rec.GetProbCnt(), 0)), MaxSamples);
  const double rate = std::round(rec.RateList().Items(0)->Freq);
  const TObFileParam& fp = rec.FileParam;
  const int64_t before = fp.UsWzwTime.ToMicroseconds() - fp.UsStartPomTime.ToMicroseconds();
  const int64_t pre = std::clamp<int64_t>(std::llround(double(before) * rate / 1e6), 0, int64_t(n));

  TrvkSimDevice::RecHead& h = Image.Head;
  h.Number = Number;
  h.Pre = int32_t(pre);
  h.Post = uint32_t(n - size_t(pre));
  h.Rate = uint32_t(rate);
  const TUsTime& t = fp.UsWzwTime;
  h.Year = t.Year;
  h.Month = uint8_t(t.Month);
  h.Day = uint8_t(t.Day);
  h.Hour = uint8_t(t.Hour);
  h.Minute = uint8_t(t.Min);
  h.Second = uint8_t(t.Sec);
  h.MilliSecond = uint16_t(t.Mikro / 1000);
  h.Station = Utf8ToCp1250(fp.Station_Name);
  Image.Channels.clear();
  for (TAnalogDescr* a : rec.AnList()) {
    TrvkImageChannel c;
    c.Name = Utf8ToCp1250(a->Name());
    c.Descr = Utf8ToCp1250(a->Opis());
    c.Unit = Utf8ToCp1250(a->Units());
    double peak = 0;
    bool exist = false;
    for (size_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(a->GetValue(dmPrimary, int32_t(i), exist)));
    // The largest value takes 16000 of the 16383 counts.
    c.Range = peak > 0 ? float(peak * 16384.0 / 16000.0) : 1.0f;
    for (size_t i = 0; i < n; ++i) {
      const double v = a->GetValue(dmPrimary, int32_t(i), exist);
      c.Words.push_back(exist ? int16_t(std::lround(v * 16384.0 / c.Range)) : 0);
    }
    Image.Channels.push_back(std::move(c));
  }
  for (TCyfrDescr* d : rec.CyfList()) {
    TrvkImageChannel c;
    c.Analog = false;
    c.Name = Utf8ToCp1250(d->Name());
    c.Descr = Utf8ToCp1250(d->Opis());
    for (size_t i = 0; i < n; ++i) c.Bits.push_back(d->FGetValue(int32_t(i)));
    Image.Channels.push_back(std::move(c));
  }
  return true;
}

TrvkSimDisk::TrvkSimDisk(const std::string& User, const std::string& Password) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "trvk-disk-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder for the recorder's disk");
  FFolder = tmpl;
  TFtpServerOptions o;
  o.User = User;
  o.Password = Password;
  FServer = std::make_unique<FtpServer>(FFolder, o);
  if (!FServer->Ready) {
    fs::remove_all(FFolder);
    throw std::runtime_error("the recorder's FTP server did not start");
  }
}

TrvkSimDisk::TrvkSimDisk(TrvkSimDevice& Dev) : TrvkSimDisk("trv", "qzv") {
  namespace fs = std::filesystem;
  fs::create_directories(fs::path(FFolder) / "A:");
  std::ofstream(fs::path(FFolder) / "A:" / "CHIP.INI", std::ios::binary)
      << "[IP]\r\nDHCP=0\r\nADDRESS=127.0.0.1\r\nNETMASK=255.0.0.0\r\n";
  Dev.SetFlashCard(true);
}

TrvkSimDisk::~TrvkSimDisk() {
  FServer.reset();
  std::error_code ec;
  std::filesystem::remove_all(FFolder, ec);
}

int TrvkSimDisk::Port() const { return FServer->Port; }

int SeedTrvkFromFolder(TrvkSimDevice& Dev, const std::string& Folder, const std::string& DiskFolder) {
  namespace fs = std::filesystem;
  std::vector<fs::path> sets;
  for (const auto& e : fs::directory_iterator(Folder))
    if (e.is_regular_file() && AsciiLowerCase(e.path().extension().string()) == ".cfg") sets.push_back(e.path());
  std::sort(sets.begin(), sets.end());
  int count = 0;
  for (const fs::path& p : sets) {
    TrvkImage img;
    std::string error;
    // A quarter of the recording memory at most, so that several sets fit.
    if (!TrvkImageFromComtrade(p.string(), uint32_t(count + 1), 50000, img, error)) {
      std::fprintf(stderr, "devsim: %s\n", error.c_str());
      continue;
    }
    const std::vector<uint8_t> bytes = img.Bytes();
    if (Dev.AddRecording(bytes) == 0) continue;
    ++count;
    if (DiskFolder.empty()) continue;
    // The disk keeps older recordings: numbers of their own, which the list keeps apart
    // from the memory's.
    img.Head.Number += 100;
    char name[32];
    std::snprintf(name, sizeof name, "RZ_%04u/R01_%04u", unsigned(img.Head.Serial), unsigned(img.Head.Number));
    const fs::path file = fs::path(DiskFolder) / "B:" / name;
    fs::create_directories(file.parent_path());
    const std::vector<uint8_t> disk = TrvkDiskFile(img.Bytes());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(disk.data()), std::streamsize(disk.size()));
  }
  return count;
}

}  // namespace corvanta::sim
