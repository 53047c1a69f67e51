// The dense text page of the text benchmarks: an A4 page of kLines lines of kColumns
// characters at 7 points (about 9000 glyphs), in font F1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../libs/tunsel/tests/support/pdf_bytes.h"

namespace tunsel {

inline constexpr int kLines = 90;
inline constexpr int kColumns = 100;
inline constexpr const char* kTrueType = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// An A4 page of kLines lines of kColumns characters at 7 points, in font F1 (embedded when
// `program` is not empty).
inline std::shared_ptr<const std::vector<std::uint8_t>> text_page(const std::string& program) {
  std::string content = "0 0 0 1 k BT /F1 7 Tf 8.4 TL 20 815 Td\n";
  const std::string words = "Lorem ipsum dolor sit amet, consectetur adipiscing elit 0123456789 ";
  for (int line = 0; line < kLines; ++line) {
    std::string text;
    for (int i = 0; i < kColumns; ++i) text += words[(line * 7 + i) % words.size()];
    content += "(" + text + ") Tj T*\n";
  }
  content += "ET\n";
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  if (program.empty()) {
    objs.push_back(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  } else {
    objs.push_back(
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding "
        "/FontDescriptor 6 0 R >>");
    objs.push_back(
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
        "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>");
    objs.push_back("<< /Length " + std::to_string(program.size()) + " >>\nstream\n" + program +
                   "\nendstream");
  }
  return testing::pdf_bytes(objs);
}

}  // namespace tunsel
