// The request's parameters: the ordered list of name=value pieces that every
// command reads by position, and the readings a command makes of them
// (item, value, integer, real, date-time, flag, yes-word).
//
// Names are never looked at: a handheld sends its arguments in a fixed order
// and the commands take them by position, counting from 1.
//
// Plain value type; not thread-safe, lives for one request.
#ifndef VARLO_COMMAND_PARAMETER_LIST_H_
#define VARLO_COMMAND_PARAMETER_LIST_H_

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varlo::command {

// A moment in local time, as the devices send it (no time zone).
using DateTime = std::chrono::local_time<std::chrono::milliseconds>;

// A parameter that is missing or cannot be converted. The request frame turns
// it into the default answer like any other failure of a command.
class ParameterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How texts are read as numbers and moments. The process formats: decimal
// comma, "dd/MM/yyyy" and "HH:mm:ss".
struct ReadingFormats {
  char decimal_separator = ',';
};

class ParameterList {
 public:
  ParameterList() = default;
  explicit ParameterList(std::vector<std::string> items)
      : items_(std::move(items)) {}

  // Builds the list from an encoded text such as a query string or a form
  // body: split at every "&", each piece with "+" turned into a blank and
  // percent escapes decoded, in order. Pieces without "=" stay as items.
  // A final "&" adds no empty piece; "a&&b" holds an empty middle piece.
  static ParameterList Parse(std::string_view encoded);

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const std::vector<std::string>& items() const { return items_; }

  // Every reading below takes a position k counting from 1 and throws
  // ParameterError when there is no k-th piece.

  // The whole k-th piece as received, name and "=" included.
  const std::string& Item(std::size_t k) const;
  // The text after the first "=" of the k-th piece; for a piece without "=",
  // the piece without its first character ("12" gives "2", "" gives "").
  std::string_view Value(std::size_t k) const;
  // Value k as a 32-bit signed decimal integer. Throws ParameterError when it
  // is not one (empty, other characters, out of range).
  int Integer(std::size_t k) const;
  // Item k, the whole piece, as an integer (pieces sent without names).
  int IntegerOfItem(std::size_t k) const;
  // Value k as a number written with the decimal separator of `formats`.
  // Throws ParameterError when it is not one.
  double Real(std::size_t k, const ReadingFormats& formats) const;
  // Value k as "dd/MM/yyyy", optionally followed by a blank and
  // "HH:mm[:ss[.zzz]]". Throws ParameterError when it is not a valid moment.
  DateTime DateTimeAt(std::size_t k) const;
  // True when value k, trimmed and upper-cased, begins with "1", "S" or "Y".
  bool Flag(std::size_t k) const;
  // Value k tested with IsYesWord.
  bool YesWord(std::size_t k) const;

 private:
  std::vector<std::string> items_;
};

// Conversions of one text, as the readings above make them; each throws
// ParameterError naming the text when it cannot be converted.
int ParseInteger(std::string_view text);
double ParseReal(std::string_view text, char decimal_separator);
DateTime ParseDateTime(std::string_view text);
bool IsFlagText(std::string_view text);

}  // namespace varlo::command

#endif  // VARLO_COMMAND_PARAMETER_LIST_H_
