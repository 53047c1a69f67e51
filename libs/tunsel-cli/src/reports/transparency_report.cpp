/*
 * Writes the transparency analysis of a PDF as a JSON report with findings and suggested commands.
 * serialize_transparency_report drives it: it writes the pages that pass listed(), then the form
 * groups, then the records from findings(). The severities of those records decide whether next
 * steps are offered, so the findings must be built before the steps. The commands are argument
 * arrays for fix-transparency, built by serialize_next_step_argv.
 */
#include "tunsel-cli/reports/transparency_report.h"

#include <filesystem>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/json/writer.h"
#include "platform/pdf/blend_mode_names.h"

namespace tunsel::cli {
namespace {

using pdf::ColorSpaceFamily;

// One finding before it becomes JSON. A missing page is written as null, but a missing object
// leaves its key out; finding_json keeps that difference.
struct FindingRecord {
  std::string code;
  std::string severity;
  std::optional<std::uint64_t> page;
  std::optional<std::string> object;
  std::string message;
};

Json finding_json(const FindingRecord& finding) {
  Json out = Json::object();
  out["code"] = finding.code;
  out["severity"] = finding.severity;
  out["page"] = finding.page ? Json(*finding.page) : Json(nullptr);
  if (finding.object) out["object"] = *finding.object;
  out["message"] = finding.message;
  return out;
}

// Decides which pages the report shows and which are examined for findings: those that use
// transparency or have images in the analysis. page_count still counts all pages, so it can be
// larger than the pages array.
bool listed(const pdf::TransparencyPageInfo& page) {
  return page.transparency || !page.images.empty();
}

// Goes page by page, then through the form groups. An at-risk page gives one record per image on a
// solid background and nothing else; another page with transparency gives at most one record,
// about its blending space.
std::vector<FindingRecord> findings(const pdf::TransparencyAnalysis& analysis) {
  std::vector<FindingRecord> out;
  bool any_transparency = false;
  for (const pdf::TransparencyPageInfo& page : analysis.pages) {
    // Collected over all pages first, because the severity of the form groups below depends on it.
    any_transparency = any_transparency || page.transparency;
    if (!listed(page)) continue;
    const std::string space = pdf::blending_space_name(page.blending_space);
    if (pdf::transparency_page_at_risk(page)) {
      for (const pdf::TransparencyImageInfo& image : page.images) {
        if (!image.solid_background) continue;
        FindingRecord finding{"transparent-image-on-solid-background", "risk", page.page,
                              std::nullopt,
                              fmt::format("A transparent {} image lies on a solid background, and "
                                          "the blending space is {}. Some RIPs change the colors "
                                          "where the image is.",
                                          image.color, space)};
        if (image.object) finding.object = object_reference_text(*image.object);
        out.push_back(std::move(finding));
      }
      // The image findings already name the page's blending space.
      continue;
    }
    // A page can be listed for its images alone; without transparency its blending space is no
    // finding.
    if (!page.transparency) continue;
    // Tested before kind is read, since an unset blending space has none. A CMYK space matches
    // neither branch and gives no finding.
    if (!page.blending_space) {
      out.push_back({"blending-space-not-set", "info", page.page, std::nullopt,
                     "The page uses transparency and sets no blending space. The RIP chooses "
                     "one; some RIPs use RGB."});
    } else if (page.blending_space->kind != ColorSpaceFamily::Kind::Cmyk) {
      out.push_back({"page-blending-space", "warning", page.page, std::nullopt,
                     fmt::format("The page uses transparency and blends in {0}. Some RIPs (and "
                                 "Ghostscript) convert the colors of the whole page through {0}.",
                                 space)});
    }
  }
  for (const pdf::FormGroupInfo& group : analysis.form_groups) {
    // A form group is a risk only when some page uses transparency. The record has no page, so its
    // page is null in the JSON.
    out.push_back({"form-blending-space", any_transparency ? "risk" : "info", std::nullopt,
                   object_reference_text(group.object),
                   fmt::format("A transparency group in a form blends in {}.",
                               pdf::color_family_label(group.blending_space))});
  }
  return out;
}

}  // namespace

// Keeps the folder and drops only the last extension: art/logo.v2.pdf becomes
// art/logo.v2-fixed.pdf.
std::string default_fixed_path(const std::string& in) {
  std::filesystem::path path(in);
  const std::string stem = path.stem().string();
  return (path.parent_path() / (stem + "-fixed.pdf")).string();
}

// Short codes for the blending_space key; the readable name goes in a key of its own. An unset
// space gets a code too, so the key is never null.
std::string blending_space_code(const pdf::BlendingSpace& space) {
  if (!space) return "not-set";
  switch (space->kind) {
    case ColorSpaceFamily::Kind::Cmyk: return "cmyk";
    case ColorSpaceFamily::Kind::Rgb: return "rgb";
    case ColorSpaceFamily::Kind::Gray: return "gray";
    case ColorSpaceFamily::Kind::Other: return "other";
  }
  return "other";
}

std::string object_reference_text(const platform::pdf::ObjectId& id) {
  return fmt::format("{} {} R", id.number, id.generation);
}

Json serialize_image_json(const pdf::TransparencyImageInfo& image) {
  Json out = Json::object();
  out["object"] = image.object ? Json(object_reference_text(*image.object)) : Json(nullptr);
  out["color"] = image.color;
  out["soft_mask"] = image.soft_mask;
  out["opacity"] = platform::json::single_for_file(image.opacity);
  out["blend_mode"] = std::string(platform::pdf::blend_mode_name(image.blend_mode));
  out["solid_background"] = image.solid_background;
  out["placements"] = image.placements;
  return out;
}

Json serialize_transparency_page(const pdf::TransparencyPageInfo& page) {
  Json out = Json::object();
  out["page"] = page.page;
  out["transparency"] = page.transparency;
  out["blending_space"] = blending_space_code(page.blending_space);
  out["blending_space_name"] = pdf::blending_space_name(page.blending_space);
  out["at_risk"] = pdf::transparency_page_at_risk(page);
  Json images = Json::array();
  for (const pdf::TransparencyImageInfo& image : page.images)
    images.push_back(serialize_image_json(image));
  out["images"] = std::move(images);
  return out;
}

Json serialize_form_group_json(const pdf::FormGroupInfo& group) {
  Json out = Json::object();
  out["object"] = object_reference_text(group.object);
  out["blending_space"] = blending_space_code(group.blending_space);
  out["blending_space_name"] = pdf::color_family_label(group.blending_space);
  return out;
}

// Builds the command as separate arguments, so a path with spaces needs no quoting. The profile is
// added only with preblend, and only when the report has one.
Json serialize_next_step_argv(const TransparencyReport& report, bool preblend) {
  Json argv = Json::array(
      {"tunsel", "fix-transparency", report.file, "--out", default_fixed_path(report.file)});
  if (preblend) {
    argv.push_back("--preblend");
    if (report.cmyk_profile) {
      argv.push_back("--cmyk-profile");
      argv.push_back(*report.cmyk_profile);
    }
  }
  return argv;
}

Json serialize_transparency_report(const TransparencyReport& report) {
  const pdf::TransparencyAnalysis& analysis = report.analysis;
  Json out = serialize_report_head(report.head);
  out["file"] = report.file;
  out["at_risk"] = pdf::transparency_at_risk(analysis);
  out["page_count"] = analysis.pages.size();
  out["has_cmyk_output_intent"] = analysis.has_cmyk_output_intent;
  Json pages = Json::array();
  for (const pdf::TransparencyPageInfo& page : analysis.pages) {
    if (listed(page)) pages.push_back(serialize_transparency_page(page));
  }
  out["pages"] = std::move(pages);
  Json groups = Json::array();
  for (const pdf::FormGroupInfo& group : analysis.form_groups)
    groups.push_back(serialize_form_group_json(group));
  out["form_groups"] = std::move(groups);
  const std::vector<FindingRecord> records = findings(analysis);
  // One finding above info, a warning or a risk, is enough to offer the next steps; with info
  // findings alone the list stays empty.
  bool actionable = false;
  Json finding_list = Json::array();
  for (const FindingRecord& finding : records) {
    actionable = actionable || finding.severity != "info";
    finding_list.push_back(finding_json(finding));
  }
  out["findings"] = std::move(finding_list);
  Json steps = Json::array();
  if (actionable) {
    Json blend = Json::object();
    blend["description"] =
        "Set the blending spaces to CMYK. This keeps the rendering and writes an incremental "
        "update.";
    blend["argv"] = serialize_next_step_argv(report, false);
    steps.push_back(std::move(blend));
    std::string text =
        "Also replace transparent images on solid backgrounds with opaque CMYK images, so that "
        "no transparency is left there.";
    // With a profile in the report the command already carries the option, and with a CMYK output
    // intent in the PDF the hint is left out too.
    if (!report.cmyk_profile && !analysis.has_cmyk_output_intent) {
      text += " RGB images need a CMYK profile: add --cmyk-profile <file.icc> to the command.";
    }
    Json preblend = Json::object();
    preblend["description"] = std::move(text);
    preblend["argv"] = serialize_next_step_argv(report, true);
    steps.push_back(std::move(preblend));
  }
  out["next_steps"] = std::move(steps);
  return out;
}

}  // namespace tunsel::cli
