// Fonts of the content interpreter: a font dictionary's identity and the font MuPDF loaded
// for it.
//
// Fonts are loaded once per resource object and interpreter; a `LoadedFont` belongs to the
// interpreter's thread like every `Object`. Glyph space has 1000 units to the em.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry/path_ops.h"
#include "platform/pdf/object.h"

namespace tunsel::platform::pdf {

// The identity of a font as the file stores it: two 64-bit hashes of a canonical
// serialisation of the font dictionary (keys sorted, references written as "n g R", not
// followed). Equal dictionaries give equal identities, whether direct, indirect or inside an
// object stream; the same identity is used by the recording, the preflight and the fixes.
struct FontIdentity {
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
  friend bool operator==(const FontIdentity&, const FontIdentity&) = default;
};

// Identity of a font dictionary (a null or non-dictionary object hashes like an empty one).
FontIdentity font_identity(const Object& font_dict);

enum class FontProgramKind : std::uint8_t {
  None,      // not embedded (a substitute draws it) or Type 3
  Type1,     // FontFile
  TrueType,  // FontFile2
  Cff,       // FontFile3 with Type1C or CIDFontType0C: a bare CFF program
  OpenType,  // FontFile3 with OpenType
};

class LoadedFont {
 public:
  // Internal (the interpreter's Tf): wraps a font descriptor that MuPDF's font loader made
  // for `font_dict` (standard fonts and missing programs get its substitutes), taking a new
  // reference to it.
  static std::shared_ptr<const LoadedFont> adopt(void* font_desc, const Object& font_dict);
  ~LoadedFont();
  LoadedFont(const LoadedFont&) = delete;
  LoadedFont& operator=(const LoadedFont&) = delete;

  const FontIdentity& identity() const { return identity_; }
  const Object& dict() const { return dict_; }
  bool type3() const { return type3_; }
  bool vertical() const;
  // The BaseFont name (subset prefix kept); empty when absent.
  const std::string& base_font() const { return base_font_; }
  FontProgramKind program_kind() const { return program_kind_; }
  // The embedded program's decoded bytes (capped by limits::kMaxFontProgramBytes); null when
  // the font embeds none, the program cannot be decoded, or it is a Type 1 program.
  std::shared_ptr<const std::vector<std::uint8_t>> program() const;

  // The glyph's outline in glyph space (1000 units per em, y up), cubic segments only; an
  // empty path when the font has no outline for it (Type 3 fonts never do).
  Path glyph_outline(std::uint32_t glyph_id) const;

  // Decoding of shown strings: bytes consumed by the next code (at least 1) and the code.
  std::size_t decode_code(const unsigned char* s, const unsigned char* end,
                          std::uint32_t& code) const;
  // CID of a code (negative: none) and glyph index of a CID.
  int cid_of(std::uint32_t code) const;
  std::uint32_t glyph_of(int cid) const;
  // The Unicode text of a CID in UTF-8: every scalar the font's ToUnicode map (or, without
  // one, its encoding) gives, so a ligature gives two or more; empty when it gives none.
  std::string unicode_text(int cid) const;
  // Horizontal advance of a CID (1000 units per em); vertical metrics (origin offset x, y
  // and advance w) for vertical fonts.
  double advance(int cid) const;
  void vertical_metrics(int cid, double& vx, double& vy, double& w) const;

  // Type 3 fonts: the FontMatrix.
  Affine font_matrix() const { return font_matrix_; }

  // Type 3 fonts: the glyph procedure of a single-byte code, looked up once per code and
  // font: the stream that CharProcs gives to the name the Encoding's Differences give to the
  // code (null when there is none, or when it does not decode within
  // limits::kMaxGlyphProcedureBytes), whether it is coloured (d0 before any d1) and its
  // decoded size in bytes.
  struct Type3Glyph {
    Object stream;
    bool coloured = false;
    std::size_t bytes = 0;
  };
  const Type3Glyph& type3_glyph(std::uint32_t code) const;

 private:
  LoadedFont() = default;
  void* desc_ = nullptr;  // pdf_font_desc*, one reference held
  Object dict_;
  FontIdentity identity_;
  std::string base_font_;
  bool type3_ = false;
  FontProgramKind program_kind_ = FontProgramKind::None;
  Object program_stream_;
  mutable std::optional<std::shared_ptr<const std::vector<std::uint8_t>>> program_;
  Affine font_matrix_{0.001, 0, 0, 0.001, 0, 0};
  // Type 3 fonts: the names of the 256 codes (read from Differences once) and the glyphs
  // looked up so far; made on first use.
  struct Type3Table {
    std::array<std::optional<std::string>, 256> names;
    std::array<std::optional<Type3Glyph>, 256> glyphs;
  };
  mutable std::unique_ptr<Type3Table> type3_table_;
};

}  // namespace tunsel::platform::pdf
