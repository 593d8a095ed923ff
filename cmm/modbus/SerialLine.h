#pragma once
// A serial line on a non-blocking descriptor: settings, writing a whole frame, reading
// what has arrived, waiting for bytes with poll, discarding both queues.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace corvanta {

enum class TParity : uint8_t { None = 0, Even = 1, Odd = 2 };

namespace serial {

using TClock = std::chrono::steady_clock;

// Opens a serial device for reading and writing, non-blocking, not as the controlling
// terminal; -1 when it cannot be opened or is no terminal.
int Open(const std::string& Path);
void Close(int Fd);

// Raw binary line: the rate (any positive value; rates without a standard constant use
// the arbitrary-rate interface), 8 or 7 data bits, parity, one stop bit, no flow
// control; reads return at once. False when the line refuses the settings.
bool Configure(int Fd, int Rate, int DataBits, TParity Parity);
// The output rate the line reports; 0 when unknown.
int ReadRate(int Fd);

// Writes all n bytes, waiting for room until Deadline; the bytes written, n on success.
size_t WriteAll(int Fd, const uint8_t* Data, size_t n, TClock::time_point Deadline);
// Reads what has arrived, at most n bytes; 0 when nothing (or the line failed).
size_t ReadSome(int Fd, uint8_t* Data, size_t n);
// Waits until bytes can be read or the time is up; true when bytes are there.
bool WaitReadable(int Fd, TClock::time_point Deadline);
// Discards both queues.
void Purge(int Fd);

}  // namespace serial
}  // namespace corvanta
