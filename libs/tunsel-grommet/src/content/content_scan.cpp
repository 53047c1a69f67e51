/*
 * Scans PDF content streams byte by byte, without parsing operands, to learn what state they leave
 * behind. push_chunk feeds bytes to the state machine in step, which hands finished words to
 * judge_run and from there to op, where save depth, open scopes and drawing order are tracked.
 * Inline image data is skipped until EiCheck confirms a likely EI; the bytes read ahead for that
 * are fed again. finish marks the end of one stream while more may follow, and scan_content
 * settles what is pending and reports. ContentPlan and broken_content_error turn that report into
 * closing operators, counts or an error.
 */
#include "tunsel-grommet/strict/content_scan.h"

#include <limits>

#include <fmt/format.h>

#include "tunsel-grommet/limits.h"
#include "tunsel-grommet/strict/lexer.h"

namespace tunsel::grommet {
namespace {

// q, Q and the double quote operator are not listed, since op handles them before it asks here.
bool is_state_change(std::string_view op) {
  static constexpr std::string_view kOps[] = {
      "G",   "J",   "K",  "M",  "W",  "d",  "g",  "i",  "j",  "k",  "w",  "CS", "cs", "SC", "sc",
      "SCN", "scn", "RG", "rg", "gs", "cm", "ri", "W*", "TL", "Tc", "Tf", "Tr", "Ts", "Tw", "Tz"};
  for (auto o : kOps) {
    if (o == op) return true;
  }
  return false;
}

bool is_paint(std::string_view op) {
  static constexpr std::string_view kOps[] = {"B", "F", "S", "b", "f", "s", "B*", "b*", "f*"};
  for (auto o : kOps) {
    if (o == op) return true;
  }
  return false;
}

bool is_path_construction(std::string_view op) {
  return op == "c" || op == "h" || op == "l" || op == "m" || op == "v" || op == "y" || op == "re";
}

std::string_view scope_name(ScopeKind kind) {
  switch (kind) {
    case ScopeKind::TextObject: return "TextObject";
    case ScopeKind::MarkedContent: return "MarkedContent";
    case ScopeKind::Compatibility: return "Compatibility";
    case ScopeKind::Path: return "Path";
  }
  return "";
}

}  // namespace

std::string_view open_token_name(OpenToken token) {
  switch (token) {
    case OpenToken::Neutral: return "Neutral";
    case OpenToken::InString: return "InString";
    case OpenToken::InHexString: return "InHexString";
    case OpenToken::InArray: return "InArray";
    case OpenToken::InDict: return "InDict";
    case OpenToken::InInlineImage: return "InInlineImage";
  }
  return "Neutral";
}

platform::json::Json ScanResult::to_json() const {
  platform::json::Json scopes = platform::json::Json::array();
  for (auto s : open_scopes) scopes.push_back(std::string(scope_name(s)));
  platform::json::Json out = platform::json::Json::object();
  out["open_scopes"] = std::move(scopes);
  out["lowest_depth"] = lowest_depth;
  out["final_depth"] = final_depth;
  out["highest_depth"] = highest_depth;
  out["bytes_fed"] = bytes_fed;
  out["open_saves"] = open_saves;
  out["unbalanced"] = unbalanced;
  out["split"] = split;
  out["limit"] = limit;
  out["gave_up"] = gave_up;
  out["open_token"] = std::string(open_token_name(open_token));
  return out;
}

// The per-kind counters mirror scopes_, so op can test for an open scope without a search. At the
// limit neither is changed, which keeps the two in step.
void ContentScanner::push_scope(ScopeKind kind) {
  if (scopes_.size() >= limits::kMaxOpenScopes) {
    limit_ = true;
    return;
  }
  scopes_.push_back(kind);
  switch (kind) {
    case ScopeKind::TextObject: ++text_objects_; break;
    case ScopeKind::MarkedContent: ++marked_; break;
    case ScopeKind::Compatibility: ++compat_; break;
    case ScopeKind::Path: ++paths_; break;
  }
}

// Removes the innermost scope of this kind, even when others were opened after it: BT BMC ET
// leaves just the marked content open.
void ContentScanner::remove_scope(ScopeKind kind) {
  for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
    if (*it != kind) continue;
    // A reverse iterator's base() points one element further on, so std::next comes first to make
    // it name the element found.
    scopes_.erase(std::next(it).base());
    switch (kind) {
      case ScopeKind::TextObject: --text_objects_; break;
      case ScopeKind::MarkedContent: --marked_; break;
      case ScopeKind::Compatibility: --compat_; break;
      case ScopeKind::Path: --paths_; break;
    }
    return;
  }
}

