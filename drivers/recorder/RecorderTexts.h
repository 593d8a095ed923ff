#pragma once
// The texts of a recorder driver's device logic: the language group "ThreadUnit". Each
// driver names its own table of keys and built-in Polish texts at start-up; the shared
// recorder code looks its captions and log lines up by key, so each driver shows its own
// wording.

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace corvanta {

constexpr std::string_view ThreadUnitGroup = "ThreadUnit";

struct TTextItem {
  std::string_view Key;
  std::string_view Text;
};

// The status captions of the disk, the clock's synchronisation and the time receiver,
// worded alike by both recorders; each driver's table takes them in its place.
inline constexpr TTextItem RecorderStatusTexts[] = {
    {"KEY_DISK_SIZE", "Rozmiar dysku"},
    {"KEY_FREE_SPACE", "Wolne miejsce na dysku"},
    {"KEY_DISK_PERCENT_FREE", "Procent wolnego miejsca"},
    {"KEY_ENABLED", "Załączony"},
    {"KEY_ENABLED_YES", "TAK"},
    {"KEY_ENABLED_NO", "NIE"},
    {"KEY_SNTP_INSTANCE", "Używany serwer SNTP"},
    {"KEY_SNTP_REC_COUNTER", "Ilość odebranych ramek SNTP"},
    {"KEY_LATEST_NTP_SYN", "Ostatnia synchronizacja czasu"},
    {"KEY_GPSSTAT_FRAMES", "Status ramek z czasem"},
    {"KEY_GPSSTAT_IMPULSES", "Status impulsów synchronizujących"},
    {"KEY_GPS_LATEST_FRAME", "Czas ostatniej poprawnej ramki"},
    {"KEY_GPS_TIME_FRAMES_CNT", "Ilość odebranych ramek czasu"},
    {"KEY_GPS_SYN_CNT", "Ilość odebranych impulsów synchronizacji"},
    {"KEY_SIGNAL_QUALITY", "Jakość sygnału"},
    {"KEY_SATELLITES_VISIBLE", "Ilość widzianych satelitów"},
};

// One table of Parts, in order.
template <size_t... N>
constexpr std::array<TTextItem, (N + ...)> JoinTexts(const TTextItem (&... Parts)[N]) {
  std::array<TTextItem, (N + ...)> out{};
  auto at = out.begin();
  ((at = std::copy(std::begin(Parts), std::end(Parts), at)), ...);
  return out;
}

// Makes Table the driver's texts and registers the group with them, in table order
// (once per dictionary).
void InitThreadUnitTexts(std::span<const TTextItem> Table);
// The current text of a key of the group ("!!Not found in dictionary:..." when missing);
// the group is registered from the driver's table when a dictionary lacks it.
std::string ThreadText(std::string_view Key);

}  // namespace corvanta
