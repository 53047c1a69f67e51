// The one place where MuPDF calls run (private to platform/pdf).
//
// MuPDF reports failures with longjmp (fz_try / fz_catch). `guarded` runs `body(ctx)` inside
// fz_try and turns a MuPDF error into a PdfError value. Rules for every body:
//  - it calls MuPDF functions and works on plain data only: no local with a destructor, no
//    std::string or vector, nothing that can throw a C++ exception (a longjmp would skip the
//    destructor; an exception would leave MuPDF's try stack unbalanced);
//  - results leave through captured references to plain values or MuPDF objects; anything
//    owned (buffers, objects) is converted to C++ values only after `guarded` returns.
// Callbacks that MuPDF calls (the content processor) follow the mirror rule: they catch every
// C++ exception and only then raise a MuPDF error (see processor.cpp).
#pragma once

#include <mupdf/fitz.h>

#include "context.h"
#include "platform/pdf/error.h"

namespace tunsel::platform::pdf::detail {

// The error value for the error MuPDF has just caught on `ctx`.
PdfError caught_error(fz_context* ctx);
PdfError no_context_error();

template <typename Body>
PdfStatus guarded(Body&& body) {
  fz_context* ctx = thread_context();
  if (ctx == nullptr) return std::unexpected(no_context_error());
  bool failed = false;
  fz_try(ctx) { body(ctx); }
  fz_catch(ctx) { failed = true; }
  if (failed) return std::unexpected(caught_error(ctx));
  return {};
}

// For accessors that cannot report failure: runs the body and ignores a MuPDF error, leaving
// the outputs at the values the caller initialised them with.
template <typename Body>
void guarded_quiet(Body&& body) {
  (void)guarded(static_cast<Body&&>(body));
}

}  // namespace tunsel::platform::pdf::detail
