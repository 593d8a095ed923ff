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

// "yyyy.mmm.dd hh:nn:ss,zzz" with the program's own short month names.
std::string ReportTimeText(double dateTime);

}  // namespace corvanta
