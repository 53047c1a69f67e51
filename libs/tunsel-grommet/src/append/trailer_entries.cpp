// The trailer of an update: entries copied from the kept trailer, names and hex strings, and the
// file identifier.
#include <array>
#include <charconv>
#include <string_view>

#include "tunsel-grommet/incremental_update.h"
#include "tunsel-grommet/md5.h"
#include "tunsel-grommet/strict/object_fetch.h"

namespace tunsel::grommet {
namespace {

// The keys that describe a cross-reference stream itself; the new one writes its own.
constexpr std::array<std::string_view, 10> kStreamOwnKeys{
    "Type", "W", "Index", "Length", "Filter", "DecodeParms", "F", "FFilter", "FDecodeParms", "DL"};

// Size and Prev are dropped because they describe the old section. ID is dropped only when
// `new_file_id` will write a new one; under KeepOld the old entry is copied as it stands. The
// stream keys are dropped only for the stream form, where they would otherwise appear twice.
bool left_out(std::string_view key, const FileIdState& id, bool stream_form) {
  if (key == "Size" || key == "Prev") return true;
  if (key == "ID" && (id.kind == FileIdState::Kind::Derived || id.kind == FileIdState::Kind::Fresh))
    return true;
  if (!stream_form) return false;
  for (std::string_view own : kStreamOwnKeys) {
    if (key == own) return true;
  }
  return false;
}

// An unsigned 32-bit decimal with an optional leading "+", nothing else.
std::optional<std::uint32_t> parse_major(std::string_view text) {
  // `std::from_chars` does not accept a "+", so it is removed first.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Refuses overflow and trailing characters: "2x" stops before the end and gives nothing.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

void write_name(std::string& out, std::string_view key) {
  static constexpr std::string_view kEscaped = "#%()/<>[]{}";
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += '/';
  for (unsigned char c : key) {
    // "#" and the delimiters are escaped along with everything outside the visible ASCII range, so
    // the name stays one token: the key "A B" becomes /A#20B.
    if (c >= 0x21 && c <= 0x7e && kEscaped.find(static_cast<char>(c)) == std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '#';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
}

void write_hex_string(std::string& out, std::string_view bytes) {
  out += '<';
  write_hex_lower(out, bytes);
  out += '>';
}

// Each entry brings its own leading space, so the caller need not separate it from what is already
// in `out`. Values are copied as raw text in the trailer's order.
void copy_trailer_entries(std::string& out, const PdfDict& trailer, const FileIdState& id,
                          bool stream_form) {
  for (const DictEntry& entry : trailer) {
    if (left_out(entry.key, id, stream_form)) continue;
    out += ' ';
    write_name(out, entry.key);
    out += ' ';
    out += entry.raw_value;
  }
}

Strict<FileIdState> read_trailer_id(StrictDocument& document, std::string_view pdf_version) {
  FileIdState state;
  const PdfObject* id = dict_get(document.trailer, "ID");
  if (id == nullptr) {
    const auto major = parse_major(pdf_version.substr(0, pdf_version.find('.')));
    // Without an /ID, only a major version above 1 gets a fresh one: "2.0" gives Fresh, while
    // "1.7" or an unreadable version gives NoId.
    state.kind = major && *major > 1 ? FileIdState::Kind::Fresh : FileIdState::Kind::NoId;
    return state;
  }
  auto value = resolve_reference(document, *id);
  if (!value) return std::unexpected(value.error());
  const PdfArray* array = value->as_array();
  if (array != nullptr && array->size() == 2 && (*array)[0].as_string() != nullptr &&
      (*array)[1].as_string() != nullptr) {
    state.kind = FileIdState::Kind::Derived;
    state.first = (*array)[0].as_string()->bytes;
    state.second = (*array)[1].as_string()->bytes;
  } else {
    // An /ID that is not an array of two strings cannot be derived from, so it is kept unchanged.
    state.kind = FileIdState::Kind::KeepOld;
  }
  return state;
}

// Derived keeps the first string and replaces the second with the MD5 of the old second string
// followed by the new bytes. Fresh uses the MD5 of the new bytes for both. The other kinds return
// nothing, and no /ID text is written.
std::optional<std::string> new_file_id(const FileIdState& state, std::string_view new_bytes) {
  std::string first, second;
  if (state.kind == FileIdState::Kind::Derived) {
    Md5 md5;
    md5.update(state.second);
    md5.update(new_bytes);
    const Digest digest = md5.finish();
    first = state.first;
    second.assign(reinterpret_cast<const char*>(digest.data()), digest.size());
  } else if (state.kind == FileIdState::Kind::Fresh) {
    const Digest digest = md5_digest(new_bytes);
    first.assign(reinterpret_cast<const char*>(digest.data()), digest.size());
    second = first;
  } else {
    return std::nullopt;
  }
  std::string out = " /ID [";
  write_hex_string(out, first);
  out += ' ';
  write_hex_string(out, second);
  out += ']';
  return out;
}

// One above the highest object number the pages refer to, or 0 when none is recorded. The addition
// is done in 64 bits, so 4294967295 gives 4294967296 instead of wrapping to 0.
std::uint64_t page_reference_bound(std::span<const PageRecord> pages) {
  std::uint64_t bound = 0;
  for (const PageRecord& page : pages) {
    if (page.highest_reference)
      bound = std::max<std::uint64_t>(bound, std::uint64_t{*page.highest_reference} + 1);
  }
  return bound;
}

}  // namespace tunsel::grommet
