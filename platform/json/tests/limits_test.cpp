// Every bound of the JSON layer, each with the smallest text or record that goes past it and
// the one that stays at it.
#include "platform/json/limits.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/json/request_reader.h"

namespace tunsel::platform::json {
namespace {

std::string parse_outcome(const std::string& text) {
  const auto parsed = parse_request(text);
  return parsed ? std::string("ok") : parsed.error().text();
}

// `depth` arrays inside each other.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// One array of `count` values, the array itself included.
std::string values(std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 1; i < count; ++i) text += i == 1 ? "0" : ",0";
  return text + "]";
}

// A record shape of `count` fields read from an empty object: a shape past the bound is a
// programming error and stops with a logic error.
std::string record_outcome(std::size_t count) {
  const std::vector<RecordField> fields(count, RecordField{"k"});
  const auto value = parse_request("{}");
  try {
    const auto read = read_record(
        *value, RecordShape{"Wide", fields},
        [](std::size_t, const RequestValue&) { return std::expected<void, ReadError>(); });
    return read ? std::string("ok") : read.error().text();
  } catch (const std::logic_error& error) {
    return error.what();
  }
}

TEST(JsonLimits, EachLimitHasAnInputThatTripsIt) {
  static_assert(kMaxRequestNesting == 128);
  static_assert(kMaxRequestValues == std::size_t{1} << 20);
  static_assert(kMaxRecordFields == 64);
  struct Case {
    const char* limit;
    std::function<std::string()> run;
    std::string expected;
  };
  const std::string too_many_values = values(kMaxRequestValues + 1);
  const Case cases[] = {
      {"kMaxRequestNesting at", [] { return parse_outcome(nested_arrays(kMaxRequestNesting)); },
       "ok"},
      {"kMaxRequestNesting past",
       [] { return parse_outcome(nested_arrays(kMaxRequestNesting + 1)); },
       "recursion limit exceeded at line 1 column 129"},
      {"kMaxRequestValues at", [] { return parse_outcome(values(kMaxRequestValues)); }, "ok"},
      {"kMaxRequestValues past", [&] { return parse_outcome(too_many_values); },
       fmt::format("too many values at line 1 column {}", too_many_values.size() - 1)},
      {"kMaxRecordFields at", [] { return record_outcome(kMaxRecordFields); }, "ok"},
      {"kMaxRecordFields past", [] { return record_outcome(kMaxRecordFields + 1); },
       "record with more fields than read_record supports"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.limit;
}

}  // namespace
}  // namespace tunsel::platform::json
