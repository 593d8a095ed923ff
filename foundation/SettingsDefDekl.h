#pragma once
#include <cstdint>
#include <string_view>

namespace corvanta {

// The raw forms in which devices keep setting values (a setting's STT_TYPE word).
enum TSettDefType : uint8_t {
  ppPARENT, ppWBOOL, ppBYTE, ppINT, ppWORD, ppLONG, ppDWORD, ppBITBYTE, ppBITWORD, ppBITDWORD, ppSTR,
  ppFLOAT, ppDFLOAT, ppSELECT, ppIP, ppPROCENT, ppDATETIME, pp1_15, ppHIDDEN, ppBBOOL, ppBSELECT
};
constexpr int SettDefTypeCount = 21;

// Indexed by TSettDefType: the STT_TYPE word, the engine type name ("" for none) and
// the size in bytes.
extern const std::string_view DefSettingTypeName[SettDefTypeCount];
extern const std::string_view VkbTypeNameTab[SettDefTypeCount];
extern const int32_t DefSettingTypeSize[SettDefTypeCount];

// The bit types.
constexpr bool SttBitOfVar(TSettDefType t) { return t == ppBITBYTE || t == ppBITWORD || t == ppBITDWORD; }

// Exact, case-sensitive word; raises "Zła nazwa typu nastawy" for an unknown one.
TSettDefType GetSettingDefType(std::string_view Name);

}  // namespace corvanta
