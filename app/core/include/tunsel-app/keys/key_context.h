// Key contexts: each widget on the focus path may declare names ("Viewer", "TunselInput",
// "Viewer PresetBrowser"); a binding's predicate over those names ("Viewer && !TunselInput")
// decides whether it applies.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tunsel::app {

// The names each widget on the focus path declares, from the window's root to the focused
// widget.
using ContextStack = std::vector<std::vector<std::string>>;

// Parses a space-separated context declaration ("Viewer PresetBrowser").
std::vector<std::string> parse_context_names(std::string_view text);

class ContextPredicate {
 public:
  // Identifiers, "!", "&&", "||" and parentheses; "!" binds tightest, then "&&", then "||".
  static std::expected<ContextPredicate, std::string> parse(std::string_view text);

  // Whether the predicate holds for the names of the whole path.
  bool holds(const ContextStack& stack) const;
  // How near the focus the predicate matched: the deepest level (1 = the root) that declares
  // one of the names it asks for without "!"; 0 when it asks for none.
  std::size_t match_depth(const ContextStack& stack) const;

  struct Node;

 private:
  std::shared_ptr<const Node> root_;
  std::vector<std::string> positive_names_;
};

}  // namespace tunsel::app
