#include "tunsel-app/viewer/viewer.h"

#include <fstream>
#include <span>

#include <gtest/gtest.h>

#include "support/recording_services.h"
#include "support/temp_folder.h"
#include "support/viewer_fixture.h"

namespace tunsel::app {
namespace {

using testing::fake_image;
using testing::pages_pdf;
using testing::RecordingServices;
using testing::ViewerFixture;

TEST(ZoomRules, LadderFitRecentreAndScrollLimits) {
  const struct {
    float from, in, out;
  } ladder[] = {{0.33f, 0.5f, 0.25f}, {0.3301f, 0.5f, 0.25f}, {64, 64, 32},
                {0.1f, 0.25f, 0.05f}, {0.05f, 0.1f, 0.05f},   {1, 1.25f, 0.75f}};
  for (const auto& c : ladder) {
    EXPECT_FLOAT_EQ(ladder_zoom_in(c.from), c.in) << c.from;
    EXPECT_FLOAT_EQ(ladder_zoom_out(c.from), c.out) << c.from;
  }
  // 24 px margins, steps of 1/200, nothing on a canvas of 48 px or less.
  EXPECT_FLOAT_EQ(*fit_zoom(FitMode::FitPage, {648, 448}, {600, 800}), 0.5f);
  EXPECT_FLOAT_EQ(*fit_zoom(FitMode::FitWidth, {648, 448}, {600, 800}), 1.0f);
  EXPECT_FLOAT_EQ(*fit_zoom(FitMode::FitPage, {1000, 1000}, {300, 300}), 3.17f);
  EXPECT_FALSE(fit_zoom(FitMode::FitPage, {48, 1000}, {100, 100}));
  EXPECT_FALSE(fit_zoom(FitMode::Free, {1000, 1000}, {100, 100}));
  // A page larger than the canvas shows its corner 24 px in; one that fits is centred.
  EXPECT_FLOAT_EQ(recentred_scroll(1000, 600), 224);
  EXPECT_FLOAT_EQ(recentred_scroll(500, 600), 0);
  // 32 px stay visible; a narrower page stays wholly inside.
  EXPECT_FLOAT_EQ(clamp_scroll(5000, 1000, 600), 800 - 32);
  EXPECT_FLOAT_EQ(clamp_scroll(-5000, 20, 600), -(310 - 20));
}

TEST(Viewer, ZoomStepsAndTheirRedraws) {
  ViewerFixture f;
  // Without a document the zoom changes and the scroll stays.
  f.viewer.zoom_in();
  EXPECT_FLOAT_EQ(f.viewer.view().view.zoom, 1.25f);
  EXPECT_EQ(f.viewer.view().view.fit_mode, FitMode::Free);

  f.open("a.pdf");
  EXPECT_EQ(f.viewer.view().view.fit_mode, FitMode::FitPage);
  const float fitted = f.viewer.view().view.zoom;
  EXPECT_GT(fitted, 1);
  // Actual size leaves the fit mode once; pressed again it does nothing.
  f.viewer.actual_size();
  EXPECT_EQ(f.viewer.view().view.fit_mode, FitMode::Free);
  const int redraws = f.services.redraws;
  f.viewer.actual_size();
  EXPECT_EQ(f.services.redraws, redraws);
  // At the top of the ladder a free view does not redraw.
  f.viewer.set_free_zoom(64);
  const int at_top = f.services.redraws;
  f.viewer.zoom_in();
  EXPECT_EQ(f.services.redraws, at_top);

  // The keys keep the page point at the canvas centre; Ctrl + wheel the one under the pointer.
  f.viewer.set_free_zoom(1);
  f.frame();
  const Size2 vp = f.viewer.viewport_size();
  auto centre = f.viewer.view_point_to_page(vp.width / 2, vp.height / 2);
  f.viewer.zoom_in();
  auto after = f.viewer.view_point_to_page(vp.width / 2, vp.height / 2);
  ASSERT_TRUE(centre && after);
  EXPECT_NEAR(centre->first, after->first, 0.01);
  EXPECT_NEAR(centre->second, after->second, 0.01);
  const auto origin = *f.viewer.page_origin_in_canvas();
  const float px = origin.first + 30, py = origin.second + 20;
  auto under = f.viewer.view_point_to_page(px, py);
  f.viewer.zoom_by_wheel(WheelEvent{{px, py, false, false, true, false}, 0, 120, false});
  auto still = f.viewer.view_point_to_page(px, py);
  ASSERT_TRUE(under && still);
  EXPECT_GT(f.viewer.view().view.zoom, 1.25f);
  EXPECT_NEAR(under->first, still->first, 0.05);
  EXPECT_NEAR(under->second, still->second, 0.05);

  // Shift with a purely vertical wheel pans sideways; with a horizontal delta it changes
  // nothing; lines count 20 px.
  f.viewer.set_free_zoom(8);
  f.frame();
  const ViewState before = f.viewer.view().view;
  f.viewer.zoom_by_wheel(WheelEvent{{0, 0, false, false, false, true}, 0, 2, true});
  EXPECT_FLOAT_EQ(f.viewer.view().view.scroll_x, before.scroll_x + 40);
  EXPECT_FLOAT_EQ(f.viewer.view().view.scroll_y, before.scroll_y);
  f.viewer.zoom_by_wheel(WheelEvent{{0, 0, false, false, false, true}, 5, 7, false});
  EXPECT_FLOAT_EQ(f.viewer.view().view.scroll_x, before.scroll_x + 45);
  EXPECT_FLOAT_EQ(f.viewer.view().view.scroll_y, before.scroll_y + 7);
}

TEST(Viewer, SidebarDragStopsAtItsLimitsAndPanKeepsAnEdgeVisible) {
  ViewerFixture f;
  f.open("a.pdf");
  f.viewer.begin_sidebar_resize({272, 10, true});
  f.viewer.pointer_move({1000, 10, true});
  EXPECT_FLOAT_EQ(f.viewer.sidebar_width, 520);
  f.viewer.pointer_move({0, 10, true});
  EXPECT_FLOAT_EQ(f.viewer.sidebar_width, 200);
  f.viewer.pointer_release();
  EXPECT_FALSE(f.viewer.sidebar_resizing());

  f.viewer.begin_pan({500, 500, true});
  f.viewer.pointer_move({50000, 500, true});
  const Size2 vp = f.viewer.viewport_size();
  const float page_w = 200 * f.viewer.view().view.zoom;
  EXPECT_FLOAT_EQ(f.viewer.view().view.scroll_x, (vp.width + page_w) / 2 - 32);
  f.viewer.pointer_move({600, 500, false});  // no button: the drag ends
  EXPECT_FALSE(f.viewer.panning());
}

TEST(Viewer, PagesPlanesTabsAndCards) {
  ViewerFixture f;
  // Nothing open: the page actions do nothing, the plane actions still redraw.
  int redraws = f.services.redraws;
  f.viewer.next_page();
  f.viewer.last_page();
  f.viewer.close_active_tab();
  f.viewer.next_tab();
  EXPECT_EQ(f.services.redraws, redraws);
  f.viewer.next_plane();
  EXPECT_FALSE(f.viewer.view().plane);
  EXPECT_EQ(f.services.redraws, redraws + 1);

  f.open("a.pdf", 3);
  f.answer_overview(3);
  // composite, A, B, C, composite; ShowComposite then NextPlane gives the first ink.
  const std::optional<std::uint32_t> planes[] = {0, 1, 2, std::nullopt, 0};
  for (const auto& p : planes) {
    f.viewer.next_plane();
    EXPECT_EQ(f.viewer.view().plane, p);
  }
  f.viewer.show_composite();
  f.viewer.next_plane();
  EXPECT_EQ(f.viewer.view().plane, 0u);

  f.viewer.last_page();
  EXPECT_EQ(f.viewer.view().page_index, 2u);
  redraws = f.services.redraws;
  f.viewer.next_page();
  f.viewer.last_page();
  EXPECT_EQ(f.services.redraws, redraws);
  f.viewer.prev_page();
  f.viewer.first_page();
  EXPECT_EQ(f.viewer.view().page_index, 0u);

  f.viewer.toggle_export();
  f.viewer.toggle_settings();
  EXPECT_TRUE(f.viewer.settings_card_open);
  EXPECT_FALSE(f.viewer.export_card_open);
  f.viewer.toggle_settings();
  EXPECT_FALSE(f.viewer.settings_card_open || f.viewer.export_card_open);
  f.viewer.close_cards();
  EXPECT_EQ(f.services.focus_moves, 1);

  // A rail button opens the sidebar with its section, never twice.
  f.viewer.toggle_sidebar();
  f.viewer.open_section(0);
  f.viewer.open_section(0);
  EXPECT_TRUE(f.viewer.sidebar_shown);
  EXPECT_EQ(f.viewer.open_sections, (std::vector<std::uint8_t>{1, 2, 3, 0}));
}

TEST(Viewer, TabsStashAndRestoreTheirStateButNoTiles) {
  ViewerFixture f;
  f.open("a.pdf", 5);
  f.answer_overview(4);
  f.viewer.go_to_page(3);
  f.viewer.set_free_zoom(2);
  f.viewer.next_plane();
  f.frame();
  f.answer_overview(4);
  ASSERT_TRUE(f.viewer.current().overview);
  const std::uint64_t a_id = f.viewer.active_tab_id();

  f.open("b.pdf", 2);
  EXPECT_EQ(f.services.title, "b.pdf - Tunsel");
  EXPECT_EQ(f.viewer.view().page_index, 0u);
  EXPECT_EQ(f.viewer.view().page_count, 2u);
  EXPECT_FALSE(f.viewer.current().overview);
  ASSERT_TRUE(f.viewer.tabs()[0].saved);

  f.viewer.prev_tab();
  f.frame();
  EXPECT_EQ(f.services.title, "a.pdf - Tunsel");
  EXPECT_EQ(f.viewer.active_tab_id(), a_id);
  EXPECT_EQ(f.viewer.view().page_index, 3u);
  EXPECT_FLOAT_EQ(f.viewer.view().view.zoom, 2);
  EXPECT_EQ(f.viewer.view().plane, 0u);
  EXPECT_TRUE(f.viewer.current().overview);
  EXPECT_EQ(f.viewer.current().recorded_pages.size(), 1u);
  EXPECT_EQ(f.viewer.tile_cache().size(), 0u);

  // A late outcome for the tab now in the background is dropped.
  const std::size_t before = f.viewer.current().recorded_pages.size();
  f.viewer.store_overview(a_id + 1, ViewRequest{}, OverviewOutcome{});
  EXPECT_EQ(f.viewer.current().recorded_pages.size(), before);

  // Clicking the active tab does nothing; closing one left of the active keeps it active.
  f.viewer.click_tab(a_id);
  EXPECT_EQ(f.viewer.active_tab_id(), a_id);
  f.viewer.next_tab();
  f.viewer.close_tab(0);
  EXPECT_EQ(f.viewer.tabs().size(), 1u);
  EXPECT_EQ(*f.viewer.current().document_title, "b.pdf");
  f.viewer.close_active_tab();
  f.frame();
  EXPECT_TRUE(f.viewer.tabs().empty());
  EXPECT_EQ(f.viewer.active_tab(), 0u);
  EXPECT_EQ(f.services.title, "Tunsel");
}

TEST(Viewer, OpensEachFileOnceAndKeepsATabForWhatFailed) {
  const auto dir = testing::fresh_folder("viewer_open");
  const auto good = dir / "good.pdf";
  const auto bytes = pages_pdf(1);
  {
    std::ofstream out(good, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()),
              static_cast<std::streamsize>(bytes->size()));
    std::ofstream bad(dir / "bad.pdf");
    bad << "not a PDF";
  }
  RecordingServices services;
  Viewer viewer(services, nullptr);
  viewer.open_path(good);
  const int redraws = services.redraws;
  viewer.open_path(dir / "." / "good.pdf");
  EXPECT_EQ(services.redraws, redraws) << "the active tab's own path does nothing";
  EXPECT_EQ(viewer.tabs().size(), 1u);

