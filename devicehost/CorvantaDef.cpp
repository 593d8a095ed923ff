/*
 * Keeps a status answer's parameters as text in order of arrival and, as each is added, also reads
 * the two flags from theirs, so flags are tested without a search while other names are looked up.
 */
#include "CorvantaDef.h"

#include "ReplyDocument.h"

namespace corvanta {

void TValidBool::SetFromText(std::string_view Text) {
  bool b = false;
  Valid = TryAttrToBool(Text, b);
  // Unreadable text leaves the earlier Value standing, so Valid has to be checked first.
  if (Valid) Value = b;
}

TDeviceStateObject::TDeviceStateObject()
    : Failure(Register(std::make_unique<TValidBool>(this))), PickUp(Register(std::make_unique<TValidBool>(this))) {}

TValidBool& TDeviceStateObject::Register(std::unique_ptr<TValidBool> V) {
  TValidBool& ref = *V;
  // Growing the vector moves the pointers, not the flags they own, so ref stays good.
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
  // False covers both a missing name and a text that does not read.
  return GetValue(Name, v) && TryAttrToBool(v, B);
}

void TDeviceStateObject::Clear() {
  FParams.clear();
  for (auto& v : FValids) v->Valid = false;
}

}  // namespace corvanta
