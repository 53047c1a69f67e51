/*
 * Connects MuPDF's content parser to an Interpreter through a table of C callbacks. new_processor
 * allocates an Adapter where MuPDF expects its own processor, and install fills in the table;
 * drop_processor takes both apart again. While a stream runs, MuPDF calls an entry with parsed
 * operands, the entry puts the matching interpreter call in a lambda, and invoke finds the
 * interpreter, runs the lambda and turns a C++ exception into a MuPDF error. Entries that use a
 * shading also report its key to the adapter's KeptShadings. The interpreter is borrowed and has
 * to outlive the processor.
 */
#include "processor.h"

#include <exception>
#include <new>
#include <vector>

#include <mupdf/pdf.h>

#include "guard.h"
#include "kept_shadings.h"
#include "platform/pdf/interpreter.h"
#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf::detail {
namespace {

// MuPDF allocates this by size, so no C++ constructor or destructor runs for it. Members have to
// be plain data that new_processor sets and drop_processor releases by hand.
struct Adapter {
  pdf_processor super;  // first member: MuPDF sees an Adapter* as its pdf_processor*
  // Not owned.
  Interpreter* interpreter;
  // Owned: made in new_processor, deleted in drop_processor.
  KeptShadings* shadings;
};

// Good only for processors made by new_processor; for one of another kind the cast would read past
// its end.
Interpreter& interp(pdf_processor* proc) { return *reinterpret_cast<Adapter*>(proc)->interpreter; }

// Runs one operator. No C++ exception may cross a MuPDF frame: one is caught here, and every
// object of the call is gone by the time the MuPDF error is raised. An allocation failure is
// kept by the interpreter, which raises it again once MuPDF has unwound (run_stream), so that
// it fails the recording instead of silently ending the content. A device that asks to stop
// ends the content at the next operator.
template <typename Body>
void invoke(fz_context* ctx, pdf_processor* proc, Body&& body) {
  // The flags carry the outcome out of the try block. fz_throw leaves by longjmp, which runs no
  // destructors, so raising the error inside the block or a handler would jump over live C++
  // objects.
  bool failed = false;
  bool stopped = false;
  try {
    Interpreter& in = interp(proc);
    // Asked before the operator is counted or run, so a stopped device sees nothing more of it.
    if (in.device().stop_requested()) {
      stopped = true;
    } else {
      in.count_operation();
      body(in);
      // Clears the marks that parser errors set for this operator (a lost colour operator,
      // overflowed operands). It has to follow the body, which may still need them, and come
      // before the next operator, which must not inherit them.
      in.end_operation();
    }
  } catch (const std::bad_alloc&) {
    // Must be stored here, while the exception is being handled: std::current_exception is null
    // once the handler has ended.
    interp(proc).keep_failure(std::current_exception());
    failed = true;
  } catch (...) {
    // Other exceptions are not kept; all that is left of them is the general MuPDF error below.
    failed = true;
  }
  if (stopped) fz_throw(ctx, FZ_ERROR_GENERIC, "content stopped by the device");
  if (failed) fz_throw(ctx, FZ_ERROR_GENERIC, "content interpreter failure");
}

Object wrap(Interpreter& in, pdf_obj* obj) { return Object::from_raw(obj, in.document().owner()); }

// MuPDF loads the shading of every sh and every shading pattern into its store before the
// operator arrives; only the last few used stay there (KeptShadings).
void loaded_shading(fz_context* ctx, pdf_processor* proc, pdf_obj* key) {
  reinterpret_cast<Adapter*>(proc)->shadings->used(ctx, key);
}

// The store key of a named resource entry: the value as written (a reference, as MuPDF looks
// it up), in the `category` dictionary of the current resources.
pdf_obj* resource_entry(fz_context* ctx, Interpreter& in, pdf_obj* category, const char* name) {
  // A null name has no entry. The steps below also give null for a missing dictionary or key,
  // since MuPDF's dictionary getters return null for what is not a dictionary.
  if (name == nullptr) return nullptr;
  pdf_obj* entries = pdf_dict_get(ctx, static_cast<pdf_obj*>(in.resources().raw()), category);
  return pdf_dict_gets(ctx, entries, name);
}

// The shading of the shading pattern `name` of the current resources.
pdf_obj* pattern_shading(fz_context* ctx, Interpreter& in, const char* name) {
  // One level deeper than for sh: the resource entry is the pattern, and the shading is the value
  // of its Shading key. That value is again returned as written, without following a reference.
  return pdf_dict_get(ctx, resource_entry(ctx, in, PDF_NAME(Pattern), name), PDF_NAME(Shading));
}

// Reads a dash array by the same rules as run_operation: at most kMaxDashEntries entries, and one
// that is no number counts as 0 so that the later ones keep their places.
std::vector<float> numbers_of(const Object& array) {
  std::vector<float> out;
  const std::size_t n = std::min(array.size(), limits::kMaxDashEntries);
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(static_cast<float>(array.at(i).as_number().value_or(0)));
  return out;
}

using Paint = Interpreter::Paint;
using Device = ColorSpaceRef::Device;

// The table takes plain C function pointers, and only a lambda without captures converts to one.
// Each entry therefore reaches the interpreter through `proc`, and the inner lambda may capture by
// reference because invoke runs it before returning.
void install(pdf_processor* p) {
  // general graphics state
  p->op_w = [](fz_context* ctx, pdf_processor* proc, float v) {
    invoke(ctx, proc, [&](Interpreter& in) { in.set_line_width(v); });
  };
  p->op_j = [](fz_context* ctx, pdf_processor* proc, int v) {
    invoke(ctx, proc, [&](Interpreter& in) { in.set_line_join(v); });
  };
  // Case matters here: J is the cap and j, above, the join.
  p->op_J = [](fz_context* ctx, pdf_processor* proc, int v) {
    invoke(ctx, proc, [&](Interpreter& in) { in.set_line_cap(v); });
  };
  p->op_M = [](fz_context* ctx, pdf_processor* proc, float v) {
    invoke(ctx, proc, [&](Interpreter& in) { in.set_miter_limit(v); });
  };
  p->op_d = [](fz_context* ctx, pdf_processor* proc, pdf_obj* array, float phase) {
    // The array is wrapped inside the lambda, so that an exception from reading it is caught by
    // invoke as well.
    invoke(ctx, proc, [&](Interpreter& in) { in.set_dash(numbers_of(wrap(in, array)), phase); });
  };
  p->op_ri = [](fz_context* ctx, pdf_processor* proc, const char* intent) {
    // MuPDF's names are C strings that may be null. The empty string takes the place of a null one
    // here and in the entries below, since a string view cannot be built from a null pointer.
    invoke(ctx, proc, [&](Interpreter& in) { in.set_rendering_intent(intent ? intent : ""); });
  };
  p->op_i = [](fz_context* ctx, pdf_processor* proc, float v) {
    invoke(ctx, proc, [&](Interpreter& in) { in.set_flatness(v); });
  };
  // The raw ExtGState dictionary carries everything (SMask's TR, AIS, TK, OP/op/OPM); the
  // per-entry callbacks MuPDF derives from it stay unset.
  p->op_gs_begin = [](fz_context* ctx, pdf_processor* proc, const char*, pdf_obj* dict) {
    // MuPDF has already looked the dictionary up, so the resource name is not needed;
    // run_operation does that lookup itself.
    invoke(ctx, proc, [&](Interpreter& in) { in.apply_ext_gstate(wrap(in, dict)); });
  };

  // special graphics state
  p->op_q = [](fz_context* ctx, pdf_processor* proc) {
    invoke(ctx, proc, [&](Interpreter& in) { in.save(); });
  };
  p->op_Q = [](fz_context* ctx, pdf_processor* proc) {
    invoke(ctx, proc, [&](Interpreter& in) { in.restore(); });
  };
  p->op_cm = [](fz_context* ctx, pdf_processor* proc, float a, float b, float c, float d, float e,
                float f) {
    invoke(ctx, proc, [&](Interpreter& in) { in.concat_matrix(Affine{a, b, c, d, e, f}); });
  };

  // path construction
  p->op_m = [](fz_context* ctx, pdf_processor* proc, float x, float y) {
    invoke(ctx, proc, [&](Interpreter& in) { in.move_to(x, y); });
  };
  p->op_l = [](fz_context* ctx, pdf_processor* proc, float x, float y) {
    invoke(ctx, proc, [&](Interpreter& in) { in.line_to(x, y); });
  };
  p->op_c = [](fz_context* ctx, pdf_processor* proc, float x1, float y1, float x2, float y2,
               float x3, float y3) {
    invoke(ctx, proc, [&](Interpreter& in) { in.curve_to(x1, y1, x2, y2, x3, y3); });
  };
  // Two points are enough: in PDF the first control point of v is the current point.
  p->op_v = [](fz_context* ctx, pdf_processor* proc, float x2, float y2, float x3, float y3) {
    invoke(ctx, proc, [&](Interpreter& in) { in.curve_to_v(x2, y2, x3, y3); });
  };
  // The mirror case of v: the second control point is the end point (x3, y3).
  p->op_y = [](fz_context* ctx, pdf_processor* proc, float x1, float y1, float x3, float y3) {
    invoke(ctx, proc, [&](Interpreter& in) { in.curve_to_y(x1, y1, x3, y3); });
  };
  p->op_h = [](fz_context* ctx, pdf_processor* proc) {
    invoke(ctx, proc, [&](Interpreter& in) { in.close_path(); });
  };
  p->op_re = [](fz_context* ctx, pdf_processor* proc, float x, float y, float w, float h) {
    invoke(ctx, proc, [&](Interpreter& in) { in.rectangle(x, y, w, h); });
  };

  // path painting
  p->op_S = [](fz_context* ctx, pdf_processor* proc) {
    invoke(ctx, proc,
           [&](Interpreter& in) { in.paint_path(Paint::Stroke, FillRule::NonZero, false); });
  };
  // The same as S except for the last argument, which closes the path first; b and b* differ from
  // B and B* in the same way.
  p->op_s = [](fz_context* ctx, pdf_processor* proc) {
    invoke(ctx, proc,
           [&](Interpreter& in) { in.paint_path(Paint::Stroke, FillRule::NonZero, true); });
  };
  p->op_F = [](fz_context* ctx, pdf_processor* proc) {
    invoke(ctx, proc,
           [&](Interpreter& in) { in.paint_path(Paint::Fill, FillRule::NonZero, false); });
  };
  // F is an older spelling of f. The copy has to come after op_F is assigned, or it would take
  // over an unset pointer.
  p->op_f = p->op_F;
  p->op_fstar = [](fz_context* ctx, pdf_processor* proc) {
    invoke(ctx, proc,
           [&](Interpreter& in) { in.paint_path(Paint::Fill, FillRule::EvenOdd, false); });
  };
  p->op_B = [](fz_context* ctx, pdf_processor* proc) {
    invoke(ctx, proc,
           [&](Interpreter& in) { in.paint_path(Paint::FillStroke, FillRule::NonZero, false); });
  };
  p->op_Bstar = [](fz_context* ctx, pdf_processor* proc) {
    invoke(ctx, proc,
           [&](Interpreter& in) { in.paint_path(Paint::FillStroke, FillRule::EvenOdd, false); });
  };
  p->op_b = [](fz_context* ctx, pdf_processor* proc) {
    invoke(ctx, proc,
           [&](Interpreter& in) { in.paint_path(Paint::FillStroke, FillRule::NonZero, true); });
  };
  p->op_bstar = [](fz_context* ctx, pdf_processor* proc) {
    invoke(ctx, proc,
           [&](Interpreter& in) { in.paint_path(Paint::FillStroke, FillRule::EvenOdd, true); });
  };
  // Ends the path without painting, which in PDF is also what completes a clip set by W or W*.
  p->op_n = [](fz_context* ctx, pdf_processor* proc) {
    invoke(ctx, proc,
           [&](Interpreter& in) { in.paint_path(Paint::None, FillRule::NonZero, false); });
  };
  p->op_W = [](fz_context* ctx, pdf_processor* proc) {
    invoke(ctx, proc, [&](Interpreter& in) { in.clip_path(FillRule::NonZero); });
  };
  p->op_Wstar = [](fz_context* ctx, pdf_processor* proc) {
    invoke(ctx, proc, [&](Interpreter& in) { in.clip_path(FillRule::EvenOdd); });
  };

  // text objects
  p->op_BT = [](fz_context* ctx, pdf_processor* proc) {
    invoke(ctx, proc, [&](Interpreter& in) { in.begin_text(); });
  };
  p->op_ET = [](fz_context* ctx, pdf_processor* proc) {
    invoke(ctx, proc, [&](Interpreter& in) { in.end_text(); });
  };

  // text state, positioning and showing (MuPDF loads the font of Tf)
  p->op_Tc = [](fz_context* ctx, pdf_processor* proc, float v) {
    invoke(ctx, proc, [&](Interpreter& in) { in.set_char_space(v); });
  };
  p->op_Tw = [](fz_context* ctx, pdf_processor* proc, float v) {
    invoke(ctx, proc, [&](Interpreter& in) { in.set_word_space(v); });
  };
  // The operand goes on as written, a percentage in PDF with 100 for normal width. run_operation
  // passes it undivided too, so both ways into set_text_scale use the same unit.
  p->op_Tz = [](fz_context* ctx, pdf_processor* proc, float v) {
    invoke(ctx, proc, [&](Interpreter& in) { in.set_text_scale(v); });
  };
  p->op_TL = [](fz_context* ctx, pdf_processor* proc, float v) {
    invoke(ctx, proc, [&](Interpreter& in) { in.set_leading(v); });
  };
  p->op_Ts = [](fz_context* ctx, pdf_processor* proc, float v) {
    invoke(ctx, proc, [&](Interpreter& in) { in.set_text_rise(v); });
  };
  p->op_Tr = [](fz_context* ctx, pdf_processor* proc, int v) {
    invoke(ctx, proc, [&](Interpreter& in) { in.set_render_mode(v); });
  };
  // The font arrives loaded and goes to set_font; run_operation has just a name and goes through
  // select_font instead.
  p->op_Tf = [](fz_context* ctx, pdf_processor* proc, const char* name, pdf_font_desc* font,
                float size) {
    invoke(ctx, proc, [&](Interpreter& in) { in.set_font(name ? name : "", font, size); });
  };
  p->op_Td = [](fz_context* ctx, pdf_processor* proc, float tx, float ty) {
    invoke(ctx, proc, [&](Interpreter& in) { in.move_text(tx, ty); });
  };
  p->op_TD = [](fz_context* ctx, pdf_processor* proc, float tx, float ty) {
    invoke(ctx, proc, [&](Interpreter& in) { in.move_text_set_leading(tx, ty); });
  };
  p->op_Tm = [](fz_context* ctx, pdf_processor* proc, float a, float b, float c, float d, float e,
                float f) {
    invoke(ctx, proc, [&](Interpreter& in) { in.set_text_matrix(Affine{a, b, c, d, e, f}); });
  };
  p->op_Tstar = [](fz_context* ctx, pdf_processor* proc) {
    invoke(ctx, proc, [&](Interpreter& in) { in.next_line(); });
  };
  p->op_Tj = [](fz_context* ctx, pdf_processor* proc, char* str, size_t len) {
    invoke(ctx, proc, [&](Interpreter& in) {
      // The length is passed along because a PDF string may hold zero bytes. A null string is
      // given length 0 whatever `len` says, so that nothing is read through it.
      in.show_string(reinterpret_cast<const unsigned char*>(str), str ? len : 0);
    });
  };
  p->op_TJ = [](fz_context* ctx, pdf_processor* proc, pdf_obj* array) {
    // The whole array is handed over; its strings and position adjustments are taken apart on the
    // interpreter's side.
    invoke(ctx, proc, [&](Interpreter& in) { in.show_array(wrap(in, array)); });
  };
  p->op_squote = [](fz_context* ctx, pdf_processor* proc, char* str, size_t len) {
    invoke(ctx, proc, [&](Interpreter& in) {
      in.show_next_line(reinterpret_cast<const unsigned char*>(str), str ? len : 0);
    });
  };
  p->op_dquote = [](fz_context* ctx, pdf_processor* proc, float aw, float ac, char* str,
                    size_t len) {
    invoke(ctx, proc, [&](Interpreter& in) {
      // The two numbers keep the order in which the operator writes them, word spacing before
      // character spacing, as in run_operation.
      in.show_spaced_next_line(aw, ac, reinterpret_cast<const unsigned char*>(str), str ? len : 0);
    });
  };

  // colour: MuPDF delivers CS/cs and SC/sc only when both callbacks of a pair are set
  p->op_CS = [](fz_context* ctx, pdf_processor* proc, const char* name, fz_colorspace*) {
    // The colour space MuPDF loaded is ignored and only the name used: it may be the DeviceGray
    // that parser_resources put in place of a space the parser cannot load.
    invoke(ctx, proc, [&](Interpreter& in) { in.set_color_space(true, name ? name : ""); });
  };
  p->op_cs = [](fz_context* ctx, pdf_processor* proc, const char* name, fz_colorspace*) {
    invoke(ctx, proc, [&](Interpreter& in) { in.set_color_space(false, name ? name : ""); });
  };
  p->op_SC_color = [](fz_context* ctx, pdf_processor* proc, int n, float* color) {
    // `n` is what the parser still held, not always what the stream wrote. Of 35 numbers the 33rd
    // overflows and empties the stack, so just the last 35 % 33 = 2 arrive; the error text before
    // the call has then set the overflow mark.
    invoke(ctx, proc, [&](Interpreter& in) { in.set_color(true, color, n); });
  };
  p->op_sc_color = [](fz_context* ctx, pdf_processor* proc, int n, float* color) {
    invoke(ctx, proc, [&](Interpreter& in) { in.set_color(false, color, n); });
  };
  p->op_SC_pattern = [](fz_context* ctx, pdf_processor* proc, const char* name, pdf_pattern*, int n,
                        float* color) {
    // The numbers are the underlying colour, which a PDF tiling pattern without colours of its own
    // is painted in. MuPDF's loaded pattern is not used; the name identifies it.
    invoke(ctx, proc, [&](Interpreter& in) { in.set_pattern(true, name ? name : "", color, n); });
  };
  p->op_sc_pattern = [](fz_context* ctx, pdf_processor* proc, const char* name, pdf_pattern*, int n,
                        float* color) {
    invoke(ctx, proc, [&](Interpreter& in) { in.set_pattern(false, name ? name : "", color, n); });
  };
  p->op_SC_shade = [](fz_context* ctx, pdf_processor* proc, const char* name, fz_shade*) {
    invoke(ctx, proc, [&](Interpreter& in) {
      // A shading pattern brings its own colours, so there are no components to pass.
      in.set_pattern(true, name ? name : "", nullptr, 0);
      // Reported inside the body, so an operator refused because the device has stopped does not
      // count as a use.
      loaded_shading(ctx, proc, pattern_shading(ctx, in, name));
    });
  };
  p->op_sc_shade = [](fz_context* ctx, pdf_processor* proc, const char* name, fz_shade*) {
    invoke(ctx, proc, [&](Interpreter& in) {
      in.set_pattern(false, name ? name : "", nullptr, 0);
      loaded_shading(ctx, proc, pattern_shading(ctx, in, name));
    });
  };
  p->op_G = [](fz_context* ctx, pdf_processor* proc, float g) {
    // The address of the parameter is good for the length of this call only.
    invoke(ctx, proc, [&](Interpreter& in) { in.set_device_color(true, Device::Gray, &g, 1); });
  };
  p->op_g = [](fz_context* ctx, pdf_processor* proc, float g) {
    invoke(ctx, proc, [&](Interpreter& in) { in.set_device_color(false, Device::Gray, &g, 1); });
  };
  p->op_RG = [](fz_context* ctx, pdf_processor* proc, float r, float g, float b) {
    // Gathers the three parameters into an array, since set_device_color takes a pointer and a
    // count.
    const float c[3] = {r, g, b};
    invoke(ctx, proc, [&](Interpreter& in) { in.set_device_color(true, Device::Rgb, c, 3); });
  };
  p->op_rg = [](fz_context* ctx, pdf_processor* proc, float r, float g, float b) {
    const float c[3] = {r, g, b};
    invoke(ctx, proc, [&](Interpreter& in) { in.set_device_color(false, Device::Rgb, c, 3); });
  };
  p->op_K = [](fz_context* ctx, pdf_processor* proc, float c, float m, float y, float k) {
    const float v[4] = {c, m, y, k};
    invoke(ctx, proc, [&](Interpreter& in) { in.set_device_color(true, Device::Cmyk, v, 4); });
  };
  p->op_k = [](fz_context* ctx, pdf_processor* proc, float c, float m, float y, float k) {
    const float v[4] = {c, m, y, k};
    invoke(ctx, proc, [&](Interpreter& in) { in.set_device_color(false, Device::Cmyk, v, 4); });
  };

  // forms
  p->op_Do_form = [](fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* form,
                     pdf_obj*) {
    invoke(ctx, proc, [&](Interpreter& in) {
      const Object xobject = wrap(in, form);
      // A refused JPEG 2000 image arrives here as the empty form that stands in for it, so the
      // check has to come first: do_form would be given the empty form and the lost image would go
      // unreported. The name leads back to the real image.
      if (!in.skip_withheld_image(name ? name : "", xobject)) in.do_form(xobject);
    });
  };

  // images: the XObject itself is looked up by name for its dictionary and reference
  p->op_Do_image = [](fz_context* ctx, pdf_processor* proc, const char* name, fz_image* image) {
    invoke(ctx, proc, [&](Interpreter& in) {
      // Looked up in the interpreter's own resources because the callback gets only the loaded
      // image. The empty last argument is the colour space name, which inline images alone supply.
      Object xobject = in.resources().get("XObject").get(name ? name : "");
      in.draw_image(image, xobject, {});
    });
  };
  p->op_BI = [](fz_context* ctx, pdf_processor* proc, fz_image* image, const char* space) {
    // An inline image has no XObject, hence the empty Object; its colour space is passed by name
    // instead.
    invoke(ctx, proc, [&](Interpreter& in) { in.draw_image(image, Object(), space ? space : ""); });
  };

  p->op_sh = [](fz_context* ctx, pdf_processor* proc, const char* name, fz_shade*) {
    invoke(ctx, proc, [&](Interpreter& in) {
      in.paint_shading(name ? name : "");
      // The key is the entry in the Shading resources itself, with no pattern in between.
      loaded_shading(ctx, proc, resource_entry(ctx, in, PDF_NAME(Shading), name));
    });
  };

  // marked content
  p->op_BMC = [](fz_context* ctx, pdf_processor* proc, const char* tag) {
    // BMC has no properties, so an empty Object takes their place.
    invoke(ctx, proc, [&](Interpreter& in) { in.begin_marked_content(tag ? tag : "", Object()); });
  };
  p->op_BDC = [](fz_context* ctx, pdf_processor* proc, const char* tag, pdf_obj*, pdf_obj* cooked) {
    // The unnamed parameter is the operand as written, which may be just a name; `cooked` is the
    // properties dictionary MuPDF found for it.
    invoke(ctx, proc,
           [&](Interpreter& in) { in.begin_marked_content(tag ? tag : "", wrap(in, cooked)); });
  };
  p->op_EMC = [](fz_context* ctx, pdf_processor* proc) {
    invoke(ctx, proc, [&](Interpreter& in) { in.end_marked_content(); });
  };
}

}  // namespace

