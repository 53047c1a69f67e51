// The content scan: one streaming pass over a page's decoded content that records how the
// content behaves at its edges (graphics-state depth, scopes left open, the unbalanced case of
// a state change, a restore of an unsaved state and then a drawing). It resumes between
// chunks of any size and holds a fixed amount of state; the lookahead that decides where inline
// image data ends is bounded by `limits::lookahead_work_exceeded`, past which the scan gives up.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-grommet/limits.h"
#include "tunsel-grommet/strict/filters.h"
#include "tunsel-grommet/strict/strict_error.h"

namespace tunsel::grommet {

enum class ScopeKind : std::uint8_t { TextObject, MarkedContent, Compatibility, Path };
enum class OpenToken { Neutral, InString, InHexString, InArray, InDict, InInlineImage };
std::string_view open_token_name(OpenToken token);

// Decides whether an "EI" inside inline image data ends the image, from at most
// `limits::kEiLookahead` bytes after it.
class EiCheck {
 public:
  enum class Verdict { Accepted, Rejected, Undecided };
  void reset();
  Verdict feed(std::string_view lookahead, bool final_data);

 private:
  enum class State {
    Between,
    AfterNul,
    Comment,
    Literal,
    AfterLess,
    Hex,
    AfterGreater,
    Name,
    Token
  };
  enum class TokenAnswer { Accepted, Rejected, GoOn };
  TokenAnswer token(std::string_view bytes);
  void count_operand();

  State state_ = State::Between;
  bool escape_ = false;
  std::uint32_t paren_depth_ = 0;
  std::size_t token_start_ = 0;
  std::size_t position_ = 0;
  std::uint32_t operands_ = 0;
  std::uint32_t nesting_ = 0;
};

struct ScanResult {
  std::vector<ScopeKind> open_scopes;  // outermost first
  std::int64_t lowest_depth = 0, final_depth = 0, highest_depth = 0;
  std::uint64_t bytes_fed = 0;
  std::int64_t open_saves = 0;
  bool unbalanced = false;
  bool split = false;
  bool limit = false;
  bool gave_up = false;
  OpenToken open_token = OpenToken::Neutral;
  platform::json::Json to_json() const;
};

struct ContentPlan {
  std::vector<std::string> closing_lines;  // innermost scope first
  std::uint64_t u = 0;                     // restores beyond the content's own saves
  std::uint64_t p = 1;                     // restores of the mark stream before drawing
  static ContentPlan from_scan(const ScanResult& result);
  static ContentPlan unchecked();
};

class ContentScanner {
 public:
  void push_chunk(std::string_view chunk);
  // Between two content streams of one page.
  void finish();
  // At the end of the page's content.
  ScanResult scan_content();
  bool gave_up() const { return state_ == State::GaveUp; }

 private:
  enum class State {
    Idle,
    Regular,
    NameBody,
    Comment,
    Literal,
    Hex,
    LessThan,
    GreaterThan,
    ImageStart,
    ImageData,
    EndCheck,
    GaveUp
  };
  void feed(std::string_view bytes);
  // Runs one byte; returns whether it was consumed.
  bool step(unsigned char c);
  void judge_run();
  void op(std::string_view name);
  void push_scope(ScopeKind kind);
  void remove_scope(ScopeKind kind);
  void state_change();
  void drew();
  bool work_exceeded() const;
  void give_up();
  void apply_verdict(EiCheck::Verdict verdict);
  void open_level(bool dictionary);

  std::vector<ScopeKind> scopes_;
  std::uint32_t text_objects_ = 0, marked_ = 0, compat_ = 0, paths_ = 0;
  State state_ = State::Idle;
  std::array<char, 8> token_{};
  std::uint64_t token_length_ = 0;
  std::uint64_t paren_depth_ = 0;
  bool escape_ = false;
  std::uint64_t nesting_ = 0;
  std::bitset<limits::kTrackedNestingLevels> level_is_dict_;
  bool in_image_header_ = false;
  int ei_progress_ = 0;
  bool prev_whitespace_ = false;
  std::array<char, limits::kEiLookahead> lookahead_{};
  std::uint64_t lookahead_length_ = 0;
  std::uint64_t lookahead_work_ = 0;
  EiCheck ei_;
  std::int64_t depth_ = 0, lowest_ = 0, highest_ = 0;
  std::int64_t open_saves_ = 0;
  int stage_ = 0;
  std::uint64_t bytes_fed_ = 0;
  bool boundary_in_token_ = false;
  bool split_ = false;
  bool limit_ = false;
  std::vector<std::string> refeed_;  // bytes a verdict gave back, fed again next
};

// The DecodeSink that feeds decoded content into a scanner; it stops once the scan gave up.
class ContentSink final : public DecodeSink {
 public:
  explicit ContentSink(ContentScanner& scanner) : scanner_(scanner) {}
  bool write(std::string_view bytes) override;

 private:
  ContentScanner& scanner_;
};

// The refusal of a scan result: "content scan: {reason} ({open token})", kind BrokenContent.
std::optional<StrictError> broken_content_error(const ScanResult& result);
std::vector<std::string> closing_operators(const std::vector<ScopeKind>& scopes);

}  // namespace tunsel::grommet
