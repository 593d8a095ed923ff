#pragma once
#include <string>

namespace corvanta::sim {

// A pseudo-terminal whose line stands for a serial port: the device side serves the
// master, a module opens Path. One descriptor of the line stays open here, so the
// master does not hang up while the module has the line closed.
class SimPty {
public:
  SimPty();  // throws std::runtime_error when no pseudo-terminal can be made
  ~SimPty();
  SimPty(const SimPty&) = delete;
  SimPty& operator=(const SimPty&) = delete;

  const std::string& Path() const { return FPath; }
  // The master; the caller owns it from then on (ServeStream takes it).
  int TakeMaster();

private:
  int FMaster = -1;
  int FKeep = -1;
  std::string FPath;
};

}  // namespace corvanta::sim
