/*
 * Builds the PDF objects needed to draw a bleed edge image: a colour space for the page's inks and
 * an image XObject with the samples. collect_bleed_colorants chooses or builds the space, using
 * tint_transform_program for the conversion to CMYK, and write_bleed_image_xobject takes such a
 * space together with the samples. The colorants must have the same count and order as the sample
 * channels, or the inks would be swapped.
 */
#include "tunsel-pdf/bleed/edge_image_objects.h"

#include <cmath>

#include <fmt/format.h>

#include "object_writes.h"
#include "platform/pdf/edit_object.h"
#include "platform/text/number_form.h"
#include "tunsel-pdf/bleed/stream_flate.h"

namespace tunsel::pdf {

namespace {

using bleed::push;
using bleed::put;
using platform::pdf::int_object;
using platform::pdf::name_object;
using platform::pdf::Object;

// NaN and infinity become 0, so the program text holds only plain numbers from 0 to 1.
float clamped(float v) {
  if (!std::isfinite(v)) return 0.0f;
  return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

}  // namespace

// Each CMYK output is one minus the product of (1 - tint * amount) over the inks, so overlapping
// inks add up without passing 1. Two inks at full tint with 0.5 cyan each give 1 - 0.5 * 0.5 =
// 0.75.
std::string tint_transform_program(std::span<const Colorant> colorants) {
  const std::size_t n = colorants.size();
  std::string out = "{ ";
  for (std::size_t j = 0; j < 4; ++j) {
    out += "1 ";
    for (std::size_t i = 0; i < n; ++i) {
      // index counts down from the top of the stack: first the running product, then the j
      // finished results, then the tints, last one first. With n = 2, j = 1 and i = 0 the stack is
      // t0 t1 r0 p, and index 3 fetches t0.
      out += fmt::format(
          "{} index {} mul 1 exch sub mul ", n + j - i,
          platform::text::fixed_decimal(static_cast<double>(clamped(colorants[i].cmyk[j])), 8));
    }
    out += "1 exch sub ";
  }
  // The roll moves the four results below the n tints, so the pops drop the tints and leave C M Y
  // K in order.
  out += fmt::format("{} 4 roll ", n + 4);
  for (std::size_t i = 0; i < n; ++i) out += "pop ";
  out += "}";
  return out;
}

EditResult<Object> collect_bleed_colorants(platform::pdf::EditDocument& doc,
                                           std::span<const Colorant> colorants) {
  if (auto error = colorant_limit_error(colorants)) return std::unexpected(*error);
  // Four colorants are taken as C, M, Y, K in that order, so the samples need no tint function.
  if (colorants.size() == 4) return name_object("DeviceCMYK");
  const std::size_t n = colorants.size();
  Object function = doc.new_dict();
  Object domain = doc.new_array();
  // i % 2 yields one 0 1 pair per ink, so five inks give ten numbers; Range below gets four such
  // pairs, one per CMYK output.
  for (std::size_t i = 0; i < 2 * n; ++i) {
    if (auto ok = push(domain, int_object(static_cast<std::int64_t>(i % 2))); !ok)
      return std::unexpected(ok.error());
  }
  Object range = doc.new_array();
  for (std::size_t i = 0; i < 8; ++i) {
    if (auto ok = push(range, int_object(static_cast<std::int64_t>(i % 2))); !ok)
      return std::unexpected(ok.error());
  }
  for (auto ok : {put(function, "FunctionType", int_object(4)), put(function, "Domain", domain),
                  put(function, "Range", range)}) {
    if (!ok) return std::unexpected(ok.error());
  }
  const std::string program = tint_transform_program(colorants);
  auto id = doc.add_stream(function,
                           {reinterpret_cast<const std::uint8_t*>(program.data()), program.size()},
                           platform::pdf::StreamBytes::Decoded);
  if (!id) return edit_failure("write-failed", id.error().message);
  Object names = doc.new_array();
  for (const Colorant& c : colorants) {
    if (auto ok = push(names, name_object(c.name)); !ok) return std::unexpected(ok.error());
  }
  Object space = doc.new_array();
  for (const Object& item :
       {name_object("DeviceN"), names, name_object("DeviceCMYK"), doc.reference(*id)}) {
    if (auto ok = push(space, item); !ok) return std::unexpected(ok.error());
  }
  return space;
}

// color_space must have one component per sample channel, because the reader splits the 8-bit
// samples into pixels by that count.
EditResult<platform::pdf::ObjectId> write_bleed_image_xobject(const EdgeImage& image,
                                                              platform::pdf::EditDocument& doc,
                                                              const Object& color_space) {
  Object dict = doc.new_dict();
  for (auto ok :
       {put(dict, "Type", name_object("XObject")), put(dict, "Subtype", name_object("Image")),
        put(dict, "Width", int_object(image.width)), put(dict, "Height", int_object(image.height)),
        put(dict, "ColorSpace", color_space), put(dict, "BitsPerComponent", int_object(8)),
        put(dict, "Interpolate", platform::pdf::bool_object(false))}) {
    if (!ok) return std::unexpected(ok.error());
  }
  return add_flate9_stream(doc, dict, image.samples);
}

}  // namespace tunsel::pdf
