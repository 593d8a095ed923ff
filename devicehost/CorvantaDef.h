#pragma once
// The device state that the device objects fill from a device's status answer: its
// parameters by name, and the two flags every device reports, each with its validity.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

class TDeviceStateObject;

struct TParam {
  std::string Name;
  std::string Value;
};

// A value read from text, valid only when the text could be read.
class TValidObj {
public:
  explicit TValidObj(TDeviceStateObject* AOwner) : Owner(AOwner) {}
  virtual ~TValidObj() = default;
  virtual void SetFromText(std::string_view Text) = 0;

  TDeviceStateObject* Owner;
  bool Valid = false;
};

class TValidBool : public TValidObj {
public:
  using TValidObj::TValidObj;
  // Valid when Text is a number (non-zero is true) or "true"/"false" in any letter case.
  void SetFromText(std::string_view Text) override;

  bool Value = false;
};

class TDeviceStateObject {
public:
  TDeviceStateObject();

  // Appends the parameter (a repeated name is appended again; lookups find the first).
  void AddParam(std::string_view Name, std::string_view Value);
  bool GetValue(std::string_view Name, std::string& Value) const;
  bool GetBoolValue(std::string_view Name, bool& B) const;
  // No parameters, and every registered value invalid (values stay).
  void Clear();
  size_t ParamCount() const { return FParams.size(); }

private:
  TValidBool& Register(std::unique_ptr<TValidBool> V);

  // Before the two flags: they are made into this list.
  std::vector<TParam> FParams;
  std::vector<std::unique_ptr<TValidObj>> FValids;

public:
  TValidBool& Failure;
  TValidBool& PickUp;
};

}  // namespace corvanta
