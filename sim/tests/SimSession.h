#pragma once
// A file session opened on a simulated device, and a whole file read through it, as the
// tests of the device models use them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimDevice.h"

namespace corvanta::sim {

inline uint32_t OpenTestSession(SimDevice& d) {
  uint32_t s = 0;
  EXPECT_EQ(d.OpenSession("test", s), stOk);
  return s;
}

// The file's bytes, or "<none>" when it cannot be opened.
inline std::string ReadAll(SimDevice& d, uint32_t s, const std::string& name) {
  uint8_t nr = 0;
  if (d.OpenFile(s, name, 'R', nr) != stOk) return "<none>";
  std::vector<uint8_t> out;
  EXPECT_EQ(d.ReadFile(s, nr, 100000, out), stOk);
  d.CloseFile(s, nr);
  return std::string(out.begin(), out.end());
}

}  // namespace corvanta::sim
