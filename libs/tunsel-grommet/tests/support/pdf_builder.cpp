/*
 * Writes small PDFs in memory for the tests and appends incremental updates to them. Offsets are
 * taken from the length of the output just before each object is added, so the cross-reference
 * data match the bytes. PdfBuilder only collects bodies by number and lays them out in build(),
 * while the append helpers first open the given file with the strict reader to learn its next free
 * number, /Root and startxref. The remaining helpers deal with temporary folders, files, shell
 * commands and zlib data.
 */
#include "support/pdf_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include <fmt/format.h>
#include <zlib.h>

#include "tunsel-grommet/strict/page_tree.h"

namespace tunsel::grommet::testing {

// Setting the same number again replaces the earlier body. The order of the calls does not matter,
// because the map sorts by number.
PdfBuilder& PdfBuilder::object(std::uint32_t number, std::string body) {
  objects_[number] = std::move(body);
  return *this;
}

PdfBuilder& PdfBuilder::stream(std::uint32_t number, const std::string& dict_entries,
                               const std::string& data) {
  // /Length counts the data alone; the line feed before endstream is not part of it.
  objects_[number] =
      fmt::format("<< /Length {} {} >>\nstream\n{}\nendstream", data.size(), dict_entries, data);
  return *this;
}

// Replaces the default entries as a whole, so the caller has to repeat /Root when the file still
// needs one.
PdfBuilder& PdfBuilder::trailer(std::string entries) {
  trailer_ = std::move(entries);
  return *this;
}

PdfBuilder& PdfBuilder::prefix(std::string bytes) {
  prefix_ = std::move(bytes);
  return *this;
}

std::string PdfBuilder::build() const {
  // The four bytes above 127 in the second line are the usual sign that the file holds binary
  // data.
  std::string out = prefix_ + "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  // offsets_ is mutable so that this const method can refresh it; offset_of() therefore answers
  // for the latest build() only.
  offsets_.clear();
  std::uint32_t size = 1;
  for (const auto& [number, body] : objects_) {
    // Offsets count from "%PDF-", not from the first byte, so the length of the prefix is taken
    // off again.
    offsets_[number] = out.size() - prefix_.size();
    out += fmt::format("{} 0 obj\n{}\nendobj\n", number, body);
    // Ends one above the highest number, as /Size requires: objects 1, 2 and 5 give 6.
    size = std::max(size, number + 1);
  }
  const std::uint64_t xref = out.size() - prefix_.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", size);
  for (std::uint32_t n = 1; n < size; ++n) {
    auto found = offsets_.find(n);
    if (found == offsets_.end()) {
      // A gap in the numbers still needs its row, since the table is one run from 0. Each row is
      // exactly 20 bytes, which is why a blank stands before the line feed.
      out += "0000000000 65535 f \n";
    } else {
      out += fmt::format("{:010} 00000 n \n", found->second);
    }
  }
  out += fmt::format("trailer\n<< /Size {} {} >>\nstartxref\n{}\n%%EOF\n", size, trailer_, xref);
  return out;
}

// Throws std::out_of_range for a number that the last build() did not write, or before any
// build().
std::uint64_t PdfBuilder::offset_of(std::uint32_t number) const { return offsets_.at(number); }

std::string simple_pdf(const std::vector<std::string>& page_contents,
                       const std::string& media_box) {
  PdfBuilder b;
  std::string kids;
  for (std::size_t i = 0; i < page_contents.size(); ++i) {
    // Each page takes two numbers, its own and its content stream's: the first page is 3 with
    // stream 4, the second 5 with stream 6.
    const std::uint32_t page = static_cast<std::uint32_t>(3 + 2 * i);
    kids += fmt::format("{} 0 R ", page);
    b.object(page, fmt::format("<< /Type /Page /Parent 2 0 R /Contents {} 0 R >>", page + 1));
    b.stream(page + 1, "", page_contents[i]);
  }
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // The MediaBox stands on the Pages node, so the pages inherit it and have none of their own.
  b.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox {} >>", kids,
                          page_contents.size(), media_box));
  return b.build();
}

