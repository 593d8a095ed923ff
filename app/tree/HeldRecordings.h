#pragma once
// What a device held at its last list of each container, and the recordings the user
// deleted from the file list while the device still held them. The scan fetches what the
// file list does not hold, so such a recording comes back: the delete's question says so
// beforehand, and the pane when it has come back.

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace corvanta {

class THeldRecordings {
public:
  struct TItem {
    std::string Remote;  // the device's name of the recording
    std::string Local;   // its standard name, without extension (empty: none given)
  };
  // The device's list of Contener now: its main list, not an archive day's.
  void Listed(const std::string& Contener, std::vector<TItem> Items);
  // The device's name of the recording stored as Name (file name without extension) in
  // Contener, when its last list holds it: by Remote, the name it was downloaded under
  // (empty: not known), else by its standard name. Empty when the device holds none.
  std::string Holding(const std::string& Contener, const std::string& Remote, const std::string& Name) const;
  // The user deleted the recording the device holds as Remote.
  void Deleted(const std::string& Contener, const std::string& Remote);
  // A download of Remote arrived: true, once, when the user had deleted it before.
  bool CameBack(const std::string& Contener, const std::string& Remote);

private:
  std::map<std::string, std::vector<TItem>> FListed;
  std::set<std::pair<std::string, std::string>> FDeleted;
};

}  // namespace corvanta
