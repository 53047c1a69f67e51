/*
 * Rewrites a content stream by stepping through its parsed operations. For each one, the resources
 * it draws (forms, tiling patterns, soft mask groups, inline images) are rewritten first, then the
 * interpreter runs it, and last it is written out in the form the mode asks for. That order
 * matters: nested streams are placed with the state before the operation, while the writers read
 * the state and glyphs that the operation left. Depth and work counters live in the shared
 * EditContext, so nested streams draw on the same budgets.
 */
#include "fix/content_rewriter.h"

#include <algorithm>
#include <array>

#include "fix/stream_rewriter.h"
#include "fix/stream_rewriting.h"
#include "platform/pdf/edit_object.h"
#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/content/content_errors.h"
#include "tunsel-pdf/content/content_lookups.h"
#include "tunsel-pdf/content/content_tokenizer.h"
#include "tunsel-pdf/content/resource_entries.h"
#include "tunsel-pdf/content/resource_names.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/fix/width_rule.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf::fix {
namespace {

using platform::pdf::Object;
using platform::pdf::OperandView;
using platform::pdf::TextRenderMode;

bool one_of(std::string_view op, std::initializer_list<std::string_view> ops) {
  return std::find(ops.begin(), ops.end(), op) != ops.end();
}

bool is_stroking_path_operator(std::string_view op) {
  return one_of(op, {"S", "s", "B", "B*", "b", "b*"});
}

// The render modes that stroke glyph outlines. Fill, invisible and clip-only text has no stroke
// for the line width to affect, so those modes are left out.
bool mode_strokes(TextRenderMode mode) {
  return mode == TextRenderMode::Stroke || mode == TextRenderMode::FillStroke ||
         mode == TextRenderMode::StrokeClip || mode == TextRenderMode::FillStrokeClip;
}

// Operators that text-to-curves mode drops from its output. The interpreter has already applied
// them by then, so their effect reaches the outlines through its state.
bool is_text_state(std::string_view op) {
  return one_of(op, {"Tf", "Tc", "Tw", "Tz", "TL", "Tr", "Ts", "Td", "TD", "Tm", "T*", "d0", "d1"});
}

// These operators are kept from the interpreter and do not count towards its operation budget.
// Forms drawn by `Do` are run separately, by their own rewrite.
bool interpreted(std::string_view op) {
  return !one_of(op, {"Do", "BI", "ID", "EI", "BMC", "BDC", "EMC"});
}

PdfEditError budget_error() { return content_nesting_error(); }

// Gives a null object for a value stored directly, which the steps below take to mean that there
// is nothing to rewrite.
Object reference_of(const EditContext& context, const ContentObject& value) {
  if (const auto* ref = std::get_if<ContentReference>(&value.value))
    return context.source.reference({ref->number, ref->generation});
  return Object();
}

}  // namespace

bool is_text_showing(std::string_view op) { return one_of(op, {"Tj", "TJ", "'", "\""}); }

// Includes `q` and `Q`. write() uses this list to choose which operations are also recorded in
// text_.state_operations while a text object is open.
bool is_graphics_state_operation(std::string_view op) {
  return one_of(op, {"G",  "J",  "K",  "M",  "Q",  "d",  "g",  "i",  "j",  "k",   "q",  "w",
                     "cm", "ri", "gs", "CS", "cs", "SC", "sc", "RG", "rg", "SCN", "scn"});
}

// The values are narrowed to float before they are stored as operands.
void append_real_operation(ContentOperationList& list, std::string_view op,
                           std::initializer_list<double> values) {
  for (const double v : values) list.add_real(static_cast<float>(v));
  list.finish_operation(op);
}

// The counter is raised before the test, so exactly kMaxRewrittenStreams streams pass and the next
// one fails. It is never reset between pages, because one context serves the whole edit.
EditResult<void> count_rewritten_stream(EditContext& context) {
  if (++context.work.streams_rewritten > limits::kMaxRewrittenStreams)
    return std::unexpected(budget_error());
  return {};
}

EditResult<RewrittenStream> rewrite_content_stream(EditContext& context, std::string_view content,
                                                   ContentDict resources,
                                                   const Object& interpreter_resources,
                                                   platform::pdf::Interpreter& interpreter,
                                                   platform::pdf::RewriteDevice& device,
                                                   ContentDict parameters) {
  StreamRewriter rewriter(context, std::move(resources), interpreter_resources, interpreter, device,
                          std::move(parameters));
  return rewriter.run(content);
}