// Returns null if either allocation fails. The result is untyped and belongs to the caller, who
// gives it back through drop_processor.
void* new_processor(Interpreter& interpreter) {
  pdf_processor* proc = nullptr;
  auto status = guarded([&](fz_context* ctx) {
    // The size asked for is the Adapter's, which makes room for the two pointers behind MuPDF's
    // own part.
    proc = static_cast<pdf_processor*>(pdf_new_processor(ctx, sizeof(Adapter)));
  });
  if (!status || proc == nullptr) return nullptr;
  install(proc);
  auto* adapter = reinterpret_cast<Adapter*>(proc);
  try {
    adapter->shadings = new KeptShadings();
  } catch (const std::bad_alloc&) {
    // The processor exists already and has to be released here, as the caller only gets null and
    // cannot do it.
    guarded_quiet([&](fz_context* ctx) { pdf_drop_processor(ctx, proc); });
    return nullptr;
  }
  // No usage: MuPDF itself hides nothing; optional content is decided by the interpreter.
  proc->usage = nullptr;
  adapter->interpreter = &interpreter;
  return proc;
}

void drop_processor(void* processor) {
  if (processor == nullptr) return;
  pdf_processor* proc = static_cast<pdf_processor*>(processor);
  // Read while the processor still exists, because the adapter's memory goes with it.
  KeptShadings* shadings = reinterpret_cast<Adapter*>(proc)->shadings;
  // Has to come before the delete: forget_all needs a MuPDF context, which a destructor is not
  // given.
  guarded_quiet([&](fz_context* ctx) { shadings->forget_all(ctx); });
  delete shadings;
  guarded_quiet([&](fz_context* ctx) {
    // From here on the adapter's shadings pointer is stale, so no operator may run any more. MuPDF
    // expects a processor to be closed before it is dropped.
    pdf_close_processor(ctx, proc);
    pdf_drop_processor(ctx, proc);
  });
}

}  // namespace tunsel::platform::pdf::detail
