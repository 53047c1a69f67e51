/*
 * Follows the operators of PDF content and hands each stroked path, on the page or in a form it
 * draws, to a sink. PathInterpreter keeps the matrix, line width, open path and layer names of one
 * stream; FormWalker follows the same stream for its matrix and "Do" operations and recurses
 * through walk_form. PageWalker runs both over each batch and keeps their state between batches.
 * The shared DieLineWalk holds the budgets, the forms being drawn and the parsed forms, and
 * start_page must reset it before a page is walked.
 */
#include "tunsel-pdf/impose/sticker/stroked_paths.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "impose/sticker/die_line_pages.h"
#include "impose/sticker/save_stack.h"
#include "platform/pdf/error.h"
#include "platform/text/utf8.h"
#include "tunsel-pdf/content/content_tokenizer.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/impose/sticker/stroked_paths.h"

namespace tunsel::pdf::impose {

using platform::pdf::Object;
using platform::pdf::ObjectId;

namespace {

// The first `n` operands as numbers, or nothing when there are fewer or one is not a number.
bool numbers_of(const ContentOperationList& ops, std::size_t index, std::size_t n, double* out) {
  auto operands = ops.operands(index);
  // Surplus operands are ignored. On a false answer `out` may already hold some of the numbers, so
  // callers must not use it then.
  if (operands.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    auto v = ops.number(operands[i]);
    if (!v) return false;
    out[i] = *v;
  }
  return true;
}

Affine affine_of(const double* v) { return {v[0], v[1], v[2], v[3], v[4], v[5]}; }

// The path under construction and the state of one content stream.
class PathInterpreter {
 public:
  // The sink, the frame and the text behind `prefix` are only referred to and must outlive the
  // interpreter; the layer and form names are its own.
  PathInterpreter(const WalkFrame& frame, const Affine& matrix, std::string_view prefix,
                  std::vector<std::string> layers, std::vector<std::string> forms,
                  const PathSink& sink, PathOrigin origin)
      : sink_(sink),
        origin_(origin),
        frame_(frame),
        ctm_(matrix),
        prefix_(prefix),
        layers_(std::move(layers)),
        forms_(std::move(forms)) {}

  // Operation `local` of the batch `ops`, operation `index` of its content.
  void run(const ContentOperationList& ops, std::size_t local, std::size_t index);

 private:
  // Points are mapped when their operator runs, so a later "cm" does not move the part of the path
  // already built. The result is relative to the origin of the frame.
  Point map(double x, double y) const {
    const Point p = ctm_.apply({x, y});
    return {p.x - frame_.origin.x, p.y - frame_.origin.y};
  }
  // The first point replaces the old bounds, which is why discard need not reset them. Curves pass
  // their control points too, so the box encloses the curve but can be larger than it.
  void extend(Point p) {
    if (!started_) {
      bounds_ = {p.x, p.y, p.x, p.y};
      started_ = true;
      return;
    }
    bounds_.x0 = std::min(bounds_.x0, p.x);
    bounds_.y0 = std::min(bounds_.y0, p.y);
    bounds_.x1 = std::max(bounds_.x1, p.x);
    bounds_.y1 = std::max(bounds_.y1, p.y);
  }
  void add(PathSegmentKind kind, Point a, Point b = {}, Point c = {}) {
    segments_.push_back({kind, {a, b, c}});
  }
  void paint(std::size_t index);
  void discard() {
    segments_.clear();
    started_ = false;
    has_point_ = false;
  }
  void begin_marked(const ContentOperationList& ops, std::size_t index);

