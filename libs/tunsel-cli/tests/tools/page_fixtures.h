// A file of many pages for the tests of runs over page ranges.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "../../tunsel/tests/support/pdf_bytes.h"
#include "tools/tool_fixtures.h"

namespace tunsel::cli::testing {

// Writes the PDF of `objs` (tunsel::testing::pdf_bytes) as `name` in the scratch folder.
inline std::string write_pdf(const ScratchFolder& scratch, const std::string& name,
                             const std::vector<std::string>& objs) {
  const auto bytes = tunsel::testing::pdf_bytes(objs);
  const std::string path = scratch.file(name);
  // The temporary stream closes at the end of the statement, so the file is complete when the path
  // is returned.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()),
             static_cast<std::streamsize>(bytes->size()));
  return path;
}

// A file of pages that each paint other inks: process fills, a spot, overprinting fills and
// text, so that no two pages count alike. `sizes` gives each page's side in points.
inline std::string write_pages(const ScratchFolder& scratch, const std::vector<double>& sizes) {
  // Object n sits at objs[n - 1], and the references below use these fixed numbers: font 3,
  // overprint state 4, Gold 5. Object 2, the page tree, stays empty until the pages are known, but
  // must hold its place.
  std::vector<std::string> objs{
      "<< /Type /Catalog /Pages 2 0 R >>",
      "",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /ExtGState /OP true /op true /OPM 1 >>",
      "[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
      "/C1 [0 0.15 0.91 0.1] /N 1 >>]",
  };
  std::string kids;
  for (std::size_t p = 0; p < sizes.size(); ++p) {
    const double side = sizes[p];
    std::string content;
    for (int k = 0; k < 6; ++k) {
      // The last rectangle starts at 0.05 + 0.13 * 5 = 0.70 of the side and is 0.3 wide, so it
      // ends at the page edge. The tops stay at or below 0.1 + 0.28 + 0.25 = 0.63, clear of the
      // text at 0.8.
      const double x = side * (0.05 + 0.13 * k), y = side * (0.1 + 0.07 * ((p + k) % 5));
      const double w = side * 0.3, h = side * 0.25;
      const std::string rect = std::to_string(x) + " " + std::to_string(y) + " " +
                               std::to_string(w) + " " + std::to_string(h) + " re f\n";
      // The paint kinds rotate from page to page: page 0 goes 0 1 2 3 0 1, page 1 goes 3 0 1 2 3
      // 0. The rotation repeats after four pages; heights, black values and page numbers add
      // further differences.
      const int kind = static_cast<int>((p * 3 + k) % 4);
      if (kind == 0) content += "/Gold cs 0.7 scn " + rect;
      // q and Q confine the overprint state to this rectangle, or the later fills would overprint
      // too.
      if (kind == 1) content += "q /OP gs 0 0.6 0.2 0 k " + rect + "Q\n";
      // The remainder gives a single digit after "0.", so the black value stays between 0.0 and
      // 0.9 on any page.
      if (kind == 2) content += "0.3 0.1 0 0." + std::to_string(p % 10) + " k " + rect;
      if (kind == 3) content += "1 0 0 0 k " + rect;
    }
    content += "0 0 0 1 k BT /F1 " + std::to_string(side / 20) + " Tf " +
               std::to_string(side * 0.1) + " " + std::to_string(side * 0.8) + " Td (Page " +
               std::to_string(p + 1) + ") Tj ET\n";
    // The number is taken before the push, and the content stream follows its page: the first page
    // is object 6 with content 7, the second 8 with 9.
    const std::size_t page_object = objs.size() + 1;
    kids += std::to_string(page_object) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(side) + " " +
                   std::to_string(side) + "] /Contents " + std::to_string(page_object + 1) +
                   " 0 R /Resources << /Font << /F1 3 0 R >> /ExtGState << /OP 4 0 R >> "
                   "/ColorSpace << /Gold 5 0 R >> >> >>");
    objs.push_back(tunsel::testing::stream_object("", content));
  }
  // Only now are the page references complete, so the reserved place of object 2 is filled.
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sizes.size()) + " >>";
  return write_pdf(scratch, "pages.pdf", objs);
}

// A file of `pages` letter pages that each paint the same `spots` spot colours, a bar each.
inline std::string write_spot_pages(const ScratchFolder& scratch, std::size_t pages,
                                    std::size_t spots) {
  std::vector<std::string> objs{"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string spaces, content;
  for (std::size_t i = 0; i < spots; ++i) {
    const std::string name = "Spot" + std::to_string(i);
    // The number must be read before the push below; the first spot is object 3, right after the
    // catalog and page tree.
    spaces += "/" + name + " " + std::to_string(objs.size() + 1) + " 0 R ";
    objs.push_back("[/Separation /" + name +
                   " /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.1 0.4 0 "
                   "0.2] /N 1 >>]");
    // Bars are 20 pt wide and start every 30 pt. The twentieth covers 590 to 610 of the 612 pt
    // page, so further ones run off its right side.
    content += "/" + name + " cs 1 scn " + std::to_string(20 + 30 * i) + " 100 20 500 re f\n";
  }
  // One content stream serves all pages, so the file grows by only a page object per page.
  const std::size_t content_object = objs.size() + 1;
  objs.push_back(tunsel::testing::stream_object("", content));
  std::string kids;
  for (std::size_t p = 0; p < pages; ++p) {
    kids += std::to_string(objs.size() + 1) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                   std::to_string(content_object) + " 0 R /Resources << /ColorSpace << " + spaces +
                   ">> >> >>");
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return write_pdf(scratch, "spots.pdf", objs);
}

}  // namespace tunsel::cli::testing
