// The drivers' half of the command unit: reply setters of TCmdParser and the builders
// of the service definition.

#include <istream>
#include <iterator>
#include <limits>

#include "InputFaults.h"
#include "PublicCommands.h"

namespace corvanta {
namespace {

// The whole stream from its beginning. Replies cross the boundary with a 32-bit
// length, so 2^31 bytes or more are refused.
std::string ReadWholeStream(std::istream& Strm) {
  // A failbit left by an earlier read would make both seeks fail and tellg return -1.
  Strm.clear();
  Strm.seekg(0, std::ios::end);
  const std::streamoff size = Strm.tellg();
  Strm.seekg(0);
  // Widened before the 1 is added, since the maximum of int32_t plus one would overflow. A stream
  // of 2147483647 bytes still passes, one byte more throws.
  if (size >= static_cast<std::streamoff>(std::numeric_limits<int32_t>::max()) + 1)
    throw Exception(OutOfRangeText(ByteCountText(), static_cast<int64_t>(size), 0, std::numeric_limits<int32_t>::max()));
  std::string bytes;
  // The guard also keeps a tellg result of -1 from reaching reserve as a huge unsigned size.
  if (size > 0) bytes.reserve(static_cast<size_t>(size));
  bytes.assign(std::istreambuf_iterator<char>(Strm), std::istreambuf_iterator<char>());
  return bytes;
}

}  // namespace

void TCmdParser::SetOutStr(std::string_view S) { OutStr.assign(S); }

void TCmdParser::SetOutStr(bool Value) { OutStr = Value ? "1" : "0"; }

void TCmdParser::SetOutStr(std::istream& Strm) { OutStr = ReadWholeStream(Strm); }

void TCmdParser::SetOutStr(TXObject& X) { X.SaveToStr(OutStr, true, 0, true); }

void TCmdParser::SetOutStrFromBin(std::istream& Strm) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string bytes = ReadWholeStream(Strm);
  // Two digits per byte, the high half first, so the digits of byte i stand at 2i and 2i + 1. An
  // empty stream gives an empty reply.
  OutStr.resize(bytes.size() * 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Plain char may be signed: byte 0xFF would then be -1, and b >> 4 a negative index into kHex.
    const auto b = static_cast<unsigned char>(bytes[i]);
    OutStr[2 * i] = kHex[b >> 4];
    OutStr[2 * i + 1] = kHex[b & 0x0F];
  }
}

// Appends without looking for an equal caption, so two calls with the same text give two nodes.
TCRV3ServiceDefNode* TCRV3ServiceDef::AddNode(std::string_view NodeCaption) {
  auto* node = ChildAdd<TCRV3ServiceDefNode>();
  node->Caption.assign(NodeCaption);
  return node;
}

TCRV3ContenerDef* TCRV3ServiceDef::AddContener(std::string_view aContenerName, TCRV3ContenerType aType) {
  auto* c = ChildAdd<TCRV3ContenerDef>();
  c->FSetXName(aContenerName);
  c->ContenerType = aType;
  return c;
}

TCRV3StatusItemDef* TCRV3ServiceDef::AddStatusItem(std::string_view aName, std::string_view aCaption,
                                                   TCRV3StatusItemType aStatusItemType) {
  auto* s = ChildAdd<TCRV3StatusItemDef>();
  s->FSetXName(aName);
  s->Caption.assign(aCaption);
  s->StatusItemType = aStatusItemType;
  return s;
}

// The item hangs directly on the definition, not under a node. Service type and caption keep their
// defaults and are written as CMD_TYPE "UNKNOWN" and an empty CAPTION; a caller that needs the
// configuration's name sets CfgName on the returned item.
TCRV3ServiceDefItem* TCRV3ServiceDef::AddWindowCommand(std::string_view ACommandName, TPermission APerm) {
  auto* item = ChildAdd<TCRV3ServiceDefItem>();
  item->FSetCommandName(ACommandName);
  item->Permission = APerm;
  return item;
}

TCRV3ServiceDefItem* TCRV3ServiceDefNode::Add(std::string_view ACommandName, TCRV3ServiceType AServiceType,
                                              std::string_view ACaption, TPermission APerm) {
  auto* item = ChildAdd<TCRV3ServiceDefItem>();
  item->FSetCommandName(ACommandName);
  item->CRV3ServiceType = AServiceType;
  item->Caption.assign(ACaption);
  item->Permission = APerm;
  return item;
}

}  // namespace corvanta
