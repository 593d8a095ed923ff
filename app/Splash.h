#pragma once
// The window shown while the program starts: its name and version, no frame.
#include <QWidget>

namespace corvanta {

class TSplash : public QWidget {
public:
  explicit TSplash(QWidget* Parent = nullptr);
};

// The program's version text.
inline constexpr const char* kProgramVersion = "3.0";

}  // namespace corvanta
