// The viewer: the one state of the main window. It holds the tabs, the state of the active
// document (the other tabs keep theirs in `DocumentTab::saved`), the layout of the panels and
// the pointer's drags, and it runs every operation of the window. It knows nothing of the UI
// toolkit: slow work and redraws go through `ViewerServices`, images are `UiImage`s.
//
// Everything here runs on the main thread; background outcomes come back through the
// handlers (`store_overview`, `store_rendered_tile`, …), which drop what is stale.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/geometry/geometry.h"
#include "tunsel-app/export/export_job.h"
#include "tunsel-app/pdf_integration/pdf_integration.h"
#include "tunsel-app/settings.h"
#include "tunsel-app/viewer/tab_state.h"
#include "tunsel-app/viewer/tile_cache.h"
#include "tunsel-app/viewer/viewer_tasks.h"
#include "tunsel-cli/mcp/mcp_server.h"
#include "tunsel/ink/icc_profile.h"

namespace tunsel::app {

inline constexpr float kRailWidth = 52;
inline constexpr float kPagesStripWidth = 136;
inline constexpr float kTabBarHeight = 40;
inline constexpr float kToolbarHeight = 52;
inline constexpr float kStatusBarHeight = 30;
inline constexpr float kMinSidebarWidth = 200;
inline constexpr float kMaxSidebarWidth = 520;
inline constexpr std::size_t kMaxPendingTiles = 4;
inline constexpr std::size_t kMaxRecordedPages = 4;
// The tile viewport of the self-test, in device pixels, whatever the window's size.
inline constexpr float kSelfTestViewWidth = 1600;
inline constexpr float kSelfTestViewHeight = 1000;

// Modifier keys and buttons of a pointer event, as the viewer reads them.
struct PointerEvent {
  float x = 0;  // window coordinates, logical pixels
  float y = 0;
  bool left = false;  // buttons held
  bool middle = false;
  bool ctrl = false;  // Ctrl or the platform key
  bool shift = false;
};

struct WheelEvent {
  PointerEvent pointer;
  float dx = 0;
  float dy = 0;
  bool in_lines = false;  // deltas in lines (20 px each) rather than pixels
};

// The frame's view of the window: its content size and device scale, and whether the
// self-test runs (it asks for the tiles of a 1600 × 1000 view).
struct FrameInput {
  float window_width = 1200;
  float window_height = 900;
  double scale = 1;
  bool self_test = false;
};

struct PlacedTile {
  std::uint32_t column = 0;
  std::uint32_t row = 0;
  SharedUiImage image;
};

class Viewer {
 public:
  Viewer(ViewerServices& services, SharedIccProfile cmyk_profile);
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // --- tabs
  // Opens the file in a new tab; a path already open switches to its tab, and reads the file
  // again into that tab when it changed on disk since it was read.
  void open_path(const std::filesystem::path& path);
  void add_document_tab(const std::string& title, std::optional<std::filesystem::path> path,
                        std::shared_ptr<const std::vector<std::uint8_t>> bytes);
  std::size_t insert_tab(const std::string& title, std::optional<std::filesystem::path> path);
  // Reads the file of tab `index` again: the tab keeps its place and, where its page still
  // exists, its page and view; it gets a new id, so no result of the old file lands on it.
  void reread_tab(std::size_t index);
  void stash_active_tab();
  TabState capture_tab_state();
  void activate_tab(std::size_t index);
  void close_tab(std::size_t index);
  void discard_tab_state(TabState state);
  // A click on the tab with this id: nothing when it is the loaded active tab.
  void click_tab(std::uint64_t id);
  void close_tab_by_id(std::uint64_t id);

  // --- actions
  void go_to_page(std::uint64_t index);
  void first_page();
  void last_page();
  void next_page();
  void prev_page();
  void next_plane();
  void show_composite();
  void toggle_sidebar();
  void toggle_pages();
  void toggle_settings();
  void toggle_export();
  void close_cards();
  void next_tab();
  void prev_tab();
  void close_active_tab();
  void open_file_dialog() { services_.open_file_dialog(); }
  // A rail button: shows the sidebar with that section open.
  void open_section(std::uint8_t section);

