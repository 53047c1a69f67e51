// A whole PDF file in memory from its objects' texts: object i + 1 is objs[i], the catalog
// is object 1, and the cross-reference table and trailer are written to match. Header-only,
// so that the benchmarks can make their generated pages with it too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tunsel::testing {

inline std::shared_ptr<const std::vector<std::uint8_t>> pdf_bytes(
    const std::vector<std::string>& objs) {
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return std::make_shared<const std::vector<std::uint8_t>>(out.begin(), out.end());
}

// A stream object: the dictionary entries `dict` (may be empty) with the stream's /Length.
inline std::string stream_object(const std::string& dict, const std::string& data) {
  return "<< " + dict + (dict.empty() ? "" : " ") + "/Length " + std::to_string(data.size()) +
         " >>\nstream\n" + data + "\nendstream";
}

// The catalog, a page tree of one page of `w` × `h` points whose content is object 4 and
// whose resources are `resources` (a dictionary's text), and that content stream.
inline std::vector<std::string> one_page_objects(double w, double h, const std::string& resources,
                                                 const std::string& content) {
  return {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " + std::to_string(h) +
          "] /Contents 4 0 R /Resources " + resources + " >>",
      stream_object("", content),
  };
}

}  // namespace tunsel::testing
