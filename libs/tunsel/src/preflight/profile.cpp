/*
 * Holds the built-in print profiles and the text codes of checks and severities. The profiles are
 * built on first use and then shared, so spans and pointers handed out here refer to one static
 * list. Which checks a profile contains decides what is reported, since a check looks up its own
 * severity there.
 */
#include "tunsel/preflight/profile.h"

#include <array>

namespace tunsel::preflight {
namespace {

// Indexed by the numeric value of CheckId, so the order must follow the enum. Too few entries
// would still compile and leave empty codes at the end.
constexpr std::array<std::string_view, kCheckCount> kCheckCodes = {
    "font-not-embedded", "image-resolution",
    "missing-bleed",     "content-outside-trim",
    "total-ink",         "rgb-color",
    "lab-color",         "gray-color",
    "spot-colors",       "similar-spot-names",
    "hairline",          "white-overprint",
    "rich-black-text",   "printing-annotations",
    "file-attachments",  "transparency",
};

using enum CheckId;
constexpr Severity E = Severity::Error;
constexpr Severity W = Severity::Warning;
constexpr Severity I = Severity::Info;

// The check list of the built-in profiles: they differ only in the severity of source colours
// and in whether small rich-black text is checked.
std::vector<std::pair<CheckId, Severity>> built_in_checks(Severity source_colors,
                                                          bool rich_black_text) {
  std::vector<std::pair<CheckId, Severity>> out = {
      {FontNotEmbedded, E},      {ImageResolution, W}, {MissingBleed, W},
      {ContentOutsideTrim, W},   {TotalInk, W},        {RgbColor, source_colors},
      {LabColor, source_colors}, {GrayColor, I},       {SpotColors, I},
      {SimilarSpotNames, W},     {Hairline, W},        {WhiteOverprint, W}};
  if (rich_black_text) out.emplace_back(RichBlackText, W);
  out.insert(out.end(), {{PrintingAnnotations, W}, {FileAttachments, W}, {Transparency, I}});
  return out;
}

std::vector<Profile> make_profiles() {
  // The values are positional and follow the field order of Profile. Each description repeats the
  // image resolution, ink limit and bleed as text, so a changed number needs a changed sentence.
  return {
      Profile{"offset", "Offset print: 300 ppi images, 300% total ink, 3 mm bleed.", 300, 150, 300,
              3, 0.25, 12, built_in_checks(W, true)},
      Profile{"digital", "Digital press: 250 ppi images, 280% total ink, 3 mm bleed.", 250, 150,
              280, 3, 0.25, 12, built_in_checks(I, true)},
      Profile{"large-format", "Large format inkjet: 100 ppi images, 300% total ink, 5 mm bleed.",
              100, 50, 300, 5, 0.25, 12, built_in_checks(I, false)},
  };
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view check_code(CheckId id) {
  const auto i = static_cast<std::size_t>(id);
  // An id outside the table gives an empty view instead of reading past the end.
  return i < kCheckCodes.size() ? kCheckCodes[i] : std::string_view{};
}

std::string_view severity_name(Severity severity) {
  switch (severity) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    case Severity::Info: return "info";
  }
  return "info";
}

// An empty result means the profile does not contain the check, as with RichBlackText in
// "large-format". If a check were listed twice, the first entry would win.
std::optional<Severity> Profile::severity_of(CheckId id) const {
  for (const auto& [check, severity] : checks) {
    if (check == id) return severity;
  }
  return std::nullopt;
}

std::span<const Profile> print_profiles() {
  static const std::vector<Profile> profiles = make_profiles();
  return profiles;
}

std::vector<std::string> list_print_profiles() {
  std::vector<std::string> out;
  for (const Profile& p : print_profiles()) out.push_back(p.name);
  return out;
}

const Profile* find_print_profile(std::string_view id) {
  for (const Profile& p : print_profiles()) {
    // Equal lengths make p.name[i] valid for every i below. "OFFSET" finds "offset", but "offset "
    // with a trailing space does not.
    if (p.name.size() != id.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < id.size() && same; ++i) {
      same = ascii_lower(id[i]) == ascii_lower(p.name[i]);
    }
    if (same) return &p;
  }
  return nullptr;
}

}  // namespace tunsel::preflight
