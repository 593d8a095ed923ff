#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TaggedValue.h"

namespace corvanta {

class TVkbProfile;

// Byte orders: 0 "Intel" (least significant byte first), 1 "Motorola".
constexpr uint8_t boIntel = 0;
constexpr uint8_t boMotorola = 1;
// Value kinds.
constexpr uint8_t vkSTANDARD = 0, vkBOOLEAN = 1, vkSELECT = 2, vkPOINTER = 3;

// Exact words; anything else gives Motorola, resp. STANDARD.
uint8_t StrToByteOrder(std::string_view Text);
uint8_t StrToValueKind(std::string_view Text);

// "00010010" for 0x12; IntToBin joins the ByteCount low bytes, most significant first, with ".".
std::string ByteToBin(uint8_t B);
std::string IntToBin(int64_t V, int ByteCount);

// The devices' own 32-bit float: bits 31..16 a signed mantissa M, bits 15..0 a signed
// exponent E, the value M / 32768 * 2^E.
double DFloatToFloat(uint32_t D);      // NaN when the power overflows
uint32_t FloatToDFloat(double X);      // raises "Blad formatu zmiennej" beyond single range

// One machine data type: converts device memory to values and user texts to values.
class TVkbEngine {
public:
  virtual ~TVkbEngine() = default;

  // Text to value. Never raise: false with Mess set when the text is not a value.
  virtual bool SimplifyBoolValue(const TVkbProfile* Prof, std::string_view InpValue, std::string_view CfgStr,
                                 TValue& Value, std::string& Mess) const;
  virtual bool SimplifySelectValue(const TVkbProfile* Prof, std::string_view InpValue, std::string_view CfgStr,
                                   TValue& Value, std::string& Mess) const;
  virtual bool SimplifyStdValue(const TVkbProfile* Prof, std::string_view InpValue, std::string_view CfgStr,
                                TValue& Value, std::string& Mess) const;
  virtual bool SimplifyPtrValue(const TVkbProfile* Prof, std::string_view InpValue, std::string_view CfgStr,
                                TValue& Value, std::string& Mess) const;
  // Value to text.
  virtual std::string ValToStringBool(const TValue& Value, std::string_view CfgStr) const;
  virtual std::string ValToStringSelect(const TValue& Value, std::string_view CfgStr) const;
  virtual std::string ValToStringStd(const TVkbProfile* Prof, const TValue& Value, std::string_view Format) const;
  virtual std::string TypeName() const { return ""; }
  virtual char TypeSign() const { return ' '; }
  // Memory of Size bytes with the profile's byte order. Writing refuses a value the
  // field cannot hold; a buffer shorter than Size raises.
  virtual void ValToMem(const TVkbProfile& Prof, std::span<uint8_t> Mem, const TValue& Value) const;
  virtual void MemToValue(const TVkbProfile& Prof, std::span<const uint8_t> Mem, TValue& Value) const;
  virtual std::string SelectItemAsString() const;
  virtual bool CheckIfValueEqu(std::string_view A, std::string_view B) const { return A == B; }

  static uint32_t DSwap(uint32_t X);
  static void SetWord(uint8_t ByteOrder, std::span<uint8_t> Mem, uint16_t W);
  static void SetDWord(uint8_t ByteOrder, std::span<uint8_t> Mem, uint32_t D);
  static uint16_t GetWord(uint8_t ByteOrder, std::span<const uint8_t> Mem);
  static uint32_t GetDWord(uint8_t ByteOrder, std::span<const uint8_t> Mem);
  bool IsBoolean() const { return Kind == vkBOOLEAN; }
  bool IsSelect() const { return Kind == vkSELECT; }
  void LoadValueList(std::vector<std::string>& List, std::string_view CfgStr) const;
  void LoadBoolList(std::vector<std::string>& SL_NO, std::vector<std::string>& SL_YES, std::string_view CfgStr) const;
  // Dot format first, then "," as the decimal separator.
  static bool StrToFloatSmart(std::string_view Text, double& X);
  static std::string FloatToDotStr(double X);

