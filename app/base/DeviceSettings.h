#pragma once
// The program settings a device object and its windows decide by. The owner of the devices (the main
// window, as their TTreeHost) reads them from the program settings and gives them on
// each call, so that a device reads no settings of its own and a test gives its own.
#include <cstdint>

namespace corvanta {

struct TDeviceSettings {
  bool ScanFlag = false;        // scans fetch the recordings a device lists
  double ScanTime = 10.0;       // seconds between scans
  bool DeviceMonitor = true;    // the status of a device on line is read every second
  bool ShowStatusFrame = true;  // a connected device shows its status strip
  bool ShowRecord = true;       // a downloaded recording is opened
  bool AckRzkFile = false;      // a downloaded recording is acknowledged to the device
  bool ComtradeMode = false;    // downloaded recordings are written BINARY, else ASCII
  bool ServiceMode = false;     // the service actions of a device are enabled
  int32_t ShowEventCnt = 500;  // events an events window reads at a time
  double MeasureTime = 0.5;    // seconds between a measurement window's readings
  // What a device's caption shows beside its name.
  bool ShowDevType = true;
  bool ShowDevStr = false;
  bool ShowDevPath = false;
};

}  // namespace corvanta
