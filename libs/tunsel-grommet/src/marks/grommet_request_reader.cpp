/*
 * Turns a parsed JSON value into a GrommetRequest by tables that tie member names to struct
 * fields. The tables state which members are required and which name lists apply; number ranges
 * are left to validate_grommet_request. given_flags looks at the same value separately, because
 * the finished struct can't show which members were sent.
 */
#include "tunsel-grommet/grommet_request_reader.h"

#include "platform/json/request_record.h"

namespace tunsel::grommet {
namespace {

using platform::json::Field;
using platform::json::kRequired;
using platform::json::RecordReader;
using platform::json::RequestValue;

const RecordReader<SizeMm>& size_mm_reader() {
  // A function-local static is built once, on first use, and its initialisation is thread-safe;
  // the returned reference stays valid afterwards.
  static const RecordReader<SizeMm> reader{
      "SizeMm", {{"width", &SizeMm::width, kRequired}, {"height", &SizeMm::height, kRequired}}};
  return reader;
}

const RecordReader<GrommetRequest>& request_reader() {
  static const RecordReader<GrommetRequest> reader{
      "GrommetRequest",
      {
          {"edges", &GrommetRequest::edges, kEdgeNames, kRequired},
          {"spacingMm", &GrommetRequest::spacing_mm, kRequired},
          {"startMm", &GrommetRequest::start_mm},
          {"endMm", &GrommetRequest::end_mm},
          {"insetMm", &GrommetRequest::inset_mm, kRequired},
          {"scale", &GrommetRequest::scale},
          {"quarterTurns", &GrommetRequest::quarter_turns},
          {"pages", &GrommetRequest::pages, kPageSelectionNames},
          {"frame", &GrommetRequest::frame, kFrameModeNames},
          {"orderSizeMm", &GrommetRequest::order_size_mm, size_mm_from_value},
          {"markDiameterMm", &GrommetRequest::mark_diameter_mm},
      }};
  return reader;
}

}  // namespace

std::expected<SizeMm, platform::json::ReadError> size_mm_from_value(const RequestValue& value) {
  return size_mm_reader()(value);
}

std::expected<GrommetRequest, platform::json::ReadError> grommet_request_from_value(
    const RequestValue& value) {
  return request_reader()(value);
}

GivenFlags given_flags(const RequestValue& value) {
  GivenFlags flags;
  // A value that isn't an object has no members to look up, so the flags keep their initial state.
  if (value.kind() != platform::json::ValueKind::Object) return flags;
  // Tests presence, not content: a member sent with its default value still counts as given.
  flags.scale = value.find_member("scale") != nullptr;
  flags.quarter_turns = value.find_member("quarterTurns") != nullptr;
  flags.frame = value.find_member("frame") != nullptr;
  return flags;
}

}  // namespace tunsel::grommet
