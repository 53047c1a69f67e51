#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "impose/sticker/die_line_pages.h"
#include "platform/json/writer.h"
#include "platform/pdf/error.h"
#include "tunsel-pdf/content/content_tokenizer.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/impose/sticker/die_lines.h"

namespace tunsel::pdf::impose {

using platform::pdf::Object;
using platform::pdf::ObjectId;

namespace {

// The first `n` operands as numbers, or nothing when there are fewer or one is not a number.
bool numbers_of(const ContentOperationList& ops, std::size_t index, std::size_t n, double* out) {
  auto operands = ops.operands(index);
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
  PathInterpreter(const WalkFrame& frame, const Affine& matrix, std::string_view prefix,
                  std::vector<std::string> layers, std::vector<std::string> forms,
                  std::vector<StrokedPath>& out)
      : out_(out),
        frame_(frame),
        ctm_(matrix),
        prefix_(prefix),
        layers_(std::move(layers)),
        forms_(std::move(forms)) {}

  void run(const ContentOperationList& ops, std::size_t index);

 private:
  Point map(double x, double y) const {
    const Point p = ctm_.apply({x, y});
    return {p.x - frame_.origin.x, p.y - frame_.origin.y};
  }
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

  std::vector<StrokedPath>& out_;
  const WalkFrame& frame_;
  Affine ctm_;
  double line_width_ = 1;
  std::vector<std::pair<Affine, double>> saved_;
  std::vector<PathSegment> segments_;
  Rect bounds_;
  bool started_ = false;
  bool has_point_ = false;
  Point current_;
  std::vector<std::size_t> markers_;
  std::string_view prefix_;
  std::vector<std::string> layers_;
  std::vector<std::string> forms_;
};

void PathInterpreter::paint(std::size_t index) {
  if (started_ && bounds_.x1 - bounds_.x0 > 0.5 && bounds_.y1 - bounds_.y0 > 0.5 &&
      !segments_.empty()) {
    StrokedPath path;
    path.line_width = line_width_;
    path.segments = std::move(segments_);
    path.id = fmt::format("{}-o{}", prefix_, index);
    path.layer_names = layers_;
    path.form_names = forms_;
    path.bounds = bounds_;
    path.operation_index = index;
    path.page = frame_.page;
    path.box_width = frame_.box_width;
    path.box_height = frame_.box_height;
    out_.push_back(std::move(path));
  }
  discard();
}

void PathInterpreter::begin_marked(const ContentOperationList& ops, std::size_t index) {
  markers_.push_back(layers_.size());
  auto operands = ops.operands(index);
  if (operands.size() < 2 || ops.name(operands[0]) != "OC") return;
  const Operand& second = operands[1];
  if (auto name = ops.name(second)) {
    layers_.push_back(platform::json::valid_utf8(*name));
    return;
  }
  if (second.kind != OperandKind::Boxed) return;
  const ContentObject& object = ops.boxed(second);
  if (const ContentDict* dict = object.dict()) {
    if (const ContentObject* entry = find_entry(*dict, "Name")) {
      if (const auto* text = std::get_if<ContentString>(&entry->value)) {
        layers_.push_back(platform::json::valid_utf8(text->bytes));
      }
    }
  }
}

void PathInterpreter::run(const ContentOperationList& ops, std::size_t index) {
  const std::string_view op = ops.op(index);
  if (op.empty()) return;
  double v[6];
  switch (op[0]) {
    case 'q':
      if (op == "q") saved_.emplace_back(ctm_, line_width_);
      return;
    case 'Q':
      if (op == "Q" && !saved_.empty()) {
        std::tie(ctm_, line_width_) = saved_.back();
        saved_.pop_back();
      }
      return;
    default: break;
  }
  if (op == "cm") {
    if (numbers_of(ops, index, 6, v)) ctm_ = compose(affine_of(v), ctm_);
  } else if (op == "w") {
    if (numbers_of(ops, index, 1, v)) line_width_ = v[0] < 0 ? 0 : v[0];
  } else if (op == "m" || op == "l") {
    if (!numbers_of(ops, index, 2, v)) return;
    const Point p = map(v[0], v[1]);
    add(op == "m" ? PathSegmentKind::Move : PathSegmentKind::Line, p);
    extend(p);
    current_ = p;
    has_point_ = true;
  } else if (op == "c") {
    if (!numbers_of(ops, index, 6, v)) return;
    const Point p1 = map(v[0], v[1]), p2 = map(v[2], v[3]), p3 = map(v[4], v[5]);
    add(PathSegmentKind::Curve, p1, p2, p3);
    extend(p1);
    extend(p2);
    extend(p3);
    current_ = p3;
    has_point_ = true;
  } else if (op == "v") {
    if (!has_point_ || !numbers_of(ops, index, 4, v)) return;
    const Point p2 = map(v[0], v[1]), p3 = map(v[2], v[3]);
    add(PathSegmentKind::Curve, current_, p2, p3);
    extend(p2);
    extend(p3);
    current_ = p3;
  } else if (op == "y") {
    if (!numbers_of(ops, index, 4, v)) return;
    const Point p1 = map(v[0], v[1]), p3 = map(v[2], v[3]);
    add(PathSegmentKind::Curve, p1, p3, p3);
    extend(p1);
    extend(p3);
    current_ = p3;
    has_point_ = true;
  } else if (op == "h") {
    add(PathSegmentKind::Close, {});
  } else if (op == "re") {
    if (!numbers_of(ops, index, 4, v)) return;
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
    add(PathSegmentKind::Close, {});
    paint(index);
  } else if (op == "f" || op == "F" || op == "f*" || op == "n") {
    discard();
  } else if (op == "BMC") {
    markers_.push_back(layers_.size());
  } else if (op == "BDC") {
    begin_marked(ops, index);
  } else if (op == "EMC") {
    if (markers_.empty()) return;
    const std::size_t mark = markers_.back();
    markers_.pop_back();
    if (layers_.size() >= mark) layers_.resize(mark);
  }
}

}  // namespace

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

bool DieLineWalk::enter(ObjectId form) { return active_.insert(form).second; }
void DieLineWalk::leave(ObjectId form) { active_.erase(form); }

void DieLineWalk::start_page() {
  active_.clear();
  operations_left_ = limits::kMaxDieLineOperations;
  drawings_left_ = limits::kMaxDieLineFormDrawings;
  exceeded_ = false;
}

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
    for (std::size_t i = 0; i < std::min<std::size_t>(array.size(), 6); ++i) {
      items.push_back(array.at(i));
    }
    if (auto m = matrix_from_operands(items))
      form.matrix = Affine{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]};
  }
  return forms_.emplace(id, std::move(form)).first->second;
}