// stage_ follows one sequence: 1 after a state change outside any open q, 2 after a Q that then
// has no q to match, 3 once something is drawn after that. Stage 3 is reported as unbalanced, as
// in "2 w Q 0 0 5 5 re f". A change inside q does not count, because its Q undoes it.
void ContentScanner::state_change() {
  if (open_saves_ == 0 && stage_ == 0) stage_ = 1;
}

void ContentScanner::drew() {
  if (stage_ == 2) stage_ = 3;
}

void ContentScanner::op(std::string_view name) {
  if (name == "q") {
    ++depth_;
    ++open_saves_;
    highest_ = std::max(highest_, depth_);
  } else if (name == "Q") {
    // depth_ may go below zero while open_saves_ stops at zero. From a fresh start, "Q q" ends
    // with depth 0, lowest -1 and one open save.
    --depth_;
    lowest_ = std::min(lowest_, depth_);
    if (open_saves_ > 0) {
      --open_saves_;
    } else if (stage_ == 1) {
      stage_ = 2;
    }
  } else if (name == "\"") {
    if (open_saves_ == 0 && stage_ == 0) {
      stage_ = 1;
    } else {
      drew();
    }
  } else if (is_state_change(name)) {
    state_change();
  } else if (is_paint(name)) {
    if (paths_ > 0) remove_scope(ScopeKind::Path);
    drew();
  } else if (name == "Do" || name == "sh" || name == "TJ" || name == "Tj" || name == "'") {
    drew();
  } else if (name == "BI") {
    drew();
    in_image_header_ = true;
  } else if (is_path_construction(name)) {
    // A path is one scope however many segments it has; a paint operator or n ends it.
    if (paths_ == 0) push_scope(ScopeKind::Path);
  } else if (name == "n") {
    if (paths_ > 0) remove_scope(ScopeKind::Path);
  } else if (name == "BT") {
    // Text objects do not nest, so a second BT adds no scope. BX and BMC do nest and are pushed
    // each time.
    if (text_objects_ == 0) push_scope(ScopeKind::TextObject);
  } else if (name == "ET") {
    if (text_objects_ > 0) remove_scope(ScopeKind::TextObject);
  } else if (name == "BX") {
    push_scope(ScopeKind::Compatibility);
  } else if (name == "EX") {
    if (compat_ > 0) remove_scope(ScopeKind::Compatibility);
  } else if (name == "BMC" || name == "BDC") {
    push_scope(ScopeKind::MarkedContent);
  } else if (name == "EMC") {
    if (marked_ > 0) remove_scope(ScopeKind::MarkedContent);
  }
}

