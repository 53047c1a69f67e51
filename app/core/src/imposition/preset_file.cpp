/*
 * Converts presets and setups to JSON and back. Writing builds the object tree by hand, while
 * reading goes through nested record tables, from the file to its presets and from there to the
 * setup, cutter and factory selection. The key names on both sides have to agree. After parsing,
 * load_preset_file also checks the schema, the ids, the names and whether each setup can be
 * planned, so a file it returns has passed all of these. read_setup_text stops after the parsing.
 */
#include "tunsel-app/imposition/preset_file.h"

#include <set>

#include "platform/json/request_reader.h"
#include "platform/json/writer.h"
#include "tunsel-app/imposition/source_text.h"
#include "tunsel-pdf/impose/free_grid.h"

namespace tunsel::app {
namespace {

namespace json = platform::json;
using json::Json;
using json::kRequired;
using json::ReadError;
using json::RequestValue;

// ---- writing

Json pair_json(const std::array<double, 2>& pair) { return Json::array({pair[0], pair[1]}); }

// Each key written here needs an entry of the same spelling in setup_reader. That reader refuses
// unknown keys, so a key added on this side alone would make newly saved files unreadable.
Json setup_json(const Setup& setup) {
  Json out = Json::object();
  // The enum value is the index into the code table, so the order of the enumerators and of the
  // table must stay in step.
  out["finishing"] = kFinishingCodes[static_cast<std::size_t>(setup.finishing)];
  out["crosscut_gap"] = platform::json::value_or_null(setup.crosscut_gap);
  // A setup without a factory selection leaves the key out, unlike the other optional values,
  // whose keys are written either way.
  if (setup.aero_cut) {
    Json selection = Json::object();
    selection["job"] = setup.aero_cut->job;
    selection["machine"] = setup.aero_cut->machine;
    // This key is in camel case, unlike its neighbours, and selection_reader expects exactly this
    // spelling.
    selection["rotateArtwork"] = setup.aero_cut->rotate_artwork;
    out["aero_cut"] = std::move(selection);
  }
  out["sheet"] = pair_json(setup.sheet);
  out["item"] = pair_json(setup.item);
  out["columns"] = platform::json::value_or_null(setup.columns);
  out["rows"] = platform::json::value_or_null(setup.rows);
  out["gutter"] = pair_json(setup.gutter);
  out["bleed"] = setup.bleed;
  out["bleed_type"] = setup.bleed_type;
  out["layout"] = setup.layout;
  out["crop_marks"] = setup.crop_marks;
  out["cut_mark"] = setup.cut_mark;
  out["cut_mark_position"] = platform::json::value_or_null(setup.cut_mark_position);
  out["rotate_items"] = setup.rotate_items;
  out["duplex"] = setup.duplex;
  out["short_edge"] = setup.short_edge;
  out["fit_source"] = setup.fit_source;
  return out;
}

Json preset_json(const Preset& preset) {
  Json out = Json::object();
  out["id"] = preset.id;
  out["name"] = preset.name;
  out["category"] = preset_category_name(preset.category);
  out["setup"] = setup_json(preset.setup);
  // The cutter key is written just for presets that have a reference, and the reader does not
  // require it.
  if (preset.cutter) {
    Json cutter = Json::object();
    cutter["model"] = preset.cutter->model;
    cutter["job"] = preset.cutter->job;
    cutter["source"] = preset.cutter->source;
    out["cutter"] = std::move(cutter);
  }
  return out;
}

// ---- reading

std::expected<std::array<double, 2>, ReadError> read_pair(const RequestValue& value) {
  auto elements = json::read_sequence(value);
  if (!elements) return std::unexpected(std::move(elements.error()));
  // Exactly two numbers are accepted. An array of three is refused instead of being cut to its
  // first two.
  if (elements->size() != 2)
    return std::unexpected(
        json::invalid_length(elements->size(), "a tuple of size 2", value.last()));
  std::array<double, 2> out{};
  for (std::size_t i = 0; i < 2; ++i) {
    auto number = json::read_f64((*elements)[i]);
    if (!number) return std::unexpected(std::move(number.error()));
    out[i] = *number;
  }
  return out;
}

// The table is a function-local static, so it is built on the first call and shared by later ones.
// The job must be given, while the machine and the rotation may be missing.
const json::RecordReader<AeroCutSelection>& selection_reader() {
  static const json::RecordReader<AeroCutSelection> reader{
      "Selection",
      {{"job", &AeroCutSelection::job, kRequired},
       {"machine", &AeroCutSelection::machine},
       {"rotateArtwork", &AeroCutSelection::rotate_artwork}},
      json::UnknownKeys::Refuse,
      false};
  return reader;
}

// No field is marked as required, so a setup may name just some of them, but a misspelled key is
// refused instead of being silently ignored.
const json::RecordReader<Setup>& setup_reader() {
  static const json::RecordReader<Setup> reader{
      "Setup",
      {{"finishing", &Setup::finishing, kFinishingCodes},
       {"crosscut_gap", &Setup::crosscut_gap},
       {"aero_cut", &Setup::aero_cut,
        [](const RequestValue& value) { return selection_reader()(value); }},
       {"sheet", &Setup::sheet, read_pair},
       {"item", &Setup::item, read_pair},
       {"columns", &Setup::columns},
       {"rows", &Setup::rows},
       {"gutter", &Setup::gutter, read_pair},
       {"bleed", &Setup::bleed},
       {"bleed_type", &Setup::bleed_type},
       {"layout", &Setup::layout},
       {"crop_marks", &Setup::crop_marks},
       {"cut_mark", &Setup::cut_mark},
       {"cut_mark_position", &Setup::cut_mark_position},
       {"rotate_items", &Setup::rotate_items},
       {"duplex", &Setup::duplex},
       {"short_edge", &Setup::short_edge},
       {"fit_source", &Setup::fit_source}},
      json::UnknownKeys::Refuse,
      false};
  return reader;
}

// A cutter reference must give all three fields. Extra keys are skipped here, in contrast to the
// setup tables.
const json::RecordReader<CutterReference>& cutter_reader() {
  static const json::RecordReader<CutterReference> reader{
      "CutterReference",
      {{"model", &CutterReference::model, kRequired},
       {"job", &CutterReference::job, kRequired},
       {"source", &CutterReference::source, kRequired}},
      json::UnknownKeys::Skip,
      false};
  return reader;
}

// The setup and cutter readers are called from lambdas, so their own tables are built when a value
// of that kind is first read. Unknown keys beside these fields are skipped, while those inside the
// setup are still refused.
const json::RecordReader<Preset>& preset_reader() {
  static const json::RecordReader<Preset> reader{
      "Preset",
      {{"id", &Preset::id, kRequired},
       {"name", &Preset::name, kRequired},
       {"category", &Preset::category, kPresetCategoryNames, kRequired},
       {"setup", &Preset::setup, [](const RequestValue& value) { return setup_reader()(value); },
        kRequired},
       {"cutter", &Preset::cutter,
        [](const RequestValue& value) { return cutter_reader()(value); }}},
      json::UnknownKeys::Skip,
      false};
  return reader;
}

const json::RecordReader<PresetFile>& file_reader() {
  static const json::RecordReader<PresetFile> reader{
      "PresetFile",
      {{"schema", &PresetFile::schema, kRequired},
       {"presets", &PresetFile::presets,
        [](const RequestValue& value) { return preset_reader()(value); }, kRequired}},
      json::UnknownKeys::Refuse,
      false};
  return reader;
}

// Trimming by Unicode rules makes a name that consists of nothing but spaces count as empty.
bool blank(std::string_view text) { return pdf::impose::trim_unicode_space(text).empty(); }

}  // namespace

// Checks the JSON shape and the field types, but neither validates nor plans the setup. A caller
// that needs a workable layout has to call plan_setup as well.
std::expected<Setup, std::string> read_setup_text(std::string_view text) {
  const json::RequestDocument document(text);
  auto setup = document.read([](const RequestValue& root) { return setup_reader()(root); });
  if (!setup) return std::unexpected(setup.error().text());
  return std::move(*setup);
}

Json setup_to_json(const Setup& setup) { return setup_json(setup); }

std::string_view preset_category_name(PresetCategory category) {
  // The same name table serves preset_reader, so a written category reads back as the same value.
  // The enumerators must follow the order of the table.
  return kPresetCategoryNames[static_cast<std::size_t>(category)];
}

std::expected<std::string, UiMessage> serialize_preset_file(const PresetFile& file) {
  Json presets = Json::array();
  for (const Preset& preset : file.presets) presets.push_back(preset_json(preset));
  Json out = Json::object();
  // The schema is written as the caller's struct holds it, without a check. load_preset_file is
  // where it is compared with the supported one.
  out["schema"] = file.schema;
  out["presets"] = std::move(presets);
  return json::write_pretty(out);
}

std::expected<PresetFile, UiMessage> load_preset_file(std::string_view bytes) {
  const json::RequestDocument document(bytes);
  auto file = document.read([](const RequestValue& root) { return file_reader()(root); });
  if (!file) {
    return std::unexpected(UiMessage::templ("Invalid preset file: {0}",
                                            std::vector<std::string>{file.error().text()}));
  }
  // The comparison comes after the whole file has been parsed, so a file of another schema with a
  // different shape reports a parse error instead.
  if (file->schema != kPresetSchema) {
    return std::unexpected(
        UiMessage::templ("Unsupported preset schema: {0}", std::vector<std::string>{file->schema}));
  }
  // The set holds views into the ids of the parsed presets. They stay valid because the loop
  // neither changes nor moves the presets.
  std::set<std::string_view> ids;
  for (const Preset& preset : file->presets) {
    // The insert reports a repeat: with the ids a, b, a, the third one fails and the file is
    // refused. Trimming serves the blank test alone, so ids that differ just in surrounding spaces
    // count as different.
    if (blank(preset.id) || blank(preset.name) || !ids.insert(preset.id).second)
      return std::unexpected(UiMessage::templ(
          "Preset IDs must be unique, and names must not be empty.", std::vector<UiMessage>{}));
    // One setup that cannot be planned refuses the whole file, so an import never takes over part
    // of it.
    if (auto planned = plan_setup(preset.setup); !planned)
      return std::unexpected(source_text_message(std::move(planned.error())));
  }
  return std::move(*file);
}

}  // namespace tunsel::app
