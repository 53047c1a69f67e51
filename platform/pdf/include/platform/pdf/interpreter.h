// The content interpreter: our own processor over MuPDF's content parser.
//
// MuPDF parses content streams and loads resources; the interpreter keeps the graphics state
// (transform, colours, stroke style, ExtGState entries, clip levels and clip bounds, optional
// content) and reports drawing calls to a `ContentDevice`. It can be driven a content stream
// at a time (`run_contents`, `run_page`) or one operation at a time (the operator methods
// below, which the stream parser itself calls), so the recorder, the text device, the PDF
// rewriter and the path walkers share one interpreter.
//
// An interpreter belongs to one thread and one document. Hostile input is bounded: forms
// nest at most limits::kMaxFormDepth deep, and a recording's total form invocations and drawing
// calls have budgets (limits.h); past a budget no further form is drawn and the device is told.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/geometry/path_ops.h"
#include "platform/pdf/content_device.h"
#include "platform/pdf/content_operation.h"
#include "platform/pdf/document.h"
#include "platform/pdf/error.h"
#include "platform/pdf/graphics_state.h"
#include "platform/pdf/limits.h"
#include "platform/pdf/text.h"
#include "platform/pdf/warning_sink.h"

namespace tunsel::platform::pdf {

// Fonts loaded for one edit, by font dictionary identity, shared by every interpreter whose
// settings hold it (a null entry: the font did not load or was refused).
struct FontCache {
  std::unordered_map<const void*, SharedFont> fonts;
};

struct InterpreterSettings {
  bool render_annotations = false;
  bool print_only = false;
  // Visibility verdict for an optional content group dictionary: 0 hidden, 1 visible, 2 not
  // decided here (the document's default configuration decides). Empty: always 2.
  std::function<std::uint8_t(const Object& group)> group_verdict;

  // For operations run one at a time (run_operation):
  // the fonts shared by every interpreter made with these settings; null: each keeps its own;
  std::shared_ptr<FontCache> font_cache;
  // asked about a font without an embedded program, with its BaseFont (subset prefix
  // removed): true to draw it with the reader's built-in substitute, false to leave it
  // unresolved (nothing shows, and FontNotEmbedded is reported); empty: always substituted;
  std::function<bool(std::string_view base_font)> font_resolver;
  // told of the interpreter's own problems (never the reader's repair warnings).
  std::function<void(InterpreterWarning)> warning;
};

class OptionalContent;
namespace detail {
class LongOperandReader;
}

class Interpreter {
 public:
  // `initial_ctm` maps the page's user space into device space; `clip_bounds` is the first
  // entry of the clip bounds stack (device space).
  Interpreter(Document document, ContentDevice& device, Affine initial_ctm, Rect clip_bounds,
              InterpreterSettings settings);
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Runs a content stream (or an array of streams, concatenated) with `resources`. A stream
  // the parser cannot read stops with an error value; what was drawn before stays drawn.
  PdfStatus run_contents(const Object& contents, const Object& resources);
  // The page's content, then (when the settings ask) its annotation appearances.
  PdfStatus run_page(const PageEntry& page);
  // The appearances of the page's annotations, in array order.
  void run_annotations(const PageEntry& page);
  // Draws a form XObject: optional content, depth and budget checks, Matrix, group, BBox
  // clip, content, and every state restored afterwards.
  void draw_form(const Object& form, const Object& place_resources);
  // Draws the group of a soft mask: its form count carries on from where the mask was set,
  // so forms nested through masks still stop at limits::kMaxFormDepth. Meant for an interpreter
  // made for the mask, with the mask's transform and context box.
  void draw_soft_mask_group(const ParsedSoftMask& mask);

  // Runs one content operation split from the content by the caller, with `resources` in
  // force: what the stream parser resolves (fonts, ExtGStates, colour spaces, patterns,
  // shadings) is looked up in them, and the operator methods below are called. The state
  // carries over from one call to the next, as within one stream. Do, inline images, d0, d1
  // and unknown operators do nothing; missing numeric operands read as 0.
  void run_operation(std::string_view op, std::span<const OperandView> operands,
                     const Object& resources);
  // A context for content drawn from this one, with the same document and settings (and so
  // the same font cache): `ctm` maps the content's space to device space and is its base
  // transform for patterns. With `inherit`, the graphics state in force here carries over (a
  // form drawn here); without, it starts fresh (a pattern cell, a mask group, or content the
  // caller sets a state for).
  std::unique_ptr<Interpreter> child(ContentDevice& device, const Affine& ctm, bool inherit) const;

  // --- operators, one at a time (content order) ---
  void save();                          // q
  void restore();                       // Q
  void concat_matrix(const Affine& m);  // cm (m applies first)
  void set_line_width(float w);
  void set_line_cap(int cap);
  void set_line_join(int join);
  void set_miter_limit(float m);
  void set_dash(std::vector<float> dash, float phase);
  void set_flatness(float f);
  void set_rendering_intent(std::string_view intent);
  void apply_ext_gstate(const Object& dict);  // gs