  // --- sidebar: the sections, inks, output preview, inspector and preflight
  // Opens a closed section at the end of `open_sections`, closes an open one.
  void toggle_sidebar_section(std::uint8_t section);
  // Shows ink `index` alone; the ink already shown (or one past the inks) gives the composite.
  void select_ink_plane(std::uint64_t index);
  // Hides or shows ink `index` (0 to 63) in the composite.
  void toggle_ink_hidden(std::uint64_t index);
  // One of the six switches, by its element id; any other id changes nothing.
  void toggle_output_preview_option(std::string_view id);
  // The total-ink limit within 10 to 4000 %, the rich-black threshold within 0 to 100 %.
  void step_ink_limit(int delta);
  void step_rich_black_threshold(int delta);
  void select_inspected_object(std::uint64_t index);
  // A print profile button: the document is checked again with that profile.
  void select_print_profile(std::string_view id);
  // Starts the active tab's preflight unless one runs for it.
  void start_preflight(const preflight::Profile& profile);
  // Remembers the finding and goes to its page.
  void select_finding(std::size_t index);
  // "Fix and save as…": the export card, set to the RIP-safe PDF.
  void open_fix_transparency_export();

  // --- settings: the card's five operations, each saved at once; the local MCP server
  // Takes over the settings at start, then starts the MCP server when it is switched on.
  void set_settings_folder(const Settings& record, std::optional<std::filesystem::path> path,
                           std::optional<UiMessage> notice);
  void set_language_setting(Language language);
  void set_unit_setting(LengthUnit unit);
  void set_appearance_setting(Appearance appearance);
  void toggle_page_boxes_setting();
  void toggle_mcp_setting();
  // Stops a running server; starts one on `mcp_port` when the setting is on, with the
  // "mcp-token" file beside the settings file.
  void apply_mcp_setting();
  void close_settings_card();
  // "Copy connection": the running server's connection settings go to the clipboard.
  void copy_mcp_connection();
  // "Retry connection".
  void retry_mcp_connection();
  // A PDF integration button's result, shown under the buttons.
  void set_pdf_integration_notice(PdfIntegrationStatus status);
  // The interface language with "system" resolved.
  Language effective_language() const;

  // --- export
  // The export of the open document with `choices`, without its output; none while the
  // card's start button is disabled.
  std::optional<ExportRequest> export_request(const ExportSettings& choices) const;
  // The export card's start button: the save dialog, then `start_export`.
  void choose_export_path(const ExportSettings& choices);
  void start_export(ExportRequest request);
  void finish_export(ExportOutcome outcome, ExportKind kind, std::uint64_t tab_id,
                     const std::filesystem::path& output);
  void close_export_card();        // "export-close" and the card's backdrop
  void export_settings_changed();  // a control of the card changed `export_settings`
  void cancel_export();            // "export-cancel"
  void reveal_export();            // "export-reveal"
  void dismiss_export();           // "export-dismiss"
  const ExportState& export_state() const { return export_; }
  bool export_running() const { return std::holds_alternative<export_state::Running>(export_); }
  // The RIP-safe state of the tab with this id; none for a closed tab.
  const RipSafeExport* rip_safe_export(std::uint64_t tab_id) const;

  // --- imposition panel
  // The user changed a field of form 0 (the card) or 1 (the browser's working copy).
  void edit_imposition_field(std::uint8_t form, std::size_t index, std::string text);
  // Every change of the card's setup: a new setup revision, sheet page 0, no failure or status.
  void card_setup_changed();
  void set_imposition_view(bool shown);
  void set_preview_sheet(std::uint64_t sheet);
  // The key of what the imposition view should show now.
  PreviewKey imposition_key() const;
  bool imposition_preview_current() const;
  // Starts the preview task when the view needs one and none runs (called by `upkeep`).
  void start_imposition_preview_if_due();
  // The preview task after its wait: stale keys end it, otherwise the job starts.
  void imposition_preview_waited(PreviewKey key);
  void store_imposition_preview(PreviewKey key, ImpositionPreviewOutcome outcome);
  // "Inspect result": the imposed PDF in a new tab.
  void inspect_imposed_result();
  // "Export imposed PDF…" and "Export cut guide…".
  void export_imposed_file(ImposedFileKind kind);
  // A save's end: no outcome when no file was chosen.
  void finish_imposed_file_export(ImposedFileKind kind, const std::filesystem::path& path,
                                  std::optional<std::expected<void, std::string>> outcome);

