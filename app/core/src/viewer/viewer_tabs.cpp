// Opening documents into tabs, and moving the active document's state in and out of them.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tunsel-app/document_file.h"
#include "tunsel-app/paths_equal.h"
#include "tunsel-app/viewer/viewer.h"
#include "tunsel/preflight/profile.h"

namespace tunsel::app {
namespace {

// Gathers the facts of each page once, so later code can ask for sizes and boxes without going
// back to the document. A page whose geometry or boxes cannot be read still gets an entry, which
// keeps the index in pages equal to the page index.
SharedDocument opened_document(SourceDocument document) {
  auto opened = std::make_shared<OpenedDocument>();
  const std::size_t count = document.page_count();
  opened->pages.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    PageFacts facts;
    if (auto geometry = page_geometry_at(document, i)) {
      facts.width_pt = geometry->width_pt;
      facts.height_pt = geometry->height_pt;
    }
    if (auto boxes = read_trim_and_bleed_boxes(document, i)) facts.boxes = *boxes;
    opened->pages.push_back(facts);
  }
  // The move comes after the loop because the loop still reads from document.
  opened->document = std::move(document);
  return opened;
}

}  // namespace

// The view generation lives behind a shared_ptr, so a holder can still read the counter after the
// viewer is gone.
Viewer::Viewer(ViewerServices& services, SharedIccProfile cmyk_profile)
    : services_(services),
      cmyk_profile_(std::move(cmyk_profile)),
      view_generation_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

Viewer::~Viewer() = default;

// A path that is already open leads back to its tab instead of a second one. The path is made
// absolute first, so a relative and a full spelling of the same file can meet in paths_equal.
void Viewer::open_path(const std::filesystem::path& given) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(given, error);
  if (error) path = given;
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    if (!tabs_[i].path || !paths_equal(*tabs_[i].path, path)) continue;
    // A customer's corrected file under the old name must not be shown as the old one.
    if (tabs_[i].stamp != document_file_stamp(path)) {
      reread_tab(i);
      return;
    }
    // The tab is on screen already, so there is nothing to stash and nothing to redraw.
    if (i == active_tab_ && active_tab_id_ == tabs_[i].id) return;
    // Stashing must come first: it stores into tabs_[active_tab_], and activate_tab changes that
    // index.
    stash_active_tab();
    activate_tab(i);
    services_.redraw();
    return;
  }
  const std::string title = path.has_filename() ? path.filename().string() : path.string();
  // The stamp is taken before the bytes are read. If the file is written in between, the stored
  // stamp is the older one, and the next open_path sees a difference and reads the file again.
  const auto stamp = document_file_stamp(path);
  auto bytes = read_document_file(path);
  if (!bytes) {
    // A file that cannot be read still gets a tab, which carries the error as its status message.
    insert_tab(title, path);
    current_.status_message = path.string() + ": " + bytes.error();
    services_.redraw();
    return;
  }
  add_document_tab(title, path,
                   std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)));
  // insert_tab made the new tab the active one, so active_tab_ is its index here.
  tabs_[active_tab_].stamp = stamp;
}

void Viewer::add_document_tab(const std::string& title, std::optional<std::filesystem::path> path,
                              std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  insert_tab(title, path);
  load_document(title, std::move(path), std::move(bytes));
}

// Fills current_ from the bytes and expects it to belong to the active tab already. Path and bytes
// are stored before parsing, so they stay in place when the document cannot be opened and only a
// status message is set.
void Viewer::load_document(const std::string& title, std::optional<std::filesystem::path> path,
                           std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  current_.document_path = std::move(path);
  current_.document_bytes = bytes;
  auto document = open_document(bytes);
  if (!document) {
    current_.status_message = title + ": " + document.error().message();
    services_.redraw();
    return;
  }
  current_.view = DocumentView{};
  current_.document = opened_document(std::move(*document));
  current_.view.page_count = current_.document->pages.size();
  current_.document_title = title;
  // One empty slot per page, so a thumbnail can be stored by page index.
  current_.thumbnails.assign(current_.view.page_count, nullptr);
  // The lookup result is dereferenced at once, so a profile named "offset" has to exist.
  start_preflight(*preflight::find_print_profile("offset"));
  services_.redraw();
}