EditResult<RewrittenStream> StreamRewriter::run(std::string_view content) {
  // The depth is that of the streams around this one: the page's own content sees 0, a form drawn
  // by it sees 1. A form that draws itself therefore ends here with an error instead of recursing
  // without limit.
  if (context_.depth >= limits::kMaxRewriteNesting) return std::unexpected(content_nesting_error());
  if (auto counted = count_rewritten_stream(context_); !counted)
    return std::unexpected(counted.error());
  ++context_.depth;
  auto parsed = parse_content_operations(content);
  if (!parsed) return std::unexpected(parsed.error());
  in_ = std::move(*parsed);
  out_.reserve(in_.size());
  for (std::size_t i = 0; i < in_.size(); ++i) {
    if (auto done = operation(i); !done) return std::unexpected(done.error());
  }
  // Both a text object left open and a `q` without its `Q` are refused, since the saved state
  // would have no end in the new stream. A surplus `Q` has already failed in pop_parameters().
  if (text_.open || saved_count_ > 0) {
    return edit_failure("unsupported-content", "Unbalanced PDF graphics or text state.");
  }
  --context_.depth;
  if (context_.mode == PrepressMode::TextToCurves) {
    // This must wait until every operation is written, because what is kept depends on the
    // finished content in out_. Line-width mode keeps all resources, as its text is still text.
    if (auto kept = rewrite_text_resources(context_.resources, resources_, out_); !kept)
      return std::unexpected(kept.error());
    if (auto status = context_.resources.status(); !status) return std::unexpected(status.error());
  }
  auto encoded = encode_content_operations(out_);
  if (!encoded) return std::unexpected(pdf_write_failed_error(encoded.error().message));
  return RewrittenStream{std::move(*encoded), std::move(resources_)};
}

// Handles one operation. The steps below leave the operation in in_ untouched and only record a
// new name in `rename`, which write() puts in place of the old one.
EditResult<void> StreamRewriter::operation(std::size_t index) {
  const std::string_view op = in_.op(index);
  Rename rename;
  if (op == "q") {
    push_parameters();
  } else if (op == "Q") {
    if (auto popped = pop_parameters(); !popped) return popped;
  } else if (op == "gs") {
    if (auto done = extgstate_step(index, rename); !done) return done;
  } else if (op == "Do") {
    if (auto done = form_step(index, rename); !done) return done;
  } else if ((op == "scn" || op == "SCN") && !in_.operands(index).empty() &&
             in_.operands(index).back().kind == OperandKind::Name) {
    if (auto done = pattern_step(index, rename); !done) return done;
  } else if (op == "BI") {
    // An inline image becomes an image object drawn by name, so it is written here as `/name Do`
    // and skips both the interpreter and the mode's writer.
    auto name = inline_image_step(index);
    if (!name) return std::unexpected(name.error());
    ContentOperationList& target = sink();
    target.add_name(*name);
    target.finish_operation("Do");
    return {};
  }
  if (interpreted(op)) {
    if (++context_.work.operations_interpreted > limits::kMaxInterpretedOperations)
      return std::unexpected(budget_error());
    interpret(index);
  }
  if (context_.mode == PrepressMode::LineWidths) return write_line_widths(index, rename);
  return write_text_to_curves(index, rename);
}

