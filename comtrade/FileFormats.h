#pragma once
// The start-up of the recording formats: every recording file format and COMTRADE
// data-file parser of the system is registered from one table (FileFormats.cpp), in
// the order detection tries them.

namespace corvanta {

// COMTRADE alone: its data files BINARY and ASCII, and the COMTRADE format at the
// head of the format list (also when the recorders' formats were registered first),
// with the start-up of the units they stand on.
void InitComtradeSubsystem();

// Appends the recorders' own file formats, in detection order, and their raw data
// parsers.
void InitRecorderFormats();

// The whole recording start-up of a program that opens any recording: the recorder
// formats, COMTRADE at the head of the list, then the extended channel classes in
// place of the model's own.
void InitRecordingSubsystem();

}  // namespace corvanta
