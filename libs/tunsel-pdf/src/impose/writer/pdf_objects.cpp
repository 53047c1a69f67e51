/*
 * Builds PDF objects, content operations and Form XObjects for the sheet writer, turning the
 * platform library's errors into plain strings. Dictionaries go through put, which pdf_dict calls
 * for each entry and form_dict for the entries that follow its fixed ones. add_form and
 * add_encoded_form share form_dict and differ in whether the stream bytes are handed over as
 * decoded or encoded. A caller starts from new_reserved_document, then adds objects to it.
 */
#include "pdf_objects.h"

#include <memory>

namespace tunsel::pdf::impose::detail {

using platform::pdf::StreamBytes;

std::expected<EditDocument, std::string> new_reserved_document() {
  // The smallest file the reader opens: object 1 stands in for the reserved number until the
  // caller writes it, and the trailer's Root is set when the catalog exists.
  std::string text = "%PDF-1.5\n";
  // Byte offset of object 1 for the cross-reference table. The header line is 9 bytes long, so
  // this is 9 and the table itself starts at 9 + 36 = 45. Any change to the text above an offset
  // must happen before that offset is taken.
  const std::size_t offset = text.size();
  text += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  const std::size_t xref = text.size();
  const std::string digits = std::to_string(offset);
  // Cross-reference entries have a fixed width of 20 bytes, hence the zero padding to 10 digits (9
  // becomes 0000000009) and the space before each line feed. Dropping that space would shift the
  // entries for a reader that seeks by position.
  text += "xref\n0 2\n0000000000 65535 f \n" + std::string(10 - digits.size(), '0') + digits +
          " 00000 n \ntrailer\n<< /Size 2 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
          "\n%%EOF\n";
  auto doc = EditDocument::open_bytes(
      std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()));
  if (!doc) return std::unexpected(doc.error().message);
  return std::move(*doc);
}

// The span borrows the list's temporary array, which lives only until the caller's full expression
// ends, so it must not be kept beyond the call.
Object pdf_reals(const EditDocument& doc, std::initializer_list<double> values) {
  return real_array(doc, std::span(values.begin(), values.size()));
}

// The dictionary is taken by const reference and still changes: Object acts as a handle, and
// callers see the new entry through their own variable.
std::expected<void, std::string> put(const Object& dict, std::string_view key,
                                     const Object& value) {
  if (auto set = platform::pdf::set_entry(dict, key, value); !set) {
    return std::unexpected(set.error().message);
  }
  return {};
}

std::expected<Object, std::string> pdf_dict(const EditDocument& doc,
                                            std::initializer_list<Entry> entries) {
  Object dict = doc.new_dict();
  for (const Entry& entry : entries) {
    // Stops at the first entry that fails; the partly filled dictionary is dropped and never
    // reaches the caller.
    if (auto set = put(dict, entry.key, entry.value); !set) return std::unexpected(set.error());
  }
  return dict;
}

ContentOperation op(std::string_view name, std::initializer_list<double> reals) {
  ContentOperation out{std::string(name), {}};
  out.operands.reserve(reals.size());
  // Narrowed to float here, so callers can calculate in double and lose precision only once, at
  // the end.
  for (double v : reals) out.operands.push_back(content_real(static_cast<float>(v)));
  return out;
}

// Operand order is the PDF one: x' = a*x + c*y + e and y' = b*x + d*y + f.
ContentOperation op_matrix(const Affine& m) { return op("cm", {m.a, m.b, m.c, m.d, m.e, m.f}); }

// The name must also be a key in the XObject resources of whatever content stream holds the
// operation.
ContentOperation op_do(std::string_view name) { return {"Do", {content_name(name)}}; }

namespace {

std::expected<Object, std::string> form_dict(const EditDocument& doc, double width, double height,
                                             const std::optional<Affine>& matrix,
                                             const Object& resources,
                                             const std::optional<Object>& group) {
  auto dict = pdf_dict(doc, {{"Type", pdf_name("XObject")},
                             {"Subtype", pdf_name("Form")},
                             {"FormType", pdf_int(1)},
                             {"BBox", pdf_reals(doc, {0.0, 0.0, width, height})}});
  if (!dict) return std::unexpected(dict.error());
  // Without a matrix the entry is left out, and PDF then applies the identity.
  if (matrix) {
    if (auto set =
            put(*dict, "Matrix",
                pdf_reals(doc, {matrix->a, matrix->b, matrix->c, matrix->d, matrix->e, matrix->f}));
        !set) {
      return std::unexpected(set.error());
    }
  }
  if (auto set = put(*dict, "Resources", resources); !set) return std::unexpected(set.error());
  if (group) {
    if (auto set = put(*dict, "Group", *group); !set) return std::unexpected(set.error());
  }
  return dict;
}

}  // namespace

std::expected<ObjectId, std::string> add_form(EditDocument& doc, double width, double height,
                                              const std::optional<Affine>& matrix,
                                              const Object& resources,
                                              const std::optional<Object>& group,
                                              std::string_view content) {
  auto dict = form_dict(doc, width, height, matrix, resources, group);
  if (!dict) return std::unexpected(dict.error());
  const auto* data = reinterpret_cast<const std::uint8_t*>(content.data());
  // Decoded declares the bytes to be plain content operators, so the dictionary carries no Filter
  // entry of its own.
  auto id = doc.add_stream(*dict, std::span(data, content.size()), StreamBytes::Decoded);
  if (!id) return std::unexpected(id.error().message);
  return *id;
}

std::expected<ObjectId, std::string> add_encoded_form(
    EditDocument& doc, double width, double height, const std::optional<Affine>& matrix,
    const Object& resources, const std::optional<Object>& group, std::span<const Entry> filters,
    std::span<const std::uint8_t> encoded) {
  auto dict = form_dict(doc, width, height, matrix, resources, group);
  if (!dict) return std::unexpected(dict.error());
  // These entries must match the encoding of the bytes: without them a reader would take
  // compressed data for operators.
  for (const Entry& entry : filters) {
    if (auto set = put(*dict, entry.key, entry.value); !set) return std::unexpected(set.error());
  }
  auto id = doc.add_stream(*dict, encoded, StreamBytes::Encoded);
  if (!id) return std::unexpected(id.error().message);
  return *id;
}

}  // namespace tunsel::pdf::impose::detail
