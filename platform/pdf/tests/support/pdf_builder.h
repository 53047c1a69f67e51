// Builds small PDF files in memory for tests: numbered objects, a correct cross-reference
// table and trailer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tunsel::platform::pdf::testing {

class PdfBuilder {
 public:
  // Sets object `number` to `body` (the text between "N 0 obj" and "endobj").
  void object(int number, std::string body);
  // Sets object `number` to a stream with `dict_entries` (without Length) and `data`.
  void stream(int number, const std::string& dict_entries, const std::string& data);
  // The file text; the trailer names object `root` as /Root.
  std::string build(int root = 1, const std::string& extra_trailer = "") const;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes(int root = 1) const;

  // A one-level page tree: catalog 1, pages 2, one page object per entry of `pages` (numbers
  // from 3), each given as the text inside its dictionary besides /Type and /Parent.
  static PdfBuilder with_pages(const std::vector<std::string>& pages,
                               const std::string& pages_entries = "");

 private:
  std::map<int, std::string> objects_;
};

}  // namespace tunsel::platform::pdf::testing
