// The strict reader against the shared corpus: wherever it accepts a file, its page count
// equals qpdf's and every MediaBox equals what pdfinfo prints; every refusal has a kind and a
// message.
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/pdf_builder.h"
#include "tunsel-grommet/strict/page_tree.h"

namespace tunsel::grommet {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Returns an empty list when the corpus folder does not exist, which the test turns into a skip,
// not a failure. The extension comparison is case-sensitive, so a file ending in ".PDF" is left
// out.
std::vector<fs::path> corpus_pdfs() {
  std::vector<fs::path> out;
  const fs::path root(TUNSEL_CORPUS_DIR);
  if (!fs::exists(root)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().extension() == ".pdf") out.push_back(entry.path());
  }
  // Directory iteration order is unspecified; sorting keeps the order of failures the same from
  // run to run.
  std::sort(out.begin(), out.end());
  return out;
}

// For a shell command line: inside single quotes, spaces and "$" stay literal. The path itself
// must not hold a single quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Page number -> MediaBox as pdfinfo prints it.
std::map<int, std::array<double, 4>> pdfinfo_media_boxes(const fs::path& file, std::size_t pages) {
  std::map<int, std::array<double, 4>> out;
  auto text =
      run_command(fmt::format("pdfinfo -f 1 -l {} -box {} 2>/dev/null", pages, quoted(file)));
  if (!text) return out;
  std::istringstream lines(*text);
  std::string line;
  // Group 1 is the page number and groups 2 to 5 are x0, y0, x1 and y1. Lines for the other boxes
  // do not match and are passed over.
  const std::regex pattern(R"(^Page\s+(\d+)\s+MediaBox:\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+))");
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_search(line, m, pattern)) {
      out[std::stoi(m[1])] = {std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), std::stod(m[5])};
    }
  }
  return out;
}

TEST(StrictCorpus, PageCountAndMediaBoxMatchQpdfAndPdfinfo) {
  const auto files = corpus_pdfs();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << TUNSEL_CORPUS_DIR;
  if (!have_tool("qpdf") || !have_tool("pdfinfo")) GTEST_SKIP() << "qpdf or pdfinfo missing";
  int accepted = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    auto document = open_strict_document(file.string());
    // A failed open is folded into the same result type as a failed page tree, so the checks on
    // message and kind below cover both stages.
    Strict<PageTree> tree =
        document ? read_page_tree(**document) : std::unexpected(document.error());
    if (!tree) {
      EXPECT_FALSE(tree.error().message.empty());
      EXPECT_FALSE(kind_name(tree.error().kind).empty());
      continue;
    }
    ++accepted;
    auto npages = run_command("qpdf --show-npages " + quoted(file) + " 2>/dev/null");
    if (!npages) continue;  // qpdf refuses or needs a password
    EXPECT_EQ(std::stoul(*npages), tree->pages.size());
    const auto boxes = pdfinfo_media_boxes(file, tree->pages.size());
    for (const auto& page : tree->pages) {
      // page.index counts from 0 and pdfinfo from 1, so index 0 looks up page 1. A page without a
      // parsed line is skipped.
      auto found = boxes.find(static_cast<int>(page.index + 1));
      if (found == boxes.end()) continue;
      const auto& b = found->second;
      const double mine[4] = {page.media_box.x0, page.media_box.y0, page.media_box.x1,
                              page.media_box.y1};
      for (int i = 0; i < 4; ++i) {
        // pdfinfo prints two decimals, so a value such as 841.8898 comes back as 841.89, off by up
        // to 0.005. The extra 0.0001 absorbs floating-point error.
        EXPECT_NEAR(mine[i], b[i], 0.0051) << "page " << page.index + 1 << " coordinate " << i;
      }
    }
  }
  // Without this the test would pass on a reader that refuses every file.
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace tunsel::grommet
