// The upkeep of every frame (fit, scroll, the view request and the tasks for what is visible)
// and the handlers of the background work's outcomes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "tunsel-app/self_test.h"
#include "tunsel-app/view/tile_range.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {
namespace {

// How long a running export waits after the view last moved: longer than the gaps between the
// frames of a pan or of a wheel's steps, short enough that the export goes on as soon as the
// user stops.
constexpr std::chrono::milliseconds kExportHoldAfterViewMove{150};

// Rounds like the page raster does, so the tile grid matches the raster's size: 612 pt at 144 dpi
// is 1224 pixels. The lower bound of 1 keeps a tiny page from vanishing.
std::uint32_t page_pixels(double points, double dpi) {
  return static_cast<std::uint32_t>(std::clamp(std::round(points * dpi / 72), 1.0, 4294967295.0));
}

}  // namespace

// Describes what the view shows now, or nothing without a document or pages. The per-frame work
// compares these values to decide whether anything must be rendered again.
std::optional<ViewRequest> Viewer::current_request() const {
  if (!current_.document || current_.view.page_count == 0) return std::nullopt;
  const DocumentView& v = current_.view;
  ViewRequest request;
  request.ink = v.plane;
  // Cleared for a single ink, so that switching hidden inks does not make an unchanged picture
  // look like a new request.
  request.hidden_inks = v.plane ? 0 : v.hidden_inks;
  request.preview = v.preview;
  request.page = v.page_index;
  // Zoom 1 means 72 dpi on a plain screen; with a display scale of 2 it is 144 dpi.
  request.dpi = frame_.scale * v.view.zoom * 72.0;
  return request;
}

// Runs once a frame, and the order matters. The frame's input is stored first because the steps
// below read it, and the view is updated before the request is derived from its zoom. Tasks start
// only after a changed request has raised the generation, so they carry the new number.
void Viewer::upkeep(const FrameInput& input) {
  frame_ = input;
  if (!window_title_set) {
    services_.set_window_title(window_title(*this));
    window_title_set = true;
  }

  update_active_view();
  hold_export_while_the_view_moves();

  const std::optional<ViewRequest> request = current_request();
  // Raising the generation marks tile tasks already under way as belonging to an old view. Tiles
  // that failed get another chance under the new request. Pending tiles stay listed until their
  // outcomes arrive.
  if (request != last_view_request_) {
    view_generation_->fetch_add(1);
    last_view_request_ = request;
    failed_tiles_.clear();
  }
  start_imposition_preview_if_due();
  // Tiles of a closed document cannot be shown again, so they go to the same batch that is
  // released just below.
  if (!current_.document && tile_cache_.size() > 0) retire(tile_cache_.clear());
  if (!retired_images_.empty()) {
    services_.free_images(std::move(retired_images_));
    // A moved-from vector has no specified content, so it is emptied explicitly.
    retired_images_.clear();
  }
  start_view_tasks(request);
  resample_after_view_change();
}

// Compares this frame's place with the last one and holds a running export whenever they differ.
// The first frame has nothing to compare with and does not count as a move.
void Viewer::hold_export_while_the_view_moves() {
  const ViewKind kind = active_view_kind();
  const ViewState& view = active_view();
  // Other views have no document page of their own, so theirs is fixed at 0 and a page change does
  // not count as movement there.
  const ViewPlace place{kind, kind == ViewKind::Document ? current_.view.page_index : 0, view.zoom,
                        view.scroll_x, view.scroll_y};
  const bool moved = last_view_place_ && place != *last_view_place_;
  last_view_place_ = place;
  if (!moved) return;
  if (const auto* running = std::get_if<export_state::Running>(&export_)) {
    hold_export_bands(*running->progress, kExportHoldAfterViewMove);
  }
}

