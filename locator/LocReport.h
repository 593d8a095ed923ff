#pragma once
#include <string>

#include "LocatorRun.h"

namespace corvanta {

// The text report of a run (UTF-8 inside, lines ended by CR LF): the same text
// goes into the ".LOC" file and at the end of the detailed log.
std::string WriteLocReport(const TLocRun& run);
// Writes the report as code page 1250, replacing the file safely; throws
// ELocOption(-1) when it cannot be written.
void WriteReportFile(const std::string& path, const std::string& report);
// The ".LOC2" result file, written anew; throws ELocOption(-1) on failure.
void WriteLocResults(const TLocRun& run, const std::string& path);

// "yyyy.mmm.dd hh:nn:ss,zzz" with the short month names of the report's language.
std::string ReportTimeText(double dateTime);

// Registers every group the program Ranvel speaks in: the locator's own and the
// recording reader's. It speaks the language it is told (LocatorLanguage).
void InitRanvelTexts();
// A loop's status in words; "" for none (5).
std::string LocLoopStatusText(uint8_t status);
// The language the locator's report speaks: CORVANTA_LANGUAGE when set (the
// fault-location window gives its own), else the built-in one, as its console speaks.
std::string LocatorLanguage();

}  // namespace corvanta