  // The card of either form: switches, "Rotate sheet", "Detach factory layout".
  void toggle_setup_flag(std::uint8_t form, std::size_t index);
  void rotate_sheet(std::uint8_t form);
  void detach_factory_layout(std::uint8_t form);
  // The select fields: a press on a trigger, a row of the open list, and the keys.
  void toggle_select_menu(std::uint8_t form, SelectKind kind);
  void apply_select_choice(std::uint8_t form, SelectKind kind, std::string_view code);
  void move_select_highlight(std::uint8_t form, SelectKind kind, std::int64_t step);
  void select_edge_option(std::uint8_t form, SelectKind kind, bool last);
  void select_confirm(std::uint8_t form, SelectKind kind);
  void close_select_menu();
  // Closes the list while it is not shown (cards or dialog open, its form not drawn).
  void close_hidden_select_menu(bool card_form_shown);

  // --- presets
  void select_preset_by_id(std::string_view id, std::uint8_t form);
  void open_preset_browser();
  void close_preset_browser();
  void set_browser_category(PresetCategory category);
  void set_browser_search(std::string text);
  void use_browser_preset();
  // "Impose", "Sheet preview" and "Source PDF".
  void toggle_imposition_view();
  void open_save_preset_dialog(std::uint8_t form);
  void set_preset_name(std::string text);
  void save_preset_clicked(bool update);
  void cancel_save_preset();
  void delete_selected_preset();
  void reload_presets_clicked();
  // "Export preset…": the browser's selection with the draft's setup, as a new file.
  void export_preset_file();
  void export_preset_listener(std::expected<void, std::string> written);
  // The read of an imported file: its bytes, or the system's error text.
  void import_presets_task(std::expected<std::string, std::string> read);
  // While the browser or its save dialog is open only escape acts.
  bool preset_browser_modal() const;

  // --- zoom, scrolling and the pointer; anchors are window coordinates. Zoom, fit, scroll,
  // the wheel and the pan act on the active view: the sheet view while the imposition view is
  // on, else the document view.
  void zoom_in(std::optional<std::pair<float, float>> anchor = std::nullopt);
  void zoom_out(std::optional<std::pair<float, float>> anchor = std::nullopt);
  void actual_size(std::optional<std::pair<float, float>> anchor = std::nullopt);
  void set_free_zoom(float zoom);
  void fit_page();
  void fit_width();
  void set_scroll(float x, float y, float viewport_width, float viewport_height);
  void zoom_by_wheel(const WheelEvent& event);
  void canvas_press(const PointerEvent& event);  // left button on the canvas
  void begin_pan(const PointerEvent& event);
  void begin_sidebar_resize(const PointerEvent& event);
  void pointer_move(const PointerEvent& event);
  // The pointer left the window: the readout has no point to show.
  void pointer_left();
  void pointer_release();
  // Scrolls by (dx, dy) without clamping (the self-test's pan).
  void pan_unclamped(float dx, float dy);
  // The active view's canvas size.
  Size2 viewport_size() const;
  const ViewState& active_view() const;
  // The document view's page point under a window point.
  std::optional<std::pair<double, double>> view_point_to_page(float x, float y) const;
  // The document page's top-left corner relative to the canvas; none without a page.
  std::optional<std::pair<float, float>> page_origin_in_canvas() const;
  // The sheet in the imposition viewport, relative to it: none without a preview of the
  // active tab.
  std::optional<Box> sheet_placement() const;

  // --- the frame
  // The upkeep before a frame is drawn: title, fit and scroll, the view request and the
  // tasks for what is visible. The tiles to draw are then in `frame_tiles()`.
  void upkeep(const FrameInput& input);
  const std::vector<PlacedTile>& frame_tiles() const { return frame_tiles_; }
  // The canvas in window pixels.
  void set_canvas_bounds(Box bounds) { canvas_bounds_ = bounds; }
  // The imposition viewport in window pixels.
  void set_sheet_canvas_bounds(Box bounds) { sheet_canvas_bounds_ = bounds; }
  // The pages strip: the pages it shows, then the thumbnails it needs at this width.
  void set_visible_pages(std::uint64_t first, std::uint64_t end);
  void request_thumbnails(std::uint32_t width_px);

