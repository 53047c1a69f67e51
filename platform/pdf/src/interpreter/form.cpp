// Content streams, form XObjects and annotation appearances of the interpreter.
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include <mupdf/pdf.h>

#include "guard.h"
#include "long_operands.h"
#include "optional_content.h"
#include "page_tree.h"
#include "platform/pdf/interpreter.h"
#include "platform/pdf/limits.h"
#include "processor.h"

namespace tunsel::platform::pdf {
namespace {

// Anything but an array of exactly six numbers gives a default Affine: one bad element discards
// the whole matrix rather than mixing read and default values.
Affine read_matrix(const Object& value) {
  if (!value.is_array() || value.size() != 6) return {};
  double v[6];
  for (std::size_t i = 0; i < 6; ++i) {
    auto n = value.at(i).as_number();
    if (!n) return {};
    v[i] = *n;
  }
  return Affine{v[0], v[1], v[2], v[3], v[4], v[5]};
}

// Corners are sorted on each axis, so [100 50 20 10] becomes x 20 to 100 and y 10 to 50. Callers
// can then rely on x0 <= x1 and y0 <= y1.
std::optional<Rect> read_rect(const Object& value) {
  auto box = detail::read_box(value);
  if (!box) return std::nullopt;
  return Rect{std::min(box->x0, box->x1), std::min(box->y0, box->y1), std::max(box->x0, box->x1),
              std::max(box->y0, box->y1)};
}

}  // namespace

void Interpreter::release_processor() {
  detail::drop_processor(processor_);
  processor_ = nullptr;
}

// The processor is created on first use and shared by nested streams. Both early error returns
// come before the resource stack grows, so they leave nothing to undo.
PdfStatus Interpreter::run_stream(const Object& stream, const Object& resources) {
  if (processor_ == nullptr) processor_ = detail::new_processor(*this);
  if (processor_ == nullptr) {
    return std::unexpected(PdfError{PdfErrorKind::Failed, "cannot create the content processor"});
  }
  if (form_depth_ >= limits::kMaxContentNesting) {
    return std::unexpected(PdfError{PdfErrorKind::Limit, "content nested too deeply"});
  }
  // `resources` may live in resource_stack_ itself (the place a form is drawn from): copy it
  // before the stack grows.
  Object own = resources;
  resource_stack_.push_back(std::move(own));
  pdf_processor* proc = static_cast<pdf_processor*>(processor_);
  pdf_document* doc = static_cast<pdf_document*>(document_.raw());
  // Must stay a named local: `res` is only a raw pointer taken from it and is used until parsing
  // ends.
  const Object for_parser = parser_resources(resource_stack_.back());
  pdf_obj* res = static_cast<pdf_obj*>(for_parser.raw());
  pdf_obj* stm = static_cast<pdf_obj*>(stream.raw());
  ParserErrorWatch watch(*this, current_warning_sink());
  PdfStatus status;
  long_operands_->begin_stream(stream);
  {
    ScopedWarningSink scope(watch);
    status = detail::guarded(
        [&](fz_context* ctx) { pdf_process_contents(ctx, proc, doc, res, stm, nullptr); });
  }
  // This cleanup also runs after a parse error, which arrives as a status, and it precedes both
  // throws below. The resource stack is therefore balanced on each way out, and an unfinished path
  // or clip does not leak into the enclosing stream.
  long_operands_->end_stream();
  color_operator_lost_ = false;
  operands_overflowed_ = false;
  resource_stack_.pop_back();
  path_.clear();
  pending_clip_.reset();
  // Running out of memory fails the whole recording, never only the rest of this stream.
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  if (!status && status.error().kind == PdfErrorKind::NoMemory) throw std::bad_alloc();
  return status;
}

// Null contents count as success: a page without content is merely empty.
PdfStatus Interpreter::run_contents(const Object& contents, const Object& resources) {
  if (contents.is_null()) return {};
  return run_stream(contents, resources);
}

// Annotations are drawn even when the page contents failed; the returned status speaks for the
// contents alone.
PdfStatus Interpreter::run_page(const PageEntry& page) {
  auto status = run_contents(page.dict.get("Contents"), page.resources);
  if (settings_.render_annotations) run_annotations(page);
  return status;
}

// Also asked before a Type 3 procedure runs. budget_exceeded_ makes the device hear of the first
// refusal only, while later calls still return false.
bool Interpreter::draws_more_forms() {
  if (forms_drawn_ < limits::kMaxFormInvocations &&
      drawing_calls_ < limits::kMaxDrawingCallsForForms)
    return true;
  if (!budget_exceeded_) {
    budget_exceeded_ = true;
    device_.work_budget_exceeded();
  }
  return false;
}

void Interpreter::do_form(const Object& form) {
  const Object place = resources();  // a copy: the resource stack grows while the form runs
  draw_form(form, place);
}

void Interpreter::draw_form(const Object& form_ref, const Object& place_resources) {
  if (hidden()) return;
  // A form drawing itself stops here without a word; fan-out is stopped by the budget.
  if (form_depth_ >= limits::kMaxFormDepth) return;
  if (!draws_more_forms()) return;
  Object form = form_ref.resolve();
  if (!form.is_stream()) return;
  // A form hidden by its OC entry gives the depth back below but stays counted in forms_drawn_.
  ++form_depth_;
  ++forms_drawn_;

  bool pushed_visibility = false;
  Object oc = form.get("OC");
  if (!oc.is_null()) {
    visibility_.push_back(optional_content_->hides(oc));
    pushed_visibility = true;
    if (hidden()) {
      visibility_.pop_back();
      --form_depth_;
      return;
    }
  }

  path_.clear();
  pending_clip_.reset();
  save();
  GraphicsState& gs = mutable_state();
  // The form's Matrix applies first, then the surrounding transform: with a Matrix scaling by 2
  // and a ctm moving x by 10, point (1, 1) lands on (12, 2).
  gs.ctm = compose(read_matrix(form.get("Matrix")), gs.ctm);
  root_transforms_.push_back(gs.ctm);

  Object group = form.get("Group");
  const bool has_group = group.is_dict() && group.get("S").is_name("Transparency");
  bool opened_group = false;
  if (has_group) {
    GroupParams params;
    // These parameters take over the alpha, soft mask and blend mode in force where the form is
    // drawn, so the state is neutralised for the content. An alpha of 0.5 left in both places
    // would show as 0.25.
    params.opacity = gs.fill_alpha;
    params.soft_mask = std::move(gs.soft_mask);
    params.blend_mode = gs.blend_mode;
    params.isolated = group.get("I").as_bool().value_or(false);
    params.knockout = group.get("K").as_bool().value_or(false);
    params.alpha_is_shape = gs.alpha_is_shape;
    gs.soft_mask = nullptr;
    gs.blend_mode = BlendMode::Normal;
    if (traits_.form_groups) {
      device_.begin_group(params);
      opened_group = true;
    }
    // The group carries the alpha; the content must not be faded a second time.
    gs.fill_alpha = 1;
    gs.stroke_alpha = 1;
  }

  bool clipped = false;
  // The box is in form space, hence the ctm that already includes Matrix. Transforming it as a
  // path keeps a rotated box exact instead of widening it to its bounds.
  if (auto bbox = read_rect(form.get("BBox")); bbox && traits_.form_bbox_clip) {
    // Reals are single precision in the file; the box is taken as written.
    device_.push_clip(transform_path(rectangle_path(*bbox), state().ctm), FillRule::NonZero);
    clipped = true;
  }

  Object own_resources = form.get("Resources");
  const Object& resources = own_resources.is_dict() ? own_resources : place_resources;
  // Entries below `marks` belong to the callers. If two exist on entry and the form leaves one
  // open, the size goes from 3 back to 2; the caller's floor is then put back for nested forms.
  const std::size_t floor = visibility_floor_;
  const std::size_t marks = visibility_.size();
  visibility_floor_ = marks;
  (void)run_stream(form, resources);
  if (visibility_.size() > marks) visibility_.resize(marks);  // BDC left open inside
  visibility_floor_ = floor;

  // Undone in reverse order: the clip was pushed inside the group and must go before the group
  // ends. This point is reached even if the form's stream failed, since its status is discarded.
  if (clipped) device_.pop_clip();
  if (opened_group) {
    device_.close_text_knockout_frames();
    device_.end_group();
  }
  root_transforms_.pop_back();
  restore();
  if (pushed_visibility) visibility_.pop_back();
  if (form_depth_ > 0) --form_depth_;
}

// Scales and moves each appearance so that its transformed BBox fills the annotation's Rect. An
// unusable annotation is skipped and the loop goes on.
void Interpreter::run_annotations(const PageEntry& page) {
  Object annots = page.dict.get("Annots");
  if (!annots.is_array()) return;
  const std::size_t count = std::min(annots.size(), limits::kMaxAnnotations);
  if (count < annots.size()) device_.work_budget_exceeded();
  for (std::size_t i = 0; i < count; ++i) {
    Object annot = annots.at(i).resolve();
    if (!annot.is_dict()) continue;
    // A missing F reads as 0, so under print_only such an annotation is not drawn.
    const std::int64_t flags = annot.get("F").as_int().value_or(0);
    if (flags & 2) continue;                             // Hidden
    if (!(flags & 4) && settings_.print_only) continue;  // not Print
    // N is either the appearance itself or a dictionary of states from which AS picks one; without
    // a usable AS the appearance stays null and is skipped.
    Object normal = annot.get("AP").get("N");
    Object appearance;
    if (normal.is_stream()) {
      appearance = normal.resolve();
    } else if (normal.is_dict()) {
      if (auto state_name = annot.get("AS").as_name())
        appearance = normal.get(*state_name).resolve();
    }
    if (!appearance.is_stream()) continue;
    auto bbox = read_rect(appearance.get("BBox"));
    if (!bbox) continue;
    // The Rect is normalised: writers give its corners in any order.
    auto rect = read_rect(annot.get("Rect"));
    if (!rect) continue;
    const Rect box = transform_rect(*bbox, read_matrix(appearance.get("Matrix")));
    const double tw = box.x1 - box.x0;
    const double th = box.y1 - box.y0;
    // An appearance with no area would need an infinite scale: nothing sensible to draw.
    if (!(tw > 0) || !(th > 0) || !std::isfinite(tw) || !std::isfinite(th)) continue;
    // Box (10, 10)-(60, 30) into Rect (100, 200)-(200, 240) gives sx = 100/50 = 2, sy = 40/20 = 2
    // and offsets 80 and 180, so corner (10, 10) lands on (100, 200).
    const double sx = (rect->x1 - rect->x0) / tw;
    const double sy = (rect->y1 - rect->y0) / th;
    const Affine a{sx, 0, 0, sy, rect->x0 - sx * box.x0, rect->y0 - sy * box.y0};
    save();
    // Only the fitting matrix is added here; draw_form applies the appearance's own Matrix before
    // it, matching how `box` was computed.
    concat_matrix(a);
    root_transforms_.push_back(state().ctm);
    draw_form(appearance, page.resources);
    root_transforms_.pop_back();
    restore();
  }
}

}  // namespace tunsel::platform::pdf