// Loads the file of a tab again while keeping its place in the tab row and, where possible, the
// page and view the user had.
void Viewer::reread_tab(std::size_t index) {
  if (!(index == active_tab_ && active_tab_id_ == tabs_[index].id)) {
    stash_active_tab();
    activate_tab(index);
  }
  // Copied before capture_tab_state moves current_ away.
  const DocumentView kept = current_.view;
  discard_tab_state(capture_tab_state());
  DocumentTab& tab = tabs_[index];
  // The new id separates the new content from the old. An imposition preview keyed to the old id,
  // for example, no longer matches in view_page_size.
  tab.id = next_tab_id_++;
  active_tab_id_ = tab.id;
  window_title_set = false;
  const std::filesystem::path path = *tab.path;
  tab.stamp = document_file_stamp(path);
  auto bytes = read_document_file(path);
  if (!bytes) {
    current_.status_message = path.string() + ": " + bytes.error();
    services_.redraw();
    return;
  }
  load_document(tab.title, path,
                std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)));
  // With page index 5 kept and only 4 pages in the new file, the fresh view stays as load_document
  // left it.
  if (current_.document && kept.page_index < current_.view.page_count) {
    current_.view.page_index = kept.page_index;
    current_.view.view = kept.view;
    // A pending recentre would make update_active_view overwrite the scroll restored just above.
    current_.view.recenter_view = false;
  }
}

// Appends a tab and makes it active without activate_tab, since a new tab has no saved state to
// bring in. Returns the number of tabs, which is the new index plus one.
std::size_t Viewer::insert_tab(const std::string& title,
                               std::optional<std::filesystem::path> path) {
  stash_active_tab();
  DocumentTab tab;
  tab.title = title;
  tab.path = std::move(path);
  tab.id = next_tab_id_++;
  tabs_.push_back(std::move(tab));
  active_tab_ = tabs_.size() - 1;
  active_tab_id_ = tabs_.back().id;
  window_title_set = false;
  return tabs_.size();
}

// An active id of 0 means that no tab owns current_. That makes a second call harmless: it returns
// early instead of replacing the saved state with an empty one.
void Viewer::stash_active_tab() {
  if (active_tab_id_ == 0 || active_tab_ >= tabs_.size()) return;
  tabs_[active_tab_].saved = std::make_unique<TabState>(capture_tab_state());
  active_tab_id_ = 0;
}

// Takes the active state out of current_ and resets the work tied to it. Raising both generations
// first makes requests that carry an earlier number recognisable as outdated.
TabState Viewer::capture_tab_state() {
  ++inspect_generation_;
  view_generation_->fetch_add(1);
  last_view_request_.reset();
  prefetch_running_ = false;
  overview_request_.reset();
  pending_tiles_.clear();
  failed_tiles_.clear();
  tiles_needed_ = 0;
  tiles_ready_ = 0;
  coverage_request_.reset();
  thumbnail_running_ = false;
  visible_pages.clear();
  pan_.reset();
  ink_sample_.reset();
  ink_sample_running_ = false;
  running_ink_sample_stale_ = false;
  queued_ink_sample_.reset();
  last_ink_request_.reset();
  // Cached tile images go to the retired list instead of being released on the spot.
  retire(tile_cache_.clear());
  frame_tiles_.clear();

  TabState state = std::move(current_);
  // A state that leaves the screen keeps at most one recorded page, which bounds what a background
  // tab holds.
  if (state.recorded_pages.size() > 1) state.recorded_pages.resize(1);
  // A moved-from object has no dependable contents, so a fresh state is assigned.
  current_ = TabState{};
  return state;
}

