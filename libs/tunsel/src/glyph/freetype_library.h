// One FreeType library per thread (FreeType objects are used by one thread at a time).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

namespace tunsel::glyph {

// The calling thread's library, or null when FreeType could not start.
FT_Library thread_freetype();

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

// Opens face 0 of `bytes` (which must outlive the face); empty on failure.
FaceHolder open_face(const unsigned char* bytes, std::size_t size);

}  // namespace tunsel::glyph
