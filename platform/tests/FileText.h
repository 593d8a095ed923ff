#pragma once
// Whole files as bytes for tests: read (empty when the file cannot be read) and written.

#include <fstream>
#include <sstream>
#include <string>

namespace corvanta::testfiles {

inline std::string ReadText(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const std::string& File, const std::string& Bytes) {
  std::ofstream(File, std::ios::binary) << Bytes;
}

}  // namespace corvanta::testfiles
