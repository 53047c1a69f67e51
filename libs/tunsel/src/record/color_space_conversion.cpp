/*
 * Turns parsed PDF function and colour space descriptions into the core's own objects by
 * recursion: a space converts its alternate and base spaces the same way, and its tint transform
 * through the function converter, which descends into stitched parts.
 */
#include "color_space_conversion.h"

#include "platform/pdf/limits.h"
#include "tunsel/limits.h"
#include "tunsel/overloaded.h"

namespace tunsel::record {
namespace {

SharedColorSpace space_or_null(const platform::pdf::SharedColorSpaceDescription& description) {
  return description ? color_space_from_description(*description) : nullptr;
}

}  // namespace

SharedFunction function_from_description(const platform::pdf::FunctionDescription& description) {
  std::optional<FunctionData> data = std::visit(
      Overloaded{
          [](const platform::pdf::StitchingFunctionDescription& st) -> std::optional<FunctionData> {
            StitchingFunctionData out;
            for (const auto& sub : st.functions) {
              SharedFunction one = function_from_description(sub);
              // One part that fails fails the whole function: leaving it out would put the list
              // out of step with the bounds and encode copied below (three parts go with two
              // bounds and six encode numbers).
              if (!one) return std::nullopt;
              out.functions.push_back(std::move(one));
            }
            out.bounds = st.bounds;
            out.encode = st.encode;
            return FunctionData(std::move(out));
          },
          [](const auto& plain) -> std::optional<FunctionData> { return FunctionData(plain); },
      },
      description.data);
  if (!data) return nullptr;
  auto made = PdfFunction::make(description.domain, description.range, std::move(*data));
  if (!made) return nullptr;
  return *made;
}

SharedColorSpace color_space_from_description(
    const platform::pdf::ColorSpaceDescription& description) {
  auto desc = std::make_shared<ColorSpaceDesc>();
  // Through this base reference the assignment fills only the inherited part, and the resets reach
  // the inherited members that the same-named ones of ColorSpaceDesc hide.
  platform::pdf::ColorSpaceDescription& read = *desc;
  read = description;
  // The nested parts live built in the core's members of the same names.
  read.alternate = nullptr;
  read.tint_transform.reset();
  read.base = nullptr;
  desc->alternate = space_or_null(description.alternate);
  if (description.tint_transform) {
    // A function that cannot be built leaves this null, yet the space is still returned.
    desc->tint_transform = function_from_description(*description.tint_transform);
  }
  desc->base = space_or_null(description.base);
  return desc;
}

}  // namespace tunsel::record
