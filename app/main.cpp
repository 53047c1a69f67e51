// tunsel: the desktop program. Reads the command line, hands the files to a running window
// when there is one, loads the settings and starts the window.
#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/free_memory.h"
#include "tunsel-app-ui/background_tasks.h"
#include "tunsel-app-ui/bench_run.h"
#include "tunsel-app-ui/desktop_app.h"
#include "tunsel-app-ui/window_platform.h"
#include "tunsel-app/launch_arguments.h"
#include "tunsel-app/settings.h"
#include "tunsel-app/single_instance/primary_instance.h"

namespace {

using namespace tunsel;
using namespace tunsel::app;

int fail(const std::string& text) {
  std::fprintf(stderr, "error: %s\n", text.c_str());
  return 1;
}

// Two paths name the same settings file when they agree component by component.
bool same_components(const std::filesystem::path& a, const std::filesystem::path& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The hand-off serves only the user's usual window: the default settings (or no settings
// at all), no special profile, no self-test.
bool wants_single_instance(const LaunchArguments& arguments,
                           const std::optional<std::filesystem::path>& default_path) {
  if (arguments.cmyk_profile || arguments.self_test) return false;
  if (!arguments.settings) return true;
  return default_path && same_components(*arguments.settings, *default_path);
}

}  // namespace

int main(int argc, char** argv) {
  // The window opens and closes documents for hours on dozens of threads.
  platform::os::keep_allocator_compact();
  std::vector<std::string> words(argv + 1, argv + argc);
  auto arguments = parse_launch_arguments(words);
  if (!arguments) return fail(arguments.error());

  SharedIccProfile profile;
  if (arguments->cmyk_profile) {
    // A file that cannot be opened is reported in the system's words.
    if (std::FILE* file = std::fopen(arguments->cmyk_profile->c_str(), "rb")) {
      std::fclose(file);
    } else {
      return fail(arguments->cmyk_profile->string() + ": " + std::strerror(errno));
    }
    auto loaded = IccProfile::from_file(arguments->cmyk_profile->string());
    if (!loaded) return fail(arguments->cmyk_profile->string() + ": " + loaded.error());
    profile = *loaded;
  }
  if (arguments->bench) {
    if (arguments->files.empty()) return fail("--bench needs a file");
    return run_bench(*arguments, profile);
  }
  if (arguments->self_test && arguments->files.empty()) return fail("--self-test needs a file");

  // The self-test reads and writes no settings unless it is given a file of its own.
  const auto default_path = default_settings_path();
  const std::optional<std::filesystem::path> settings_path =
      arguments->settings ? arguments->settings
                          : (arguments->self_test ? std::nullopt : default_path);

  LaunchState state;
  if (wants_single_instance(*arguments, default_path)) {
    auto endpoint = instance_endpoint_path();
    if (!endpoint) return fail(endpoint.error());
    auto outcome = hand_off_or_become_primary(*endpoint, arguments->files);
    if (!outcome) return fail(outcome.error());
    if (std::holds_alternative<HandedOff>(*outcome)) return 0;
    state.primary_instance = std::move(std::get<std::unique_ptr<PrimaryInstance>>(*outcome));
  }

  if (settings_path) {
    LoadedSettings loaded = load_settings(*settings_path);
    state.settings = loaded.settings;
    state.settings_message = std::move(loaded.notice);
  }
  if (arguments->self_test) {
    state.self_test_zoom_steps = arguments->zoom_steps.value_or(0);
    state.settings.mcp_enabled = false;
  }
  state.files = arguments->files;
  state.settings_path = settings_path;
  state.cmyk_profile = std::move(profile);

  auto platform = WindowPlatformProbe::before_application();
  QApplication app(argc, argv);
  if (auto failure = platform.failure()) return fail(*failure);
  auto session = run_desktop_app(std::move(state), app);
  if (!session) return fail(session.error());
  const int status = QApplication::exec();
  session->file_opens.reset();
  session->window.reset();
  finish_background_jobs();
  return status;
}
