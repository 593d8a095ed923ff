#pragma once
// The progress of a long save of a recording, and its stop.
#include <cstdint>
#include <functional>

namespace corvanta {

// While one lives, the saves of recordings on its thread (the data file of
// TComtrade::SaveToFile, the CSV export TComtradeEx::SaveToCsv) tell OnStep how many of
// the samples they write are written, a piece at a time: for the progress of a long
// save. OnStep may throw to stop the save; the exception passes out of the save, which
// leaves no file of its own behind and every file it was to replace as it was. Watches
// nest; the innermost is told.
class TSaveWatch {
public:
  using TOnStep = std::function<void(int64_t Done, int64_t Total)>;
  explicit TSaveWatch(TOnStep OnStep);
  ~TSaveWatch();
  TSaveWatch(const TSaveWatch&) = delete;
  TSaveWatch& operator=(const TSaveWatch&) = delete;

private:
  friend void SaveWatchStep(int64_t Done, int64_t Total);
  TOnStep FOnStep;
  TSaveWatch* FOuter;
};

// Tells the innermost watch of this thread, if any, that Done of the Total samples the
// save writes are written.
void SaveWatchStep(int64_t Done, int64_t Total);

}  // namespace corvanta
