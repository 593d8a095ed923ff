#pragma once
// Stations and the recorders at each, as the recording viewer collects them. Names
// are compared without regard to case (capitals of the code page, Polish letters too).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

class TStationList;
class TStationObj;

class TRecorderObj {
public:
  TRecorderObj(TStationObj* AStation, std::string_view AName) : Station(AStation), Name(AName) {}
  TStationObj* Station;
  std::string Name;
};

using TRecorderList = std::vector<std::unique_ptr<TRecorderObj>>;

class TStationObj {
public:
  TStationObj(TStationList* AList, std::string_view AName) : List(AList), Name(AName) {}
  TRecorderObj* FindRecorder(std::string_view AName) const;
  TRecorderObj* AddRecorder(std::string_view AName);
  TRecorderObj* FindOrAddRecorder(std::string_view AName);

  TStationList* List;
  std::string Name;
  TRecorderList Recorders;
};

class TStationList {
public:
  TStationObj* FindStation(std::string_view Name) const;
  TStationObj* AddStation(std::string_view Name);
  TStationObj* FindOrAddStation(std::string_view Name);
  // The recorder of that station, both added when missing; never nullptr.
  TRecorderObj* FindRecorder(std::string_view StationName, std::string_view RecorderName);
  size_t Count() const { return FItems.size(); }
  TStationObj* GetItem(size_t Index) const { return FItems.at(Index).get(); }

private:
  std::vector<std::unique_ptr<TStationObj>> FItems;
};

}  // namespace corvanta