// Starts whatever the current view still lacks: overview, tiles, coverage and the next page's
// recording. It runs every frame, so each task has a marker that keeps it from being started
// twice.
void Viewer::start_view_tasks(const std::optional<ViewRequest>& request) {
  frame_tiles_.clear();
  tiles_needed_ = 0;
  tiles_ready_ = 0;
  if (!request) return;

  const bool answered = current_.overview && current_.overview->request == *request;
  // An overview is requested unless it is already here, already under way or has failed for this
  // very request. Without the last test a broken page would be rendered again on every frame.
  if (!answered && overview_request_ != request && current_.failed_request != request) {
    overview_request_ = request;
    OverviewTask task;
    task.tab_id = active_tab_id_;
    task.request = *request;
    task.document = current_.document;
    task.recorded = recorded_page(request->page);
    services_.start_overview(std::move(task));
  }

  // This search leaves the order of the recordings as it is, unlike recorded_page, which moves its
  // hit to the front.
  SharedRecordedPage recorded;
  for (const auto& [page, r] : current_.recorded_pages) {
    if (page == request->page) recorded = r;
  }
  // Tiles are needed only where the overview is coarser than the view, as when its resolution was
  // capped. At a requested 600 dpi, an overview of 200 is below 599.4 and gets tiles; one at 600
  // is sharp enough by itself. The factor absorbs rounding.
  if (answered && current_.overview->dpi < 0.999 * request->dpi && recorded) {
    start_tiles(*request, recorded);
  }

  // Coverage depends on the page and the overprint switch alone, so zooming or choosing an ink
  // does not compute it again.
  const std::pair<std::uint64_t, bool> coverage_key{request->page,
                                                    request->preview.simulate_overprint};
  const bool covered = current_.coverage && current_.coverage->page == coverage_key.first &&
                       current_.coverage->simulate_overprint == coverage_key.second;
  if (!covered && coverage_request_ != coverage_key && recorded) {
    coverage_request_ = coverage_key;
    services_.start_coverage(
        CoverageTask{active_tab_id_, coverage_key.first, coverage_key.second, recorded});
  }

  const std::uint64_t next = request->page + 1;
  const bool next_recorded =
      std::any_of(current_.recorded_pages.begin(), current_.recorded_pages.end(),
                  [next](const auto& entry) { return entry.first == next; });
  // Recording the next page ahead is the least urgent work, so it waits until no overview, tile,
  // thumbnail or other prefetch is under way.
  if (!overview_request_ && pending_tiles_.empty() && !thumbnail_running_ && !prefetch_running_ &&
      next < current_.view.page_count && !next_recorded) {
    prefetch_running_ = true;
    prefetch_page_ = next;
    services_.start_prefetch(PrefetchTask{active_tab_id_, next, current_.document});
  }
}

// Finds the tiles under the view, takes those in the cache for this frame and starts tasks for the
// others as far as the limit allows.
void Viewer::start_tiles(const ViewRequest& request, const SharedRecordedPage& recorded) {
  const PageFacts* facts = page_facts(request.page);
  if (facts == nullptr) return;
  const std::uint32_t width = page_pixels(facts->width_pt, request.dpi);
  const std::uint32_t height = page_pixels(facts->height_pt, request.dpi);
  const ViewState& v = current_.view.view;
  const double s = frame_.scale;
  // The self-test places the page in its simulated 1600 × 1000 view, whatever the canvas.
  const Size2 vp = frame_.self_test ? Size2{static_cast<float>(kSelfTestViewWidth / s),
                                            static_cast<float>(kSelfTestViewHeight / s)}
                                    : viewport_size(ViewKind::Document);
  // The origin is where the page begins inside the view, in view units. Negated and multiplied by
  // the scale, it becomes the view's corner in page pixels: an origin of -100 at scale 2 puts the
  // view 200 pixels into the page.
  const double x0 = page_origin(vp.width, static_cast<float>(facts->width_pt) * v.zoom, v.scroll_x);
  const double y0 =
      page_origin(vp.height, static_cast<float>(facts->height_pt) * v.zoom, v.scroll_y);
  const double view_w = frame_.self_test ? kSelfTestViewWidth : vp.width * s;
  const double view_h = frame_.self_test ? kSelfTestViewHeight : vp.height * s;
  const std::vector<TileKey> range =
      compute_tile_range(width, height, -x0 * s, -y0 * s, view_w, view_h);
  // Failed tiles are counted too, so a frame with a failed tile does not pass as sharp.
  tiles_needed_ = range.size();
  for (const TileKey& tile : range) {
    const TileCacheKey key = tile_cache_key(request, tile.column, tile.row);
    // The lookup also renews the tile's age, so tiles on screen are the last to be evicted.
    if (SharedUiImage image = tile_cache_.find(key)) {
      ++tiles_ready_;
      frame_tiles_.push_back({tile.column, tile.row, std::move(image)});
      continue;
    }
    // Not tried again until the view request changes, which clears this set.
    if (failed_tiles_.contains(key)) continue;
    // The range begins at the centre of the view, so when the limit is reached the middle has been
    // served first. Tiles left out are picked up by later frames as pending ones finish.
    if (std::find(pending_tiles_.begin(), pending_tiles_.end(), key) != pending_tiles_.end() ||
        pending_tiles_.size() >= kMaxPendingTiles) {
      continue;
    }
    pending_tiles_.push_back(key);
    TileTask task;
    task.tab_id = active_tab_id_;
    task.key = key;
    task.request = request;
    const std::uint32_t left = tile.column * kViewTileSide;
    const std::uint32_t top = tile.row * kViewTileSide;
    // Tiles at the right and bottom edges are cut to the raster. With a side of 512 and a width of
    // 1224, column 2 starts at 1024 and is 200 pixels wide.
    task.region = PixelRegion{left, top, std::min(kViewTileSide, width - left),
                              std::min(kViewTileSide, height - top)};
    task.document = current_.document;
    task.recorded = recorded;
    // The task gets the shared counter and its value at the start, so a difference between the two
    // shows that the view has moved on.
    task.view_generation = view_generation_;
    task.generation = view_generation_->load();
    services_.start_tile(std::move(task));
  }
}