  const PathSink& sink_;
  PathOrigin origin_;
  const WalkFrame& frame_;
  Affine ctm_;
  // The PDF default, in force until a "w" operator.
  double line_width_ = 1;
  // "q" and "Q" cover the matrix and line width only: the open path is not part of the graphics
  // state and survives them.
  SaveStack<std::pair<Affine, double>> saved_;
  std::vector<PathSegment> segments_;
  Rect bounds_;
  bool started_ = false;
  bool has_point_ = false;
  Point current_;
  // The number of layer names at each open marked-content sequence, to which its "EMC" cuts the
  // list back.
  SaveStack<std::size_t> markers_;
  std::string_view prefix_;
  std::vector<std::string> layers_;
  std::vector<std::string> forms_;
};

void PathInterpreter::paint(std::size_t index) {
  // Both sides must be over 0.5 after mapping: a single horizontal line has height 0 and is
  // dropped, as is a box of 10 by 0.4. The discard at the end runs either way, so the next path
  // starts empty.
  if (started_ && bounds_.x1 - bounds_.x0 > 0.5 && bounds_.y1 - bounds_.y0 > 0.5 &&
      !segments_.empty()) {
    StrokedPath path;
    path.line_width = line_width_;
    path.segments = std::move(segments_);
    // For example "p3-o17" for operation 17 of page 3, or "p3-fFm0@12-o4" for operation 4 of a
    // form Fm0 drawn by operation 12.
    path.id = fmt::format("{}-o{}", prefix_, index);
    path.layer_names = layers_;
    path.form_names = forms_;
    path.bounds = bounds_;
    path.operation_index = index;
    path.page = frame_.page;
    path.box_width = frame_.box_width;
    path.box_height = frame_.box_height;
    sink_(std::move(path), origin_);
  }
  discard();
}

void PathInterpreter::begin_marked(const ContentOperationList& ops, std::size_t index) {
  // The marker is saved before the tag is looked at, because the "EMC" of any other tag must find
  // its own marker too. When none can be saved, no layer is added either, since nothing would
  // remove it.
  if (!markers_.save(layers_.size())) return;
  auto operands = ops.operands(index);
  if (operands.size() < 2 || ops.name(operands[0]) != "OC") return;
  const Operand& second = operands[1];
  // A name operand is taken as the layer name itself and is not looked up in the page's resources.
  if (auto name = ops.name(second)) {
    layers_.push_back(platform::text::valid_utf8(*name));
    return;
  }
  if (second.kind != OperandKind::Boxed) return;
  const ContentObject& object = ops.boxed(second);
  // With an inline dictionary only a string under "Name" gives a layer; other values add none,
  // though the marker stays.
  if (const ContentDict* dict = object.dict()) {
    if (const ContentObject* entry = find_entry(*dict, "Name")) {
      if (const auto* text = std::get_if<ContentString>(&entry->value)) {
        layers_.push_back(platform::text::valid_utf8(text->bytes));
      }
    }
  }
}

void PathInterpreter::run(const ContentOperationList& ops, std::size_t local, std::size_t index) {
  const std::string_view op = ops.op(local);
  if (op.empty()) return;
  double v[6];
  switch (op[0]) {
    case 'q':
      if (op == "q") saved_.save({ctm_, line_width_});
      return;
    case 'Q':
      if (op != "Q") return;
      // A "Q" with nothing saved leaves the state as it is.
      if (auto state = saved_.restore()) std::tie(ctm_, line_width_) = *state;
      return;
    default: break;
  }
  if (op == "cm") {
    // The new matrix applies before the current one. After a scale by 2, a shift by 5 takes x = 1
    // to 6 and then to 12, not to 7.
    if (numbers_of(ops, local, 6, v)) ctm_ = compose(affine_of(v), ctm_);
  } else if (op == "w") {
    // The width stays in the units of the operand: it is not scaled by the matrix, unlike the
    // points.
    if (numbers_of(ops, local, 1, v)) line_width_ = v[0] < 0 ? 0 : v[0];
  } else if (op == "m" || op == "l") {
    if (!numbers_of(ops, local, 2, v)) return;
    const Point p = map(v[0], v[1]);
    add(op == "m" ? PathSegmentKind::Move : PathSegmentKind::Line, p);
    extend(p);
    current_ = p;
    has_point_ = true;
  } else if (op == "c") {
    if (!numbers_of(ops, local, 6, v)) return;
    const Point p1 = map(v[0], v[1]), p2 = map(v[2], v[3]), p3 = map(v[4], v[5]);
    add(PathSegmentKind::Curve, p1, p2, p3);
    extend(p1);
    extend(p2);
    extend(p3);
    current_ = p3;
    has_point_ = true;
  } else if (op == "v") {
    // The current point serves as the first control point, so without one the operator cannot be
    // drawn and is skipped.
    if (!has_point_ || !numbers_of(ops, local, 4, v)) return;
    const Point p2 = map(v[0], v[1]), p3 = map(v[2], v[3]);
    add(PathSegmentKind::Curve, current_, p2, p3);
    extend(p2);
    extend(p3);
    current_ = p3;
  } else if (op == "y") {
    if (!numbers_of(ops, local, 4, v)) return;
    const Point p1 = map(v[0], v[1]), p3 = map(v[2], v[3]);
    // "y" gives no second control point; it coincides with the end point.
    add(PathSegmentKind::Curve, p1, p3, p3);
    extend(p1);
    extend(p3);
    current_ = p3;
    has_point_ = true;
  } else if (op == "h") {
    add(PathSegmentKind::Close, {});
  } else if (op == "re") {
    if (!numbers_of(ops, local, 4, v)) return;
    // All four corners are mapped singly, so a rotated or skewed matrix gives the true outline.
    // "10 20 30 40 re" runs (10,20), (40,20), (40,60), (10,60) before mapping.
    const Point corners[4] = {map(v[0], v[1]), map(v[0] + v[2], v[1]),
                              map(v[0] + v[2], v[1] + v[3]), map(v[0], v[1] + v[3])};
    add(PathSegmentKind::Move, corners[0]);
    for (int i = 1; i < 4; ++i) add(PathSegmentKind::Line, corners[i]);
    add(PathSegmentKind::Close, {});
    for (const Point& p : corners) extend(p);
    current_ = corners[0];
    has_point_ = true;
  } else if (op == "S" || op == "B" || op == "B*") {
    paint(index);
  } else if (op == "s" || op == "b" || op == "b*") {
    // These three close the path before they stroke it, so the closing edge has to be recorded
    // first.
    add(PathSegmentKind::Close, {});
    paint(index);
  } else if (op == "f" || op == "F" || op == "f*" || op == "n") {
    // Filling alone, or "n", paints no line, so the path is dropped. Clipping operators are not
    // handled, and the path waits for the painting operator that follows them.
    discard();
  } else if (op == "BMC") {
    // It names no layer, but its "EMC" still needs a marker to restore.
    markers_.save(layers_.size());
  } else if (op == "BDC") {
    begin_marked(ops, local);
  } else if (op == "EMC") {
    if (auto mark = markers_.restore(); mark && layers_.size() >= *mark) layers_.resize(*mark);
  }
}

}  // namespace

// A refusal is final until start_page: with 100 left, a charge of 150 fails and so does a later
// one of 10. Comparing before subtracting keeps the unsigned counter from wrapping.
bool DieLineWalk::charge_operations(std::size_t count) {
  if (exceeded_ || count > operations_left_) {
    exceeded_ = true;
    return false;
  }
  operations_left_ -= count;
  return true;
}

bool DieLineWalk::charge_form_drawing() {
  if (exceeded_ || drawings_left_ == 0) {
    exceeded_ = true;
    return false;
  }
  --drawings_left_;
  return true;
}

// False when the form is already being drawn further up, which stops a form that draws itself,
// directly or through others. Once left, it may be drawn again.
bool DieLineWalk::enter(ObjectId form) { return active_.insert(form).second; }
void DieLineWalk::leave(ObjectId form) { active_.erase(form); }

// The parsed forms and the decode budget are not reset: they belong to the whole walk, not to a
// page.
void DieLineWalk::start_page() {
  active_.clear();
  operations_left_ = limits::kMaxDieLineOperations;
  drawings_left_ = limits::kMaxDieLineFormDrawings;
  exceeded_ = false;
}

// A form that cannot be decoded or parsed is stored too, with no operations, so it is not tried
// again at its next drawing. FormWalker::draw holds on to the result while nested forms are added,
// so the container must keep references valid on insertion.
const WalkedForm& DieLineWalk::form(ObjectId id, const Object& stream) {
  auto found = forms_.find(id);
  if (found != forms_.end()) return found->second;
  WalkedForm form;
  if (auto content = form_content(stream, decode_budget_)) {
    if (auto ops = parse_content_operations(*content)) {
      form.operations = std::make_shared<const ContentOperationList>(std::move(*ops));
    }
  }
  if (form.operations) {
    if (auto resources = resolve_object(doc_, stream.get("Resources"))) {
      form.xobjects = resolve_object(doc_, resources->get("XObject"));
      form.resources = std::move(*resources);
    }
    const Object array = stream.get("Matrix");
    std::vector<Object> items;
    // At most six entries are read, however long the array is.
    for (std::size_t i = 0; i < std::min<std::size_t>(array.size(), 6); ++i) {
      items.push_back(array.at(i));
    }
    form.matrix = matrix_from_operands(items);
  }
  return forms_.emplace(id, std::move(form)).first->second;
}

std::string page_id_prefix(std::uint32_t page) { return fmt::format("p{}", page); }

// The operation index tells two drawings of the same form apart, as their paths would otherwise
// share ids.
std::string form_id_prefix(std::string_view prefix, std::string_view name, std::size_t index) {
  return fmt::format("{}-f{}@{}", prefix, name, index);
}

std::string form_name_text(std::string_view bytes) { return platform::text::valid_utf8(bytes); }

namespace {

// The form walk of one content stream: the matrix stack, and every form its "Do" operations
// draw, walked at once with their own content.
class FormWalker {
 public:
  // Resources, XObjects, frame, prefix and sink are held by reference or view, so the caller keeps
  // them alive for the whole run.
  FormWalker(DieLineWalk& walk, const Object& resources, const std::optional<Object>& xobjects,
             const WalkFrame& frame, const Affine& matrix, std::string_view prefix,
             std::uint32_t depth, const PathSink& sink)
      : walk_(walk),
        resources_(resources),
        xobjects_(xobjects),
        frame_(frame),
        ctm_(matrix),
        prefix_(prefix),
        depth_(depth),
        sink_(sink) {}

