/*
 * Assembles small PDF files for tests from object bodies given as text. Bodies are collected by
 * object number, then written out with a matching cross-reference table and trailer. They go in as
 * given, so a test can refer to objects that do not exist.
 */
#include "support/pdf_builder.h"

#include <cstdio>

namespace tunsel::platform::pdf::testing {

void PdfBuilder::object(int number, std::string body) { objects_[number] = std::move(body); }

// The /Length entry is added here from the size of data, so dict_entries should not carry its own.
void PdfBuilder::stream(int number, const std::string& dict_entries, const std::string& data) {
  objects_[number] = "<< " + dict_entries + " /Length " + std::to_string(data.size()) +
                     " >>\nstream\n" + data + "\nendstream";
}

std::string PdfBuilder::build(int root, const std::string& extra_trailer) const {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  int max = 0;
  std::map<int, std::size_t> offsets;
  for (const auto& [number, body] : objects_) {
    // The offset must be taken before the object is appended, since the table points at the start
    // of its "N 0 obj" line.
    offsets[number] = out.size();
    out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    if (number > max) max = number;
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(max + 1) + "\n0000000000 65535 f \n";
  for (int n = 1; n <= max; ++n) {
    char line[32];
    auto it = offsets.find(n);
    // Readers find an entry by its position, so gaps are filled with free entries: with objects 1
    // to 3 and 10, numbers 4 to 9 are free.
    if (it == offsets.end()) {
      std::snprintf(line, sizeof line, "0000000000 65535 f \n");
    } else {
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", it->second);
    }
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(max + 1) + " /Root " + std::to_string(root) +
         " 0 R " + extra_trailer + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::shared_ptr<const std::vector<std::uint8_t>> PdfBuilder::bytes(int root) const {
  std::string text = build(root);
  return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

PdfBuilder PdfBuilder::with_pages(const std::vector<std::string>& pages,
                                  const std::string& pages_entries) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Numbers 1 and 2 belong to the catalog and the page tree root, so two pages become 3 and 4.
    const int number = static_cast<int>(3 + i);
    kids += std::to_string(number) + " 0 R ";
    b.object(number, "<< /Type /Page /Parent 2 0 R " + pages[i] + " >>");
  }
  b.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " " +
                  pages_entries + " >>");
  return b;
}

}  // namespace tunsel::platform::pdf::testing