// When the overview alone suffices, both counters are 0 and the frame counts as sharp.
bool Viewer::frame_is_sharp() const {
  auto request = current_request();
  return request && current_.overview && current_.overview->request == *request &&
         tiles_ready_ == tiles_needed_;
}

// `end` is exclusive, and pages past the document's last one are left out.
void Viewer::set_visible_pages(std::uint64_t first, std::uint64_t end) {
  visible_pages.clear();
  for (std::uint64_t i = first; i < end && i < current_.view.page_count; ++i) {
    visible_pages.push_back(i);
  }
}

// Starts at most one thumbnail, for the first visible page without one. The next follows on a call
// after store_thumbnail has cleared the running flag.
void Viewer::request_thumbnails(std::uint32_t width_px) {
  if (thumbnail_running_ || !current_.document) return;
  for (std::uint64_t page : visible_pages) {
    if (page >= current_.thumbnails.size() || current_.thumbnails[page]) continue;
    thumbnail_running_ = true;
    // May stay null, in which case the thumbnail render records the page itself.
    SharedRecordedPage recorded;
    for (const auto& [p, r] : current_.recorded_pages) {
      if (p == page) recorded = r;
    }
    services_.start_thumbnail(
        ThumbnailTask{active_tab_id_, page, width_px, current_.document, std::move(recorded)});
    return;
  }
}

bool Viewer::start_ink_sample(const InkSampleRequest& request) {
  SharedRecordedPage recorded;
  for (const auto& [page, r] : current_.recorded_pages) {
    if (page == request.page) recorded = r;
  }
  if (!recorded) return false;  // the page's recording arrives with its overview
  ink_sample_running_ = true;
  services_.start_ink_sample(InkSampleTask{active_tab_id_, request, std::move(recorded)});
  return true;
}

// Takes in a finished overview. Outcomes for another tab are ignored, and those for a request no
// longer awaited give up only their recording, which does not depend on zoom or inks and saves
// recording the page again.
void Viewer::store_overview(std::uint64_t tab_id, const ViewRequest& request,
                            std::expected<OverviewOutcome, std::string> outcome) {
  if (tab_id != active_tab_id_) return;
  if (overview_request_ != request) {
    if (outcome && outcome->page) remember_recorded_page(request.page, outcome->page);
    return;
  }
  overview_request_.reset();
  if (!outcome) {
    current_.status_message = outcome.error();
    // Keeps start_view_tasks from asking for the same failing view on the next frame.
    current_.failed_request = request;
  } else {
    if (outcome->page) remember_recorded_page(request.page, outcome->page);
    if (!outcome->image) {
      current_.status_message = "the rendered image has a wrong size";
      current_.failed_request = request;
    } else {
      // The old image is handed over for release before its slot is overwritten.
      if (current_.overview) retire(std::move(current_.overview->image));
      current_.overview =
          Overview{request,         std::move(outcome->image), outcome->dpi,      outcome->width,
                   outcome->height, outcome->record_ms,        outcome->render_ms};
      current_.view.ink_count = outcome->inks.size();
      // The number of inks is known only now. A selected ink 5 on a page with 4 inks falls back to
      // the composite, which changes the request and brings a new overview.
      if (current_.view.plane && *current_.view.plane >= current_.view.ink_count) {
        current_.view.plane.reset();
      }
      current_.inks = std::move(outcome->inks);
      current_.page_warnings = std::move(outcome->warnings);
      // Besides clearing the text, this makes exporting possible again, since export_request
      // refuses while a message is set.
      current_.status_message.reset();
      self_test_counters().renders_done_count.fetch_add(1);
    }
  }
  services_.redraw();
}

