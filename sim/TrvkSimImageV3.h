#pragma once
// Recording images of the simulated version-3 recorder: a 184-byte header, one block per
// channel (a 132-byte channel header and its samples) and an 8-byte tail, big-endian as
// the recorder keeps them; and the card file of an image, with its text header.

#include <cstdint>
#include <string>
#include <vector>

namespace corvanta::sim {

struct TrvkV3Channel {
  bool Analog = true;
  uint16_t Number = 0;  // binary: 256 × card + input
  std::string Name, Descr, UnitSec, UnitPri;  // code page 1250; cut to 6, 64, 6 and 6 bytes
  uint32_t Flags = 1;                         // bit 7: DC channel
  float Range = 100, Multip = 1, Factor = 1, SecLow = 0, SecHigh = 0, PriLow = 0, PriHigh = 0;
  int16_t Offset = 0;          // half counts
  std::vector<int16_t> Words;  // analog: one per sample
  std::vector<bool> Bits;      // binary: one per sample
};

struct TrvkV3Image {
  uint32_t Number = 1, Serial = 4321, Pre = 100, Post = 300, Rate = 1000;
  uint16_t Year = 2024;
  uint8_t Month = 5, Day = 6, Hour = 7, Minute = 8, Second = 9;
  uint16_t MilliSecond = 250;
  uint16_t Cause = 3;
  uint32_t Param = 0;
  std::string Station = "Stacja EV";
  std::vector<TrvkV3Channel> Channels;

  std::vector<uint8_t> Bytes() const;
  // The value the recording holds for an analog word of a channel that is neither DC
  // nor offset: range × multiplier × factor × word (clipped to ±16383) / 16384.
  static double Value(const TrvkV3Channel& Ch, int16_t Word);
};

// The card file of an image: "[Trvk FORMAT 1.3S  ]", then the image.
std::vector<uint8_t> TrvkV3CardFile(const std::vector<uint8_t>& image);

// The recording of the COMTRADE set CfgFile (the first MaxSamples samples, each analog
// channel quantised to words of at most ±16000 at multiplier and factor 1); false with
// Error when the set cannot be read.
bool TrvkV3ImageFromComtrade(const std::string& CfgFile, uint32_t Number, size_t MaxSamples, TrvkV3Image& Image,
                             std::string& Error);

class TrvkEvSimDevice;

// The recordings of the COMTRADE sets in Folder (in name order, numbered from 1) put
// into Dev's memory while it has room, and each also on Dev's card as
// "B:\\RZ_<serial>\\T01_<number + 100>.TVK" (a card in order) and, with FtpFolder, as the
// file "B:/RZ_<serial>/R01_<number + 100>.TVK" below it (the card as FTP serves it).
// Dev's measurements get values a measurement window can show. Sets that cannot be
// read are skipped with a line on stderr; the number of memory recordings made.
int SeedTrvkEvFromFolder(TrvkEvSimDevice& Dev, const std::string& Folder, const std::string& FtpFolder = "");

}  // namespace corvanta::sim
