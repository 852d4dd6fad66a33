#include "command_table/argument_reader.h"

#include <utility>

namespace varlo::command_table {
namespace {

using Kind = ArgumentReader::Kind;

std::string PieceText(std::size_t k) { return "item " + std::to_string(k); }

std::string FixedText(const Argument& value) {
  if (const bool* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
  if (const int* i = std::get_if<int>(&value)) return std::to_string(*i);
  return "";
}

}  // namespace

ArgumentReader ArgumentReader::When(std::size_t count, ArgumentReader then,
                                    ArgumentReader otherwise) {
  then.only_with_ = count;
  then.otherwise_ = std::make_shared<const ArgumentReader>(std::move(otherwise));
  return then;
}

Argument ArgumentReader::Read(const command::Request& request,
                              const command::ReadingFormats& formats) const {
  const ParameterList& p = request.parameters;
  if (otherwise_ != nullptr && p.size() != only_with_) {
    return otherwise_->Read(request, formats);
  }
  switch (kind_) {
    case Kind::kDocument:
      return request.document;
    case Kind::kItem:
      return p.Item(position_);
    case Kind::kText:
      return std::string(p.Value(position_));
    case Kind::kInteger:
      return p.Integer(position_);
    case Kind::kIntegerOfItem:
      return p.IntegerOfItem(position_);
    case Kind::kIntegerText:
      return std::to_string(p.Integer(position_));
    case Kind::kIntegerOr: {
      // A missing piece still fails; only a text that is no number falls
      // back.
      const std::string_view value = p.Value(position_);
      try {
        return command::ParseInteger(value);
      } catch (const command::ParameterError&) {
        return fixed_;
      }
    }
    case Kind::kReal:
      return p.Real(position_, formats);
    case Kind::kMoment:
      return p.DateTimeAt(position_);
    case Kind::kFlag:
      return p.Flag(position_);
    case Kind::kFlagIfSent:
      return p.size() >= position_ && p.Flag(position_);
    case Kind::kYesWord:
      return p.YesWord(position_);
    case Kind::kSent:
      return p.size() >= position_;
    case Kind::kParameters:
      return std::cref(p);
    case Kind::kCount:
      return p.size();
    case Kind::kFixed:
      break;
  }
  return fixed_;
}

std::string ArgumentReader::DescribeReading() const {
  const std::string piece = PieceText(position_);
  switch (kind_) {
    case Kind::kDocument:
      return "the request's document";
    case Kind::kItem:
      return piece + " whole (name and \"=\" included)";
    case Kind::kText:
      return "text, " + piece;
    case Kind::kInteger:
    case Kind::kIntegerText:
      return "integer, " + piece;
    case Kind::kIntegerOfItem:
      return "integer, " + piece + " whole (sent without a name)";
    case Kind::kIntegerOr:
      return "integer, " + piece + " (" + FixedText(fixed_) +
             " when it is no number)";
    case Kind::kReal:
      return "number with a decimal comma, " + piece;
    case Kind::kMoment:
      return "date and time dd/MM/yyyy [HH:mm[:ss]], " + piece;
    case Kind::kFlag:
      return "flag (true when it starts with 1, S or Y), " + piece;
    case Kind::kFlagIfSent:
      return "flag (true when it starts with 1, S or Y), " + piece +
             "; false when not sent";
    case Kind::kYesWord:
      return "yes-word (S, SIM, Y, YES, 1, TRUE...), " + piece;
    case Kind::kSent:
      return "true when " + piece + " is sent (its value is not read)";
    case Kind::kParameters:
      return "every item";
    case Kind::kCount:
      return "the number of items";
    case Kind::kFixed:
      return FixedText(fixed_);
  }
  return "";
}

std::string ArgumentReader::Describe() const {
  if (otherwise_ != nullptr) {
    return "with " + std::to_string(only_with_) +
           " items: " + DescribeReading() +
           "; otherwise: " + otherwise_->DescribeReading();
  }
  if (kind_ == Kind::kFixed) return "";
  return DescribeReading();
}

Reader<std::string> Document() {
  return {ArgumentReader(Kind::kDocument, 0, "document")};
}
Reader<std::string> Item(std::size_t k, std::string_view name) {
  return {ArgumentReader(Kind::kItem, k, name)};
}
Reader<std::string> Text(std::size_t k, std::string_view name) {
  return {ArgumentReader(Kind::kText, k, name)};
}
Reader<int> Int(std::size_t k, std::string_view name) {
  return {ArgumentReader(Kind::kInteger, k, name)};
}
Reader<int> IntOfItem(std::size_t k, std::string_view name) {
  return {ArgumentReader(Kind::kIntegerOfItem, k, name)};
}
Reader<std::string> IntText(std::size_t k, std::string_view name) {
  return {ArgumentReader(Kind::kIntegerText, k, name)};
}
Reader<int> IntOr(std::size_t k, int fallback, std::string_view name) {
  return {ArgumentReader(Kind::kIntegerOr, k, name, fallback)};
}
Reader<double> Real(std::size_t k, std::string_view name) {
  return {ArgumentReader(Kind::kReal, k, name)};
}
Reader<DateTime> Moment(std::size_t k, std::string_view name) {
  return {ArgumentReader(Kind::kMoment, k, name)};
}
Reader<bool> Flag(std::size_t k, std::string_view name) {
  return {ArgumentReader(Kind::kFlag, k, name)};
}
Reader<bool> FlagIfSent(std::size_t k, std::string_view name) {
  return {ArgumentReader(Kind::kFlagIfSent, k, name)};
}
Reader<bool> YesNo(std::size_t k, std::string_view name) {
  return {ArgumentReader(Kind::kYesWord, k, name)};
}
Reader<bool> Sent(std::size_t k, std::string_view name) {
  return {ArgumentReader(Kind::kSent, k, name)};
}
Reader<ParameterList> Parameters() {
  return {ArgumentReader(Kind::kParameters, 0, "items")};
}
Reader<std::size_t> Count() {
  return {ArgumentReader(Kind::kCount, 0, "item count")};
}
Reader<int> Fixed(int value, std::string_view name) {
  return {ArgumentReader(Kind::kFixed, 0, name, value)};
}
Reader<bool> Fixed(bool value, std::string_view name) {
  return {ArgumentReader(Kind::kFixed, 0, name, value)};
}

std::vector<Argument> ReadArguments(const std::vector<ArgumentReader>& readers,
                                    const command::Request& request,
                                    const command::ReadingFormats& formats) {
  std::vector<Argument> arguments;
  arguments.reserve(readers.size());
  for (const ArgumentReader& reader : readers) {
    arguments.push_back(reader.Read(request, formats));
  }
  return arguments;
}

}  // namespace varlo::command_table