void ContentScanner::judge_run() {
  state_ = State::Idle;
  // token_length_ counts the whole run, even the part not stored. Runs over 8 bytes are not taken
  // as operators, nor is a word inside an array or dictionary.
  if (token_length_ < 1 || token_length_ > 8 || nesting_ != 0) return;
  const char first = token_[0];
  if ((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.') return;
  const std::string_view run(token_.data(), token_length_);
  // Between BI and ID the words are keys' values, such as true, and must not reach op.
  if (in_image_header_) {
    if (run == "ID") {
      in_image_header_ = false;
      // Overrides the Idle set above. The byte that ended ID is then offered to ImageStart.
      state_ = State::ImageStart;
    }
    return;
  }
  op(run);
}

// Levels past the tracked depth are only counted, not typed; the closing brackets in step then
// accept either kind there.
void ContentScanner::open_level(bool dictionary) {
  if (nesting_ < limits::kTrackedNestingLevels) {
    level_is_dict_[nesting_] = dictionary;
  } else {
    limit_ = true;
  }
  if (nesting_ != std::numeric_limits<std::uint64_t>::max()) ++nesting_;
}

bool ContentScanner::work_exceeded() const {
  return limits::lookahead_work_exceeded(lookahead_work_, bytes_fed_);
}

// Final for this scan: step swallows each later byte, and the report says gave_up.
void ContentScanner::give_up() {
  state_ = State::GaveUp;
  lookahead_length_ = 0;
}

// Returns true when the byte is used up. False means that only the state changed and the same byte
// must be offered again, as when "(" ends a word and also opens a string.
bool ContentScanner::step(unsigned char c) {
  switch (state_) {
    case State::Idle:
      if (is_pdf_whitespace(c)) return true;
      if (is_pdf_regular(c)) {
        token_length_ = 0;
        state_ = State::Regular;
        return false;
      }
      switch (c) {
        case '%': state_ = State::Comment; break;
        case '(':
          paren_depth_ = 1;
          escape_ = false;
          state_ = State::Literal;
          break;
        case '/': state_ = State::NameBody; break;
        case '<': state_ = State::LessThan; break;
        case '>': state_ = State::GreaterThan; break;
        case '[': open_level(false); break;
        case ']':
          // Closes a level only if it was opened by "["; a stray or mismatched bracket is ignored,
          // so nesting_ stays at zero or above.
          if (nesting_ > 0 &&
              (nesting_ - 1 >= limits::kTrackedNestingLevels || !level_is_dict_[nesting_ - 1])) {
            --nesting_;
          }
          break;
        default: break;  // ')', '{', '}' are ignored
      }
      return true;
    case State::Regular:
      if (is_pdf_regular(c)) {
        // Bytes past the buffer are dropped but still counted, so judge_run sees the true length
        // and not a cut word.
        if (token_length_ < token_.size()) token_[token_length_] = static_cast<char>(c);
        if (token_length_ != std::numeric_limits<std::uint64_t>::max()) ++token_length_;
        return true;
      }
      judge_run();
      return false;
    case State::NameBody:
      if (is_pdf_regular(c)) return true;
      state_ = State::Idle;
      return false;
    case State::Comment:
      if (c == '\r' || c == '\n') state_ = State::Idle;
      return true;
    case State::Literal:
      if (escape_) {
        escape_ = false;
      } else if (c == '(') {
        if (paren_depth_ != std::numeric_limits<std::uint64_t>::max()) ++paren_depth_;
      } else if (c == ')') {
        if (paren_depth_ <= 1) {
          state_ = State::Idle;
        } else {
          --paren_depth_;
        }
      } else if (c == '\\') {
        escape_ = true;
      }
      return true;
    case State::Hex:
      if (c == '>') state_ = State::Idle;
      return true;
    case State::LessThan:
      if (c == '<') {
        open_level(true);
        state_ = State::Idle;
        return true;
      }
      state_ = State::Hex;
      // The byte is already hex string content, and may be the ">" of an empty "<>".
      return false;
    case State::GreaterThan:
      if (c == '>') {
        if (nesting_ > 0 &&
            (nesting_ - 1 >= limits::kTrackedNestingLevels || level_is_dict_[nesting_ - 1])) {
          --nesting_;
        }
        state_ = State::Idle;
        return true;
      }
      state_ = State::Idle;
      return false;
    case State::ImageStart:
      // The single byte after ID is a separator, not image data. It counts as whitespace, so an EI
      // right behind it is noticed.
      prev_whitespace_ = true;
      ei_progress_ = 0;
      state_ = State::ImageData;
      return true;
    case State::ImageData:
      // ei_progress_ is 1 after an E that follows whitespace and 2 after EI. The next byte must
      // then be whitespace or a delimiter, or the letters were image data.
      if (ei_progress_ == 0) {
        if (c == 'E' && prev_whitespace_) {
          ei_progress_ = 1;
          prev_whitespace_ = false;
        } else {
          prev_whitespace_ = is_pdf_whitespace(c);
        }
      } else if (ei_progress_ == 1) {
        if (c == 'I') {
          ei_progress_ = 2;
        } else {
          ei_progress_ = 0;
          prev_whitespace_ = is_pdf_whitespace(c);
        }
      } else {
        ei_progress_ = 0;
        if (is_pdf_regular(c)) {
          prev_whitespace_ = false;
        } else {
          // Image data can contain these letters by chance, so the bytes after EI are collected
          // and judged, starting with this one.
          ei_.reset();
          lookahead_[0] = static_cast<char>(c);
          lookahead_length_ = 1;
          // Lookahead bytes are counted against the bytes fed, so input full of false EI matches
          // ends in giving up instead of unbounded rescanning.
          ++lookahead_work_;
          state_ = State::EndCheck;
          if (work_exceeded()) {
            give_up();
          } else {
            apply_verdict(ei_.feed(std::string_view(lookahead_.data(), lookahead_length_), false));
          }
        }
      }
      return true;
    case State::EndCheck:
      if (lookahead_length_ < lookahead_.size())
        lookahead_[lookahead_length_++] = static_cast<char>(c);
      if (lookahead_work_ != std::numeric_limits<std::uint64_t>::max()) ++lookahead_work_;
      if (work_exceeded()) {
        give_up();
      } else {
        // The whole buffer is passed each time; ei_ keeps its own position and reads only what is
        // new.
        apply_verdict(ei_.feed(std::string_view(lookahead_.data(), lookahead_length_), false));
      }
      return true;
    case State::GaveUp: return true;
  }
  return true;
}

// pending_ holds bytes a verdict gave back; they run before the rest of the current input.
void ContentScanner::apply_verdict(EiCheck::Verdict verdict) {
  if (verdict == EiCheck::Verdict::Undecided) return;
  // The bytes will be run a second time, so they are charged again, with saturation instead of
  // wrap-around.
  lookahead_work_ = lookahead_work_ > std::numeric_limits<std::uint64_t>::max() - lookahead_length_
                        ? std::numeric_limits<std::uint64_t>::max()
                        : lookahead_work_ + lookahead_length_;
  std::string saved(lookahead_.data(), lookahead_length_);
  lookahead_length_ = 0;
  if (work_exceeded()) {
    give_up();
    return;
  }
  if (verdict == EiCheck::Verdict::Accepted) {
    state_ = State::Idle;
  } else {
    // The EI was image data. The same bytes are searched again as data, since the real EI may be
    // among them.
    state_ = State::ImageData;
    ei_progress_ = 0;
    prev_whitespace_ = false;
  }
  refeed_.push_back(std::move(saved));
}

void ContentScanner::feed(std::string_view bytes) {
  // Bytes given back by a verdict are fed again before the rest of the input; an explicit stack
  // of such buffers keeps this free of recursion.
  struct Frame {
    std::string owned;
    std::string_view input;  // used when `owned` is not
    bool is_owned = false;
    std::size_t at = 0;
    std::string_view view() const { return is_owned ? std::string_view(owned) : input; }
  };
  std::vector<Frame> frames;
  frames.push_back(Frame{{}, bytes, false, 0});
  while (!frames.empty()) {
    // Fetched anew on each pass: push_back can move the frames, and a short string keeps its bytes
    // inside the frame itself.
    const std::string_view view = frames.back().view();
    const std::size_t at = frames.back().at;
    if (at >= view.size()) {
      frames.pop_back();
      continue;
    }
    // Advanced before a new frame is pushed. The current byte is already in the returned buffer,
    // so it must not be read again from here.
    if (step(static_cast<unsigned char>(view[at]))) ++frames.back().at;
    if (!refeed_.empty()) {
      Frame frame;
      frame.owned = std::move(refeed_.back());
      frame.is_owned = true;
      refeed_.pop_back();
      frames.push_back(std::move(frame));
    }
  }
}

void ContentScanner::push_chunk(std::string_view chunk) {
  if (chunk.empty()) return;
  bytes_fed_ = bytes_fed_ > std::numeric_limits<std::uint64_t>::max() - chunk.size()
                   ? std::numeric_limits<std::uint64_t>::max()
                   : bytes_fed_ + chunk.size();
  // Set by finish when a stream ended in a word or name. If the next one starts with a regular
  // byte, the token was cut: "r", finish, "g" sets split_. An empty chunk leaves the question
  // open.
  if (boundary_in_token_) {
    boundary_in_token_ = false;
    if (is_pdf_regular(static_cast<unsigned char>(chunk[0]))) split_ = true;
  }
  feed(chunk);
}

void ContentScanner::finish() {
  switch (state_) {
    case State::GaveUp: return;
    case State::Comment:
    case State::Literal:
    case State::Hex:
    case State::LessThan:
    case State::GreaterThan:
    case State::ImageStart:
    case State::ImageData:
    case State::EndCheck: split_ = true; break;
    case State::Regular:
    case State::NameBody: boundary_in_token_ = true; break;
    case State::Idle: break;
  }
  // The blank separates this stream from the next, so a word at its end is judged and not joined
  // to what follows. It is not counted in bytes_fed_.
  feed(" ");
}

ScanResult ContentScanner::scan_content() {
  // Settles a state that only the end of input can decide. It loops because bytes given back may
  // end in another such state. This changes the scanner, so call it after the last chunk.
  while (true) {
    if (state_ == State::Regular) {
      judge_run();
    } else if (state_ == State::NameBody || state_ == State::GreaterThan) {
      state_ = State::Idle;
    } else if (state_ == State::ImageData && ei_progress_ == 2) {
      state_ = State::Idle;
    } else if (state_ == State::EndCheck) {
      // With the final flag set the verdict is not Undecided, so EndCheck is left here.
      apply_verdict(ei_.feed(std::string_view(lookahead_.data(), lookahead_length_), true));
      while (!refeed_.empty()) {
        std::string saved = std::move(refeed_.back());
        refeed_.pop_back();
        feed(saved);
      }
    } else {
      break;
    }
  }
  ScanResult r;
  r.open_scopes = scopes_;
  r.lowest_depth = lowest_;
  r.final_depth = depth_;
  r.highest_depth = highest_;
  r.bytes_fed = bytes_fed_;
  r.open_saves = open_saves_;
  r.unbalanced = stage_ == 3;
  r.split = split_;
  r.limit = limit_;
  switch (state_) {
    case State::Idle:
    case State::Comment:
      // Still set when BI was seen without its ID, which leaves an image open even though no token
      // is.
      if (in_image_header_) {
        r.open_token = OpenToken::InInlineImage;
      } else if (nesting_ == 0) {
        r.open_token = OpenToken::Neutral;
      } else if (nesting_ - 1 < limits::kTrackedNestingLevels && level_is_dict_[nesting_ - 1]) {
        r.open_token = OpenToken::InDict;
      } else {
        r.open_token = OpenToken::InArray;
      }
      break;
    case State::Literal: r.open_token = OpenToken::InString; break;
    case State::Hex:
    case State::LessThan: r.open_token = OpenToken::InHexString; break;
    case State::ImageStart:
    case State::ImageData: r.open_token = OpenToken::InInlineImage; break;
    case State::GaveUp:
      r.open_token = OpenToken::Neutral;
      r.gave_up = true;
      break;
    // The other states were settled by the loop above and do not arrive here.
    default: break;
  }
  return r;
}

// The bytes are pushed in any case; false tells the caller that the scan has given up and more
// input adds nothing.
bool ContentSink::write(std::string_view bytes) {
  scanner_.push_chunk(bytes);
  return !scanner_.gave_up();
}

// Innermost first, since scopes must close in reverse: marked content holding a text object gives
// ET, then EMC. An open path is dropped with n, which paints nothing.
std::vector<std::string> closing_operators(const std::vector<ScopeKind>& scopes) {
  std::vector<std::string> lines;
  for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
    switch (*it) {
      case ScopeKind::TextObject: lines.emplace_back("ET"); break;
      case ScopeKind::MarkedContent: lines.emplace_back("EMC"); break;
      case ScopeKind::Compatibility: lines.emplace_back("EX"); break;
      case ScopeKind::Path: lines.emplace_back("n"); break;
    }
  }
  return lines;
}

ContentPlan ContentPlan::unchecked() { return ContentPlan{{}, 0, 1}; }

ContentPlan ContentPlan::from_scan(const ScanResult& result) {
  if (result.gave_up) return unchecked();
  ContentPlan plan;
  plan.closing_lines = closing_operators(result.open_scopes);
  // u is how far the depth fell below zero and p is the final depth plus u plus 1: lowest -2 and
  // final 1 give u 2 and p 4. The 128-bit type keeps the negation and the sum from overflowing.
  const __int128 u = result.lowest_depth < 0 ? -static_cast<__int128>(result.lowest_depth) : 0;
  plan.u = static_cast<std::uint64_t>(u);
  __int128 p = static_cast<__int128>(result.final_depth) + u + 1;
  if (p < 1) p = 1;
  const __int128 max = std::numeric_limits<std::uint64_t>::max();
  plan.p = static_cast<std::uint64_t>(p > max ? max : p);
  return plan;
}

// Reports one reason, the first that applies: open token, then unbalanced, then limit. Open scopes
// are no error, as closing_operators can end them, and a scan that gave up yields none.
std::optional<StrictError> broken_content_error(const ScanResult& result) {
  if (result.gave_up) return std::nullopt;
  const char* reason = nullptr;
  std::string_view token = "Neutral";
  if (result.open_token != OpenToken::Neutral) {
    reason = "openToken";
    token = open_token_name(result.open_token);
  } else if (result.unbalanced) {
    reason = "unbalanced";
  } else if (result.limit) {
    reason = "limit";
  } else {
    return std::nullopt;
  }
  StrictError error(StrictErrorKind::BrokenContent,
                    fmt::format("content scan: {} ({})", reason, token));
  return StrictError::with_text(std::move(error), "reason", reason);
}

}  // namespace tunsel::grommet