  viewer.open_path(dir / "missing.pdf");
  ASSERT_EQ(viewer.tabs().size(), 2u);
  ASSERT_TRUE(viewer.current().status_message);
  EXPECT_NE(viewer.current().status_message->find("missing.pdf: "), std::string::npos);
  viewer.open_path(dir / "bad.pdf");
  ASSERT_EQ(viewer.tabs().size(), 3u);
  EXPECT_FALSE(viewer.current().document);
  EXPECT_TRUE(viewer.current().status_message->starts_with("bad.pdf: "));

  // Opening the failed path again switches to its tab instead of reading again.
  viewer.open_path(dir / "missing.pdf");
  EXPECT_EQ(viewer.tabs().size(), 3u);
  EXPECT_EQ(viewer.active_tab(), 1u);
  EXPECT_TRUE(viewer.current().status_message);
  viewer.open_path(good);
  EXPECT_EQ(viewer.active_tab(), 0u);
  EXPECT_TRUE(viewer.current().document);
}

TEST(Viewer, AFileReplacedOnDiskIsReadAgainIntoItsTab) {
  const auto dir = testing::fresh_folder("viewer_reread");
  const auto job = dir / "job.pdf";
  auto write = [&](int pages) {
    const auto bytes = pages_pdf(pages);
    const auto temporary = dir / "next.pdf";
    std::ofstream out(temporary, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()),
              static_cast<std::streamsize>(bytes->size()));
    out.close();
    std::filesystem::rename(temporary, job);  // a new file under the old name
  };
  write(3);
  RecordingServices services;
  Viewer viewer(services, nullptr);
  viewer.open_path(dir / "other.pdf");  // a failed tab before it keeps its place
  viewer.open_path(job);
  viewer.go_to_page(2);
  viewer.zoom_in();
  const std::uint64_t first_id = viewer.tabs()[1].id;
  const float zoom = viewer.view().view.zoom;

