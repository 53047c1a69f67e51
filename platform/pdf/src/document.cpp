#include "platform/pdf/document.h"

#include <cstring>
#include <system_error>

#include <mupdf/pdf.h>

#include "document_state.h"
#include "guard.h"
#include "page_tree.h"

namespace tunsel::platform::pdf {

namespace {

PdfError invalid(std::string text) { return PdfError{PdfErrorKind::Invalid, std::move(text)}; }
PdfError encrypted_error(const char* reason) { return PdfError{PdfErrorKind::Encrypted, reason}; }

// Which decryption reason an open failure stands for, when MuPDF failed inside its security
// handler setup; none for ordinary parse failures.
const char* decryption_reason_of(const std::string& message) {
  if (message.find("crypt") == std::string::npos && message.find("password") == std::string::npos)
    return nullptr;
  if (message.find("unknown") != std::string::npos ||
      message.find("unsupported") != std::string::npos ||
      message.find("not supported") != std::string::npos)
    return "UnsupportedAlgorithm";
  return "InvalidEncryption";
}

bool has_header(const std::uint8_t* data, std::size_t len) {
  const std::size_t window = len < 1024 ? len : 1024;
  for (std::size_t i = 0; i + 5 <= window; ++i) {
    if (std::memcmp(data + i, "%PDF-", 5) == 0) return true;
  }
  return false;
}

// The flattened page tree under the trailer's Root.
PdfResult<std::vector<PageEntry>> read_pages(pdf_document* doc) {
  pdf_obj* catalog = nullptr;
  detail::guarded_quiet(
      [&](fz_context* ctx) { catalog = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root)); });
  Object root = Object::from_raw(catalog, nullptr);
  if (!root.is_dict()) return std::unexpected(invalid("no document catalog"));
  return detail::flatten_page_tree(root);
}

// MuPDF's repair: the cross-reference table rebuilt from the objects found in the file. False
// when it was done before or fails.
bool rebuild_cross_reference(pdf_document* doc) {
  bool done = false;
  auto status = detail::guarded([&](fz_context* ctx) {
    if (doc->repair_attempted) return;
    pdf_repair_xref(ctx, doc);
    done = true;
  });
  return status && done;
}

// Opens from a stream factory run inside the wrapper; `from_file` selects fz_open_file.
PdfResult<std::shared_ptr<DocumentState>> open_state(const char* path, const std::uint8_t* data,
                                                     std::size_t len) {
  auto state = std::make_shared<DocumentState>();
  pdf_document* doc = nullptr;
  int needs_password = 0;
  int has_encrypt = 0;
  int id_ok = 0;
  int repaired = 0;
  auto status = detail::guarded([&](fz_context* ctx) {
    fz_stream* stm = path != nullptr ? fz_open_file(ctx, path) : fz_open_memory(ctx, data, len);
    fz_try(ctx) { doc = pdf_open_document_with_stream(ctx, stm); }
    fz_always(ctx) { fz_drop_stream(ctx, stm); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    pdf_obj* trailer = pdf_trailer(ctx, doc);
    has_encrypt = pdf_is_dict(ctx, pdf_dict_get(ctx, trailer, PDF_NAME(Encrypt)));
    pdf_obj* id = pdf_dict_get(ctx, trailer, PDF_NAME(ID));
    id_ok = pdf_is_array(ctx, id) && pdf_array_len(ctx, id) == 2;
    needs_password = pdf_needs_password(ctx, doc);
    repaired = doc->repair_attempted;
  });
  state->doc = doc;  // dropped by the state, whatever happens next
  if (!status) {
    const char* reason = decryption_reason_of(status.error().message);
    if (reason != nullptr) return std::unexpected(encrypted_error(reason));
    return std::unexpected(invalid(status.error().message));
  }
  if (needs_password) {
    return std::unexpected(encrypted_error(id_ok ? "PasswordProtected" : "MissingIDEntry"));
  }
  state->encrypted = has_encrypt != 0;
  state->repaired = repaired != 0;
  auto pages = read_pages(doc);
  if (!pages || pages->empty()) {
    // Broken cross-reference data can hide the catalog or the page tree from a reader that
    // trusts it; the file is read again from its objects before it is taken as it is.
    if (rebuild_cross_reference(doc)) {
      state->repaired = true;
      auto again = read_pages(doc);
      if (again && !again->empty()) pages = std::move(again);
    }
    if (!pages) return std::unexpected(pages.error());
  }
  state->set_pages(std::move(*pages));
  return state;
}

}  // namespace

