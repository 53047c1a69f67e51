// One content operation at a time: the operands of an operation that the caller split from
// the content itself, turned into the calls the stream parser would make.
#include <algorithm>
#include <array>

#include "platform/pdf/interpreter.h"
#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf {
namespace {

using Kind = OperandView::Kind;
using Paint = Interpreter::Paint;
using Device = ColorSpaceRef::Device;

// Missing operands and operands of another kind read as 0, as the stream parser reads them.
class Operands {
 public:
  explicit Operands(std::span<const OperandView> list) : list_(list) {}
  std::size_t size() const { return list_.size(); }
  // The i-th of the last `count` operands.
  float number(std::size_t i, std::size_t count) const {
    // Example: `10 20 re` asks for 4 numbers and gets 2, so `missing` is 2. Positions 0 and 1 read
    // as 0, position 2 reads 10 and position 3 reads 20: what was given always fills the last
    // places.
    if (list_.size() < count) {
      // Too few: the parser's stack has zeros below what was given.
      const std::size_t missing = count - list_.size();
      if (i < missing) return 0;
      return value(list_[i - missing]);
    }
    // With too many operands the surplus at the front is ignored. For `1 2 3 4 5 m`, `count` is 2
    // and position 0 is index 5 - 2 + 0 = 3, so the point is (4, 5).
    return value(list_[list_.size() - count + i]);
  }
  // Looks at the last operand alone: if that is a name or a string the result is 0, even when a
  // number stands before it.
  float last_number() const { return list_.empty() ? 0 : value(list_.back()); }
  // Counted from the front, unlike number(). An operand that is absent or no name gives an empty
  // view, which callers pass on as the name.
  std::string_view name(std::size_t i) const {
    if (i >= list_.size() || list_[i].kind != Kind::Name) return {};
    return list_[i].bytes;
  }
  // The pointer leads into the caller's list and is good only as long as that list. The index is
  // unsigned, so the loop tests before it decrements and ends cleanly on an empty list.
  const OperandView* last_of(Kind kind) const {
    for (std::size_t i = list_.size(); i-- > 0;) {
      if (list_[i].kind == kind) return &list_[i];
    }
    return nullptr;
  }
  const OperandView* first() const { return list_.empty() ? nullptr : &list_.front(); }