  viewer.open_path(job);  // unchanged: nothing is read again
  EXPECT_EQ(viewer.tabs()[1].id, first_id);

  write(4);
  viewer.open_path(dir / "other.pdf");
  viewer.open_path(job);
  ASSERT_EQ(viewer.tabs().size(), 2u);
  EXPECT_EQ(viewer.active_tab(), 1u);
  EXPECT_NE(viewer.tabs()[1].id, first_id);
  EXPECT_EQ(viewer.tabs()[1].title, "job.pdf");
  EXPECT_EQ(viewer.view().page_count, 4u);
  EXPECT_EQ(viewer.view().page_index, 2u);
  EXPECT_FLOAT_EQ(viewer.view().view.zoom, zoom);

  // A shorter file starts at its first page.
  write(1);
  viewer.open_path(job);
  EXPECT_EQ(viewer.view().page_count, 1u);
  EXPECT_EQ(viewer.view().page_index, 0u);
}

TEST(Viewer, TilesFillTheViewFourAtATimeAndAFailedTileIsNotAskedForAgain) {
  ViewerFixture f;
  f.open("a.pdf", 1, 2000, 2000);
  f.viewer.set_free_zoom(4);
  f.frame();
  f.answer_overview(4, 0.25);  // the whole-page render was capped
  f.frame();
  ASSERT_EQ(f.services.tiles.size(), kMaxPendingTiles);
  EXPECT_FALSE(f.viewer.frame_is_sharp());
  f.frame();
  EXPECT_EQ(f.services.tiles.size(), kMaxPendingTiles) << "no key is asked for twice";

  const TileTask failed = f.services.tiles[0];
  f.viewer.store_rendered_tile(failed.tab_id, failed.key, TileOutcome{false, "boom", nullptr});
  const TileTask good = f.services.tiles[1];
  f.viewer.store_rendered_tile(good.tab_id, good.key, TileOutcome{false, {}, fake_image(512, 512)});
  EXPECT_EQ(f.viewer.tiles_rendered(), 1u);
  for (int i = 0; i < 3; ++i) f.frame();
  for (const TileTask& t : std::span(f.services.tiles).subspan(1)) {
    EXPECT_FALSE(t.key == failed.key) << "the failed tile was asked for again";
  }
  EXPECT_EQ(f.viewer.frame_tiles().size(), 1u);

  // Once the view changes, the tile may be tried again, and older tasks are stale.
  const std::uint64_t generation = failed.view_generation->load();
  f.viewer.zoom_in();
  f.frame();
  EXPECT_GT(failed.view_generation->load(), generation);
}