  // --- results of background work
  void store_overview(std::uint64_t tab_id, const ViewRequest& request,
                      std::expected<OverviewOutcome, std::string> outcome);
  void store_rendered_tile(std::uint64_t tab_id, const TileCacheKey& key, TileOutcome outcome);
  void store_coverage(std::uint64_t tab_id, std::uint64_t page, bool simulate_overprint,
                      std::expected<std::vector<double>, std::string> coverage);
  void store_prefetch(std::uint64_t tab_id, std::uint64_t page,
                      std::expected<SharedRecordedPage, std::string> recorded);
  void store_thumbnail(std::uint64_t tab_id, std::uint64_t page, SharedUiImage image);
  void store_ink_sample(std::uint64_t tab_id, std::optional<InkSample> sample);
  void store_inspection(InspectOutcome outcome);
  // The result lands on the tab that asked for it, wherever it is; a closed tab drops it.
  void store_preflight(std::uint64_t tab_id, PreflightState state);
  void remember_recorded_page(std::uint64_t page, SharedRecordedPage recorded);
  SharedRecordedPage recorded_page(std::uint64_t page);

  // --- reading
  const std::vector<DocumentTab>& tabs() const { return tabs_; }
  std::size_t active_tab() const { return active_tab_; }
  std::uint64_t active_tab_id() const { return active_tab_id_; }
  const TabState& current() const { return current_; }
  const DocumentView& view() const { return current_.view; }
  std::optional<ViewRequest> current_request() const;
  std::optional<Size2> page_size() const;  // of the current page, points
  const PageFacts* page_facts(std::uint64_t page) const;
  bool frame_is_sharp() const;
  std::uint64_t tiles_needed() const { return tiles_needed_; }
  std::uint64_t tiles_ready() const { return tiles_ready_; }
  std::uint64_t tiles_rendered() const { return tiles_rendered_; }
  std::size_t pending_tile_count() const { return pending_tiles_.size(); }
  // A whole-page render runs, or a tile is pending.
  bool render_in_flight() const { return overview_request_.has_value() || !pending_tiles_.empty(); }
  const TileCache& tile_cache() const { return tile_cache_; }
  double last_scale() const { return frame_.scale; }
  const std::optional<InkSample>& ink_sample() const { return ink_sample_; }
  bool panning() const { return pan_.has_value(); }
  bool sidebar_resizing() const { return sidebar_drag_.has_value(); }

  Settings settings;
  std::optional<std::filesystem::path> settings_path;
  std::optional<UiMessage> settings_notice;
  float sidebar_width = 272;
  bool pages_strip_shown = true;
  bool sidebar_shown = true;
  std::vector<std::uint8_t> open_sections{1, 2, 3};
  bool settings_card_open = false;
  bool export_card_open = false;
  bool window_title_set = false;
  std::vector<std::uint64_t> visible_pages;
  std::optional<cli::mcp::McpServerHandle> mcp_server;
  std::optional<UiMessage> mcp_error;
  std::optional<PdfIntegrationStatus> pdf_integration_notice;
  // The job that writes exports; the export card's work plugs in here.
  ExportJob export_job;
  // The export card's choices, kept for the window while tabs change.
  ExportSettings export_settings;
  ImpositionPanel imposition = apply_initial_preset();

 private:
  // The document of `bytes` into the active tab's state (or its message when it does not open).
  void load_document(const std::string& title, std::optional<std::filesystem::path> path,
                     std::shared_ptr<const std::vector<std::uint8_t>> bytes);
  struct PanDrag {
    float x, y, scroll_x, scroll_y;
  };
  struct SidebarDrag {
    float x, width;
  };

  enum class ViewKind : std::uint8_t { Document, Sheet };
  ViewKind active_view_kind() const;
  ViewState& view_state(ViewKind kind);
  bool& recenter_request(ViewKind kind);
  // The page of a view in points: the document's current page, or the sheet of a preview of
  // the active tab; none without one.
  std::optional<Size2> view_page_size(ViewKind kind) const;
  const std::optional<Box>& canvas_bounds(ViewKind kind) const;
  Size2 viewport_size(ViewKind kind) const;
  void set_scroll(ViewKind kind, float x, float y, Size2 viewport);
  // The fit and recentre rules and the scroll limits of the active view, once a frame.
  void update_active_view();
  // A frame whose view moved (page, zoom or scroll) holds a running export's bands for a
  // moment (hold_export_bands).
  void hold_export_while_the_view_moves();

