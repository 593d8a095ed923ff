#include "CorvantaDef.h"

#include <charconv>

#include <cctype>

namespace corvanta {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

bool BoolFromText(std::string_view Text, bool& B) {
  if (EqualNoCase(Text, "true")) return B = true, true;
  if (EqualNoCase(Text, "false")) return B = false, true;
  if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
  long long n = 0;
  const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), n);
  if (Text.empty() || ec != std::errc() || end != Text.data() + Text.size()) return false;
  B = n != 0;
  return true;
}

void TValidBool::SetFromText(std::string_view Text) {
  bool b = false;
  Valid = BoolFromText(Text, b);
  if (Valid) Value = b;
}

TDeviceStateObject::TDeviceStateObject()
    : Failure(Register(std::make_unique<TValidBool>(this))), PickUp(Register(std::make_unique<TValidBool>(this))) {}

TValidBool& TDeviceStateObject::Register(std::unique_ptr<TValidBool> V) {
  TValidBool& ref = *V;
  FValids.push_back(std::move(V));
  return ref;
}

void TDeviceStateObject::AddParam(std::string_view Name, std::string_view Value) {
  FParams.push_back({std::string(Name), std::string(Value)});
  if (Name == "FAILURE") Failure.SetFromText(Value);
  else if (Name == "PICK_UP") PickUp.SetFromText(Value);
}

bool TDeviceStateObject::GetValue(std::string_view Name, std::string& Value) const {
  for (const TParam& p : FParams)
    if (p.Name == Name) {
      Value = p.Value;
      return true;
    }
  return false;
}

bool TDeviceStateObject::GetBoolValue(std::string_view Name, bool& B) const {
  std::string v;
  return GetValue(Name, v) && BoolFromText(v, B);
}

void TDeviceStateObject::Clear() {
  FParams.clear();
  for (auto& v : FValids) v->Valid = false;
}

}  // namespace corvanta
