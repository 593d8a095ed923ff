#pragma once
// What the reader tests of the protocol share: files of the test data, the head of a
// saved document, and a node saved as its reply text.

#include <fstream>
#include <sstream>
#include <string>

#include "XmlNode.h"

namespace corvanta::prototest {

// The bytes of a file; empty when it cannot be read.
inline std::string ReadFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A document as a reply carries it: the byte-order mark and the UTF-8 header line first.
inline std::string Doc(const std::string& body) {
  return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n" + body;
}

inline std::string Saved(TLhXMLNode& node) {
  std::string s;
  node.SaveToStr(s, true, 0, true);
  return s;
}

}  // namespace corvanta::prototest
