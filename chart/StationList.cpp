#include "StationList.h"

#include "XmlLightFormat.h"

namespace corvanta {

TRecorderObj* TStationObj::FindRecorder(std::string_view AName) const {
  for (const auto& r : Recorders)
    if (XmlSameText(r->Name, AName)) return r.get();
  return nullptr;
}

TRecorderObj* TStationObj::AddRecorder(std::string_view AName) {
  Recorders.push_back(std::make_unique<TRecorderObj>(this, AName));
  return Recorders.back().get();
}

TRecorderObj* TStationObj::FindOrAddRecorder(std::string_view AName) {
  TRecorderObj* r = FindRecorder(AName);
  return r ? r : AddRecorder(AName);
}

TStationObj* TStationList::FindStation(std::string_view Name) const {
  for (const auto& s : FItems)
    if (XmlSameText(s->Name, Name)) return s.get();
  return nullptr;
}

TStationObj* TStationList::AddStation(std::string_view Name) {
  FItems.push_back(std::make_unique<TStationObj>(this, Name));
  return FItems.back().get();
}

TStationObj* TStationList::FindOrAddStation(std::string_view Name) {
  TStationObj* s = FindStation(Name);
  return s ? s : AddStation(Name);
}

TRecorderObj* TStationList::FindRecorder(std::string_view StationName, std::string_view RecorderName) {
  return FindOrAddStation(StationName)->FindOrAddRecorder(RecorderName);
}

}  // namespace corvanta