  void move_to(float x, float y);
  void line_to(float x, float y);
  void curve_to(float x1, float y1, float x2, float y2, float x3, float y3);
  void curve_to_v(float x2, float y2, float x3, float y3);
  void curve_to_y(float x1, float y1, float x3, float y3);
  void close_path();
  void rectangle(float x, float y, float w, float h);

  enum class Paint : std::uint8_t { None, Fill, Stroke, FillStroke };
  // S s f F f* B B* b b* n: paint the current path (closing it first when `close`), then
  // apply a pending W / W* clip and discard the path.
  void paint_path(Paint paint, FillRule fill_rule, bool close);
  void clip_path(FillRule fill_rule);  // W, W*: takes effect at the next painting operator

  // CS / cs with the resource name (or device space name); SC/SCN/sc/scn, G g RG rg K k.
  void set_color_space(bool stroke, std::string_view name);
  void set_color(bool stroke, const float* components, int count);
  void set_pattern(bool stroke, std::string_view name, const float* components, int count);
  void set_device_color(bool stroke, ColorSpaceRef::Device device, const float* components,
                        int count);

  void begin_text();  // BT
  void end_text();    // ET: the pending text clip of modes 4-7 becomes a clip (W n)

  // Text state (Tc Tw Tz TL Ts Tr, and Tf with the font MuPDF loaded for the resource, null
  // when it could not), positioning (Td TD Tm T*) and showing (Tj TJ ' "): each showing
  // operator hands its glyphs to the device as one batch (interpreter/text.cpp).
  void set_char_space(float v);
  void set_word_space(float v);
  void set_text_scale(float percent);
  void set_leading(float v);
  void set_text_rise(float v);
  void set_render_mode(int mode);
  void set_font(std::string_view name, void* font_desc, float size);
  void move_text(float tx, float ty);
  void move_text_set_leading(float tx, float ty);
  void set_text_matrix(const Affine& m);
  void next_line();
  void show_string(const unsigned char* s, std::size_t length);
  void show_array(const Object& array);
  void show_next_line(const unsigned char* s, std::size_t length);
  void show_spaced_next_line(float word_space, float char_space, const unsigned char* s,
                             std::size_t length);
  // Type 3 glyphs (interpreter/type3.cpp): the procedure that the font's encoding and CharProcs
  // give for the glyph's code (none when there is none), and running it on `device` with the
  // current graphics state, CTM' = CTM ∘ G ∘ FontMatrix ∘ scale(1000) and a fresh text state;
  // once the page's work budget is spent, procedures are no longer run.
  std::optional<Type3Procedure> type3_procedure(const ShownGlyph& glyph,
                                                const Object& show_resources);
  void run_type3_procedure(const Type3Procedure& procedure, const ShownGlyph& glyph,
                           ContentDevice& device);

  // Marked content: BMC, BDC (properties already resolved), EMC.
  void begin_marked_content(std::string_view tag, const Object& properties);
  void end_marked_content();

  // The Do operator for a form XObject named in the current resources.
  void do_form(const Object& form);
  // An image (the reader's fz_image) of a Do (`xobject` its stream) or of an inline image
  // (`xobject` null, `inline_space` the name its ColorSpace entry gives, if any).
  void draw_image(const void* image, const Object& xobject, std::string_view inline_space);
  // The sh operator with the shading resource `name`.
  void paint_shading(std::string_view name);

  // --- state ---
  const GraphicsState& state() const { return states_.back(); }
  GraphicsState& mutable_state() { return states_.back(); }
  const Object& resources() const;
  const Document& document() const { return document_; }
  ContentDevice& device() { return device_; }
  // True while optional content hides drawing calls.
  bool hidden() const;
  // Base transforms for patterns (the page's, then each form's).
  const Affine& root_transform() const { return root_transforms_.back(); }
  std::uint32_t form_depth() const { return form_depth_; }
  std::uint64_t forms_drawn() const { return forms_drawn_; }
  std::uint64_t drawing_calls() const { return drawing_calls_; }
  // Content operators this interpreter has run (forms drawn by it included); callers that
  // run content for a nested list charge it to their own budgets.
  std::uint64_t operations() const { return operations_; }
  void count_operation() { ++operations_; }
  // Called after each operator the parser hands over (interpreter/parser_resources.cpp).
  void end_operation();
  // Do of a form that stands in for an image the parser was not given (one whose JPEG 2000
  // header declares more than can be decoded, interpreter/parser_resources.cpp): true, and the
  // device hears of the undecodable image unless it was hidden; false for any other form.
  bool skip_withheld_image(std::string_view name, const Object& xobject);
  bool budget_exceeded() const { return budget_exceeded_; }
  // An allocation failure caught inside an operator, raised again by the stream running it.
  void keep_failure(std::exception_ptr failure) { failure_ = std::move(failure); }