std::unique_ptr<ByteSource> memory_source(std::string bytes) {
  return std::make_unique<MemorySource>(std::move(bytes));
}

Strict<std::unique_ptr<StrictDocument>> open_bytes(std::string bytes) {
  return load_xref_chain(memory_source(std::move(bytes)));
}

TempDir::TempDir() {
  std::random_device rd;
  // The process id and a random number keep test programs that run at the same time out of each
  // other's folders.
  path_ =
      std::filesystem::temp_directory_path() / fmt::format("tunsel-strict-{}-{}", ::getpid(), rd());
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // With an error code the removal does not throw on a file system error, which would end the
  // program inside a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& bytes) const {
  const auto p = path_ / name;
  // Binary mode keeps line feeds as they are, which the offsets in a PDF depend on. The stream
  // closes on return, so the caller finds the complete file.
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::optional<std::string> run_command(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // Any status other than 0 drops the collected output, so a tool that prints something and then
  // fails counts as failed.
  const int status = ::pclose(pipe);
  if (status != 0) return std::nullopt;
  return out;
}

bool have_tool(const std::string& name) {
  // The exit status decides, not the printed word: when the name is not found, the && chain fails
  // and run_command returns nothing.
  return run_command("command -v " + name + " >/dev/null 2>&1 && echo yes").has_value();
}

std::string zlib_compress(const std::string& data) {
  // size goes in as the room available and comes back as the length used, so the buffer is cut
  // down to it afterwards.
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
  out.resize(size);
  return out;
}

std::string object_stream_pdf(const std::vector<std::pair<std::uint32_t, std::string>>& members,
                              const std::string& stream_entries, const std::string& header_override,
                              const std::string& length_override) {
  std::string header, body;
  for (const auto& [n, text] : members) {
    // Each pair is an object number and its offset within the body. Members 4 "<< >>" and 5 "7"
    // give "4 0 5 6 ", as the first takes five characters and a blank; /First is then 8.
    header += fmt::format("{} {} ", n, body.size());
    body += text + " ";
  }
  // The overrides let a test write a header or /Length that does not fit the data. /First follows
  // the header actually written, while /N stays the number of members.
  if (!header_override.empty()) header = header_override;
  const std::string data = header + body;
  std::string out = "%PDF-1.5\n";
  const std::uint64_t o1 = out.size();
  out += "1 0 obj << /Type /Catalog >> endobj\n";
  const std::uint64_t o2 = out.size();
  out += fmt::format("2 0 obj << /N {} /First {} /Length {} {} >>\nstream\n", members.size(),
                     header.size(),
                     length_override.empty() ? std::to_string(data.size()) : length_override,
                     stream_entries) +
         data + "\nendstream\nendobj\n";
  const std::uint64_t x = out.size();
  // Numbers 0 to 3 are always present: the free entry, the Catalog, the object stream and the xref
  // stream itself.
  std::uint32_t size = 4;
  for (const auto& m : members) size = std::max(size, m.first + 1);
  std::string rows;
  // Writes one row of 1 + 4 + 2 bytes, high byte first, to fit /W [1 4 2]. The second member of
  // object stream 2 becomes 02, 00 00 00 02, 00 01.
  const auto row = [&](int type, std::uint64_t f2, std::uint64_t f3) {
    rows.push_back(static_cast<char>(type));
    for (int s = 24; s >= 0; s -= 8) rows.push_back(static_cast<char>((f2 >> s) & 0xFF));
    rows.push_back(static_cast<char>(f3 >> 8));
    rows.push_back(static_cast<char>(f3 & 0xFF));
  };
  for (std::uint32_t n = 0; n < size; ++n) {
    // The length of the list stands for "not a member", as no valid index reaches it.
    std::size_t index = members.size();
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (members[i].first == n) index = i;
    }
    // The fixed objects are tested first, so a member numbered 1 to 3 would not get a compressed
    // entry.
    if (n == 1) {
      row(1, o1, 0);
    } else if (n == 2) {
      row(1, o2, 0);
    } else if (n == 3) {
      row(1, x, 0);
    } else if (index < members.size()) {
      // For type 2 the fields are the number of the object stream and the place within it, not a
      // byte offset.
      row(2, 2, index);
    } else {
      row(0, 0, 0);
    }
  }
  out +=
      fmt::format("3 0 obj << /Type /XRef /Size {} /W [1 4 2] /Root 1 0 R /Length {} >>\nstream\n",
                  size, rows.size()) +
      rows + "\nendstream\nendobj\n" + fmt::format("startxref\n{}\n%%EOF\n", x);
  return out;
}

