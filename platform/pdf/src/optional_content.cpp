/*
 * Settles the on/off state of optional content groups once, in the constructor, then answers
 * visibility questions from that map without changing it. The constructor's writes are layered, so
 * a later step overrides an earlier one for the same group. hides() sorts out what it was given
 * and reaches the map through group_visible(), directly or by way of expression_visible() for
 * nested expressions.
 */
#include "optional_content.h"

#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf {

OptionalContent::OptionalContent(const Document& document,
                                 const std::function<std::uint8_t(const Object&)>& verdict) {
  Object properties = document.catalog().get("OCProperties");
  if (!properties.is_dict()) return;
  Object config = properties.get("D");
  Object all = properties.get("OCGs");
  const bool base_off = config.get("BaseState").is_name("OFF");
  const std::size_t count = std::min(all.size(), limits::kMaxPageTreeNodes);
  for (std::size_t i = 0; i < count; ++i) {
    Object group = all.at(i).resolve();
    if (group.is_dict()) groups_[group.identity()] = !base_off;
  }
  auto set_list = [&](const Object& list, bool visible) {
    const std::size_t n = std::min(list.size(), limits::kMaxPageTreeNodes);
    for (std::size_t i = 0; i < n; ++i) {
      Object group = list.at(i).resolve();
      if (group.is_dict()) groups_[group.identity()] = visible;
    }
  };
  set_list(config.get("ON"), true);
  // Applied after ON, so a group named in both lists ends up hidden.
  set_list(config.get("OFF"), false);
  if (!verdict) return;
  for (std::size_t i = 0; i < count; ++i) {
    Object group = all.at(i).resolve();
    if (!group.is_dict()) continue;
    // 0 hides and 1 shows; any other value leaves the state the configuration gave.
    const std::uint8_t v = verdict(group);
    if (v == 0) groups_[group.identity()] = false;
    if (v == 1) groups_[group.identity()] = true;
  }
}

bool OptionalContent::group_visible(const Object& group) const {
  auto it = groups_.find(group.identity());
  // A group missing from the map is visible even under a BaseState of OFF, which reaches only the
  // groups listed in OCGs.
  return it == groups_.end() ? true : it->second;
}

bool OptionalContent::expression_visible(const Object& expr, std::uint32_t depth) const {
  Object e = expr.resolve();
  if (e.is_dict()) return group_visible(e);
  if (!e.is_array() || e.size() == 0 || depth > limits::kMaxVisibilityExpressionDepth) return true;
  auto op = e.at(0).as_name();
  if (!op) return true;
  const std::size_t n = e.size();
  if (*op == "Not") return n < 2 ? true : !expression_visible(e.at(1), depth + 1);
  const bool is_and = *op == "And";
  if (!is_and && *op != "Or") return true;
  // Starts from the value that leaves the operator's result unchanged: with no operands, And gives
  // visible and Or gives hidden.
  bool result = is_and;
  for (std::size_t i = 1; i < n; ++i) {
    const bool v = expression_visible(e.at(i), depth + 1);
    result = is_and ? (result && v) : (result || v);
  }
  return result;
}

bool OptionalContent::hides(const Object& membership) const {
  Object m = membership.resolve();
  if (!m.is_dict()) return false;
  Object type = m.get("Type");
  if (type.is_name("OCG")) return !group_visible(m);
  if (!type.is_name("OCMD")) return false;
  Object ve = m.get("VE");
  if (ve.is_array()) return !expression_visible(ve, 0);
  Object groups = m.get("OCGs").resolve();
  std::vector<bool> states;
  if (groups.is_dict()) {
    states.push_back(group_visible(groups));
  } else {
    const std::size_t n = std::min(groups.size(), limits::kMaxPageTreeNodes);
    for (std::size_t i = 0; i < n; ++i) {
      Object g = groups.at(i).resolve();
      if (g.is_dict()) states.push_back(group_visible(g));
    }
  }
  // Must come before the policy: with no states, any_on stays false and AnyOn would hide the
  // content.
  if (states.empty()) return false;
  auto p = m.get("P").as_name().value_or("AnyOn");
  bool any_on = false, all_on = true;
  for (bool s : states) {
    any_on = any_on || s;
    all_on = all_on && s;
  }
  // An unknown policy acts as AnyOn. For one group on and one off, any_on is true and all_on
  // false: AnyOn and AnyOff show the content, AllOn and AllOff hide it.
  bool visible = any_on;
  if (p == "AllOn")
    visible = all_on;
  else if (p == "AnyOff")
    visible = !all_on;
  else if (p == "AllOff")
    visible = !any_on;
  return !visible;
}

}  // namespace tunsel::platform::pdf
