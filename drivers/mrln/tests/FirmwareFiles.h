#pragma once
// Firmware files of a simulated release, packages, and a real FTP server on 127.0.0.1,
// shared by the firmware tests.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "FtpServer.h"
#include "MrlnFirmware.h"
// A temporary folder, removed with its content.
#include "TempFolder.h"

extern char** environ;

namespace corvanta::testing_mrln {

namespace fs = std::filesystem;

inline std::string Pad16(std::string s) {
  s.resize(16, ' ');
  return s;
}

// A binary image whose 48-byte version header stands at byte At.
inline std::string BinFile(size_t At, const std::string& Date, const std::string& Time, const std::string& Ver,
                    const std::string& Rev, std::vector<std::string> Info = {}) {
  std::string s(At, '\x01');
  s += Pad16("Date : " + Date) + Pad16("Time : " + Time) + Pad16("Ver." + Ver + " Rev." + Rev);
  if (!Info.empty()) {
    s += std::string(16, '*');
    for (const std::string& line : Info) s += Pad16(line);
    s += std::string(16, '*');
  }
  s += std::string(40, '\x02');
  return s;
}

inline std::string ExeFile(const std::string& Stamp) { return std::string(100, 'x') + "VERSION_INFO [" + Stamp + "]" + "tail"; }

inline std::string DateText(TDateTime t) {
  const TDateTimeParts p = DecodeDateTime(t);
  char b[32];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second);
  return b;
}

// The module files of one firmware release, by package entry name.
inline std::map<std::string, std::string> Release(const std::string& MainRev) {
  return {
      {"Boot.bin", BinFile(16, "09.01.15", "12.00.05", "001", "002", {"Boot loader"})},
      {"xlx_main.bin", BinFile(0, "09.02.01", "08.30.00", "002", "001")},
      {"Main.bin", BinFile(32, "09.03.10", "10.00.00", "003", MainRev, {"Main *program*"})},
      {"DSP_PRG", BinFile(0, "09.01.20", "11.11.11", "001", "010")},
      {"DSP_ALG1", BinFile(0, "09.01.21", "11.11.12", "001", "011")},
      {"rstac.exe", ExeFile("3.014 Date:Jan 15 2009 Time:12:00:05 'test build'")},
      {"xlx_beck.bin", BinFile(0, "09.01.22", "11.11.13", "001", "012")},
  };
}

// The version lines of a release, as "ver.inf" lists them.
inline std::string VerInf(const std::map<std::string, std::string>& files, int PacketRev) {
  std::string text;
  TVerInfo packet;
  packet.InitFromStr("*PACKET*    :  1." + std::string(PacketRev < 10 ? "00" : "0") + std::to_string(PacketRev) +
                     "  2009.03.10 10:00:00 [release]");
  text += packet.ToText() + "\r\n";
  for (const TDownloadItem& row : DownLoadFileTab) {
    if (!*row.InfFName || &row == &DownLoadFileTab[0]) continue;
    if (row.NoLoad) {  // a module without a file has no version here
      text += "\r\n";
      continue;
    }
    TVerInfo v;
    v.GetFileVer(files.at(row.LocalName), row.FrFType);
    v.Name = row.InfFName;
    text += v.ToText() + "\r\n";
  }
  return text;
}

inline void WritePackage(const std::string& file, const std::map<std::string, std::string>& entries) {
  std::vector<TPackageEntry> list;
  for (const auto& [name, data] : entries) list.push_back({name, data, 0});
  WriteFirmwarePackage(file, list);
}

// Entry names and bytes of a zip archive, read with libzip directly.
inline std::map<std::string, std::string> ZipEntries(const std::string& file) {
  std::map<std::string, std::string> out;
  int err = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &err);
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    out[st.name] = data;
  }
  zip_discard(z);
  return out;
}


// The recorders' FTP service of the simulators, on 127.0.0.1 with the device's login.
using ::corvanta::sim::FtpServer;

}  // namespace corvanta::testing_mrln