namespace {

// Starts out as a copy of the whole file, so out.size() is directly the offset of the next object,
// and the old bytes stay as they were.
struct AppendedObjects {
  std::string out;
  std::vector<std::pair<ObjRef, std::uint64_t>> offsets;
  void add(ObjRef ref, const std::string& body) {
    offsets.emplace_back(ref, out.size());
    out += fmt::format("{} {} obj\n{}\nendobj\n", ref.num, ref.generation, body);
  }
  void finish(const StrictDocument& document, std::uint64_t size, const std::string& extra) {
    const std::uint64_t xref = out.size();
    out += "xref\n";
    for (const auto& [ref, offset] : offsets) {
      // Each object gets a subsection of its own with a count of 1, so the numbers need not be
      // consecutive or sorted.
      out += fmt::format("{} 1\n{:010} {:05} n \n", ref.num, offset, ref.generation);
    }
    // The old trailer must have a /Root, as it is read without a check. extra follows the /Prev
    // number directly and so has to begin with a blank.
    out += fmt::format("trailer\n<< /Size {} /Root {} /Prev {}{} >>\nstartxref\n{}\n%%EOF\n", size,
                       *dict_get_raw(document.trailer, "Root"), document.startxref, extra, xref);
  }
};

}  // namespace

std::string append_page_stream(const std::string& file, const std::string& data,
                               const std::vector<std::size_t>& pages) {
  auto document = open_bytes(file);
  // A failure comes back as text in place of a PDF, so the reason shows up in whatever the test
  // prints or compares.
  if (!document) return "open failed: " + document.error().message;
  auto tree = read_page_tree(**document);
  if (!tree) return "page tree failed: " + tree.error().message;
  // The old size is the first unused number; the stream takes it, and the new /Size is one more.
  const std::uint32_t stream = static_cast<std::uint32_t>((*document)->size);
  AppendedObjects appended{file, {}};
  appended.add({stream, 0},
               fmt::format("<< /Length {} >>\nstream\n{}\nendstream", data.size(), data));
  for (std::size_t index : pages) {
    const PageRecord& page = tree->pages.at(index);
    std::string contents = "[";
    // The old streams keep their order and the new one follows them, so it is drawn last.
    for (const ObjRef& ref : page.contents) contents += ref.text() + " ";
    contents += fmt::format("{} 0 R]", stream);
    std::string dict = to_pdf_text(PdfObject(page.dictionary));
    // The last two characters are the closing ">>", so the entry lands just inside the dictionary.
    dict.insert(dict.size() - 2, "/Contents " + contents + " ");
    // Written under its old number, the page takes the place of the earlier one, because the
    // newest section is looked up first.
    appended.add(page.page, dict);
  }
  appended.finish(**document, stream + 1, "");
  return appended.out;
}

std::string append_info_update(const std::string& file) {
  auto document = open_bytes(file);
  if (!document) return "open failed: " + document.error().message;
  const std::uint32_t info = static_cast<std::uint32_t>((*document)->size);
  AppendedObjects appended{file, {}};
  appended.add({info, 0}, "<< /Title (changed) >>");
  appended.finish(**document, info + 1, fmt::format(" /Info {} 0 R", info));
  return appended.out;
}

std::string marks_stream_data(const std::string& fields) {
  // For "base=0" the comment stands on a line of its own; without the line feed after it, Q would
  // be part of the comment and not an operator.
  return "\n%DNVY-GrommetMarks v1 " + fields + "\nQ\n";
}

}  // namespace tunsel::grommet::testing