std::string page_id_prefix(std::uint32_t page) { return fmt::format("p{}", page); }

std::string form_id_prefix(std::string_view prefix, std::string_view name, std::size_t index) {
  return fmt::format("{}-f{}@{}", prefix, name, index);
}

std::string form_name_text(std::string_view bytes) { return platform::json::valid_utf8(bytes); }

namespace {

void interpret_into(const ContentOperationList& operations, const WalkFrame& frame,
                    const Affine& matrix, std::string_view id_prefix,
                    std::vector<std::string> layer_names, std::vector<std::string> form_names,
                    DieLineWalk* walk, std::vector<StrokedPath>& out) {
  if (walk && !walk->charge_operations(operations.size())) return;
  PathInterpreter interpreter(frame, matrix, id_prefix, std::move(layer_names),
                              std::move(form_names), out);
  for (std::size_t i = 0; i < operations.size(); ++i) interpreter.run(operations, i);
}

// Appends to one list through the whole recursion: moving each level's paths up into the
// level above would copy a deep walk's paths once per level.
void collect_into(DieLineWalk& walk, const ContentOperationList& operations,
                  const Object& resources, const std::optional<Object>& xobjects,
                  const WalkFrame& frame, const Affine& matrix, std::string_view id_prefix,
                  std::uint32_t depth, std::vector<StrokedPath>& out) {
  if (depth > 15 || walk.exceeded() || !xobjects) return;
  if (!walk.charge_operations(operations.size())) return;
  Affine ctm = matrix;
  std::vector<Affine> saved;
  double v[6];
  for (std::size_t k = 0; k < operations.size() && !walk.exceeded(); ++k) {
    const std::string_view op = operations.op(k);
    if (op == "q") {
      saved.push_back(ctm);
    } else if (op == "Q") {
      if (!saved.empty()) {
        ctm = saved.back();
        saved.pop_back();
      }
    } else if (op == "cm") {
      if (numbers_of(operations, k, 6, v)) ctm = compose(affine_of(v), ctm);
    } else if (op == "Do") {
      auto operands = operations.operands(k);
      if (operands.empty()) continue;
      auto name = operations.name(operands[0]);
      if (!name) continue;
      auto entry = dictionary_entry(*xobjects, *name);
      if (!entry || !entry->is_reference()) continue;
      const ObjectId id = *entry->id();
      if (!walk.enter(id)) continue;
      if (!walk.charge_form_drawing()) break;
      const Object stream = walk.document().reference(id);
      const WalkedForm* form = stream.is_stream() ? &walk.form(id, stream) : nullptr;
      if (form && form->operations) {
        const Affine form_matrix = compose(form->matrix.value_or(Affine{}), ctm);
        const std::string name_text = form_name_text(*name);
        const std::string prefix = form_id_prefix(id_prefix, name_text, k);
        interpret_into(*form->operations, frame, form_matrix, prefix, {}, {name_text}, &walk, out);
        const bool own = form->resources.has_value();
        collect_into(walk, *form->operations, own ? *form->resources : resources,
                     own ? form->xobjects : xobjects, frame, form_matrix, prefix, depth + 1, out);
      }
      walk.leave(id);
    }
  }
}

}  // namespace

