/*
 * Turns command-line words into checked values, and a path with a page number into a recorded
 * page. The number and list parsers answer with an empty optional on bad text, and the functions
 * above them turn that into a CliError that callers pass up unchanged. parse_page_command keeps
 * the shared options for itself and hands other "--" words to a callback. load_recorded_page opens
 * the document through open_pdf_file before it checks the page number, because the check needs the
 * page count. It takes a profile that is already loaded, which load_profile_option can provide.
 */
#include "page_command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <variant>
#include <vector>

#include "output.h"
#include "tunsel/record.h"
#include "tunsel/source_document.h"

namespace tunsel::dev {

std::optional<double> parse_finite(const std::string& text) {
  // Decimal only, the whole text: no hexadecimal ("0x10"), no leading blanks or plus sign.
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  // Text such as "12pt" parses as 12 but stops at the "p", so the comparison with `end` refuses
  // it. from_chars also reads "inf" and "nan" without an error, which leaves those to isfinite.
  if (text.empty() || error != std::errc{} || stop != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> parse_decimal(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || stop != end) return std::nullopt;
  if (error != std::errc{} && error != std::errc::result_out_of_range) return std::nullopt;
  // There is no isfinite test here as in parse_finite, so the caller has to be ready for a value
  // that is not finite.
  return value;
}

std::optional<std::vector<std::uint64_t>> parse_page_list(const std::string& text) {
  std::vector<std::uint64_t> pages;
  std::size_t start = 0;
  // `<=` lets an empty last item be seen: "1," leaves start equal to the size, and the empty item
  // is then refused, as is an empty text. For "1,3", start goes 0, 2, 4 and the loop ends past the
  // size of 3.
  while (start <= text.size()) {
    // Without a further comma, find gives npos, and min turns that into the end of the text.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    std::uint64_t value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + comma;
    const auto [end, error] = std::from_chars(first, last, value);
    // A sign, a blank or a number too large for 64 bits fails the whole list. Zero and repeated
    // pages pass and keep their order, so the range check is left to the user of the list.
    if (first == last || error != std::errc{} || end != last) return std::nullopt;
    pages.push_back(value);
    start = comma + 1;
  }
  return pages;
}

std::expected<std::vector<std::uint64_t>, cli::CliError> pages_option(const std::string& value) {
  auto pages = parse_page_list(value);
  if (!pages)
    return std::unexpected(
        invalid_option("--pages takes page numbers separated by commas, not " + value));
  return std::move(*pages);
}

std::expected<FixFiles, cli::CliError> fix_files(std::span<const std::string> positional,
                                                 bool dry_run) {
  // The count has to be checked first, since positional[0] is read right after it.
  if (positional.empty() || positional.size() > 2)
    return std::unexpected(invalid_option("the fix takes IN [OUT]"));
  FixFiles files{positional[0], std::nullopt};
  if (positional.size() == 2) files.out = positional[1];
  if (!files.out && !dry_run)
    return std::unexpected(invalid_option("OUT is required unless --dry-run"));
  return files;
}

std::expected<PageCommandArgs, cli::CliError> parse_page_command(std::span<const std::string> args,
                                                                 const OtherOption& other) {
  PageCommandArgs parsed;
  bool have_file = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Null at the last word, which is how the shared options and the callback learn that no value
    // follows.
    const std::string* next = i + 1 < args.size() ? &args[i + 1] : nullptr;
    if (a == "--page" || a == "--dpi" || a == "--cmyk-profile") {
      if (next == nullptr) return std::unexpected(invalid_option(a + " needs a value"));
      // Steps over the value so that the next round does not take it for FILE or an option.
      ++i;
      // The path has to leave the loop round here, before the value is parsed as a number.
      if (a == "--cmyk-profile") {
        parsed.cmyk_profile = *next;
        continue;
      }
      const std::optional<double> number = parse_finite(*next);
      if (a == "--page") {
        // Whole numbers in other notation pass, so "1e2" is page 100 while "2.5" is refused. The
        // upper bound keeps the cast to size_t in range. Whether the page exists is only known
        // once the file is open.
        if (!number || *number < 1 || *number > 1e9 || std::floor(*number) != *number) {
          return std::unexpected(invalid_option("--page needs a page number from 1: " + *next));
        }
        parsed.page = static_cast<std::size_t>(*number);
      } else {
        if (!number || !(*number > 0) || *number > 10000) {
          return std::unexpected(
              invalid_option("--dpi needs a resolution above 0 and at most 10000: " + *next));
        }
        parsed.dpi = *number;
      }
    } else if (a.starts_with("--")) {
      auto took_value = other(a, next);
      if (!took_value) return std::unexpected(took_value.error());
      // True means the callback used the next word as its value, so it is skipped here too.
      if (*took_value) ++i;
    } else if (!have_file) {
      parsed.file = a;
      have_file = true;
    } else {
      return std::unexpected(invalid_option("only one FILE is taken: " + a));
    }
  }
  // Checked after the loop because FILE may stand before, between or after the options.
  if (!have_file) return std::unexpected(invalid_option("FILE is required"));
  return parsed;
}

std::expected<bool, cli::CliError> take_range_option(const std::string& option,
                                                     const std::string* next,
                                                     PageRangeArgs& range) {
  if (option != "--first-page" && option != "--last-page") return false;
  const std::optional<double> number = next ? parse_finite(*next) : std::nullopt;
  // A missing value and a malformed one both arrive as an empty optional and get the same error.
  // Zero is accepted, unlike for --page.
  if (!number || *number < 0 || *number > 1e9 || std::floor(*number) != *number) {
    return std::unexpected(invalid_option(option + " needs a page number"));
  }
  (option == "--first-page" ? range.first : range.last) = static_cast<std::size_t>(*number);
  return true;
}

cli::CommonOptions tool_options(std::span<const std::string> argv, const PageCommandArgs& args,
                                const PageRangeArgs& range) {
  cli::CommonOptions options;
  options.dpi = args.dpi;
  if (!args.cmyk_profile.empty()) options.cmyk_profile = args.cmyk_profile;
  // --page (whose value parse_page_command checked) names a range of one page.
  bool one_page = false;
  // args.page is 1 both by default and for "--page 1", so only argv can tell whether the option
  // was given. The last word is left out because --page there would have no value.
  for (std::size_t i = 0; i + 1 < argv.size(); ++i) one_page = one_page || argv[i] == "--page";
  if (one_page) {
    // Both bounds get the same number, so --page 3 becomes 3 to 3 and the bounds in `range` are
    // ignored.
    options.first_page = options.last_page = args.page;
  } else {
    options.first_page = range.first;
    options.last_page = range.last;
  }
  return options;
}

std::expected<SharedIccProfile, cli::CliError> load_profile_option(const std::string& path) {
  // No path is a success with an empty profile, not an error.
  if (path.empty()) return SharedIccProfile{};
  auto profile = IccProfile::from_file(path);
  if (!profile) {
    return std::unexpected(
        invalid_option("cannot use the CMYK profile " + path + ": " + profile.error()));
  }
  return *profile;
}

std::expected<SourceDocument, cli::CliError> open_pdf_file(const std::string& path) {
  std::error_code status_error;
  // The error_code overload does not throw; a failed status query answers false and is reported as
  // file-not-found.
  if (!std::filesystem::exists(path, status_error)) {
    return std::unexpected(cli_error("file-not-found", "file not found: " + path));
  }
  std::ifstream in(path, std::ios::binary);
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
  // A file that exists but could not be opened has its fail bit set by the constructor and ends
  // here.
  if (!in.eof() && in.fail()) {
    return std::unexpected(cli_error("read-failed", "cannot read " + path));
  }
  auto document = open_document(std::move(bytes));
  if (!document) {
    const std::string message = document.error().message();
    const auto* load = std::get_if<CoreError::Load>(&document.error().value);
    // The "encrypted" code depends on the wording of the load error: a message that no longer
    // starts with "Decryption" would be reported as invalid-pdf. The null test must come first, as
    // other kinds of error have no such text.
    if (load != nullptr && load->text.starts_with("Decryption")) {
      return std::unexpected(cli_error("encrypted", message,
                                       "the file needs a password; save an unprotected copy "
                                       "first"));
    }
    return std::unexpected(cli_error("invalid-pdf", message));
  }
  return std::move(*document);
}

std::expected<RecordedPage, cli::CliError> load_recorded_page(
    const std::string& path, std::size_t page_number, const SharedIccProfile& cmyk_profile) {
  auto document = open_pdf_file(path);
  if (!document) return std::unexpected(document.error());
  // Zero must be refused here, because page_number - 1 below would wrap around to a huge index.
  if (page_number == 0 || page_number > document->page_count()) {
    return std::unexpected(cli_error(
        "page-range", "page " + std::to_string(page_number) + " does not exist; the file has " +
                          std::to_string(document->page_count()) + " pages"));
  }
  RecordOptions options;
  options.cmyk_profile = cmyk_profile;
  auto page = record_page(*document, page_number - 1, options);
  if (!page) {
    // Only a missing page is the caller's page number; anything else failed the recording.
    const bool missing = std::holds_alternative<CoreError::PageMissing>(page.error().value);
    return std::unexpected(
        cli_error(missing ? "page-range" : "render-failed", page.error().message()));
  }
  return std::move(*page);
}

platform::json::Json warnings_json(const RecordWarningSet& recording,
                                   const RecordWarningSet& render) {
  // Both sets are const, so the merge works on a copy.
  RecordWarningSet all = recording;
  all.merge(render);
  // Starting from an array makes the result an empty list when there are no warnings.
  platform::json::Json out = platform::json::Json::array();
  for (const RecordWarning warning : all.codes()) out.push_back(std::string(code_string(warning)));
  return out;
}

}  // namespace tunsel::dev