PdfResult<Document> Document::open_file(const std::filesystem::path& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status) || !std::filesystem::is_regular_file(status)) {
    return std::unexpected(PdfError{PdfErrorKind::NotFound, "file not found: " + path.string()});
  }
  // The header check reads the first kilobyte ourselves, which also tells an unreadable file.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return std::unexpected(PdfError{PdfErrorKind::Io, "cannot read " + path.string()});
  }
  std::uint8_t head[1024];
  const std::size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  if (!has_header(head, got)) return std::unexpected(invalid("no PDF header"));

  auto state = open_state(path.c_str(), nullptr, 0);
  if (!state) return std::unexpected(state.error());
  Document out;
  out.state_ = std::move(*state);
  out.owner_ = out.state_;
  return out;
}

PdfResult<Document> Document::open_bytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  if (!bytes || !has_header(bytes->data(), bytes->size())) {
    return std::unexpected(invalid("no PDF header"));
  }
  auto state = open_state(nullptr, bytes->data(), bytes->size());
  if (!state) return std::unexpected(state.error());
  (*state)->bytes = std::move(bytes);
  Document out;
  out.state_ = std::move(*state);
  out.owner_ = out.state_;
  return out;
}

std::size_t Document::page_count() const { return state_ ? state_->pages.size() : 0; }

std::optional<PageEntry> Document::page(std::size_t index) const {
  if (!state_ || index >= state_->pages.size()) return std::nullopt;
  PageEntry entry = state_->pages[index];
  entry.dict = Object::from_raw(entry.dict.raw(), owner_);
  entry.resources = Object::from_raw(entry.resources.raw(), owner_);
  return entry;
}

std::optional<std::string> Document::page_box_error(ObjectId page) const {
  if (!state_) return std::nullopt;
  for (const auto& [id, reason] : state_->box_errors) {
    if (id == page) return reason;
  }
  return std::nullopt;
}

Object Document::trailer() const {
  if (!state_) return {};
  pdf_obj* trailer = nullptr;
  pdf_document* doc = state_->doc;
  detail::guarded_quiet([&](fz_context* ctx) { trailer = pdf_trailer(ctx, doc); });
  return Object::from_raw(trailer, owner_);
}

Object Document::catalog() const { return trailer().get("Root").resolve(); }

Object Document::object(std::uint32_t number) const {
  if (!state_ || number == 0 || number > static_cast<std::uint32_t>(INT32_MAX)) return {};
  pdf_obj* obj = nullptr;
  pdf_document* doc = state_->doc;
  const int num = static_cast<int>(number);
  detail::guarded_quiet([&](fz_context* ctx) {
    if (num < pdf_xref_len(ctx, doc)) obj = pdf_load_object(ctx, doc, num);
  });
  Object out = Object::from_raw(obj, owner_);
  if (obj != nullptr) detail::guarded_quiet([&](fz_context* ctx) { pdf_drop_obj(ctx, obj); });
  return out;
}

bool Document::encrypted() const { return state_ && state_->encrypted; }
bool Document::repaired() const { return state_ && state_->repaired; }

void Document::drop_cached_resources() const {
  if (!state_) return;
  pdf_document* doc = state_->doc;
  detail::guarded_quiet([&](fz_context* ctx) { pdf_empty_store(ctx, doc); });
}
void* Document::raw() const { return state_ ? state_->doc : nullptr; }
const std::shared_ptr<const void>& Document::owner() const { return owner_; }

}  // namespace tunsel::platform::pdf
