/*
 * Hands the viewer's slow work to run_background and brings the results back, alongside small
 * desktop services such as dialogs, the clipboard and the file manager. A job owns its task, moved
 * into the first lambda, and shares nothing with the window directly; the second lambda receives
 * the window and stores the result in window.viewer(). Values that the second lambda needs are
 * copied out of the task beforehand. Jobs that record pages of one document take turns through
 * that document's recording mutex. Failures travel as values (an error string, a null image or an
 * empty optional), so the viewer hears about them too.
 */
#include "tunsel-app-ui/viewer_services.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <mutex>

#include <tbb/info.h>
#include <tbb/task_arena.h>

#include "platform/os/free_memory.h"
#include "tunsel-app-ui/background_tasks.h"
#include "tunsel-app-ui/file_dialogs.h"
#include "tunsel-app-ui/main_window.h"
#include "tunsel-app-ui/qt_ui_image.h"
#include "tunsel-app/preflight/preflight_job.h"
#include "tunsel/inspect.h"
#include "tunsel/raster/render.h"

namespace tunsel::app {
namespace {

// Moves the pixel buffer out of the image, so the caller must be done with the pixels; width,
// height and the other fields stay readable. The result is null if the buffer does not fit the
// size, for example 15 bytes for 2 by 2 pixels, which need 16.
SharedUiImage to_image(ViewImage& image) {
  return make_rgba_image(image.width, image.height, std::move(image.pixels));
}

}  // namespace

WindowServices::WindowServices(MainWindow* window, SharedIccProfile cmyk_profile)
    : window_(window), cmyk_profile_(std::move(cmyk_profile)) {}

void WindowServices::start_overview(OverviewTask task) {
  // Copied before the call because the task is moved into the first lambda. The order in which the
  // two lambda arguments are built is unspecified, so a capture that read the task in the second
  // one could find it already emptied.
  const ViewRequest request = task.request;
  const std::uint64_t tab = task.tab_id;
  run_background(
      window_,
      [task = std::move(task),
       profile = cmyk_profile_]() -> std::expected<OverviewOutcome, std::string> {
        std::unique_lock<std::mutex> lock(task.document->recording, std::defer_lock);
        // The lock is needed only when the render has to record the page first. With a recorded
        // page at hand the job skips it and does not wait behind other recordings of the same
        // document.
        if (!task.recorded) lock.lock();
        auto image = render_view_image(task.document->document,
                                       to_render_request(task.request, std::nullopt), task.recorded,
                                       profile);
        // Released before the outcome is assembled, so the next recording need not wait for that.
        // The ownership test matters: unlocking a lock that was never taken throws.
        if (lock.owns_lock()) lock.unlock();
        if (!image) return std::unexpected(image.error());
        OverviewOutcome outcome;
        outcome.page = image->page;
        outcome.dpi = image->dpi;
        outcome.width = image->width;
        outcome.height = image->height;
        outcome.record_ms = image->record_ms;
        outcome.render_ms = image->render_ms;
        outcome.inks = std::move(image->inks);
        outcome.warnings = std::move(image->warnings);
        outcome.image = to_image(*image);
        return outcome;
      },
      [tab, request](MainWindow& window, std::expected<OverviewOutcome, std::string> outcome) {
        window.viewer().store_overview(tab, request, std::move(outcome));
        window.result_stored();
      });
}

// Renders one region of a page without taking the recording lock, as the overview does when its
// page is already recorded, so the task has to bring a recorded page.
void WindowServices::start_tile(TileTask task) {
  const TileCacheKey key = task.key;
  const std::uint64_t tab = task.tab_id;
  run_background(
      window_,
      [task = std::move(task), profile = cmyk_profile_]() -> TileOutcome {
        // The view may have moved on while the task was waiting. A task of generation 7 that finds
        // the counter at 8 returns at once, with the first field true and neither error nor image.
        // The check is made once, so a change during the render does not stop it.
        if (task.view_generation->load() != task.generation) return TileOutcome{true, {}, {}};
        auto image =
            render_view_image(task.document->document, to_render_request(task.request, task.region),
                              task.recorded, profile);
        if (!image) return TileOutcome{false, image.error(), {}};
        return TileOutcome{false, {}, to_image(*image)};
      },
      [tab, key](MainWindow& window, TileOutcome outcome) {
        window.viewer().store_rendered_tile(tab, key, std::move(outcome));
        window.result_stored();
      });
}

// Works from the recorded page alone and dereferences it unchecked, so task.recorded must be set.
// The overprint setting goes back with the result because the same page can give different figures
// for each setting.
void WindowServices::start_coverage(CoverageTask task) {
  const std::uint64_t tab = task.tab_id, page = task.page;
  const bool simulate = task.simulate_overprint;
  run_background(
      window_,
      [task = std::move(task)]() -> std::expected<std::vector<double>, std::string> {
        return page_coverage(*task.recorded, task.simulate_overprint);
      },
      [tab, page, simulate](MainWindow& window,
                            std::expected<std::vector<double>, std::string> coverage) {
        window.viewer().store_coverage(tab, page, simulate, std::move(coverage));
      });
}

void WindowServices::start_prefetch(PrefetchTask task) {
  const std::uint64_t tab = task.tab_id, page = task.page;
  run_background(
      window_,
      [task = std::move(task),
       profile = cmyk_profile_]() -> std::expected<SharedRecordedPage, std::string> {
        // Held until the job returns, so the whole recording is covered. A prefetch can therefore
        // delay an overview of the same document that still has to record its page.
        std::lock_guard lock(task.document->recording);
        auto recorded = record_page_timed(task.document->document, task.page, profile);
        if (!recorded) return std::unexpected(recorded.error());
        return recorded->page;
      },
      [tab, page](MainWindow& window, std::expected<SharedRecordedPage, std::string> recorded) {
        window.viewer().store_prefetch(tab, page, std::move(recorded));
      });
}

void WindowServices::start_thumbnail(ThumbnailTask task) {
  const std::uint64_t tab = task.tab_id, page = task.page;
  run_background(
      window_,
      [task = std::move(task), profile = cmyk_profile_]() -> SharedUiImage {
        // Taken whether or not the task carries a recorded page, unlike in the overview, so a
        // thumbnail waits for any recording of its document that is under way.
        std::lock_guard lock(task.document->recording);
        auto image = render_thumbnail(task.document->document, task.page, task.width_px,
                                      task.recorded, profile);
        // The error text is dropped here. The null image is still passed to store_thumbnail, which
        // is how the viewer learns that the job has ended.
        if (!image) return nullptr;
        return to_image(*image);
      },
      [tab, page](MainWindow& window, SharedUiImage image) {
        window.viewer().store_thumbnail(tab, page, std::move(image));
      });
}

void WindowServices::start_ink_sample(InkSampleTask task) {
  const std::uint64_t tab = task.tab_id;
  run_background(
      window_,
      [task = std::move(task)]() -> std::optional<InkSample> {
        // The sample is taken at the pixel position for the given dpi, while the result below
        // carries the page coordinates. The two positions in the request must describe the same
        // point.
        auto inks = sample_inks_at_point(*task.recorded, task.request.dpi, task.request.pixel_x,
                                         task.request.pixel_y, task.request.simulate_overprint);
        if (!inks) return std::nullopt;
        return InkSample{task.request.page, task.request.simulate_overprint, task.request.page_x,
                         task.request.page_y, std::move(*inks)};
      },
      [tab](MainWindow& window, std::optional<InkSample> sample) {
        window.viewer().store_ink_sample(tab, std::move(sample));
      });
}

void WindowServices::start_inspect(InspectTask task) {
  run_background(
      window_,
      [task = std::move(task)]() -> InspectOutcome {
        // Tab and generation travel inside the outcome, which is why the completion captures
        // nothing.
        InspectOutcome outcome{task.tab_id, task.generation, {}};
        outcome.inspection.page = task.page;
        outcome.inspection.x = task.page_x;
        outcome.inspection.y = task.page_y;
        // Without a recorded page the object list stays empty, but the outcome still names the
        // page and the point that were asked for.
        if (task.recorded) {
          outcome.inspection.objects = inspect_point_objects(*task.recorded, task.page_x,
                                                             task.page_y, kDefaultInspectRadius);
        }
        return outcome;
      },
      [](MainWindow& window, InspectOutcome outcome) {
        window.viewer().store_inspection(std::move(outcome));
      });
}

// Works from the task's bytes and not from the open document, so it takes no recording lock.
void WindowServices::start_preflight(PreflightTask task) {
  const std::uint64_t tab = task.tab_id;
  run_background(
      window_,
      [task = std::move(task)]() -> PreflightState {
        return run_preflight_job(task.bytes, task.profile, task.record);
      },
      [tab](MainWindow& window, PreflightState state) {
        window.viewer().store_preflight(tab, std::move(state));
      });
}

void WindowServices::open_file_dialog() { window_->open_file_dialog(); }

void WindowServices::redraw() { window_->notify(); }

void WindowServices::set_window_title(const std::string& title) {
  window_->setWindowTitle(QString::fromStdString(title));
}

// The images go when their last holder does: a frame still drawing one keeps it alive.
void WindowServices::free_images(std::vector<SharedUiImage>) {}

// Takes a weak pointer so that waiting for the file does not itself keep the file alive.
void WindowServices::return_free_memory(std::weak_ptr<const void> closed_file) {
  // Jobs still running for the closed document (a recording, its preflight, an export) hold
  // its parts: the memory goes back when the last of them lets go of the file, not before,
  // since what is freed after a trim stays with the process.
  run_ticker(window_, [closed_file = std::move(closed_file)](QObject&) {
    // Returning true keeps the ticker running; false ends it.
    if (!closed_file.expired()) return true;
    // Idle renderers are released before the trim so that the memory they give up is covered by
    // it.
    release_idle_tile_renderers();
    platform::os::return_free_memory();
    return false;
  });
}

void WindowServices::focus_viewer() { window_->setFocus(Qt::OtherFocusReason); }

void WindowServices::start_export(ExportTask task) {
  const ExportKind kind = task.request.settings.kind;
  const std::uint64_t tab = task.request.tab_id;
  const std::filesystem::path output = task.request.output;
  // The ticker only redraws, until the job's last act; the bar reads the progress record
  // itself.
  run_ticker(window_, [progress = task.progress](QObject& target) {
    // The cast holds because window_ is the object handed to run_ticker.
    auto& window = static_cast<MainWindow&>(target);
    // The acquire load makes what the job wrote before a release store of this flag visible here.
    // Once the flag is seen the ticker stops without a redraw, leaving the last step to
    // finish_export.
    if (progress->done.load(std::memory_order_acquire)) return false;
    window.notify();
    return true;
  });
  run_background(
      window_,
      [task = std::move(task)]() -> ExportOutcome {
        // The export leaves one core of the render pool to the window, whose frames would
        // otherwise wait behind its bands.
        tbb::task_arena arena(std::max(1, tbb::info::default_concurrency() - 1));
        // Parallel TBB work started by the job stays within the arena's slots: 7 on a machine with
        // 8 cores, and 1 on a single core, where the subtraction alone would give 0. The progress
        // record is shared with the ticker above, so both see the same object.
        return arena.execute([&] { return task.job(task.request, *task.progress); });
      },
      [kind, tab, output](MainWindow& window, ExportOutcome outcome) {
        window.viewer().finish_export(std::move(outcome), kind, tab, output);
      });
}

// The name should be relative, since joining an absolute one to the folder would discard the
// folder.
void WindowServices::ask_export_path(const std::filesystem::path& folder, const std::string& name,
                                     std::function<void(std::filesystem::path)> answer) {
  ask_save_path(window_, QString(), QString::fromStdString((folder / name).string()),
                [answer = std::move(answer)](QWidget&, const QString& path) {
                  answer(std::filesystem::path(path.toStdString()));
                });
}

// The file manager selects the file when it offers the freedesktop interface; otherwise the
// folder opens. The path is handed over as a URI, never through a shell.
void WindowServices::reveal_path(const std::filesystem::path& path) {
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path.string()));
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, so both arguments must be sent for the call
    // to match its signature.
    call << QStringList{url.toString()} << QString();
    // Blocks the calling thread for up to 2000 ms. Only a normal reply ends the method; an error
    // reply, which is also how a timeout or an absent service is reported, falls through to
    // opening the folder.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() == QDBusMessage::ReplyMessage) return;
  }
  QDesktopServices::openUrl(
      QUrl::fromLocalFile(QString::fromStdString(path.parent_path().string())));
}

