#pragma once
// Resampling page of the recording editor without widgets: the rows of the
// sample-rate list and the check of a new sampling frequency.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ComtradeEx.h"

namespace corvanta {

// Number, frequency, sample count and duration of each segment; with more than one
// segment a last row "S." holds the totals.
using TRateRow = std::array<std::string, 4>;
std::vector<TRateRow> RateListRows(const TRateList& rates, char decimalSep);

// The largest segment frequency, as the new-frequency edit first shows it.
double LargestFrequency(const TRateList& rates);

enum class TNewFreqCheck { Ok, NotANumber, TooLarge };
// Reads text (user's decimal separator) as a new sampling frequency of c. NotANumber
// for a text that does not parse and for a value that is not a finite number above
// zero; TooLarge when the resampled recording would exceed the model's sample numbers
// or availableBytes of memory.
TNewFreqCheck CheckNewFrequency(const TComtradeEx& c, const std::string& text, char decimalSep,
                                uint64_t availableBytes, double& freq);
// Samples the recording would have at freq (the resampler's own count).
double ResampledCount(const TRateList& rates, double freq);
// Memory that resampling c to count samples takes: the new channel buffers, the
// resampler's work buffer and the time arrays.
double ResampleBytes(const TComtradeEx& c, double count);
// Memory the system can still give the program.
uint64_t AvailableMemory();

}  // namespace corvanta