  void change_page(std::uint64_t page);
  // The state of the tab with this id, active or stashed; null for a closed tab.
  TabState* tab_state(std::uint64_t tab_id);
  // Drops the ink values of the last click: they depend on the output preview settings.
  void drop_ink_readout();
  // Rewrites the form's fields from `setup` and commits them.
  void write_imposition_form(std::uint8_t form, const Setup& setup);
  void save_settings_now();
  void set_rip_safe_export(std::uint64_t tab_id, RipSafeExport state);
  void apply_zoom(float new_zoom, std::optional<std::pair<float, float>> anchor);
  bool start_ink_sample(const InkSampleRequest& request);
  // The sample of the page point under the pointer, when it is on the page inside the canvas.
  std::optional<InkSampleRequest> ink_request_under_pointer() const;
  // Asks for the sample of the point under the pointer once the view moved under it.
  void resample_after_view_change();
  void request_ink_sample(const InkSampleRequest& request);
  void clear_ink_sample(bool redraw = true);
  void retire(std::vector<SharedUiImage> images);
  void retire(SharedUiImage image);
  void start_view_tasks(const std::optional<ViewRequest>& request);
  void start_tiles(const ViewRequest& request, const SharedRecordedPage& recorded);

  ViewerServices& services_;
  SharedIccProfile cmyk_profile_;
  std::vector<DocumentTab> tabs_;
  std::size_t active_tab_ = 0;
  std::uint64_t active_tab_id_ = 0;
  std::uint64_t next_tab_id_ = 1;
  TabState current_;

  // Not saved with a tab.
  std::optional<ViewRequest> overview_request_;
  std::optional<ViewRequest> last_view_request_;
  std::shared_ptr<std::atomic<std::uint64_t>> view_generation_;
  TileCache tile_cache_;
  std::vector<TileCacheKey> pending_tiles_;
  // Tiles whose render failed for the current view request: not asked for again until the
  // request changes, or the failure would ask for the next frame that asks for it again.
  std::unordered_set<TileCacheKey, TileCacheKeyHash> failed_tiles_;
  std::uint64_t tiles_needed_ = 0;
  std::uint64_t tiles_ready_ = 0;
  std::uint64_t tiles_rendered_ = 0;
  std::optional<std::pair<std::uint64_t, bool>> coverage_request_;
  bool thumbnail_running_ = false;
  bool prefetch_running_ = false;
  std::uint64_t prefetch_page_ = 0;
  std::optional<InkSample> ink_sample_;
  bool ink_sample_running_ = false;
  std::optional<InkSampleRequest> queued_ink_sample_;
  // Where the pointer was last seen over the window, and the last sample asked for there: a
  // view that moves under a still pointer changes the point beneath it.
  std::optional<std::pair<float, float>> pointer_;
  // The active view as the last frame left it.
  struct ViewPlace {
    ViewKind kind = ViewKind::Document;
    std::uint64_t page = 0;
    float zoom = 0, scroll_x = 0, scroll_y = 0;
    bool operator==(const ViewPlace&) const = default;
  };
  std::optional<ViewPlace> last_view_place_;
  std::optional<InkSampleRequest> last_ink_request_;
  // The running sample was asked for before the view changed: its point is gone.
  bool running_ink_sample_stale_ = false;
  std::uint64_t inspect_generation_ = 0;
  std::optional<PanDrag> pan_;
  std::optional<SidebarDrag> sidebar_drag_;
  std::optional<Box> canvas_bounds_;
  std::optional<Box> sheet_canvas_bounds_;
  FrameInput frame_;
  std::vector<PlacedTile> frame_tiles_;
  std::vector<SharedUiImage> retired_images_;
  ExportState export_;
};

// The title the window shows for the tabs: "{title} - Tunsel", or "Tunsel" without a tab.
std::string window_title(const Viewer& viewer);
// "{page} / {count}" of the toolbar; "0 / 0" without a document.
std::string page_indicator_text(const Viewer& viewer);
// The zoom in percent, rounded: "100%".
std::string zoom_text(float zoom);

}  // namespace tunsel::app