 private:
  PaintRecord paint_record(bool stroke) const;
  // The soft mask an SMask dictionary sets here (interpreter/soft_mask.cpp); null when the
  // dictionary is not a usable mask.
  SharedSoftMask parse_soft_mask(const Object& smask);
  void deliver_fill_and_stroke(bool fill, FillRule fill_rule, bool stroke);
  void apply_pending_clip();
  void push_clip_level(const Path& device_path, FillRule fill_rule);
  ColorSpaceRef lookup_color_space(std::string_view name) const;
  PdfStatus run_stream(const Object& stream, const Object& resources);
  // `resources` as MuPDF's parser gets them: a copy whose colour spaces that the parser cannot
  // load stand replaced by DeviceGray, or `resources` itself (interpreter/parser_resources.cpp).
  Object parser_resources(const Object& resources);
  bool draws_more_forms();
  void release_processor();
  void show_codes(const unsigned char* s, std::size_t length);
  void flush_text_batch();
  // Tf of run_operation: the font loads once per dictionary (font_selection.cpp).
  void select_font(std::string_view name, float size);
  SharedFont load_font(const Object& dict);

  Document document_;
  ContentDevice& device_;
  InterpreterSettings settings_;
  DeviceTraits traits_;
  std::unique_ptr<OptionalContent> optional_content_;

  std::vector<GraphicsState> states_;            // back() is current
  std::vector<std::size_t> saved_level_counts_;  // level-flag count at each q
  std::size_t ignored_saves_ = 0;                // q past the depth limit
  std::vector<bool> level_flags_;                // true: a clip pushed on the device
  std::vector<Rect> clip_bounds_;                // device-space boxes of pushed clips
  std::vector<Object> resource_stack_;           // back(): resources of the running stream
  std::vector<Affine> root_transforms_;
  std::vector<bool> visibility_;      // marked content: true hidden
  std::size_t visibility_floor_ = 0;  // entries the running form may not pop
  std::size_t ignored_marks_ = 0;     // BMC/BDC past the depth limit

  Path path_;
  bool path_is_rect_ = false;
  std::optional<FillRule> pending_clip_;

  Affine text_matrix_;                                 // Tm
  Affine line_matrix_;                                 // Tlm
  std::vector<ShownGlyph> batch_;                      // glyphs of the running show operator
  bool batch_truncated_ = false;                       // the batch reached its glyph cap
  std::unordered_map<const void*, SharedFont> fonts_;  // by font dictionary identity
  // What an SMask dictionary says independent of where it is set (kind, group, backdrop,
  // sampled TR, identity), by dictionary identity; the handle keeps the dictionary alive so
  // its identity is not reused. Emptied whole at limits::kMaxSoftMaskDictionaries.
  struct SoftMaskEntry {
    Object dict;
    SharedSoftMask parsed;  // null: not a usable mask
  };
  std::unordered_map<const void*, SoftMaskEntry> soft_mask_dicts_;
  // Canonical identities of the resource dictionaries that mask groups without resources of
  // their own inherit, by identity, with the same holding and limit.
  struct ResourceIdentity {
    Object dict;
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;
  };
  std::unordered_map<const void*, ResourceIdentity> mask_resource_ids_;

  // Resource dictionaries and what the parser gets for each, by identity of the first.
  struct ParserResources {
    Object dict;
    Object for_parser;
  };
  std::unordered_map<const void*, ParserResources> parser_resources_;
  // The stand-in forms of those copies, by identity (each kept alive by its copy).
  std::unordered_set<const void*> withheld_images_;
  // JPEG 2000 image XObjects whose codestream leaves tiles out, by identity: the rows from the
  // top that it holds whole.
  std::unordered_map<const void*, std::uint32_t> jpx_intact_rows_;
  // Watches the parser's error texts while a stream runs (forwarding them to the sink that
  // was current), and marks a colour operator that the parser lost on its way here.
  class ParserErrorWatch final : public WarningSink {
   public:
    ParserErrorWatch(Interpreter& owner, WarningSink* forward) : owner_(owner), forward_(forward) {}
    void warning(std::string_view text) override;
    void error(std::string_view text) override;

   private:
    Interpreter& owner_;
    WarningSink* forward_;
  };
  // Set by the watch between two operators: the next colour operator sets an undescribable
  // colour instead of one in the space before.
  bool color_operator_lost_ = false;
  // Set by the watch when the parser dropped numbers past the 32 it holds for one operator:
  // a colour operator then takes its operands from the interpreter's own reading of the
  // stream (interpreter/long_operands.h), or sets an undescribable colour.
  bool operands_overflowed_ = false;
  // While the device draws an image: what the reader says then is about the image's data
  // (the device tells of an image it could not decode), not about the content stream.
  bool drawing_image_ = false;
  std::unique_ptr<detail::LongOperandReader> long_operands_;

  std::uint32_t form_depth_ = 0;
  std::uint64_t forms_drawn_ = 0;
  std::uint64_t drawing_calls_ = 0;
  std::uint64_t operations_ = 0;
  bool budget_exceeded_ = false;
  std::exception_ptr failure_;
  void* processor_ = nullptr;  // the MuPDF processor that calls the operator methods
};

}  // namespace tunsel::platform::pdf