// Expects the caller to have stashed or discarded the previous tab. A tab without saved state
// leaves current_ as it is.
void Viewer::activate_tab(std::size_t index) {
  active_tab_ = index;
  if (index >= tabs_.size()) return;
  active_tab_id_ = tabs_[index].id;
  window_title_set = false;
  std::unique_ptr<TabState> saved = std::move(tabs_[index].saved);
  if (saved) {
    TabState previous = std::move(current_);
    current_ = std::move(*saved);
    discard_tab_state(std::move(previous));
  }
  services_.redraw();
}

// Takes the state by value: its overview and thumbnail images are retired, and the rest is
// released on return.
void Viewer::discard_tab_state(TabState state) {
  if (state.overview) retire(std::move(state.overview->image));
  retire(std::move(state.thumbnails));
}

void Viewer::close_tab(std::size_t index) {
  if (index >= tabs_.size()) return;
  // The imposition preview of the closed document holds its imposed file and sheet.
  if (imposition.imposition_preview &&
      imposition.imposition_preview->key.document_revision == tabs_[index].id) {
    retire(std::move(imposition.imposition_preview->sheet_image));
    imposition.imposition_preview.reset();
  }
  // Every holder of the document (the tab, a recording, a preflight or an export still
  // running) holds its bytes.
  std::weak_ptr<const void> closed_file;
  // The active tab's state lives in current_, while a background tab's state lives in its saved
  // pointer, so each case releases a different one.
  if (index == active_tab_) {
    closed_file = current_.document_bytes;
    discard_tab_state(capture_tab_state());
    tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(index));
    active_tab_id_ = 0;
    if (tabs_.empty()) {
      active_tab_ = 0;
    } else {
      // The right neighbour moves into the freed index. Closing index 2 of 3 gives min(2, 1) = 1,
      // the new last tab.
      activate_tab(std::min(index, tabs_.size() - 1));
    }
  } else {
    if (tabs_[index].saved) {
      closed_file = tabs_[index].saved->document_bytes;
      discard_tab_state(std::move(*tabs_[index].saved));
    }
    tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(index));
    // Erasing a tab to the left shifts the active one: with 3 active, closing 1 makes it 2.
    if (index < active_tab_) --active_tab_;
  }
  window_title_set = false;
  services_.redraw();
  // Called after the tab's own references are gone. The weak pointer keeps nothing alive, but
  // shows whether another holder still has the bytes.
  services_.return_free_memory(std::move(closed_file));
}

void Viewer::click_tab(std::uint64_t id) {
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    if (tabs_[i].id != id) continue;
    if (i == active_tab_ && active_tab_id_ != 0) return;
    stash_active_tab();
    activate_tab(i);
    services_.redraw();
    return;
  }
}

void Viewer::close_tab_by_id(std::uint64_t id) {
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    if (tabs_[i].id == id) {
      // close_tab erases from tabs_, so the loop must end right after it.
      close_tab(i);
      return;
    }
  }
}

void Viewer::next_tab() {
  if (tabs_.size() < 2) return;
  const std::size_t target = (active_tab_ + 1) % tabs_.size();
  stash_active_tab();
  activate_tab(target);
  services_.redraw();
}

void Viewer::prev_tab() {
  if (tabs_.size() < 2) return;
  // Adding the size before subtracting keeps the unsigned value from wrapping: from 0 of 3 tabs,
  // (0 + 3 - 1) % 3 = 2.
  const std::size_t target = (active_tab_ + tabs_.size() - 1) % tabs_.size();
  stash_active_tab();
  activate_tab(target);
  services_.redraw();
}

void Viewer::close_active_tab() {
  if (!tabs_.empty()) close_tab(active_tab_);
}

void Viewer::retire(std::vector<SharedUiImage> images) {
  for (auto& image : images) {
    if (image) retired_images_.push_back(std::move(image));
  }
}

void Viewer::retire(SharedUiImage image) {
  if (image) retired_images_.push_back(std::move(image));
}

std::string window_title(const Viewer& viewer) {
  if (viewer.active_tab() < viewer.tabs().size()) {
    return viewer.tabs()[viewer.active_tab()].title + " - Tunsel";
  }
  return "Tunsel";
}

}  // namespace tunsel::app