 private:
  static float value(const OperandView& v) {
    return v.kind == Kind::Number ? static_cast<float>(v.number) : 0.0f;
  }
  // Borrowed, not copied: the caller's operands have to outlive this object.
  std::span<const OperandView> list_;
};

// The leading numbers of a colour operation (before a pattern name), at most the paint limit.
int color_numbers(std::span<const OperandView> list, std::array<float, 32>& out) {
  int n = 0;
  for (const OperandView& v : list) {
    // Other kinds are skipped without leaving a gap, where Operands::number would read them as 0:
    // `0.1 /X 0.2` gives the two components 0.1 and 0.2.
    if (v.kind != Kind::Number) continue;
    // Both bounds matter: the array's size keeps the write below in range whatever the paint limit
    // is set to. Numbers past the bound are ignored and the first ones kept.
    if (n >= static_cast<int>(std::min<std::size_t>(out.size(), limits::kMaxPaintComponents)))
      break;
    out[static_cast<std::size_t>(n++)] = static_cast<float>(v.number);
  }
  return n;
}

// A missing string becomes an empty one, so a show operator without its operand still runs, with
// length 0.
std::string_view text_bytes(const OperandView* v) {
  return v != nullptr && v->kind == Kind::String ? v->bytes : std::string_view();
}

// Character codes are 0 to 255. Plain char may be signed, which would turn codes above 127
// negative.
const unsigned char* as_codes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

void Interpreter::run_operation(std::string_view op, std::span<const OperandView> operands,
                                const Object& resources) {
  // The caller's resources take the top place of the stack, which name lookups use. A change
  // replaces that entry instead of pushing another, so the stack does not grow with the number of
  // operations.
  if (resource_stack_.empty()) {
    resource_stack_.push_back(resources);
  } else if (resource_stack_.back().raw() != resources.raw()) {
    resource_stack_.back() = resources;
  }
  // Counted before the operator is recognised, so unknown ones count too.
  count_operation();
  const Operands args(operands);
  const auto n = [&](std::size_t i, std::size_t count) { return args.number(i, count); };
  const auto is = [&](std::string_view name) { return op == name; };

  // Path construction and painting first: they are most of every page.
  if (is("m")) return move_to(n(0, 2), n(1, 2));
  if (is("l")) return line_to(n(0, 2), n(1, 2));
  if (is("c")) return curve_to(n(0, 6), n(1, 6), n(2, 6), n(3, 6), n(4, 6), n(5, 6));
  if (is("v")) return curve_to_v(n(0, 4), n(1, 4), n(2, 4), n(3, 4));
  if (is("y")) return curve_to_y(n(0, 4), n(1, 4), n(2, 4), n(3, 4));
  if (is("h")) return close_path();
  if (is("re")) return rectangle(n(0, 4), n(1, 4), n(2, 4), n(3, 4));
  if (is("S")) return paint_path(Paint::Stroke, FillRule::NonZero, false);
  // The last argument of paint_path is true for the operators that close the path before painting:
  // s, b and b*.
  if (is("s")) return paint_path(Paint::Stroke, FillRule::NonZero, true);
  if (is("f") || is("F")) return paint_path(Paint::Fill, FillRule::NonZero, false);
  if (is("f*")) return paint_path(Paint::Fill, FillRule::EvenOdd, false);
  if (is("B")) return paint_path(Paint::FillStroke, FillRule::NonZero, false);
  if (is("B*")) return paint_path(Paint::FillStroke, FillRule::EvenOdd, false);
  if (is("b")) return paint_path(Paint::FillStroke, FillRule::NonZero, true);
  if (is("b*")) return paint_path(Paint::FillStroke, FillRule::EvenOdd, true);
  // Paints nothing but still ends the path; in PDF this is how a path marked by W or W* becomes a
  // clip without being drawn.
  if (is("n")) return paint_path(Paint::None, FillRule::NonZero, false);
  if (is("W")) return clip_path(FillRule::NonZero);
  if (is("W*")) return clip_path(FillRule::EvenOdd);

  if (is("q")) return save();
  if (is("Q")) return restore();
  if (is("cm")) return concat_matrix(Affine{n(0, 6), n(1, 6), n(2, 6), n(3, 6), n(4, 6), n(5, 6)});
  if (is("w")) return set_line_width(args.last_number());
  // The cast drops the fraction, so 1.9 becomes 1.
  if (is("J")) return set_line_cap(static_cast<int>(args.last_number()));
  if (is("j")) return set_line_join(static_cast<int>(args.last_number()));
  if (is("M")) return set_miter_limit(args.last_number());
  if (is("i")) return set_flatness(args.last_number());
  if (is("d")) {
    std::vector<float> dash;
    // Without an array the dash stays empty, which in PDF means a solid line.
    if (const OperandView* array = args.last_of(Kind::Array)) {
      const std::size_t count = std::min(array->elements.size(), limits::kMaxDashEntries);
      for (std::size_t i = 0; i < count; ++i) {
        const OperandView& e = array->elements[i];
        // An entry that is no number keeps its place as 0, so the alternation of dashes and gaps
        // after it does not shift.
        dash.push_back(e.kind == Kind::Number ? static_cast<float>(e.number) : 0.0f);
      }
    }
    // The phase is the last operand only if that is a number: `[3 2] 1 d` has phase 1, while `[3
    // 2] d` ends in the array and has phase 0.
    const OperandView* phase = operands.empty() ? nullptr : &operands.back();
    return set_dash(std::move(dash), phase && phase->kind == Kind::Number
                                         ? static_cast<float>(phase->number)
                                         : 0.0f);
  }
  if (is("ri")) return set_rendering_intent(args.name(0));
  if (is("gs")) return apply_ext_gstate(resources.get("ExtGState").get(args.name(0)));

  if (is("BT")) return begin_text();
  if (is("ET")) return end_text();
  if (is("Tc")) return set_char_space(args.last_number());
  if (is("Tw")) return set_word_space(args.last_number());
  if (is("Tz")) return set_text_scale(args.last_number());
  if (is("TL")) return set_leading(args.last_number());
  if (is("Ts")) return set_text_rise(args.last_number());
  if (is("Tr")) return set_render_mode(static_cast<int>(args.last_number()));
  if (is("Tf")) return select_font(args.name(0), args.last_number());
  if (is("Td")) return move_text(n(0, 2), n(1, 2));
  if (is("TD")) return move_text_set_leading(n(0, 2), n(1, 2));
  if (is("Tm"))
    return set_text_matrix(Affine{n(0, 6), n(1, 6), n(2, 6), n(3, 6), n(4, 6), n(5, 6)});
  if (is("T*")) return next_line();
  if (is("Tj") || is("'")) {
    const std::string_view s = text_bytes(args.last_of(Kind::String));
    if (is("'")) return show_next_line(as_codes(s), s.size());
    return show_string(as_codes(s), s.size());
  }
  if (is("\"")) {
    const std::string_view s = text_bytes(args.last_of(Kind::String));
    // Word spacing, character spacing and string are the three places. In `2 1 (ab) "` the numbers
    // are 2 and 1, and place 2 is the string itself, fetched above by kind.
    return show_spaced_next_line(n(0, 3), n(1, 3), as_codes(s), s.size());
  }
  if (is("TJ")) {
    const OperandView* array = args.last_of(Kind::Array);
    // The batch is flushed even when there is nothing to show, as at the end of the normal path.
    if (array == nullptr) return flush_text_batch();
    const std::size_t count = std::min(array->elements.size(), limits::kMaxTextArrayElements);
    const TextState& text = state().text;
    for (std::size_t i = 0; i < count; ++i) {
      const OperandView& e = array->elements[i];
      if (e.kind == Kind::String) {
        show_codes(as_codes(e.bytes), e.bytes.size());
      } else if (e.kind == Kind::Number) {
        // Numbers are thousandths of the font size and are subtracted: -250 at size 12 gives d =
        // 3, a move forward, and 500 at size 10 gives -5, a move back. Vertical fonts move along y
        // and leave out the horizontal scale.
        const double d = -e.number * 0.001 * text.size;
        if (text.font && text.font->vertical())
          text_matrix_ = compose(translation(0, d), text_matrix_);
        else
          text_matrix_ = compose(translation(d * text.scale, 0), text_matrix_);
      }
    }
    return flush_text_batch();
  }

  // Stroking colour operators are the ones in capitals (CS, SC, SCN, G, RG, K). The value means
  // nothing for the other operators below, which do not use it.
  const bool stroke = !op.empty() && op[0] >= 'A' && op[0] <= 'Z';
  if (is("CS") || is("cs")) return set_color_space(stroke, args.name(0));
  if (is("SC") || is("sc") || is("SCN") || is("scn")) {
    std::array<float, 32> components{};
    // A name at the end selects a pattern, and the numbers before it are its underlying colour:
    // `0.2 0.4 /P1 scn` sets pattern P1 with 2 components.
    const int count = color_numbers(operands, components);
    if (!operands.empty() && operands.back().kind == Kind::Name)
      return set_pattern(stroke, operands.back().bytes, components.data(), count);
    return set_color(stroke, components.data(), count);
  }
  if (is("G") || is("g")) {
    const float v[1] = {n(0, 1)};
    return set_device_color(stroke, Device::Gray, v, 1);
  }
  if (is("RG") || is("rg")) {
    const float v[3] = {n(0, 3), n(1, 3), n(2, 3)};
    return set_device_color(stroke, Device::Rgb, v, 3);
  }
  if (is("K") || is("k")) {
    // Missing components are zeros at the front: `0.5 k` is read as 0 0 0 0.5.
    const float v[4] = {n(0, 4), n(1, 4), n(2, 4), n(3, 4)};
    return set_device_color(stroke, Device::Cmyk, v, 4);
  }
  if (is("sh")) return paint_shading(args.name(0));
  // Only the tag is passed on; a BDC's property operand is not, so both start with an empty
  // Object.
  if (is("BMC") || is("BDC")) return begin_marked_content(args.name(0), Object());
  if (is("EMC")) return end_marked_content();
  // Do, inline images, d0, d1, compatibility sections and unknown operators draw nothing here.
}

std::unique_ptr<Interpreter> Interpreter::child(ContentDevice& device, const Affine& ctm,
                                                bool inherit) const {
  // Without a clip to take bounds from, the child gets a unit square.
  const Rect bounds = clip_bounds_.empty() ? Rect{0, 0, 1, 1} : clip_bounds_.back();
  auto nested = std::make_unique<Interpreter>(document_, device, ctm, bounds, settings_);
  if (inherit) {
    GraphicsState& gs = nested->mutable_state();
    // Copies the whole graphics state, the parent's matrix included, so the child's own matrix has
    // to be set after it. The text clip being gathered belongs to the parent's text object and is
    // not carried over.
    gs = state();
    gs.ctm = ctm;
    gs.text.pending_clip.clear();
  }
  // Set whether or not the state is inherited, so that depth keeps adding up through every level
  // of nesting.
  nested->form_depth_ = form_depth_ + 1;
  return nested;
}

}  // namespace tunsel::platform::pdf
