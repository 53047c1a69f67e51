// The stroked vector paths of PDF content, with ids that stay the same from one reading of a
// file to the next: the common engine of the die-line finder, the stroked length and the
// die-line removal.
//
// Ids name a painting operation by its place in the content that holds it: "p3-o42" is
// operation 42 (from 0) of page 3's content, and a form drawn by operation k of a content with
// prefix P has the prefix "P-f{name}@k" ("p1-fFm0@12-o5"). Every reader tokenizes content the
// same way, so all agree on the indexes. Lengths in points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/geometry/geometry.h"
#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/content/content_operation_list.h"
#include "tunsel-pdf/content/content_tokenizer.h"
#include "tunsel-pdf/edit/decoded_stream.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf::impose {

inline constexpr double kMmPerPoint = 0.35277777777777775;

enum class PathSegmentKind : std::uint8_t { Move, Line, Curve, Close };

// A move or line holds its end point in `p[0]`; a curve its two control points and its end
// point; a close nothing.
struct PathSegment {
  PathSegmentKind kind = PathSegmentKind::Move;
  Point p[3];
  friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

// One stroked path as painted: coordinates relative to the walk's origin, the line width in the
// units of the content that set it (no matrix applied).
struct StrokedPath {
  double line_width = 1;
  std::vector<PathSegment> segments;
  std::string id;
  std::vector<std::string> layer_names;  // outermost first
  std::vector<std::string> form_names;   // the form holding the path; empty on page content
  Rect bounds;                           // of every point added to the path
  std::size_t operation_index = 0;       // of the painting operation in its own content
  std::uint32_t page = 0;
  double box_width = 0;
  double box_height = 0;
};

// Where one walk reads: the page number, the origin subtracted from every point and the box
// size stored into every path.
struct WalkFrame {
  std::uint32_t page = 1;
  Point origin;
  double box_width = 0;
  double box_height = 0;
};

// A form's content as read once per walk: its operations (none when it cannot be read) and its
// own Resources dictionary with the XObjects in it, when it has one.
struct WalkedForm {
  std::shared_ptr<const ContentOperationList> operations;
  std::optional<platform::pdf::Object> resources;
  std::optional<platform::pdf::Object> xobjects;
  std::optional<Affine> matrix;
};

// What the walk of one page shares: the document, the forms being walked on the current path
// from the page (a form that draws itself stops there), the forms read so far, and the work left.
// Forms that draw each other many times multiply the walk level by level, so form drawings and
// interpreted operations are counted, and past either count the walk stops with `exceeded`.
class DieLineWalk {
 public:
  explicit DieLineWalk(const platform::pdf::EditDocument& doc) : doc_(doc) {}

  const platform::pdf::EditDocument& document() const { return doc_; }
  bool exceeded() const { return exceeded_; }
  // Takes `count` operations from the budget; false (and exceeded) once it is used up.
  bool charge_operations(std::size_t count);
  // Takes one form drawing; false (and exceeded) once they are used up.
  bool charge_form_drawing();
  // Adds the form to the active set; false when it is already being walked.
  bool enter(platform::pdf::ObjectId form);
  void leave(platform::pdf::ObjectId form);
  // The form's content, decoded and tokenized on its first drawing.
  const WalkedForm& form(platform::pdf::ObjectId id, const platform::pdf::Object& stream);
  // Resets the counts for the next page (the forms read stay).
  void start_page();
  // What the walk may still decode, over all its pages.
  DecodeBudget& decode_budget() { return decode_budget_; }

 private:
  struct IdHash {
    std::size_t operator()(platform::pdf::ObjectId id) const {
      return (static_cast<std::size_t>(id.number) << 16) ^ id.generation;
    }
  };
  const platform::pdf::EditDocument& doc_;
  std::unordered_set<platform::pdf::ObjectId, IdHash> active_;
  std::unordered_map<platform::pdf::ObjectId, WalkedForm, IdHash> forms_;
  DecodeBudget decode_budget_;
  std::uint64_t operations_left_ = limits::kMaxDieLineOperations;
  std::uint64_t drawings_left_ = limits::kMaxDieLineFormDrawings;
  bool exceeded_ = false;
};

// The page prefix "p{n}", and the prefix of a form named `name` drawn by operation `index`.
std::string page_id_prefix(std::uint32_t page);
std::string form_id_prefix(std::string_view prefix, std::string_view name, std::size_t index);
// The form's resource name as ids and rewritten names spell it: UTF-8, invalid bytes replaced.
std::string form_name_text(std::string_view bytes);

// The stroked paths of one operation list in painting order. Malformed operations are skipped;
// nothing fails. With a walk, the operations are charged to its budget.
std::vector<StrokedPath> interpret_path_operators(const ContentOperationList& operations,
                                                  const WalkFrame& frame, const Affine& matrix,
                                                  std::string_view id_prefix,
                                                  std::vector<std::string> layer_names,
                                                  std::vector<std::string> form_names,
                                                  DieLineWalk* walk = nullptr);

// The stroked paths of every form the operations draw, directly or through other forms (not
// those of the operations themselves), forms nested at most 16 levels below the page. A form
// that cannot be read contributes nothing.
std::vector<StrokedPath> collect_stroked_paths(DieLineWalk& walk,
                                               const ContentOperationList& operations,
                                               const platform::pdf::Object& resources,
                                               const WalkFrame& frame, const Affine& matrix,
                                               std::string_view id_prefix, std::uint32_t depth);

// Where a path of a page walk was painted: by the page's own content or inside a form.
enum class PathOrigin : std::uint8_t { Page, Form };
using PathSink = std::function<void(StrokedPath&&, PathOrigin)>;

// The page's own paths, then those of its forms; "PDF page {n}: die-line walk exceeds its
// budget" once the walk's budget is used up.
std::expected<std::vector<StrokedPath>, std::string> walk_page_paths(
    DieLineWalk& walk, const ContentOperationList& operations,
    const platform::pdf::Object& resources, const WalkFrame& frame);

// The same walk over the page's content bytes, read in batches of operations, each path handed
// to `sink` as it is painted: a page of millions of strokes is walked in the memory of one
// batch. Page paths and form paths arrive interleaved, in the order of the operations that
// paint or draw them; "the page's own paths, then its forms'" is each origin in arrival
// order. Errors: the tokenizer's message, or the walk's budget as above.
std::expected<void, std::string> walk_page_content(DieLineWalk& walk, std::string_view content,
                                                   const platform::pdf::Object& resources,
                                                   const WalkFrame& frame, const PathSink& sink);
// The same over content read in pieces (a page's decoded streams as they come), whose errors
// end the walk with their message.
std::expected<void, std::string> walk_page_content(DieLineWalk& walk, const ContentPieces& content,
                                                   const platform::pdf::Object& resources,
                                                   const WalkFrame& frame, const PathSink& sink);

}  // namespace tunsel::pdf::impose
