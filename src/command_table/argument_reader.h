// How a row of the command table reads the arguments of its operation from
// the request: one reader per argument, in the order of the operation's
// parameters, each naming the item it reads by position (counting from 1)
// and the reading it makes of it (item, value, integer, real, date-time,
// flag, yes-word...).
//
// A reader is plain data: the table declares its readers once, the dispatch
// runs them in order for each request, and the protocol reference describes
// them. Reader<T> is the typed handle the row declarations use, so that the
// compiler checks each reader against the parameter it feeds.
//
// Immutable and thread-safe once built.
#ifndef VARLO_COMMAND_TABLE_ARGUMENT_READER_H_
#define VARLO_COMMAND_TABLE_ARGUMENT_READER_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "command/parameter_list.h"
#include "command/request.h"

namespace varlo::command_table {

using command::DateTime;
using command::ParameterList;

// One argument as read from the request. The parameter list is passed by
// reference; every other argument by value.
using Argument =
    std::variant<int, bool, double, std::size_t, std::string, DateTime,
                 std::reference_wrapper<const ParameterList>>;

class ArgumentReader {
 public:
  enum class Kind {
    kDocument,       // the request's document
    kItem,           // the whole k-th piece, name and "=" included
    kText,           // value k
    kInteger,        // value k as an integer
    kIntegerOfItem,  // the whole k-th piece as an integer
    kIntegerText,    // value k as an integer, written back in decimal
    kIntegerOr,      // value k as an integer; the fixed value when it is none
    kReal,           // value k with the decimal separator of the formats
    kMoment,         // value k as a date and time
    kFlag,           // value k as a flag (trimmed, "1", "S" or "Y" first)
    kFlagIfSent,     // as kFlag; false when the request has no k-th piece
    kYesWord,        // value k as a yes-word
    kSent,           // true when the request has a k-th piece (not read)
    kParameters,     // the whole parameter list
    kCount,          // the number of pieces
    kFixed,          // the fixed value; nothing is read
  };

  ArgumentReader(Kind kind, std::size_t position, std::string_view name,
                 Argument fixed = 0)
      : kind_(kind), position_(position), name_(name), fixed_(fixed) {}

  // This reader when the request has exactly `count` pieces, `otherwise`
  // for any other count.
  static ArgumentReader When(std::size_t count, ArgumentReader then,
                             ArgumentReader otherwise);

  // Reads the argument. Throws command::ParameterError when the piece is
  // missing or its text does not convert.
  Argument Read(const command::Request& request,
                const command::ReadingFormats& formats) const;

  // What a device sends for this argument, for the protocol reference:
  // "integer, item 1", "with 3 items: integer, item 2; otherwise 1". ""
  // for a fixed value, which the device does not send.
  std::string Describe() const;

  Kind kind() const { return kind_; }
  std::size_t position() const { return position_; }
  std::string_view name() const { return name_; }

 private:
  std::string DescribeReading() const;

  Kind kind_;
  std::size_t position_;  // 0 for readings of no single piece
  std::string_view name_;  // what the argument means, for the reference
  Argument fixed_;         // kFixed's value, kIntegerOr's fallback
  std::size_t only_with_ = 0;  // read only with this many pieces (When)
  std::shared_ptr<const ArgumentReader> otherwise_;  // for other counts
};

// The typed handle of a reader: T is the type of the argument it gives.
template <class T>
struct Reader {
  ArgumentReader reader;
};

// The readers of the row declarations. `name` says what the argument means.
Reader<std::string> Document();
Reader<std::string> Item(std::size_t k, std::string_view name);
Reader<std::string> Text(std::size_t k, std::string_view name);
Reader<int> Int(std::size_t k, std::string_view name);
Reader<int> IntOfItem(std::size_t k, std::string_view name);
Reader<std::string> IntText(std::size_t k, std::string_view name);
Reader<int> IntOr(std::size_t k, int fallback, std::string_view name);
Reader<double> Real(std::size_t k, std::string_view name);
Reader<DateTime> Moment(std::size_t k, std::string_view name);
Reader<bool> Flag(std::size_t k, std::string_view name);
Reader<bool> FlagIfSent(std::size_t k, std::string_view name);
Reader<bool> YesNo(std::size_t k, std::string_view name);
Reader<bool> Sent(std::size_t k, std::string_view name);
Reader<ParameterList> Parameters();
Reader<std::size_t> Count();
Reader<int> Fixed(int value, std::string_view name);
Reader<bool> Fixed(bool value, std::string_view name);

// `then` when the request has exactly `count` pieces, `otherwise` else.
template <class T>
Reader<T> When(std::size_t count, Reader<T> then, Reader<T> otherwise) {
  return {ArgumentReader::When(count, std::move(then.reader),
                               std::move(otherwise.reader))};
}

// Reads every argument in order, so that the first one that does not
// convert is the one that fails. Throws command::ParameterError.
std::vector<Argument> ReadArguments(const std::vector<ArgumentReader>& readers,
                                    const command::Request& request,
                                    const command::ReadingFormats& formats);

}  // namespace varlo::command_table

#endif  // VARLO_COMMAND_TABLE_ARGUMENT_READER_H_