// Converts the operands into views that borrow from in_ and from element_views_, so they are valid
// only until the next call or a change to either.
void StreamRewriter::interpret(std::size_t index) {
  const auto operands = in_.operands(index);
  std::size_t elements = 0;
  for (const Operand& operand : operands) {
    if (operand.kind == OperandKind::Array) elements += operand.size;
  }
  views_.clear();
  element_views_.clear();
  // Sized up front: the views of arrays point into it.
  element_views_.reserve(elements);
  const auto view_of = [this](const Operand& operand) {
    OperandView view;
    switch (operand.kind) {
      case OperandKind::Null: break;
      case OperandKind::Boolean:
        view.kind = OperandView::Kind::Boolean;
        view.number = operand.value != 0 ? 1 : 0;
        break;
      case OperandKind::Integer:
      case OperandKind::Real:
        view.kind = OperandView::Kind::Number;
        view.number = *in_.number(operand);
        break;
      case OperandKind::Name:
        view.kind = OperandView::Kind::Name;
        view.bytes = in_.bytes(operand);
        break;
      case OperandKind::String:
        view.kind = OperandView::Kind::String;
        view.bytes = in_.bytes(operand);
        break;
      // An array seen here is either nested in another array, and stays Other, or a top-level
      // operand, whose kind the loop below replaces with Array.
      case OperandKind::Array:
      case OperandKind::Boxed: view.kind = OperandView::Kind::Other; break;
    }
    return view;
  };
  for (const Operand& operand : operands) {
    OperandView view = view_of(operand);
    if (operand.kind == OperandKind::Array) {
      const std::size_t first = element_views_.size();
      for (const Operand& element : in_.elements(operand))
        element_views_.push_back(view_of(element));
      view.kind = OperandView::Kind::Array;
      // The span covers only this operand's elements. With two arrays of 2 and 3 elements, the
      // second starts at index 2 of the shared vector.
      view.elements = std::span<const OperandView>(element_views_).subspan(first, operand.size);
    }
    views_.push_back(view);
  }
  // Clears what the previous operation reported, so that device_.glyphs describes this operation
  // alone when the writer reads it.
  device_.reset();
  interpreter_.run_operation(in_.op(index), views_, interpreter_resources_);
}

// --- the steps before interpretation ---

void StreamRewriter::push_parameters() {
  // saved_count_ marks the top of the stack, not saved_.size(). Popped slots stay allocated and
  // are overwritten by the next `q`, so a new slot is added only when the nesting goes deeper than
  // before.
  if (saved_count_ == saved_.size()) saved_.emplace_back();
  saved_[saved_count_++] = parameters_;
}

EditResult<void> StreamRewriter::pop_parameters() {
  if (saved_count_ == 0) return std::unexpected(unbalanced_graphics_state_error());
  parameters_ = saved_[--saved_count_];
  return {};
}

EditResult<std::string> StreamRewriter::name_operand(std::size_t index) const {
  const auto operands = in_.operands(index);
  if (!operands.empty()) {
    if (auto name = in_.name(operands.front())) return std::string(*name);
  }
  return resource_name_operand(nullptr);
}

// The new name is added to resources_, the dictionary returned with the stream, so an operation
// written with it can be resolved. Generation 0 is right for objects newly added to the output.
EditResult<std::string> StreamRewriter::add_reference(std::string_view category,
                                                      std::uint32_t number) {
  return add_resource_reference(resources_, category, context_.resources,
                                ContentReference{number, 0});
}