// The readout is of the page point under the pointer: a view that moves under a still pointer
// samples again, or clears where the pointer is no longer over the page.
TEST(Viewer, TheInkReadoutFollowsTheViewUnderAStillPointer) {
  ViewerFixture f;
  f.viewer.set_canvas_bounds(Box{0, 0, 1000, 800});
  f.open("a.pdf");
  f.answer_overview();
  f.frame();
  auto& samples = f.services.samples;
  const auto answer = [&](std::size_t task) {
    const InkSampleRequest& r = samples.at(task).request;
    f.viewer.store_ink_sample(samples[task].tab_id,
                              InkSample{r.page, r.simulate_overprint, r.page_x, r.page_y, {255}});
  };

  f.viewer.pointer_move({500, 400});
  ASSERT_EQ(samples.size(), 1u);
  answer(0);
  ASSERT_TRUE(f.viewer.ink_sample());
  const double x = f.viewer.ink_sample()->page_x, y = f.viewer.ink_sample()->page_y;
  f.frame();
  EXPECT_EQ(samples.size(), 1u) << "a still view asks for nothing";

  // The wheel scrolls the page away from the pointer: nothing is shown, nothing asked.
  f.viewer.zoom_by_wheel({{500, 400}, 0, -25, true});
  f.frame();
  EXPECT_FALSE(f.viewer.ink_sample());
  EXPECT_EQ(samples.size(), 1u);
  // Scrolled most of the way back, another point of the page is under the pointer.
  f.viewer.zoom_by_wheel({{500, 400}, 0, 20, true});
  f.frame();
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_NEAR(std::abs(samples[1].request.page_y - y), 100 / f.viewer.view().view.zoom, 0.01);
  answer(1);

  // A Ctrl+wheel zoom asks again at the new resolution, and the old point's values go at once.
  f.viewer.zoom_by_wheel({{500, 400, false, false, true}, 0, 3, true});
  f.frame();
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_FALSE(f.viewer.ink_sample());
  EXPECT_GT(samples[2].request.dpi, samples[1].request.dpi);
  // A key zoom while that sample is on its way: the sample is never shown, the new view's is.
  f.viewer.zoom_in();
  f.frame();
  answer(2);
  EXPECT_FALSE(f.viewer.ink_sample());
  ASSERT_EQ(samples.size(), 4u);
  EXPECT_GT(samples[3].request.dpi, samples[2].request.dpi);
  answer(3);
  EXPECT_TRUE(f.viewer.ink_sample());

  // Another page: sampled once its recording arrives.
  f.viewer.fit_page();
  f.viewer.next_page();
  f.frame();
  EXPECT_FALSE(f.viewer.ink_sample());
  f.answer_overview();
  f.frame();
  EXPECT_EQ(samples.back().request.page, 1u);
  answer(samples.size() - 1);
  EXPECT_NEAR(f.viewer.ink_sample()->page_x, x, 0.01);

  // Off the window, and over the window but outside the canvas, there is no readout.
  f.viewer.pointer_left();
  EXPECT_FALSE(f.viewer.ink_sample());
  f.viewer.zoom_in();
  f.frame();
  const std::size_t asked = samples.size();
  f.viewer.pointer_move({1100, 400});
  f.frame();
  EXPECT_EQ(samples.size(), asked);
}

