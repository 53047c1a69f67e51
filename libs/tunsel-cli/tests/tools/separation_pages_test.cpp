#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/resource.h>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "tools/page_fixtures.h"
#include "tools/tool_fixtures.h"
#include "tunsel-cli/tools/render_separations.h"

namespace tunsel::cli {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using testing::write_pages;
using testing::write_spot_pages;

// The run on a pool of `threads`: the pages in flight follow the pool's size.
std::expected<RenderReport, CliError> separations_on(std::size_t threads, const std::string& path,
                                                     const fs::path& out,
                                                     const CommonOptions& options) {
  tbb::task_arena arena(static_cast<int>(threads));
  return arena.execute([&] {
    return run_render_separations(path, out.string(), options,
                                  SeparationOutputs{.composite = true});
  });
}

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every file of a folder tree by its relative name, manifests without their times.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string text = contents(entry.path());
    if (entry.path().filename() == "manifest.json") {
      auto json = platform::json::Json::parse(text);
      json.erase("timings_ms");
      text = json.dump(1);
    }
    files[fs::relative(entry.path(), root).string()] = std::move(text);
  }
  return files;
}

TEST(SeparationPages, PagesAtOnceWriteWhatOneAfterTheOtherWrites) {
  ScratchFolder scratch;
  const std::string path = write_pages(scratch, std::vector<double>(10, 150.0));
  CommonOptions options;
  options.dpi = 72;
  const auto one = separations_on(1, path, scratch.path() / "one", options);
  ASSERT_TRUE(one) << one.error().message;
  const auto many = separations_on(8, path, scratch.path() / "many", options);
  ASSERT_TRUE(many) << many.error().message;
  ASSERT_EQ(many->pages.size(), 10u);
  for (std::size_t p = 0; p < 10; ++p) {
    EXPECT_EQ(many->pages[p].page, p + 1);
    EXPECT_EQ(many->pages[p].dir,
              (scratch.path() / "many" / ("page-" + std::to_string(p + 1))).string());
  }
  const auto files = tree(scratch.path() / "one");
  EXPECT_EQ(files.size(), 10u * 7);  // four process plates, the spot, composite, manifest
  EXPECT_EQ(tree(scratch.path() / "many"), files);
}

// A page that cannot be put in place ends the run with its error; the pages before it are
// complete, and no later page leaves a folder or a temporary, however many pages were ahead.
TEST(SeparationPages, AFailingPageKeepsTheEarlierPagesAndNothingOfTheLaterOnes) {
  ScratchFolder scratch;
  const std::string path = write_pages(scratch, std::vector<double>(75, 60.0));
  CommonOptions options;
  options.dpi = 36;
  for (const std::size_t threads : {1u, 8u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const fs::path out = scratch.path() / ("out-" + std::to_string(threads));
    const fs::path blocked = out / "page-60" / "Cyan.tif";
    fs::create_directories(blocked);  // a folder where the page's plate must go
    const auto failed = separations_on(threads, path, out, options);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, "write-failed");
    EXPECT_NE(failed.error().message.find((out / "page-60").string()), std::string::npos)
        << failed.error().message;
    for (int page = 1; page <= 59; ++page) {
      const fs::path folder = out / ("page-" + std::to_string(page));
      std::size_t names = 0;
      for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
        ++names;
      }
      EXPECT_EQ(names, 7u) << folder;
      EXPECT_TRUE(contents(folder / "manifest.json").ends_with("}\n")) << folder;
    }
    std::size_t in_blocked = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out / "page-60")) ++in_blocked;
    EXPECT_EQ(in_blocked, 1u);  // the blocking folder only: no temporary stays
    for (int page = 61; page <= 75; ++page) {
      EXPECT_FALSE(fs::exists(out / ("page-" + std::to_string(page)))) << page;
    }
  }
}

// A document of many spot colours on many cores keeps its pages' files within the process's
// limit of open files: each plate holds two descriptors until its page is put in place.
TEST(SeparationPages, ManySpotPagesKeepToTheLimitOfOpenFiles) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  ScratchFolder scratch;
  const std::string path = write_spot_pages(scratch, 24, 14);
  // 8 pages at once hold 8 × 2 × 20 = 320 descriptors, far above the 200 allowed.
  rlimit low{std::min<rlim_t>(200, before.rlim_max), before.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  CommonOptions options;
  options.dpi = 9;
  const auto report = separations_on(8, path, scratch.path() / "out", options);
  ::setrlimit(RLIMIT_NOFILE, &before);
  ASSERT_TRUE(report) << report.error().message;
  ASSERT_EQ(report->pages.size(), 24u);
  for (const PageManifest& page : report->pages) EXPECT_EQ(page.colorants.size(), 18u);
}

}  // namespace
}  // namespace tunsel::cli