  // False when nothing can be drawn at this depth (too deep, or no XObjects at all).
  bool active() const { return depth_ <= 15 && xobjects_.has_value(); }
  void run(const ContentOperationList& ops, std::size_t local, std::size_t index);

 private:
  void draw(ObjectId id, std::string_view name, std::size_t index);

  DieLineWalk& walk_;
  const Object& resources_;
  const std::optional<Object>& xobjects_;
  const WalkFrame& frame_;
  Affine ctm_;
  SaveStack<Affine> saved_;
  std::string_view prefix_;
  std::uint32_t depth_;
  const PathSink& sink_;
};

// The form's own paths, then those of the forms it draws.
void walk_form(DieLineWalk& walk, const ContentOperationList& ops, const Object& resources,
               const std::optional<Object>& xobjects, const WalkFrame& frame, const Affine& matrix,
               std::string_view prefix, std::string_view name, std::uint32_t depth,
               const PathSink& sink) {
  // Charged twice over because the operations are gone through twice, once for paths and once for
  // nested forms.
  if (!walk.charge_operations(2 * ops.size())) return;
  // The layer list starts empty: layers open around the "Do" are not passed on, and the form list
  // holds only this form's name.
  PathInterpreter own(frame, matrix, prefix, {}, {std::string(name)}, sink, PathOrigin::Form);
  for (std::size_t i = 0; i < ops.size(); ++i) own.run(ops, i, i);
  FormWalker nested(walk, resources, xobjects, frame, matrix, prefix, depth, sink);
  if (!nested.active()) return;
  // A nested form can use up the shared budget, so it is checked before each operation.
  for (std::size_t i = 0; i < ops.size() && !walk.exceeded(); ++i) nested.run(ops, i, i);
}

// Keeps a matrix of its own, since this pass runs apart from the PathInterpreter and needs the
// matrix in force at each "Do".
void FormWalker::run(const ContentOperationList& ops, std::size_t local, std::size_t index) {
  const std::string_view op = ops.op(local);
  double v[6];
  if (op == "q") {
    saved_.save(ctm_);
  } else if (op == "Q") {
    if (auto state = saved_.restore()) ctm_ = *state;
  } else if (op == "cm") {
    if (numbers_of(ops, local, 6, v)) ctm_ = compose(affine_of(v), ctm_);
  } else if (op == "Do") {
    auto operands = ops.operands(local);
    if (operands.empty()) return;
    auto name = ops.name(operands[0]);
    if (!name) return;
    auto entry = dictionary_entry(*xobjects_, *name);
    // Only an indirect object has the id on which the cycle check and the form cache depend.
    if (!entry || !entry->is_reference()) return;
    draw(*entry->id(), *name, index);
  }
}

void FormWalker::draw(ObjectId id, std::string_view name, std::size_t index) {
  // A refused enter must return without the leave below, which would otherwise clear the mark of
  // the outer drawing still in progress. After a successful one, every path must reach it.
  if (!walk_.enter(id)) return;
  if (walk_.charge_form_drawing()) {
    const Object stream = walk_.document().reference(id);
    const WalkedForm* form = stream.is_stream() ? &walk_.form(id, stream) : nullptr;
    if (form && form->operations) {
      const std::string name_text = form_name_text(name);
      const std::string prefix = form_id_prefix(prefix_, name_text, index);
      // A form without resources uses those of the content that draws it. Resources and XObjects
      // switch together: a form with its own resources but no XObjects in them does not get the
      // outer ones.
      const bool own = form->resources.has_value();
      // The form's matrix applies before that of the "Do", and a missing one counts as identity.
      // Depth starts at 0 on the page and walkers are active up to 15, so a form at depth 16 still
      // gives its own paths but draws no others.
      walk_form(walk_, *form->operations, own ? *form->resources : resources_,
                own ? form->xobjects : xobjects_, frame_,
                compose(form->matrix.value_or(Affine{}), ctm_), prefix, name_text, depth_ + 1,
                sink_);
    }
  }
  walk_.leave(id);
}

std::optional<Object> xobjects_of(const DieLineWalk& walk, const Object& resources) {
  return resolve_object(walk.document(), resources.get("XObject"));
}

// The page's own interpretation and its form walk, side by side over the same operations.
class PageWalker {
 public:
  PageWalker(DieLineWalk& walk, const Object& resources, const WalkFrame& frame,
             const PathSink& sink)
      : prefix_(page_id_prefix(frame.page)),
        xobjects_(xobjects_of(walk, resources)),
        walk_(walk),
        page_(frame, Affine{}, prefix_, {}, {}, sink, PathOrigin::Page),
        forms_(walk, resources, xobjects_, frame, Affine{}, prefix_, 0, sink) {}

