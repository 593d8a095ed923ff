#pragma once
// What is wrong with a piece of input, said in the user's language: one text per kind
// of fault (a list short of fields, a text that is no number, a value out of its range,
// a division by zero), each naming the input and what it needs, where a bare runtime
// message ("List index out of bounds (4)") would tell the user nothing of the input.
// The callers raise the texts as their own errors, after their own prefixes.
//
//   throw Exception(TooFewText(DfpText("KEY_CFG_ANALOG_LINE"), TListItems::Fields, 4, 13));
//   -> "linia kanału analogowego: za mało pól (jest 4, potrzeba 13)"
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvanta {

// What a list is short of.
enum class TListItems { Fields, Lines, Parameters, Items };

// The language group "InputFaults"; each text below registers it too, so that it is
// worded where no program set it up (the locator, a tool, a test).
void InitInputFaults();

// "<where>: too few fields (has 4, needs 13)"; without Where, the list is not named.
std::string TooFewText(std::string_view Where, TListItems Items, size_t Has, size_t Needs);
// "<where>: '<text>' is not an integer" / "... is not a number". A text of more than 64
// characters is quoted by its start and its length.
std::string NotIntegerText(std::string_view Text, std::string_view Where = {});
std::string NotNumberText(std::string_view Text, std::string_view Where = {});
// "<where>: '<text>' is not a Boolean value (true, false or a number)".
std::string NotBooleanText(std::string_view Text, std::string_view Where = {});
// "<where>: '<text>' is not a time" / "... is not a date and time".
std::string NotTimeText(std::string_view Text, std::string_view Where = {});
std::string NotDateTimeText(std::string_view Text, std::string_view Where = {});
// "<what>: <value> is out of range <min>..<max>".
std::string OutOfRangeText(std::string_view What, std::string_view Value, std::string_view Min,
                           std::string_view Max);
std::string OutOfRangeText(std::string_view What, int64_t Value, int64_t Min, int64_t Max);
// The quantity a size limit is on: "number of bytes".
std::string ByteCountText();
// "<what>: division by zero".
std::string DivisionByZeroText(std::string_view What);

// Text in single quotes, a long one cut: "'<64 characters>...' (length 1000)".
std::string QuotedInput(std::string_view Text);

}  // namespace corvanta