// Open, page through and close, eight times: each close lets go of everything the document
// held (its bytes, recordings, overview, thumbnails and tiles) and hands the freed memory
// back, so that nothing of one cycle is left for the next.
TEST(Viewer, ClosingADocumentLetsGoOfAllItHeld) {
  ViewerFixture f;
  for (int cycle = 0; cycle < 8; ++cycle) {
    SCOPED_TRACE(cycle);
    f.open("big.pdf", 3, 2000, 2000);
    std::vector<std::weak_ptr<const void>> held{f.viewer.current().document,
                                                f.viewer.current().document_bytes};
    for (int page = 0; page < 3; ++page) {
      f.viewer.set_free_zoom(4);
      f.frame();
      f.answer_overview(4, 0.25);
      f.frame();
      ASSERT_FALSE(f.services.tiles.empty());
      const TileTask& tile = f.services.tiles.back();
      f.viewer.store_rendered_tile(tile.tab_id, tile.key,
                                   TileOutcome{false, {}, fake_image(512, 512)});
      held.push_back(f.viewer.current().overview->image);
      held.push_back(f.viewer.current().recorded_pages.front().second);
      held.push_back(f.viewer.frame_tiles().empty() ? nullptr : f.viewer.frame_tiles()[0].image);
      f.viewer.next_page();
    }
    EXPECT_GT(f.viewer.tile_cache().size(), 0u);
    f.viewer.close_active_tab();
    f.frame();
    // The window's finished tasks let go of their parts too.
    f.services.overviews.clear();
    f.services.tiles.clear();
    f.services.coverages.clear();
    f.services.prefetches.clear();
    f.services.thumbnails.clear();
    f.services.samples.clear();
    f.services.preflights.clear();
    // The memory goes back once nothing holds the file's bytes.
    ASSERT_EQ(f.services.memory_returns, cycle + 1);
    const std::weak_ptr<const void>& awaited = f.services.returned_files.back();
    EXPECT_FALSE(awaited.owner_before(held[1]) || held[1].owner_before(awaited));
    for (std::size_t i = 0; i < held.size(); ++i) EXPECT_TRUE(held[i].expired()) << i;
    EXPECT_EQ(f.viewer.tile_cache().size(), 0u);
  }
}

