// FreeType libraries and faces. A library and its faces are used by one thread at a time and
// the library must outlive its faces: each owner (a glyph outline cache, one font load) keeps
// a library of its own.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

namespace tunsel::glyph {

// Owns one library, started on first use; get() is null when FreeType could not start.
class LibraryHolder {
 public:
  LibraryHolder() = default;
  ~LibraryHolder();
  LibraryHolder(const LibraryHolder&) = delete;
  LibraryHolder& operator=(const LibraryHolder&) = delete;
  FT_Library get();

 private:
  FT_Library library_ = nullptr;
  bool tried_ = false;
};

// Owns one face; closed with the holder.
class FaceHolder {
 public:
  FaceHolder() = default;
  explicit FaceHolder(FT_Face face) : face_(face) {}
  ~FaceHolder() { reset(); }
  FaceHolder(const FaceHolder&) = delete;
  FaceHolder& operator=(const FaceHolder&) = delete;
  FaceHolder(FaceHolder&& o) noexcept : face_(o.face_) { o.face_ = nullptr; }
  FaceHolder& operator=(FaceHolder&& o) noexcept {
    if (this != &o) {
      reset();
      face_ = o.face_;
      o.face_ = nullptr;
    }
    return *this;
  }
  void reset() {
    if (face_ != nullptr) FT_Done_Face(face_);
    face_ = nullptr;
  }
  FT_Face get() const { return face_; }
  explicit operator bool() const { return face_ != nullptr; }

 private:
  FT_Face face_ = nullptr;
};

// Opens face 0 of `bytes` (which must outlive the face) in `library`; empty on failure.
FaceHolder open_face(FT_Library library, const unsigned char* bytes, std::size_t size);

}  // namespace tunsel::glyph