void WindowServices::copy_to_clipboard(const std::string& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void WindowServices::start_timer(std::chrono::milliseconds delay, std::function<void()> done) {
  QPointer<MainWindow> weak(window_);
  // With the window as context object, Qt drops the timer if the window is destroyed first. The
  // weak pointer guards the callback once more, so done may use things that live as long as the
  // window.
  QTimer::singleShot(delay, window_, [weak, done = std::move(done)] {
    if (weak) done();
  });
}

void WindowServices::start_imposition_preview(ImpositionPreviewTask task) {
  const PreviewKey key = task.key;
  run_background(
      window_,
      [task = std::move(task)]() -> ImpositionPreviewOutcome {
        ImpositionPreviewOutcome outcome{
            imposition_preview_job(task.setup, task.document, task.key.sheet_page, task.reuse,
                                   task.cmyk_profile),
            nullptr};
        // Only a successful job has pixels to convert; otherwise the image stays null beside the
        // failure. The conversion empties the pixel buffer inside parts, so later users of parts
        // must take the pixels from outcome.image.
        if (outcome.parts) outcome.image = to_image(outcome.parts->sheet_pixels);
        return outcome;
      },
      [key](MainWindow& window, ImpositionPreviewOutcome outcome) {
        window.viewer().store_imposition_preview(key, std::move(outcome));
      });
}

void WindowServices::ask_new_file_path(
    const std::filesystem::path& folder, const std::string& name,
    std::function<void(std::optional<std::filesystem::path>)> answer) {
  ask_save_path_or_cancel(window_, QString(), QString::fromStdString((folder / name).string()),
                          [answer = std::move(answer)](QWidget&, std::optional<QString> path) {
                            // An empty optional tells the caller that no path was chosen.
                            // Returning here keeps the second call from running, so one callback
                            // gives one answer.
                            if (!path) return answer(std::nullopt);
                            answer(std::filesystem::path(path->toStdString()));
                          });
}

void WindowServices::start_imposed_file_save(ImposedFileSaveTask task) {
  // Kind and path are kept for the completion because the job's result holds nothing but success
  // or an error text.
  const ImposedFileKind kind = task.kind;
  const std::filesystem::path path = task.path;
  run_background(
      window_,
      [task = std::move(task)]() -> std::expected<void, std::string> {
        return export_imposed_file_job(task.path, task.report, task.imposed_pdf);
      },
      [kind, path](MainWindow& window, std::expected<void, std::string> outcome) {
        window.viewer().finish_imposed_file_export(kind, path, std::move(outcome));
      });
}

}  // namespace tunsel::app