// Tracks the transparency entries that `gs` sets and, if it brings a soft mask, rewrites the
// mask's group. Each early success return leaves `rename` empty, so the operation keeps its old
// name.
EditResult<void> StreamRewriter::extgstate_step(std::size_t index, Rename& rename) {
  auto name = name_operand(index);
  if (!name) return std::unexpected(name.error());
  auto value = named_resource(context_.resources, resources_, "ExtGState", *name);
  if (!value) return std::unexpected(value.error());
  if (!*value) return {};
  auto dict = context_.resources.dictionary(**value);
  if (!dict) return std::unexpected(dict.error());
  for (const ContentEntry& entry : *dict) {
    // Entries add to those already in force, as a graphics state dictionary changes only the keys
    // it has. Font is left out because it is text state, not something a nested stream takes as a
    // transparency parameter.
    if (entry.key != "Font") set_entry(parameters_, entry.key, entry.value);
  }
  // Soft mask: its group is drawn for this use too.
  const ContentObject* smask = find_entry(*dict, "SMask");
  // The name form, `/SMask /None`, removes the mask and has no group to rewrite.
  if (smask == nullptr || smask->name() != nullptr) return {};
  ContentDict mask;
  if (const ContentDict* direct = smask->dict()) {
    mask = *direct;
  } else {
    auto resolved = context_.resources.dictionary(*smask);
    if (!resolved) return {};
    mask = std::move(*resolved);
  }
  const ContentObject* group_value = find_entry(mask, "G");
  if (group_value == nullptr) return {};
  const Object group_ref = reference_of(context_, *group_value);
  if (group_ref.is_null()) return {};
  auto group = get_object_checked(context_.source, group_ref);
  if (!group) return std::unexpected(group.error());
  if (!group->is_stream()) return {};
  // The group must also be a stream in the interpreter's view of the same resources; otherwise the
  // operation is left as it stands.
  const Object interpreter_group =
      interpreter_resources_.get("ExtGState").get(*name).get("SMask").get("G");
  if (!interpreter_group.is_stream()) return {};
  // A soft mask's group takes the matrix in force when `gs` runs, not the one at the later
  // painting operation, so the current matrix is passed here. The group starts from neutral
  // entries instead of parameters_.
  auto number =
      rewrite_form_xobject(context_, *group, resources_, interpreter_resources_, interpreter_,
                           UsePlace{interpreter_.state().ctm, false}, neutral_extgstate());
  if (!number) return std::unexpected(number.error());
  set_entry(mask, "G", ContentObject{ContentReference{*number, 0}});
  ContentDict state = std::move(*dict);
  set_entry(state, "SMask", ContentObject{std::move(mask)});
  // Repeats the merge from above, because parameters_ still holds the mask with its old group.
  // Forms drawn later must get the rewritten one.
  for (const ContentEntry& entry : state) {
    if (entry.key != "Font") set_entry(parameters_, entry.key, entry.value);
  }
  // The changed dictionary is added as a new object, so other uses of the old one, under a
  // different matrix, are unaffected.
  const ContentReference added = context_.resources.add_object(ContentObject{std::move(state)});
  auto new_name = add_reference("ExtGState", added.number);
  if (!new_name) return std::unexpected(new_name.error());
  rename.first = std::move(*new_name);
  return {};
}

// Rewrites a form for this one use and names the copy. Two `Do` operations on one form under
// different matrices go through here separately, since a stroke may need widening at one scale and
// not at the other.
EditResult<void> StreamRewriter::form_step(std::size_t index, Rename& rename) {
  auto name = name_operand(index);
  if (!name) return std::unexpected(name.error());
  auto value = named_resource(context_.resources, resources_, "XObject", *name);
  if (!value) return std::unexpected(value.error());
  if (!*value) return {};
  const Object stored = reference_of(context_, **value);
  if (stored.is_null()) return {};
  auto form = get_object_checked(context_.source, stored);
  if (!form) return std::unexpected(form.error());
  // Images and other XObjects that are not forms keep their name and are written unchanged.
  if (!form->is_stream() || !form->get("Subtype").is_name("Form")) return {};
  if (!interpreter_resources_.get("XObject").get(*name).is_stream())
    return std::unexpected(form_read_error());
  // The form is given parameters_ as they stand, so transparency set before `Do` also holds at the
  // start of its content.
  auto number =
      rewrite_form_xobject(context_, *form, resources_, interpreter_resources_, interpreter_,
                           UsePlace{interpreter_.state().ctm, true}, parameters_);
  if (!number) return std::unexpected(number.error());
  auto new_name = add_reference("XObject", *number);
  if (!new_name) return std::unexpected(new_name.error());
  rename.first = std::move(*new_name);
  return {};
}

// Rewrites the cell of a tiling pattern. Shading patterns have no content stream and fail the
// PatternType 1 test, so they keep their name.
EditResult<void> StreamRewriter::pattern_step(std::size_t index, Rename& rename) {
  // Dereferencing the name is sound because operation() calls this only when the last operand is a
  // Name.
  const std::string name(*in_.name(in_.operands(index).back()));
  auto value = named_resource(context_.resources, resources_, "Pattern", name);
  if (!value) return std::unexpected(value.error());
  if (!*value) return {};
  const Object stored = reference_of(context_, **value);
  if (stored.is_null()) return {};
  auto pattern = get_object_checked(context_.source, stored);
  if (!pattern) return std::unexpected(pattern.error());
  if (!pattern->is_stream() || pattern->get("PatternType").as_int() != 1) return {};
  const Object found = interpreter_resources_.get("Pattern").get(name);
  if (!found.is_stream() || found.get("PatternType").as_int() != 1) return {};
  // A pattern's matrix maps to the coordinate space its stream started with, not to the one in
  // force at `scn`. The root transform is passed for that reason, so a preceding `cm` does not
  // affect the cell's scale.
  auto number =
      rewrite_form_xobject(context_, *pattern, resources_, interpreter_resources_, interpreter_,
                           UsePlace{interpreter_.root_transform(), false}, neutral_extgstate());
  if (!number) return std::unexpected(number.error());
  auto new_name = add_reference("Pattern", *number);
  if (!new_name) return std::unexpected(new_name.error());
  rename.last = std::move(*new_name);
  return {};
}

