/*
 * Looks up stations by name, and recorders by name within a station, and adds either on request.
 * The FindOrAdd forms search first and append only on a miss, so names added through them stay
 * unique whatever their letter case; the plain Add forms append without looking. Items are held
 * through unique_ptr, so a returned pointer stays valid while its list grows.
 */
#include "StationList.h"

#include "XmlLightFormat.h"

namespace corvanta {

namespace {
// The first item of the list with that name, letter case ignored.
template <class T>
T* FindNamed(const std::vector<std::unique_ptr<T>>& list, std::string_view name) {
  for (const auto& item : list)
    if (XmlSameText(item->Name, name)) return item.get();
  return nullptr;
}
}  // namespace

TRecorderObj* TStationObj::FindRecorder(std::string_view AName) const { return FindNamed(Recorders, AName); }

TRecorderObj* TStationObj::AddRecorder(std::string_view AName) {
  // The recorder keeps a bare pointer to this station, so the station must not move while it has
  // recorders.
  Recorders.push_back(std::make_unique<TRecorderObj>(this, AName));
  return Recorders.back().get();
}

TRecorderObj* TStationObj::FindOrAddRecorder(std::string_view AName) {
  TRecorderObj* r = FindRecorder(AName);
  return r ? r : AddRecorder(AName);
}

TStationObj* TStationList::FindStation(std::string_view Name) const { return FindNamed(FItems, Name); }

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
