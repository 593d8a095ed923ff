/*
 * Describes the raw setting types in three parallel tables and finds a type by its word. Rows
 * follow the order of TSettDefType: ppINT is 3, and row 3 holds "ppINT", "INT16" and 2.
 */
#include "SettingsDefDekl.h"

#include "Exception.h"

namespace corvanta {

const std::string_view DefSettingTypeName[SettDefTypeCount] = {
    "ppPARENT", "ppWBOOL",  "ppBYTE",   "ppINT",      "ppWORD",   "ppLONG",   "ppDWORD",
    "ppBITBYTE", "ppBITWORD", "ppBITDWORD", "ppSTR",   "ppFLOAT",  "ppDFLOAT", "ppSELECT",
    "ppIP",     "ppPROCENT", "ppDATETIME", "pp1_15",  "ppHIDDEN", "ppBBOOL",  "ppBSELECT"};

const std::string_view VkbTypeNameTab[SettDefTypeCount] = {
    "",      "WORD",  "BYTE",  "INT16", "WORD",  "INT32", "DWORD", "BYTE",  "WORD",  "DWORD", "BYTE",
    "FLOAT", "DFLOAT", "INT16", "DWORD", "INT16", "BYTE",  "INT16", "BYTE",  "BYTE",  "BYTE"};

// Settings reports advance their address by half of this: 4 gives 2, while 1 and 0 give 0.
const int32_t DefSettingTypeSize[SettDefTypeCount] = {0, 2, 1, 2, 2, 4, 4, 0, 0, 0, 0,
                                                      4, 4, 2, 4, 2, 12, 2, 1, 1, 1};

TSettDefType GetSettingDefType(std::string_view Name) {
  for (int i = 0; i < SettDefTypeCount; ++i)
    if (DefSettingTypeName[i] == Name) return static_cast<TSettDefType>(i);
  throw Exception("Zła nazwa typu nastawy");
}

}  // namespace corvanta
