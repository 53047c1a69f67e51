/*
 * Builds the color space in which the images of a flattened page are stored. Up to four colorants
 * give plain DeviceCMYK; more give a DeviceN array whose first four inks are the process colors
 * and whose others are spots. The tint program, written as PostScript calculator text, turns all
 * inks into a CMYK equivalent for viewers that cannot show the spots. Functions are added to the
 * document as objects, while the finished array goes back to the caller directly. The order of the
 * colorant table must match the order of the image channels.
 */
#include "tunsel-pdf/flatten/flatten_color_space.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/pdf/edit_object.h"
#include "platform/text/number_form.h"
#include "tunsel-pdf/edit/pdf_numbers.h"

namespace tunsel::pdf {
namespace {

namespace ppdf = platform::pdf;

constexpr std::size_t kProcessInks = 4;

PdfEditError write_error(const ppdf::PdfError& error) {
  return PdfEditError{"write-failed", error.message};
}

EditResult<void> check(const ppdf::PdfStatus& status) {
  if (!status) return std::unexpected(write_error(status.error()));
  return {};
}

ppdf::Object name_array(const ppdf::EditDocument& doc, std::span<const char* const> names) {
  ppdf::Object array = doc.new_array();
  for (const char* name : names) (void)ppdf::push_item(array, ppdf::name_object(name));
  return array;
}

}  // namespace

// For each process ink e the result is 1 - (1 - t_e) times the product of (1 - t_j * c_je) over
// the spots j, so inks overlay without passing 1. Cyan 0.5 under a full spot with cyan 0.4 gives 1
// - 0.5 * 0.6 = 0.7. The table must not be empty, as n - 1 would wrap around.
std::string flatten_tint_program(const ColorantTable& colorants) {
  const std::size_t n = colorants.size();
  std::string text = "{ ";
  for (std::size_t e = 0; e < kProcessInks; ++e) {
    // The index stays n - 1 for every e: each finished result left on the stack pushes the inputs
    // one deeper, which cancels the step to the next ink.
    text += std::to_string(n - 1) + " index 1 exch sub ";
    for (std::size_t j = kProcessInks; j < n; ++j) {
      // Here the same spot is wanted each time, so the index grows with e. For n = 5 the spot sits
      // at index 1 for cyan and at 4 for black, counted with the running product on top.
      text += std::to_string(n + e - j) + " index " +
              platform::text::pdf_real(colorants[j].cmyk[e]) + " mul 1 exch sub mul ";
    }
    text += "1 exch sub ";
  }
  // The roll moves the four results beneath the n inputs, and the pops then discard the inputs.
  // For n = 5 this is "9 4 roll" and five pops.
  text += std::to_string(n + 4) + " 4 roll ";
  for (std::size_t i = 0; i < n; ++i) text += "pop ";
  text += " }";
  return text;
}

EditResult<ppdf::Object> rewrite_flatten_color_spaces(ppdf::EditDocument& doc,
                                                      const ColorantTable& colorants) {
  const std::size_t n = colorants.size();
  if (n <= kProcessInks) return ppdf::name_object("DeviceCMYK");

  const std::string program = flatten_tint_program(colorants);
  ppdf::Object tint = doc.new_dict();
  // One pair of 0 and 1 per ink; the zeros come from the vector's initial values.
  std::vector<double> domain(2 * n);
  for (std::size_t i = 0; i < n; ++i) domain[2 * i + 1] = 1;
  const std::array<double, 8> range{0, 1, 0, 1, 0, 1, 0, 1};
  if (auto s = check(ppdf::set_entry(tint, "FunctionType", ppdf::int_object(4))); !s) {
    return std::unexpected(s.error());
  }
  if (auto s = check(ppdf::set_entry(tint, "Domain", real_array(doc, domain))); !s) {
    return std::unexpected(s.error());
  }
  if (auto s = check(ppdf::set_entry(tint, "Range", real_array(doc, range))); !s) {
    return std::unexpected(s.error());
  }
  // A type 4 function has to be a stream, so it becomes an object of its own and the array refers
  // to it.
  auto tint_id =
      doc.add_stream(tint, {reinterpret_cast<const std::uint8_t*>(program.data()), program.size()},
                     ppdf::StreamBytes::Decoded);
  if (!tint_id) return std::unexpected(write_error(tint_id.error()));

  ppdf::Object spots = doc.new_dict();
  ppdf::Object names = doc.new_array();
  for (std::size_t j = 0; j < n; ++j) {
    if (auto s = check(ppdf::push_item(names, ppdf::name_object(colorants[j].name))); !s) {
      return std::unexpected(s.error());
    }
    // Process inks are listed by name only; the Process dictionary below describes them.
    if (j < kProcessInks) continue;
    const auto& cmyk = colorants[j].cmyk;
    // Exponent 1 makes the function linear from no ink to the spot's full CMYK value, so tint 0.5
    // gives half of each component.
    ppdf::Object function = doc.new_dict();
    const std::array<double, 2> unit{0, 1};
    const std::array<double, 4> zero{0, 0, 0, 0};
    const std::array<double, 4> full{cmyk[0], cmyk[1], cmyk[2], cmyk[3]};
    for (auto status : {ppdf::set_entry(function, "FunctionType", ppdf::int_object(2)),
                        ppdf::set_entry(function, "Domain", real_array(doc, unit)),
                        ppdf::set_entry(function, "C0", real_array(doc, zero)),
                        ppdf::set_entry(function, "C1", real_array(doc, full)),
                        ppdf::set_entry(function, "N", ppdf::int_object(1))}) {
      if (auto s = check(status); !s) return std::unexpected(s.error());
    }
    auto function_id = doc.add_object(function);
    if (!function_id) return std::unexpected(write_error(function_id.error()));
    ppdf::Object separation = doc.new_array();
    // A braced list is evaluated from left to right, which puts the items in the order a
    // Separation array requires.
    for (auto status : {ppdf::push_item(separation, ppdf::name_object("Separation")),
                        ppdf::push_item(separation, ppdf::name_object(colorants[j].name)),
                        ppdf::push_item(separation, ppdf::name_object("DeviceCMYK")),
                        ppdf::push_item(separation, doc.reference(*function_id)),
                        ppdf::set_entry(spots, colorants[j].name, separation)}) {
      if (auto s = check(status); !s) return std::unexpected(s.error());
    }
  }

  // The names follow the component order of DeviceCMYK.
  static constexpr const char* kProcess[] = {"Cyan", "Magenta", "Yellow", "Black"};
  ppdf::Object process = doc.new_dict();
  ppdf::Object attributes = doc.new_dict();
  ppdf::Object space = doc.new_array();
  // The same left-to-right rule builds the array as DeviceN, names, alternate space, tint
  // function, attributes.
  for (auto status :
       {ppdf::set_entry(process, "ColorSpace", ppdf::name_object("DeviceCMYK")),
        ppdf::set_entry(process, "Components", name_array(doc, kProcess)),
        ppdf::set_entry(attributes, "Subtype", ppdf::name_object("NChannel")),
        ppdf::set_entry(attributes, "Colorants", spots),
        ppdf::set_entry(attributes, "Process", process),
        ppdf::push_item(space, ppdf::name_object("DeviceN")), ppdf::push_item(space, names),
        ppdf::push_item(space, ppdf::name_object("DeviceCMYK")),
        ppdf::push_item(space, doc.reference(*tint_id)), ppdf::push_item(space, attributes)}) {
    if (auto s = check(status); !s) return std::unexpected(s.error());
  }
  return space;
}

}  // namespace tunsel::pdf