EditResult<std::string> StreamRewriter::inline_image_step(std::size_t index) {
  const auto operands = in_.operands(index);
  if (operands.empty() || operands.front().kind != OperandKind::Boxed ||
      in_.boxed(operands.front()).stream() == nullptr) {
    return std::unexpected(inline_image_error());
  }
  auto image = edit_object_from(context_.output, in_.boxed(operands.front()));
  if (!image) return std::unexpected(image.error());
  const auto id = image->id();
  // A direct object could not be named in a resource dictionary by reference, so an image without
  // an id is an error.
  if (!id) return std::unexpected(inline_image_error());
  return add_reference("XObject", id->number);
}

// --- writing ---

void StreamRewriter::write(std::size_t index, const Rename& rename) {
  const std::string_view op = in_.op(index);
  const auto emit = [&](ContentOperationList& target) {
    const auto operands = in_.operands(index);
    for (std::size_t k = 0; k < operands.size(); ++k) {
      // `first` is tested before `last`, so it wins when there is a single operand. For `0.5 /P1
      // scn` with only `last` set, 0.5 is copied and /P1 replaced.
      if (k == 0 && rename.first) {
        target.add_name(*rename.first);
      } else if (k + 1 == operands.size() && rename.last) {
        target.add_name(*rename.last);
      } else {
        target.add_operand(in_, operands[k]);
      }
    }
    target.finish_operation(op);
  };
  emit(sink());
  // A state change inside a text object is written twice: to the current sink and to the list kept
  // with the open text.
  if (text_.open && is_graphics_state_operation(op)) emit(text_.state_operations);
}

EditResult<void> StreamRewriter::write_line_widths(std::size_t index, const Rename& rename) {
  const std::string_view op = in_.op(index);
  const bool text = is_text_showing(op);
  // Type 3 glyphs are drawn by content streams of their own, so the strokes to widen lie inside
  // their procedures. One such glyph is enough to send the whole operation that way.
  if (text && std::any_of(device_.glyphs.begin(), device_.glyphs.end(),
                          [](const auto& glyph) { return glyph.type3; })) {
    return type3_line_widths(index);
  }
  const bool stroke = is_stroking_path_operator(op) ||
                      (text && mode_strokes(interpreter_.state().text.render_mode));
  if (!stroke) {
    write(index, rename);
    return {};
  }
  const auto& gs = interpreter_.state();
  // This is the width in user space; the matrix passed below with it relates it to the minimum,
  // which is in points.
  const float width = gs.stroke_style.line_width;
  auto widened = widened_line_width(gs.ctm, width, context_.min_width_pt);
  if (!widened) return std::unexpected(widened.error());
  // No value means the stroke needs no widening, so the operation is written alone and does not
  // count as a change.
  if (!*widened) {
    write(index, rename);
    return {};
  }
  ContentOperationList& target = sink();
  target.add_real(**widened);
  target.finish_operation("w");
  write(index, rename);
  // Puts the stream's own width back so that later strokes are judged and drawn with it. With a
  // width of 0.1 and a widened value of 0.25 the output gets `0.25 w`, the operation, then `0.1
  // w`.
  target.add_real(width);
  target.finish_operation("w");
  ++context_.page.strokes_widened;
  return {};
}

// Everything that is not part of a text object's own syntax goes through write(), so paths,
// colours and images survive unchanged apart from new resource names.
EditResult<void> StreamRewriter::write_text_to_curves(std::size_t index, const Rename& rename) {
  const std::string_view op = in_.op(index);
  if (op == "BT") return begin_text();
  if (op == "ET") return end_text();
  if (is_text_state(op)) return {};
  if (is_text_showing(op)) return show_text(index);
  write(index, rename);
  return {};
}

}  // namespace tunsel::pdf::fix