void Viewer::store_rendered_tile(std::uint64_t tab_id, const TileCacheKey& key,
                                 TileOutcome outcome) {
  if (tab_id != active_tab_id_) return;
  // Done before the outcome is looked at, so that a skipped tile can be requested again if it is
  // still in view.
  std::erase(pending_tiles_, key);
  if (outcome.skipped) {
    services_.redraw();
    return;
  }
  if (outcome.error || !outcome.image) {
    current_.status_message =
        outcome.error ? *outcome.error : std::string("the rendered image has a wrong size");
    failed_tiles_.insert(key);
  } else {
    // Widened before multiplying, so a large tile's pixel count cannot overflow 32 bits.
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(outcome.image->width()) * outcome.image->height();
    // Images pushed out by the new tile are retired here and released in the next upkeep.
    retire(tile_cache_.insert(key, std::move(outcome.image), pixels));
    ++tiles_rendered_;
  }
  services_.redraw();
}

void Viewer::store_coverage(std::uint64_t tab_id, std::uint64_t page, bool simulate_overprint,
                            std::expected<std::vector<double>, std::string> coverage) {
  if (tab_id != active_tab_id_) return;
  // The marker is cleared only by the answer it stands for; a late answer for another page leaves
  // it in place.
  if (coverage_request_ == std::pair{page, simulate_overprint}) coverage_request_.reset();
  // The user may have changed the page or the overprint switch meanwhile, and old figures must not
  // appear beside the new view.
  if (coverage && page == current_.view.page_index &&
      simulate_overprint == current_.view.preview.simulate_overprint) {
    current_.coverage = PageCoverage{page, simulate_overprint, std::move(*coverage)};
  }
  services_.redraw();
}

void Viewer::store_prefetch(std::uint64_t tab_id, std::uint64_t page,
                            std::expected<SharedRecordedPage, std::string> recorded) {
  if (tab_id != active_tab_id_) return;
  prefetch_running_ = false;
  if (recorded && *recorded) remember_recorded_page(page, std::move(*recorded));
  services_.redraw();
}

void Viewer::store_thumbnail(std::uint64_t tab_id, std::uint64_t page, SharedUiImage image) {
  if (tab_id != active_tab_id_) return;
  thumbnail_running_ = false;
  if (page < current_.thumbnails.size() && image) {
    // The exchange puts the new image in place and passes the former one on for release in a
    // single step.
    retire(std::exchange(current_.thumbnails[page], std::move(image)));
  }
  services_.redraw();
}

void Viewer::store_ink_sample(std::uint64_t tab_id, std::optional<InkSample> sample) {
  if (tab_id != active_tab_id_) return;
  ink_sample_running_ = false;
  // Reads the mark and resets it at once, so it applies to this sample and not to the next.
  const bool stale = std::exchange(running_ink_sample_stale_, false);
  if (!stale && sample && sample->page == current_.view.page_index &&
      sample->simulate_overprint == current_.view.preview.simulate_overprint) {
    ink_sample_ = std::move(sample);
    services_.redraw();
  }
  if (queued_ink_sample_) {
    const InkSampleRequest next = *queued_ink_sample_;
    // The slot is emptied before the sample starts, so the same request is not run twice.
    queued_ink_sample_.reset();
    // The page has no recording yet, so the last request is forgotten as well.
    if (!start_ink_sample(next)) last_ink_request_.reset();
  }
}

// Adds a recording at the front, where the most recently used one belongs. A page already in the
// list keeps its existing recording and its position.
void Viewer::remember_recorded_page(std::uint64_t page, SharedRecordedPage recorded) {
  for (const auto& entry : current_.recorded_pages) {
    if (entry.first == page) return;
  }
  current_.recorded_pages.insert(current_.recorded_pages.begin(), {page, std::move(recorded)});
  if (current_.recorded_pages.size() > kMaxRecordedPages) {
    // Drops the entry at the back, the one unused for longest. Tasks that still hold that
    // recording keep it alive through their own pointer.
    current_.recorded_pages.resize(kMaxRecordedPages);
  }
}

// Returns the recording and marks it as the most recently used by moving it to the front, which
// protects it from being dropped. Null means the page has not been recorded or was dropped.
SharedRecordedPage Viewer::recorded_page(std::uint64_t page) {
  auto& list = current_.recorded_pages;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].first != page) continue;
    // Only the entries up to the hit shift: in A, B, C a hit on C gives C, A, B.
    std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i),
                list.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return list.front().second;
  }
  return nullptr;
}

}  // namespace tunsel::app