TEST(TileCache, EvictsTheLeastRecentlyUsedButKeepsTheNewest) {
  TileCache cache(1000);
  const auto key = [](std::uint32_t c) { return tile_cache_key(ViewRequest{}, c, 0); };
  EXPECT_TRUE(cache.insert(key(0), fake_image(1, 1), 400).empty());
  EXPECT_TRUE(cache.insert(key(1), fake_image(1, 1), 400).empty());
  EXPECT_TRUE(cache.find(key(0)));  // 0 is now newer than 1
  auto freed = cache.insert(key(2), fake_image(1, 1), 400);
  EXPECT_EQ(freed.size(), 1u);
  EXPECT_FALSE(cache.contains(key(1)));
  EXPECT_EQ(cache.total_pixels(), 800u);

  // Replacing a key frees the old image; a tile over the budget alone stays until the next.
  EXPECT_EQ(cache.insert(key(2), fake_image(1, 1), 100).size(), 1u);
  EXPECT_EQ(cache.total_pixels(), 500u);
  EXPECT_EQ(cache.insert(key(3), fake_image(1, 1), 5000).size(), 2u);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.insert(key(4), fake_image(1, 1), 10).size(), 1u);
  EXPECT_TRUE(cache.contains(key(4)));
  EXPECT_EQ(cache.clear().size(), 1u);
  EXPECT_EQ(cache.total_pixels(), 0u);

  // Keys differ by resolution to the thousandth and by every request field.
  ViewRequest a;
  ViewRequest b = a;
  b.dpi += 0.0004;
  EXPECT_TRUE(tile_cache_key(a, 0, 0) == tile_cache_key(b, 0, 0));
  b.dpi += 0.001;
  EXPECT_FALSE(tile_cache_key(a, 0, 0) == tile_cache_key(b, 0, 0));
}

TEST(WindowTexts, PageIndicatorAndZoom) {
  EXPECT_EQ(zoom_text(1), "100%");
  EXPECT_EQ(zoom_text(0.333f), "33%");
  EXPECT_EQ(zoom_text(0.05f), "5%");
  EXPECT_EQ(zoom_text(64), "6400%");
  ViewerFixture f;
  EXPECT_EQ(page_indicator_text(f.viewer), "0 / 0");
  f.open("a.pdf", 7);
  f.viewer.last_page();
  EXPECT_EQ(page_indicator_text(f.viewer), "7 / 7");
}

}  // namespace
}  // namespace tunsel::app
