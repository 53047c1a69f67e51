// tunsel-dev preset-library [PRESETS.json] [--language L]: the local preset library driven
// line by line, as the preset browser's actions drive it.
#include <cstdio>
#include <iostream>

#include "cmd_impose_input.h"
#include "command.h"
#include "imposition_options.h"
#include "output.h"
#include "platform/json/writer.h"
#include "tunsel-app/imposition/preset_library.h"

namespace tunsel::dev {
namespace {

namespace json = platform::json;

constexpr std::string_view kUsage =
    "usage: tunsel-dev preset-library [PRESETS.json] [--language L]\n"
    "\n"
    "Reloads the library from PRESETS.json as the window does (without a path it lives in\n"
    "memory only), then reads one JSON array a line from standard input:\n"
    "  [\"reload\"]  [\"save-new\", NAME, SETUP]  [\"update\", ID, NAME, SETUP]\n"
    "  [\"delete\", ID]  [\"import\", FILE]\n"
    "and answers each with one line {\"ok\", \"error\", \"id\", \"count\", \"presets\",\n"
    "\"load_error\"}, messages in language L (default en).\n";

// The result of one action. An engaged `error` means failure; `id` is set by save-new and update,
// `count` by import, and the rest stay empty and are printed as null.
struct Answer {
  std::optional<std::string> error;
  std::optional<std::string> id;
  std::optional<std::uint64_t> count;
};

// Turns the JSON value back into text so that the application's own setup reader judges it. Its
// error is already text, so perform returns it without localize_message.
std::expected<app::Setup, std::string> setup_argument(const json::Json& value) {
  return app::read_setup_text(value.dump());
}

// Runs one action on the library in `lists`. Each branch checks the verb, the exact number of
// elements and the text arguments together, so a known verb with a wrong shape falls to the last
// line like an unknown one. After a successful save, update, delete or import the list is
// refreshed; a failure returns before that.
Answer perform(app::PresetLists& lists, const json::Json& command, i18n::Language language) {
  auto fail = [&](const app::UiMessage& message) {
    return Answer{app::localize_message(message, language), std::nullopt, std::nullopt};
  };
  // Gives nullopt for an index past the end or an element that is not a string, which lets the
  // branches below test an argument and its type in one step.
  auto text_at = [&](std::size_t i) -> std::optional<std::string> {
    if (i >= command.size() || !command[i].is_string()) return std::nullopt;
    return command[i].get<std::string>();
  };
  const std::optional<std::string> verb = text_at(0);
  if (!command.is_array() || !verb) return Answer{"expected a JSON array naming an action", {}, {}};
  if (*verb == "reload" && command.size() == 1) {
    // Reads again from the path the library holds; the command itself carries none.
    app::reload_presets(lists, lists.library.path);
    return {};
  }
  if (*verb == "save-new" && command.size() == 3 && text_at(1)) {
    // The setup is read before the library is touched, so an unreadable one changes nothing.
    auto setup = setup_argument(command[2]);
    if (!setup) return Answer{setup.error(), {}, {}};
    auto saved = app::save_new_preset(lists.library, *text_at(1), *setup, std::nullopt);
    if (!saved) return fail(saved.error());
    app::refresh_preset_list(lists);
    // The caller learns the new preset's id only from this answer and needs it for a later update
    // or delete.
    return Answer{std::nullopt, saved->id, std::nullopt};
  }
  if (*verb == "update" && command.size() == 4 && text_at(1) && text_at(2)) {
    auto setup = setup_argument(command[3]);
    if (!setup) return Answer{setup.error(), {}, {}};
    auto updated = app::update_custom_preset(lists.library, *text_at(1), *text_at(2), *setup);
    if (!updated) return fail(updated.error());
    app::refresh_preset_list(lists);
    // Returns the id as the command gave it, since an update addresses an existing preset.
    return Answer{std::nullopt, text_at(1), std::nullopt};
  }
  if (*verb == "delete" && command.size() == 2 && text_at(1)) {
    auto deleted = app::delete_custom_preset(lists.library, *text_at(1));
    if (!deleted) return fail(deleted.error());
    app::refresh_preset_list(lists);
    return {};
  }
  if (*verb == "import" && command.size() == 2 && text_at(1)) {
    // The command names a file, but the library imports bytes, so a file that cannot be read fails
    // here with the reader's own message.
    auto bytes = read_whole_file(*text_at(1));
    if (!bytes) return Answer{bytes.error().message, {}, {}};
    auto count = app::import_preset_files(lists.library, *bytes);
    if (!count) return fail(count.error());
    app::refresh_preset_list(lists);
    return Answer{std::nullopt, std::nullopt, *count};
  }
  return Answer{"unknown action or wrong arguments: " + command.dump(), {}, {}};
}

// Every answer carries the whole preset list after the action, also when the action failed, so the
// reader can compare the state line by line without a separate query.
json::Json answer_json(const Answer& answer, const app::PresetLists& lists,
                       i18n::Language language) {
  auto optional_text = [](const std::optional<std::string>& text) {
    return text ? json::Json(*text) : json::Json(nullptr);
  };
  json::Json presets = json::Json::array();
  for (const app::Preset& preset : lists.library.presets) {
    presets.push_back(json::Json{{"id", preset.id},
                                 {"name", preset.name},
                                 {"category", app::preset_category_name(preset.category)}});
  }
  json::Json out = json::Json::object();
  // `ok` is derived from the error alone, so the two cannot disagree.
  out["ok"] = !answer.error.has_value();
  out["error"] = optional_text(answer.error);
  out["id"] = optional_text(answer.id);
  out["count"] = answer.count ? json::Json(*answer.count) : json::Json(nullptr);
  out["presets"] = std::move(presets);
  // Belongs to the library and not to the action: it is shown with each answer for as long as the
  // library holds it, even beside "ok": true.
  out["load_error"] = lists.library.load_error
                          ? json::Json(app::localize_message(*lists.library.load_error, language))
                          : json::Json(nullptr);
  return out;
}

// Loads once, then answers line by line until standard input ends. A failed action is reported in
// its answer and does not stop the loop or change the exit status of 0.
int run(std::span<const std::string> args) {
  auto parsed = parse_file_and_language(args, kUsage);
  if (!parsed) return fail_with(parsed.error());
  const i18n::Language language = parsed->language;
  std::optional<std::filesystem::path> path;
  if (parsed->file) path = *parsed->file;
  app::PresetLists lists;
  // This first load prints nothing; a load error it leaves in the library appears in the answer to
  // the first command.
  app::reload_presets(lists, path);
  std::string line;
  while (std::getline(std::cin, line)) {
    // Blank lines get no answer, so a driver that counts answers must not count them.
    if (line.empty()) continue;
    // The last argument turns exceptions off: bad text gives a discarded value, which is tested
    // below and answered as an error.
    const json::Json command = json::Json::parse(line, nullptr, false);
    const Answer answer = command.is_discarded()
                              ? Answer{"the line is not JSON", std::nullopt, std::nullopt}
                              : perform(lists, command, language);
    const std::string text = json::write_compact(answer_json(answer, lists, language));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    // Standard output to a pipe is usually buffered in blocks, so without the flush a driver that
    // waits for each answer before sending the next line would hang.
    std::fflush(stdout);
  }
  return 0;
}

const CommandRegistration registration{Command{
    "preset-library", "the local imposition preset library, driven line by line", kUsage, run}};

}  // namespace
}  // namespace tunsel::dev
