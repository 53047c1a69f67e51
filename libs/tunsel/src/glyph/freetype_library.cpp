/*
 * Starts a FreeType library at most once per holder and opens in-memory faces in it; a library
 * that could not start comes back as null, which open_face turns into an empty holder.
 */
#include "freetype_library.h"

namespace tunsel::glyph {

LibraryHolder::~LibraryHolder() {
  if (library_ != nullptr) FT_Done_FreeType(library_);
}

FT_Library LibraryHolder::get() {
  if (!tried_) {
    tried_ = true;
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  return library_;
}

FaceHolder open_face(FT_Library library, const unsigned char* bytes, std::size_t size) {
  if (library == nullptr || bytes == nullptr || size == 0) return {};
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, bytes, static_cast<FT_Long>(size), 0, &face) != 0) return {};
  return FaceHolder(face);
}

}  // namespace tunsel::glyph
