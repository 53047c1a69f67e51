// The walk of one content stream by the rewriter (content_rewriter.cpp), its text objects in
// text-to-curves mode (text_outlines.cpp) and its Type 3 text in line-width mode
// (type3_widths.cpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fix/content_rewriter.h"
#include "fix/edit_context.h"
#include "platform/pdf/content_operation.h"
#include "platform/pdf/interpreter.h"
#include "platform/pdf/rewrite_device.h"
#include "tunsel-pdf/content/content_operation_list.h"

namespace tunsel::pdf::fix {

// The open text object of a stream in text-to-curves mode.
struct TextObject {
  bool open = false;
  bool painted = false;
  bool opaque = true;  // every glyph painted so far is opaque, so knockout changes nothing
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // painted bounds in the user space at BT
  ContentOperationList buffer;            // what the text object writes
  ContentOperationList state_operations;  // its graphics-state operations, written after it
  ContentDict parameters_at_bt;
  Affine ctm_at_bt;
  bool knockout_at_bt = true;
};

class StreamRewriter {
 public:
  StreamRewriter(EditContext& context, ContentDict resources,
                 const platform::pdf::Object& interpreter_resources,
                 platform::pdf::Interpreter& interpreter, platform::pdf::RewriteDevice& device,
                 ContentDict parameters)
      : context_(context),
        resources_(std::move(resources)),
        interpreter_resources_(interpreter_resources),
        interpreter_(interpreter),
        device_(device),
        parameters_(std::move(parameters)) {}

  EditResult<RewrittenStream> run(std::string_view content);

 private:
  // Names that replace the first or the last operand when an operation is written.
  struct Rename {
    std::optional<std::string> first;
    std::optional<std::string> last;
  };

  EditResult<void> operation(std::size_t index);
  void interpret(std::size_t index);
  EditResult<void> extgstate_step(std::size_t index, Rename& rename);
  EditResult<void> form_step(std::size_t index, Rename& rename);
  EditResult<void> pattern_step(std::size_t index, Rename& rename);
  EditResult<std::string> inline_image_step(std::size_t index);
  EditResult<void> write_line_widths(std::size_t index, const Rename& rename);
  EditResult<void> write_text_to_curves(std::size_t index, const Rename& rename);

  // text_outlines.cpp
  EditResult<void> begin_text();
  EditResult<void> show_text(std::size_t index);
  EditResult<void> end_text();
  EditResult<void> type3_glyph_form(const platform::pdf::GlyphRecord& glyph,
                                    ContentOperationList& sink);
  void add_bounds(const Rect& box);

  // type3_widths.cpp
  EditResult<void> type3_line_widths(std::size_t index);

  // Writing.
  ContentOperationList& sink() { return text_.open ? text_.buffer : out_; }
  void write(std::size_t index, const Rename& rename);
  void write_in_place(std::size_t index) { write(index, Rename{}); }
  EditResult<std::string> name_operand(std::size_t index) const;
  EditResult<std::string> add_reference(std::string_view category, std::uint32_t number);
  void push_parameters();
  EditResult<void> pop_parameters();

  EditContext& context_;
  ContentDict resources_;
  const platform::pdf::Object& interpreter_resources_;
  platform::pdf::Interpreter& interpreter_;
  platform::pdf::RewriteDevice& device_;
  ContentDict parameters_;
  std::vector<ContentDict> saved_;  // entries past saved_count_ keep their storage for reuse
  std::size_t saved_count_ = 0;
  ContentOperationList in_;
  ContentOperationList out_;
  TextObject text_;
  std::vector<platform::pdf::OperandView> views_;
  std::vector<platform::pdf::OperandView> element_views_;
};

// The operator groups the rewriter tells apart.
bool is_text_showing(std::string_view op);
bool is_graphics_state_operation(std::string_view op);

// An operation of real operands (single precision), appended to `list`.
void append_real_operation(ContentOperationList& list, std::string_view op,
                           std::initializer_list<double> values);

}  // namespace tunsel::pdf::fix
