/*
 * Reads key context expressions such as "Viewer && !TunselInput" into a tree and evaluates them
 * against a stack of levels, each a list of names. Parsing also collects the names that are not
 * negated. holds walks the tree to say whether a binding applies, and match_depth uses the
 * collected names to say how deep, so that bindings can be ranked.
 */
#include "tunsel-app/keys/key_context.h"

#include <algorithm>
#include <cctype>

namespace tunsel::app {

// Name uses only the text, Not only the left child, And and Or both children. Nodes are const once
// linked, so copies of a predicate can share one tree.
struct ContextPredicate::Node {
  enum class Kind { Name, Not, And, Or } kind = Kind::Name;
  std::string name;
  std::shared_ptr<const Node> left, right;
};

namespace {

using Node = ContextPredicate::Node;
using NodePtr = std::shared_ptr<const Node>;

// A recursive descent parser with one method for each precedence level: "||" binds loosest, then
// "&&", then "!". Thus "a || b && c" reads as a || (b && c).
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::expected<NodePtr, std::string> parse_all() {
    auto node = parse_or();
    if (!node) return node;
    skip_space();
    // Leftover text is an error: "Viewer TunselInput" stops after the first name and is refused.
    if (pos_ != text_.size()) return fail();
    return node;
  }

  // Names under an even number of negations, in reading order and with duplicates kept.
  std::vector<std::string> positive;

 private:
  std::expected<NodePtr, std::string> parse_or() {
    auto left = parse_and();
    if (!left) return left;
    while (take("||")) {
      auto right = parse_and();
      if (!right) return right;
      left = join(Node::Kind::Or, *left, *right);
    }
    return left;
  }

  std::expected<NodePtr, std::string> parse_and() {
    auto left = parse_unary();
    if (!left) return left;
    while (take("&&")) {
      auto right = parse_unary();
      if (!right) return right;
      left = join(Node::Kind::And, *left, *right);
    }
    return left;
  }

  std::expected<NodePtr, std::string> parse_unary() {
    skip_space();
    if (take("!")) {
      // Counts the enclosing negations while the operand is parsed, parentheses included. In "!(a
      // || !b)" a is seen at 1 and left out, b at 2 and kept. The count goes down before the error
      // check, so it stays balanced on failure.
      ++negations_;
      auto inner = parse_unary();
      --negations_;
      if (!inner) return inner;
      auto node = std::make_shared<Node>();
      node->kind = Node::Kind::Not;
      node->left = *inner;
      return NodePtr(node);
    }
    if (take("(")) {
      auto inner = parse_or();
      if (!inner) return inner;
      if (!take(")")) return fail();
      return inner;
    }
    const std::size_t start = pos_;
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
      ++pos_;
    }
    // No name where one is needed, as after the operator in "a &&", or a character that names
    // cannot contain.
    if (pos_ == start) return fail();
    auto node = std::make_shared<Node>();
    node->name = std::string(text_.substr(start, pos_ - start));
    if (negations_ % 2 == 0) positive.push_back(node->name);
    return NodePtr(node);
  }

  NodePtr join(Node::Kind kind, NodePtr left, NodePtr right) {
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->left = std::move(left);
    node->right = std::move(right);
    return node;
  }

  bool take(std::string_view token) {
    // Spaces are consumed even if the token does not follow, which is harmless because the grammar
    // allows them between any two tokens.
    skip_space();
    if (text_.substr(pos_).starts_with(token)) {
      pos_ += token.size();
      return true;
    }
    return false;
  }

  void skip_space() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }

  std::unexpected<std::string> fail() const {
    return std::unexpected("cannot read the key context \"" + std::string(text_) + "\"");
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int negations_ = 0;
};

// The level does not matter here, so "!TunselInput" fails as soon as any level of the stack
// declares that name.
bool declares(const ContextStack& stack, const std::string& name) {
  for (const auto& level : stack) {
    if (std::find(level.begin(), level.end(), name) != level.end()) return true;
  }
  return false;
}

bool evaluate(const Node& node, const ContextStack& stack) {
  switch (node.kind) {
    case Node::Kind::Name: return declares(stack, node.name);
    case Node::Kind::Not: return !evaluate(*node.left, stack);
    case Node::Kind::And: return evaluate(*node.left, stack) && evaluate(*node.right, stack);
    case Node::Kind::Or: return evaluate(*node.left, stack) || evaluate(*node.right, stack);
  }
  return false;
}

}  // namespace

std::vector<std::string> parse_context_names(std::string_view text) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // The minimum turns "not found" into the end of the text, so the last name needs no trailing
    // space. Runs of spaces give no empty names.
    const std::size_t end = std::min(text.find(' ', pos), text.size());
    if (end > pos) names.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return names;
}

std::expected<ContextPredicate, std::string> ContextPredicate::parse(std::string_view text) {
  Parser parser(text);
  auto root = parser.parse_all();
  if (!root) return std::unexpected(root.error());
  ContextPredicate predicate;
  predicate.root_ = *root;
  predicate.positive_names_ = std::move(parser.positive);
  return predicate;
}

bool ContextPredicate::holds(const ContextStack& stack) const {
  // A predicate without a tree holds for no stack.
  return root_ && evaluate(*root_, stack);
}

// Gives the deepest level that declares one of the positive names, counted from 1, or 0 if none
// does. With the levels Viewer and then TunselInput, the predicate "Viewer" gives 1. It does not
// check that the predicate holds.
std::size_t ContextPredicate::match_depth(const ContextStack& stack) const {
  std::size_t depth = 0;
  for (std::size_t level = 0; level < stack.size(); ++level) {
    for (const auto& name : positive_names_) {
      if (std::find(stack[level].begin(), stack[level].end(), name) != stack[level].end()) {
        depth = level + 1;
      }
    }
  }
  return depth;
}

}  // namespace tunsel::app