  char TypeSignChar = ' ';
  int32_t Size = 0;
  int32_t WordCount = 0;
  uint8_t Kind = vkSTANDARD;
  std::string ValueList;
  bool IsInteger = false;
  bool IsFloat = false;
  int32_t MaxValue = 0;
  int32_t MinValue = 0;

protected:
  // The integer of the value when a field of that many bits and signedness holds it,
  // else the refusal.
  int64_t IntegerInRange(const TValue& Value, int bits, bool signedField) const;
  void CheckSize(size_t available) const;
};

class TVkbByteType : public TVkbEngine {
public:
  TVkbByteType();
  std::string TypeName() const override { return "BYTE"; }
  char TypeSign() const override { return 'B'; }
  void ValToMem(const TVkbProfile& Prof, std::span<uint8_t> Mem, const TValue& Value) const override;
  void MemToValue(const TVkbProfile& Prof, std::span<const uint8_t> Mem, TValue& Value) const override;
};

class TVkbWordType : public TVkbEngine {
public:
  TVkbWordType();
  std::string TypeName() const override { return "WORD"; }
  char TypeSign() const override { return 'W'; }
  void ValToMem(const TVkbProfile& Prof, std::span<uint8_t> Mem, const TValue& Value) const override;
  void MemToValue(const TVkbProfile& Prof, std::span<const uint8_t> Mem, TValue& Value) const override;
};

class TVkbDWordType : public TVkbEngine {
public:
  TVkbDWordType();
  std::string TypeName() const override { return "DWORD"; }
  char TypeSign() const override { return 'D'; }
  void ValToMem(const TVkbProfile& Prof, std::span<uint8_t> Mem, const TValue& Value) const override;
  void MemToValue(const TVkbProfile& Prof, std::span<const uint8_t> Mem, TValue& Value) const override;
};

class TVkbInt16Type : public TVkbEngine {
public:
  TVkbInt16Type();
  std::string TypeName() const override { return "INT16"; }
  char TypeSign() const override { return 'I'; }
  std::string ValToStringStd(const TVkbProfile* Prof, const TValue& Value, std::string_view Format) const override;
  void ValToMem(const TVkbProfile& Prof, std::span<uint8_t> Mem, const TValue& Value) const override;
  void MemToValue(const TVkbProfile& Prof, std::span<const uint8_t> Mem, TValue& Value) const override;
};

class TVkbInt32Type : public TVkbEngine {
public:
  TVkbInt32Type();
  std::string TypeName() const override { return "INT32"; }
  char TypeSign() const override { return 'J'; }
  void ValToMem(const TVkbProfile& Prof, std::span<uint8_t> Mem, const TValue& Value) const override;
  void MemToValue(const TVkbProfile& Prof, std::span<const uint8_t> Mem, TValue& Value) const override;
};

class TVkbUniFloatType : public TVkbEngine {
public:
  TVkbUniFloatType();
  // General format with the profile's Precision digits (15 when 0) and at least
  // Precision + 2 exponent digits.
  std::string ValToStringStd(const TVkbProfile* Prof, const TValue& Value, std::string_view Format) const override;
};

class TVkbFloatType : public TVkbUniFloatType {
public:
  TVkbFloatType();
  std::string TypeName() const override { return "FLOAT"; }
  char TypeSign() const override { return 'F'; }
  void ValToMem(const TVkbProfile& Prof, std::span<uint8_t> Mem, const TValue& Value) const override;
  void MemToValue(const TVkbProfile& Prof, std::span<const uint8_t> Mem, TValue& Value) const override;
};

class TVkbDFloatType : public TVkbUniFloatType {
public:
  TVkbDFloatType();
  std::string TypeName() const override { return "DFLOAT"; }
  char TypeSign() const override { return 'G'; }
  void ValToMem(const TVkbProfile& Prof, std::span<uint8_t> Mem, const TValue& Value) const override;
  void MemToValue(const TVkbProfile& Prof, std::span<const uint8_t> Mem, TValue& Value) const override;
};

// One registered engine class: its names and how to make an engine of it.
struct TVkbEngineClassItem {
  std::string TypeName;
  char TypeSign;
  std::function<std::unique_ptr<TVkbEngine>()> Create;
};

class TVkbEngines {
public:
  template <typename T>
  void RegisterType() {
    T probe;
    FItems.push_back({probe.TypeName(), probe.TypeSign(), [] { return std::make_unique<T>(); }});
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  const TVkbEngineClassItem& Items(int i) const { return FItems.at(static_cast<size_t>(i)); }
  // Exact name; raises "Nie znany typ danych o nazwie :" + Name.
  const TVkbEngineClassItem& FindByTypeName(std::string_view Name) const;
  void Clear() { FItems.clear(); }

private:
  std::vector<TVkbEngineClassItem> FItems;
};

// The process's registry, filled by InitVkBuilderTypes at start-up (read-only after).
TVkbEngines& VkbEngines();
// Registers BYTE, WORD, DWORD, INT16, INT32, FLOAT, DFLOAT (in this order) into a
// fresh registry.
void InitVkBuilderTypes(TVkbEngines& Engines = VkbEngines());

struct TAlias {
  std::string Name;  // upper case
  std::unique_ptr<TVkbEngine> Engine;
  uint8_t Tag = 0;
};

class TAliasList {
public:
  explicit TAliasList(const TVkbEngines& Engines) : FEngines(Engines) {}
  // Names are kept and compared in upper case.
  TAlias* Find(std::string_view Name) const;
  TAlias& Add(std::string_view Name, std::string_view TypeName, std::string_view KindName,
              std::string_view ItemsText, uint8_t Tag);
  int Count() const { return static_cast<int>(FItems.size()); }
  const TAlias& Items(int i) const { return *FItems.at(static_cast<size_t>(i)); }

private:
  const TVkbEngines& FEngines;
  std::vector<std::unique_ptr<TAlias>> FItems;
};

class TVkbProfile {
public:
  explicit TVkbProfile(const TVkbEngines& Engines = VkbEngines());
  // Raises "Nie znany typ danych o nazwie :" + Name when no alias has that name.
  TVkbEngine& FindEngine(std::string_view Name) const;
  void MemToValue(std::string_view TypeName, std::span<const uint8_t> Mem, TValue& Value) const;

  std::string Name;
  TAliasList Aliases;
  std::function<int32_t(std::string_view)> OnGetPtrValue;
  uint8_t ByteOrder = boIntel;
  int32_t Precision = 0;
};

}  // namespace corvanta