std::vector<StrokedPath> interpret_path_operators(const ContentOperationList& operations,
                                                  const WalkFrame& frame, const Affine& matrix,
                                                  std::string_view id_prefix,
                                                  std::vector<std::string> layer_names,
                                                  std::vector<std::string> form_names,
                                                  DieLineWalk* walk) {
  std::vector<StrokedPath> out;
  interpret_into(operations, frame, matrix, id_prefix, std::move(layer_names),
                 std::move(form_names), walk, out);
  return out;
}

std::vector<StrokedPath> collect_stroked_paths(DieLineWalk& walk,
                                               const ContentOperationList& operations,
                                               const Object& resources, const WalkFrame& frame,
                                               const Affine& matrix, std::string_view id_prefix,
                                               std::uint32_t depth) {
  std::vector<StrokedPath> out;
  collect_into(walk, operations, resources,
               resolve_object(walk.document(), resources.get("XObject")), frame, matrix, id_prefix,
               depth, out);
  return out;
}

std::expected<std::vector<StrokedPath>, std::string> walk_page_paths(
    DieLineWalk& walk, const ContentOperationList& operations, const Object& resources,
    const WalkFrame& frame) {
  walk.start_page();
  const std::string prefix = page_id_prefix(frame.page);
  std::vector<StrokedPath> paths;
  interpret_into(operations, frame, Affine{}, prefix, {}, {}, &walk, paths);
  collect_into(walk, operations, resources,
               resolve_object(walk.document(), resources.get("XObject")), frame, Affine{}, prefix,
               0, paths);
  if (walk.exceeded()) {
    return std::unexpected(
        fmt::format("PDF page {}: die-line walk exceeds its budget", frame.page));
  }
  return paths;
}

}  // namespace tunsel::pdf::impose