  // False once the walk's budget is used up.
  bool run(const ContentOperationList& ops, std::size_t first) {
    // Within a batch the page's own paths come first and then those of its forms, so over several
    // batches the sink receives the two kinds mixed. Adding `first` keeps operation indexes
    // counting through the whole page.
    if (!walk_.charge_operations(2 * ops.size())) return false;
    for (std::size_t i = 0; i < ops.size(); ++i) page_.run(ops, i, first + i);
    if (forms_.active()) {
      for (std::size_t i = 0; i < ops.size() && !walk_.exceeded(); ++i) {
        forms_.run(ops, i, first + i);
      }
    }
    return !walk_.exceeded();
  }

 private:
  // This and the next member must stay declared before page_ and forms_, which keep a view and a
  // reference to them and are initialised in declaration order. For the same reason a PageWalker
  // must not be copied or moved.
  std::string prefix_;
  std::optional<Object> xobjects_;
  DieLineWalk& walk_;
  PathInterpreter page_;
  FormWalker forms_;
};

std::string budget_message(std::uint32_t page) {
  return fmt::format("PDF page {}: die-line walk exceeds its budget", page);
}

// Operations of page content read at once: enough to make the per-batch work negligible, few
// enough that a page of millions of strokes stays small.
constexpr std::size_t kPageBatch = 4096;

}  // namespace

std::vector<StrokedPath> interpret_path_operators(const ContentOperationList& operations,
                                                  const WalkFrame& frame, const Affine& matrix,
                                                  std::string_view id_prefix,
                                                  std::vector<std::string> layer_names,
                                                  std::vector<std::string> form_names,
                                                  DieLineWalk* walk) {
  std::vector<StrokedPath> out;
  // The empty result is the same as for content without strokes; the walk's exceeded state tells
  // them apart.
  if (walk && !walk->charge_operations(operations.size())) return out;
  const PathSink sink = [&](StrokedPath&& path, PathOrigin) { out.push_back(std::move(path)); };
  PathInterpreter interpreter(frame, matrix, id_prefix, std::move(layer_names),
                              std::move(form_names), sink, PathOrigin::Page);
  for (std::size_t i = 0; i < operations.size(); ++i) interpreter.run(operations, i, i);
  return out;
}

// Gives only the paths of forms drawn by these operations, not those the operations build
// themselves. One pass, so they are charged once. When the budget runs out midway, the paths found
// so far are returned and the caller has to ask the walk.
std::vector<StrokedPath> collect_stroked_paths(DieLineWalk& walk,
                                               const ContentOperationList& operations,
                                               const Object& resources, const WalkFrame& frame,
                                               const Affine& matrix, std::string_view id_prefix,
                                               std::uint32_t depth) {
  std::vector<StrokedPath> out;
  const PathSink sink = [&](StrokedPath&& path, PathOrigin) { out.push_back(std::move(path)); };
  const std::optional<Object> xobjects = xobjects_of(walk, resources);
  FormWalker forms(walk, resources, xobjects, frame, matrix, id_prefix, depth, sink);
  if (!forms.active() || !walk.charge_operations(operations.size())) return out;
  for (std::size_t i = 0; i < operations.size() && !walk.exceeded(); ++i) {
    forms.run(operations, i, i);
  }
  return out;
}

std::expected<std::vector<StrokedPath>, std::string> walk_page_paths(
    DieLineWalk& walk, const ContentOperationList& operations, const Object& resources,
    const WalkFrame& frame) {
  walk.start_page();
  std::vector<StrokedPath> page, forms;
  // Sorted by origin so that the result lists all page paths before all form paths.
  const PathSink sink = [&](StrokedPath&& path, PathOrigin origin) {
    (origin == PathOrigin::Page ? page : forms).push_back(std::move(path));
  };
  PageWalker walker(walk, resources, frame, sink);
  if (!walker.run(operations, 0)) return std::unexpected(budget_message(frame.page));
  std::move(forms.begin(), forms.end(), std::back_inserter(page));
  return page;
}

namespace {

// The page walk over the batches of its content, whole bytes or pieces.
template <typename Content>
std::expected<void, std::string> walk_batches(DieLineWalk& walk, const Content& content,
                                              const Object& resources, const WalkFrame& frame,
                                              const PathSink& sink) {
  // The budget must be fresh before the first batch is charged.
  walk.start_page();
  PageWalker walker(walk, resources, frame, sink);
  auto read = parse_content_in_batches(
      content, kPageBatch,
      [&](const ContentOperationList& ops, std::size_t first) { return walker.run(ops, first); });
  if (!read) return std::unexpected(read.error().message);
  // Checked apart from the read error, because running out of budget is noted in the walk. By then
  // the sink may have received paths of this page, so a caller that gets an error must not take
  // them as complete.
  if (walk.exceeded()) return std::unexpected(budget_message(frame.page));
  return {};
}

}  // namespace

// Paths reach the sink while the content is being read, so a page need not be held as one list of
// operations. The overload below does the same for content in pieces.
std::expected<void, std::string> walk_page_content(DieLineWalk& walk, std::string_view content,
                                                   const Object& resources, const WalkFrame& frame,
                                                   const PathSink& sink) {
  return walk_batches(walk, content, resources, frame, sink);
}

std::expected<void, std::string> walk_page_content(DieLineWalk& walk, const ContentPieces& content,
                                                   const Object& resources, const WalkFrame& frame,
                                                   const PathSink& sink) {
  return walk_batches(walk, content, resources, frame, sink);
}

}  // namespace tunsel::pdf::impose
