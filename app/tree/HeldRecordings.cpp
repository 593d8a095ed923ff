/*
 * Looks recordings up in the last list stored for their container, and pairs a noted deletion with
 * at most one later arrival.
 */
#include "HeldRecordings.h"

namespace corvanta {

void THeldRecordings::Listed(const std::string& Contener, std::vector<TItem> Items) {
  for (TItem& item : Items) {
    // Cuts the last extension only: "a.b.wav" becomes "a.b", while ".wav" keeps its leading dot.
    const size_t dot = item.Local.rfind('.');
    if (dot != std::string::npos && dot > 0) item.Local.resize(dot);
  }
  FListed[Contener] = std::move(Items);
}

std::string THeldRecordings::Holding(const std::string& Contener, const std::string& Remote,
                                     const std::string& Name) const {
  const auto listed = FListed.find(Contener);
  if (listed == FListed.end()) return {};
  // Name counts only while Remote is empty; a given Remote that is not listed finds nothing.
  for (const TItem& item : listed->second)
    if (Remote.empty() ? !Name.empty() && item.Local == Name : item.Remote == Remote) return item.Remote;
  return {};
}

void THeldRecordings::Deleted(const std::string& Contener, const std::string& Remote) {
  if (!Remote.empty()) FDeleted.insert({Contener, Remote});
}

bool THeldRecordings::CameBack(const std::string& Contener, const std::string& Remote) {
  return FDeleted.erase({Contener, Remote}) > 0;
}

}  // namespace corvanta
