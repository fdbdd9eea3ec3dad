// Text forms of the managed numeric primitives in the invariant culture, written and read the way
// the module's platform profile does: ToString with the default, standard ("D3", "F2", "N0", "E",
// "G", "X", "P", "R", "C") and custom ("0.00", "#,##0", "0.#;(0.#);zero") format strings, and the
// grammar of Parse/TryParse. Text is UTF-8 here; the managed bindings convert at their boundary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

// value.ToString(format); an empty format is the plain ToString(). A standard specifier the type
// does not support (such as "D" for a Double) raises the managed FormatException.
std::string FormatNumber(int8_t value, std::string_view format = {});
std::string FormatNumber(uint8_t value, std::string_view format = {});
std::string FormatNumber(int16_t value, std::string_view format = {});
std::string FormatNumber(uint16_t value, std::string_view format = {});
std::string FormatNumber(int32_t value, std::string_view format = {});
std::string FormatNumber(uint32_t value, std::string_view format = {});
std::string FormatNumber(int64_t value, std::string_view format = {});
std::string FormatNumber(uint64_t value, std::string_view format = {});
std::string FormatNumber(float value, std::string_view format = {});
std::string FormatNumber(double value, std::string_view format = {});

// The outcome of Parse: kFormat is the platform's FormatException, kOverflow its
// OverflowException. The output is written only on kOk.
enum class ParseStatus { kOk, kFormat, kOverflow };

// T.Parse(text) with the default number styles: integers take white space and a leading sign;
// Single and Double also take a decimal point, thousands separators after the first digit, an
// exponent, and the symbols "NaN", "Infinity" and "-Infinity".
ParseStatus ParseNumber(std::string_view text, int8_t* out);
ParseStatus ParseNumber(std::string_view text, uint8_t* out);
ParseStatus ParseNumber(std::string_view text, int16_t* out);
ParseStatus ParseNumber(std::string_view text, uint16_t* out);
ParseStatus ParseNumber(std::string_view text, int32_t* out);
ParseStatus ParseNumber(std::string_view text, uint32_t* out);
ParseStatus ParseNumber(std::string_view text, int64_t* out);
ParseStatus ParseNumber(std::string_view text, uint64_t* out);
ParseStatus ParseNumber(std::string_view text, float* out);
ParseStatus ParseNumber(std::string_view text, double* out);

}  // namespace rt
