#pragma once
// Export of the selected plots' signals over a time slice into a semicolon-separated
// table (code page 1250, CR LF), one row per 20 ms step.
#include <string>
#include <vector>

#include "ChartTypes.h"

namespace corvanta {

class TChartCore;
class TSignal;

// The signals of every selected plot, plots in list order, signals in plot order.
void CollectSelectedSignals(TChartCore& Chart, std::vector<TSignal*>& List);

// Writes the file; false with ErrorText (and no file) when no signal is selected or no
// sample lies in the slice. A file that cannot be written raises EFileError.
bool ExportSelectedSignals(TChartCore& Chart, const std::string& FileName, std::string& ErrorText,
                           TChartTime StartTime, TChartTime EndTime);

// The file's text (UTF-8) as ExportSelectedSignals writes it.
bool BuildSelectedSignalsTable(TChartCore& Chart, std::string& Text, std::string& ErrorText, TChartTime StartTime,
                               TChartTime EndTime);

}  // namespace corvanta
