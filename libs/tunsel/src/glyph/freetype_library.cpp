#include "freetype_library.h"

namespace tunsel::glyph {
namespace {

struct ThreadLibrary {
  FT_Library library = nullptr;
  ThreadLibrary() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~ThreadLibrary() {
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

}  // namespace

FT_Library thread_freetype() {
  thread_local ThreadLibrary lib;
  return lib.library;
}

FaceHolder open_face(const unsigned char* bytes, std::size_t size) {
  FT_Library lib = thread_freetype();
  if (lib == nullptr || bytes == nullptr || size == 0) return {};
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, bytes, static_cast<FT_Long>(size), 0, &face) != 0) return {};
  return FaceHolder(face);
}

}  // namespace tunsel::glyph
