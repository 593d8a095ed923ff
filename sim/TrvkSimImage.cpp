/*
 * Builds version-2 recording images, from samples in memory or from a COMTRADE set, and serves a
 * temporary folder by FTP as the recorder's disk. An image grows front to back: header, then a
 * block head and samples per channel, with the total size written last. Seeding takes each set of
 * a folder along this path into the device's memory and, if asked, into a disk file.
 */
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

#include "FtpServer.h"
#include "TrvkSimBytes.h"
#include "TrvkSimSet.h"

namespace corvanta::sim {

namespace {

using trvkbytes::Be16;
using trvkbytes::Be32;
using trvkbytes::Samples;
using trvkbytes::Text;
using trvkbytes::WithFormatText;

// The 88-byte block header: marker and the channel's descriptor.
void AddBlockHead(std::vector<uint8_t>& b, const TrvkImageChannel& c) {
  // The head starts at the old end of the vector, and fields not written here stay zero.
  // Descriptor offsets count from behind the four-byte marker, so the name lies at byte 32 of the
  // block.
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
  // A negative Pre counts as no samples before the trigger: Pre -5 and Post 100 give 100 samples
  // per channel.
  const size_t n = size_t(std::max(Head.Pre, 0)) + Head.Post;
  for (const TrvkImageChannel& c : Channels) {
    AddBlockHead(b, c);
    Samples(b, c.Analog, c.Words, c.Bits, n);
  }
  Be32(b, 0, uint32_t(b.size()));
  return b;
}

// With multiplier 1, gain 10000 and offset 0, range 100 and word 8192 give 50. The clip comes
// before the offset is taken off.
double TrvkImage::Value(const TrvkImageChannel& c, int16_t Word) {
  const int32_t s = std::clamp<int32_t>(Word, -16383, 16383);
  return double(c.Range) * c.Multip * (c.Gain / 10000.0) * (s - c.Offset) / 16384.0;
}

std::vector<uint8_t> TrvkDiskFile(const std::vector<uint8_t>& image) {
  return WithFormatText("[Trvk FORMAT 1.1   ]", image);
}

// Image stays unchanged when the set cannot be read. Otherwise its channels are replaced, analog
// ones first, and head fields not set here keep the caller's values. Multiplier, gain and offset
// stay at their defaults, so Range alone scales the words.
bool TrvkImageFromComtrade(const std::string& CfgFile, uint32_t Number, size_t MaxSamples, TrvkImage& Image,
                           std::string& Error) {
  TrvkSet set;
  if (!ReadTrvkSet(CfgFile, MaxSamples, set, Error)) return false;
  TrvkSimDevice::RecHead& h = Image.Head;
  h.Number = Number;
  h.Pre = int32_t(set.Pre);
  h.Post = set.Post;
  h.Rate = set.Rate;
  SetTrvkTime(h, set.Trigger);
  h.Station = std::move(set.Station);
  Image.Channels.clear();
  for (TrvkSetAnalog& a : set.Analogs) {
    TrvkImageChannel c;
    c.Name = std::move(a.Name);
    c.Descr = std::move(a.Descr);
    c.Unit = std::move(a.Unit);
    c.Range = a.Range;
    c.Words = std::move(a.Words);
    Image.Channels.push_back(std::move(c));
  }
  for (TrvkSetBinary& d : set.Binaries) {
    TrvkImageChannel c;
    c.Analog = false;
    c.Name = std::move(d.Name);
    c.Descr = std::move(d.Descr);
    c.Bits = std::move(d.Bits);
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
    // No destructor runs for a constructor that throws, so the folder is removed here.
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
  // The server goes first, so that it no longer serves the folder while it is deleted. The error
  // code keeps a failed removal from throwing out of the destructor.
  FServer.reset();
  std::error_code ec;
  std::filesystem::remove_all(FFolder, ec);
}

int TrvkSimDisk::Port() const { return FServer->Port; }

int SeedTrvkFromFolder(TrvkSimDevice& Dev, const std::string& Folder, const std::string& DiskFolder) {
  namespace fs = std::filesystem;
  // Moves on only after a recording is stored, so a skipped set leaves no gap in the numbers.
  int count = 0;
  for (const fs::path& p : TrvkSetFiles(Folder)) {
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
    // Built again from the head with its new number; recording 1 goes to disk as R01_0101.
    const std::vector<uint8_t> disk = TrvkDiskFile(img.Bytes());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(disk.data()), std::streamsize(disk.size()));
  }
  return count;
}

}  // namespace corvanta::sim
