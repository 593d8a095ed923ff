#pragma once
// Recording images of the simulated version-2 recorder: a header and one block per
// channel, big-endian as the recorder keeps them in memory, made from samples or from a
// COMTRADE set quantised to the image's 16-bit words; and the disk file of an image.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TrvkSimDevice.h"

namespace corvanta::sim {

struct TrvkImageChannel {
  bool Analog = true;
  std::string Name, Descr, Unit;  // code page 1250; cut to 6, 24 and 6 bytes
  float Range = 100, Multip = 1;
  int16_t Offset = 0;
  uint16_t Gain = 10000;  // × 10,000
  std::vector<int16_t> Words;  // analog: one per sample
  std::vector<bool> Bits;      // status: one per sample
};

struct TrvkImage {
  TrvkSimDevice::RecHead Head;  // Pre + Post: the samples of every channel
  std::vector<TrvkImageChannel> Channels;

  // Header (with its total size) and blocks.
  std::vector<uint8_t> Bytes() const;
  // The value the recording holds for an analog word: range × multiplier × gain ×
  // (word - offset) / 16384, the word clipped to ±16383.
  static double Value(const TrvkImageChannel& Ch, int16_t Word);
};

// The disk file of an image: the format text "[Trvk FORMAT 1.1   ]", then the image.
std::vector<uint8_t> TrvkDiskFile(const std::vector<uint8_t>& image);

// The recording of the COMTRADE set CfgFile (primary values of the first MaxSamples
// samples, each analog channel quantised to words of at most ±16000 at multiplier 1,
// gain 1 and offset 0); false with Error when the set cannot be read.
bool TrvkImageFromComtrade(const std::string& CfgFile, uint32_t Number, size_t MaxSamples, TrvkImage& Image,
                           std::string& Error);

class FtpServer;

// The version-2 recorder's disk for trying it by hand: a temporary folder with
// "A:\\CHIP.INI", served by FTP with the recorder's login while the object lives; the
// recorder then reports a ready flash card. Raises when the server does not start.
class TrvkSimDisk {
public:
  explicit TrvkSimDisk(TrvkSimDevice& Dev);
  // An empty disk served with the login User / Password (the version-3 recorder's card
  // when its module offers no file session).
  TrvkSimDisk(const std::string& User, const std::string& Password);
  ~TrvkSimDisk();
  TrvkSimDisk(const TrvkSimDisk&) = delete;
  TrvkSimDisk& operator=(const TrvkSimDisk&) = delete;
  const std::string& Folder() const { return FFolder; }
  int Port() const;

private:
  std::string FFolder;
  std::unique_ptr<FtpServer> FServer;
};

// The recordings of the COMTRADE sets in Folder (in name order, numbered from 1) put
// into Dev's memory and, with DiskFolder, also as the disk files "B:/RZ_<serial>/
// R01_<number + 100>" below it. Sets that cannot be read are skipped with a line on stderr;
// the number of recordings made.
int SeedTrvkFromFolder(TrvkSimDevice& Dev, const std::string& Folder, const std::string& DiskFolder);

}  // namespace corvanta::sim
