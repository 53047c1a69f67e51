#include <cmath>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "tunsel/text.h"

namespace tunsel {
namespace {

constexpr double kSameLineDirection = 0.95;
constexpr double kRadiansToDegrees = 57.29577951308232;

// The next code point of UTF-8 `s` at `i`, advancing `i`; a byte that does not start a
// complete sequence reads as itself.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  std::size_t n = (b0 & 0xE0) == 0xC0 ? 1 : (b0 & 0xF0) == 0xE0 ? 2 : (b0 & 0xF8) == 0xF0 ? 3 : 0;
  if (i + n >= s.size()) n = 0;
  char32_t c = n == 0 ? b0 : (b0 & (0x3F >> n));
  for (std::size_t k = 1; k <= n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return b0;
    }
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  i += n + 1;
  return c;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

// The larger of two sizes, passing over one that is not a number.
double larger_size(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

struct Continuation {
  bool continues = false;
  bool space_due = false;
};

// Whether G carries on P's line, and whether a word gap lies between them.
Continuation continues_line(const TextGlyph& p, const TextGlyph& g) {
  if (!(dot(p.direction, g.direction) > kSameLineDirection)) return {};
  const double d = larger_size(p.size, g.size);
  const double adv = p.has_advance ? p.advance : 0.5 * p.size;
  const Point end{p.origin.x + adv * p.direction.x, p.origin.y + adv * p.direction.y};
  const Point v{g.origin.x - end.x, g.origin.y - end.y};
  const double along = dot(p.direction, v);
  if (!(std::fabs(cross(p.direction, v)) <= 0.5 * d) || !(along >= -d)) return {};
  const double threshold = d * (p.has_advance ? 0.2 : 0.7);
  return {true, along - p.run_gap > threshold};
}

}  // namespace

bool is_white_space_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (!is_white_space(next_code_point(text, i))) return false;
  }
  return true;
}

std::vector<TextLine> assemble_text_lines(std::span<const TextGlyph> glyphs) {
  std::vector<TextLine> lines;
  bool open = false;
  bool space_due = false;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const TextGlyph& g = glyphs[i];
    if (open) {
      const Continuation c = i > 0 ? continues_line(glyphs[i - 1], g) : Continuation{};
      if (c.continues) {
        space_due = space_due || c.space_due;
      } else {
        open = false;
        space_due = false;
      }
    }
    if (is_white_space_text(g.text)) {
      if (open) space_due = true;
      continue;
    }
    if (!open) {
      lines.push_back(TextLine{g.text, g.origin.x, g.origin.y, g.size,
                               std::atan2(g.direction.y, g.direction.x) * kRadiansToDegrees});
      open = true;
    } else {
      TextLine& line = lines.back();
      if (space_due && !line.text.empty()) line.text += ' ';
      line.text += g.text;
    }
    space_due = false;
  }
  return lines;
}

std::vector<TextLine> dedup_text_lines(std::vector<TextLine> lines, DedupStats* stats) {
  // Kept lines by text. The first line of a text is held inline; the lines of a text that
  // comes again go into a map by y, so that only the lines at heights that can match are
  // compared, however often a text repeats. Keys view the texts of `kept`, which never
  // reallocates.
  struct SameText {
    std::size_t first = 0;
    std::unique_ptr<std::multimap<double, std::size_t>> more;
  };
  std::vector<TextLine> kept;
  kept.reserve(lines.size());
  std::unordered_map<std::string_view, SameText> by_text;
  by_text.reserve(lines.size());
  std::uint64_t comparisons = 0;
  const auto near = [&](std::size_t k, const TextLine& line, double reach) {
    ++comparisons;
    return std::fabs(kept[k].x - line.x) <= reach && std::fabs(kept[k].y - line.y) <= reach;
  };
  for (TextLine& line : lines) {
    const double reach = 0.1 * line.size;
    if (!std::isfinite(line.y) || !std::isfinite(line.x) || !(reach >= 0)) {
      // Nothing can lie within reach of it, and a map ordered by y cannot hold it.
      kept.push_back(std::move(line));
      continue;
    }
    auto found = by_text.find(std::string_view(line.text));
    if (found == by_text.end()) {
      kept.push_back(std::move(line));
      by_text.emplace(std::string_view(kept.back().text), SameText{kept.size() - 1, nullptr});
      continue;
    }
    SameText& same = found->second;
    bool repeated = near(same.first, line, reach);
    if (!repeated && same.more) {
      for (auto it = same.more->lower_bound(line.y - reach);
           it != same.more->end() && it->first <= line.y + reach; ++it) {
        if (near(it->second, line, reach)) {
          repeated = true;
          break;
        }
      }
    }
    if (repeated) continue;
    if (!same.more) same.more = std::make_unique<std::multimap<double, std::size_t>>();
    same.more->emplace(line.y, kept.size());
    kept.push_back(std::move(line));
  }
  if (stats != nullptr) stats->comparisons = comparisons;
  return kept;
}

std::string join_text_lines(std::span<const TextLine> lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i].text;
  }
  return out;
}

}  // namespace tunsel
