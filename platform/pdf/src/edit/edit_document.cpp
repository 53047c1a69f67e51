#include "platform/pdf/edit_document.h"

#include <string>

#include "../guard.h"
#include "../page_tree.h"
#include "edit_state.h"

namespace tunsel::platform::pdf {
namespace detail {

Object adopt_object(pdf_obj* obj, const std::shared_ptr<const void>& owner) {
  Object out = Object::from_raw(obj, owner);
  if (obj != nullptr) guarded_quiet([&](fz_context* ctx) { pdf_drop_obj(ctx, obj); });
  return out;
}

}  // namespace detail

namespace {

pdf_obj* raw_of(const Object& value) { return static_cast<pdf_obj*>(value.raw()); }

// The smallest file with a catalog and an empty page tree; a new document starts from it, so
// that it is opened like every other.
std::shared_ptr<const std::vector<std::uint8_t>> empty_file() {
  const std::string objects[] = {"<< /Type /Catalog /Pages 2 0 R >>",
                                 "<< /Type /Pages /Kids [] /Count 0 >>"};
  std::string text = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < 2; ++i) {
    offsets.push_back(text.size());
    text += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = text.size();
  text += "xref\n0 3\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    std::string digits = std::to_string(offset);
    text += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
  }
  text += "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

PdfError failed(std::string text) { return PdfError{PdfErrorKind::Failed, std::move(text)}; }

bool valid_number(std::uint32_t number) {
  return number > 0 && number < static_cast<std::uint32_t>(INT32_MAX);
}

}  // namespace

EditDocument EditDocument::editing(Document document) {
  EditDocument out;
  out.state_ = std::make_shared<EditDocumentState>();
  out.state_->document = std::move(document);
  return out;
}

PdfResult<EditDocument> EditDocument::open_bytes(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  auto document = Document::open_bytes(std::move(bytes));
  if (!document) return std::unexpected(document.error());
  return editing(std::move(*document));
}

PdfResult<EditDocument> EditDocument::open_file(const std::filesystem::path& path) {
  auto document = Document::open_file(path);
  if (!document) return std::unexpected(document.error());
  return editing(std::move(*document));
}

PdfResult<EditDocument> EditDocument::create() {
  auto out = open_bytes(empty_file());
  if (out) out->state_->created = true;
  return out;
}

const Document& EditDocument::document() const { return state_->document; }
bool EditDocument::encrypted() const { return state_->document.encrypted(); }
bool EditDocument::repaired() const { return state_->document.repaired(); }
Object EditDocument::trailer() const { return state_->document.trailer(); }
Object EditDocument::catalog() const { return state_->document.catalog(); }
void* EditDocument::raw() const { return state_->doc(); }
const std::shared_ptr<const void>& EditDocument::owner() const { return state_->document.owner(); }

Object EditDocument::reference(ObjectId id) const {
  if (!valid_number(id.number) || id.generation > 0xffff) return {};
  pdf_document* doc = state_->doc();
  pdf_obj* ref = nullptr;
  const int num = static_cast<int>(id.number);
  const int gen = static_cast<int>(id.generation);
  detail::guarded_quiet([&](fz_context* ctx) { ref = pdf_new_indirect(ctx, doc, num, gen); });
  return detail::adopt_object(ref, owner());
}

bool EditDocument::has_object(std::uint32_t number) const {
  if (!valid_number(number)) return false;
  pdf_document* doc = state_->doc();
  const int num = static_cast<int>(number);
  bool in_use = false;
  detail::guarded_quiet([&](fz_context* ctx) {
    if (num >= pdf_xref_len(ctx, doc)) return;
    pdf_xref_entry* entry = pdf_get_xref_entry_no_null(ctx, doc, num);
    in_use = entry->type == 'n' || entry->type == 'o';
  });
  return in_use;
}

std::uint32_t EditDocument::next_object_number() const {
  pdf_document* doc = state_->doc();
  int len = 1;
  detail::guarded_quiet([&](fz_context* ctx) { len = pdf_xref_len(ctx, doc); });
  return len > 0 ? static_cast<std::uint32_t>(len) : 1;
}

std::vector<ObjectId> EditDocument::object_ids() const {
  std::vector<ObjectId> out;
  const std::uint32_t end = next_object_number();
  pdf_document* doc = state_->doc();
  for (std::uint32_t n = 1; n < end; ++n) {
    const int num = static_cast<int>(n);
    bool in_use = false;
    int gen = 0;
    detail::guarded_quiet([&](fz_context* ctx) {
      pdf_xref_entry* entry = pdf_get_xref_entry_no_null(ctx, doc, num);
      in_use = entry->type == 'n' || entry->type == 'o';
      // An object inside an object stream keeps its index there in `gen`; its own
      // generation is 0.
      gen = entry->type == 'n' ? entry->gen : 0;
    });
    if (in_use) out.push_back(ObjectId{n, static_cast<std::uint32_t>(gen)});
  }
  return out;
}

std::vector<ObjectId> EditDocument::page_ids() const {
  std::vector<ObjectId> out;
  for (const PageEntry& page : detail::flatten_page_tree(catalog())) {
    if (auto id = page.dict.id()) out.push_back(*id);
  }
  return out;
}

Object EditDocument::new_dict() const {
  pdf_document* doc = state_->doc();
  pdf_obj* obj = nullptr;
  detail::guarded_quiet([&](fz_context* ctx) { obj = pdf_new_dict(ctx, doc, 8); });
  return detail::adopt_object(obj, owner());
}

Object EditDocument::new_array() const {
  pdf_document* doc = state_->doc();
  pdf_obj* obj = nullptr;
  detail::guarded_quiet([&](fz_context* ctx) { obj = pdf_new_array(ctx, doc, 8); });
  return detail::adopt_object(obj, owner());
}

PdfResult<ObjectId> EditDocument::add_object(const Object& value) {
  pdf_document* doc = state_->doc();
  pdf_obj* item = raw_of(value);
  int num = 0;
  auto status = detail::guarded([&](fz_context* ctx) {
    num = pdf_create_object(ctx, doc);
    pdf_update_object(ctx, doc, num, item != nullptr ? item : PDF_NULL);
  });
  if (!status) return std::unexpected(status.error());
  return ObjectId{static_cast<std::uint32_t>(num), 0};
}

namespace {

// Writes `bytes` as the data of stream `num` (whose dictionary is already in place).
PdfStatus store_stream_bytes(pdf_document* doc, int num, std::span<const std::uint8_t> bytes,
                             StreamBytes kind) {
  const unsigned char* data = bytes.data();
  const size_t len = bytes.size();
  const int encoded = kind == StreamBytes::Encoded ? 1 : 0;
  return detail::guarded([&](fz_context* ctx) {
    fz_buffer* buffer = fz_new_buffer_from_copied_data(ctx, data, len);
    pdf_obj* ref = nullptr;
    fz_var(ref);
    fz_try(ctx) {
      ref = pdf_new_indirect(ctx, doc, num, 0);
      // MuPDF drops Filter and DecodeParms itself for plain data.
      pdf_update_stream(ctx, doc, ref, buffer, encoded);
    }
    fz_always(ctx) {
      pdf_drop_obj(ctx, ref);
      fz_drop_buffer(ctx, buffer);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
}

}  // namespace

PdfResult<ObjectId> EditDocument::add_stream(const Object& dict,
                                             std::span<const std::uint8_t> bytes,
                                             StreamBytes kind) {
  if (!dict.is_dict()) return std::unexpected(failed("a stream needs a dictionary"));
  pdf_document* doc = state_->doc();
  pdf_obj* source = raw_of(dict);
  int num = 0;
  auto status = detail::guarded([&](fz_context* ctx) {
    pdf_obj* copy = pdf_copy_dict(ctx, pdf_resolve_indirect(ctx, source));
    fz_try(ctx) {
      num = pdf_create_object(ctx, doc);
      pdf_update_object(ctx, doc, num, copy);
    }
    fz_always(ctx) { pdf_drop_obj(ctx, copy); }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
  if (!status) return std::unexpected(status.error());
  auto stored = store_stream_bytes(doc, num, bytes, kind);
  if (!stored) return std::unexpected(stored.error());
  return ObjectId{static_cast<std::uint32_t>(num), 0};
}

PdfStatus EditDocument::set_object(std::uint32_t number, const Object& value) {
  if (!valid_number(number)) return std::unexpected(failed("invalid object number"));
  pdf_document* doc = state_->doc();
  pdf_obj* item = raw_of(value);
  const int num = static_cast<int>(number);
  return detail::guarded([&](fz_context* ctx) {
    // Numbers beyond the table grow it; the numbers in between stay free.
    while (pdf_xref_len(ctx, doc) <= num) pdf_create_object(ctx, doc);
    pdf_update_object(ctx, doc, num, item != nullptr ? item : PDF_NULL);
  });
}

PdfStatus EditDocument::set_stream_bytes(std::uint32_t number, std::span<const std::uint8_t> bytes,
                                         StreamBytes kind) {
  if (!has_object(number)) return std::unexpected(failed("no such object"));
  if (!reference(ObjectId{number, 0}).is_stream()) {
    return std::unexpected(failed("the object is not a stream"));
  }
  return store_stream_bytes(state_->doc(), static_cast<int>(number), bytes, kind);
}

PdfStatus EditDocument::delete_object(std::uint32_t number) {
  if (!has_object(number)) return std::unexpected(failed("no such object"));
  pdf_document* doc = state_->doc();
  const int num = static_cast<int>(number);
  return detail::guarded([&](fz_context* ctx) { pdf_delete_object(ctx, doc, num); });
}

}  // namespace tunsel::platform::pdf
