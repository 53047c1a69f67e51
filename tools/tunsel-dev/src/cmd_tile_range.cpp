// `tunsel-dev tile-range --image W,H --view X,Y,W,H`: the 512-pixel tiles the viewer renders
// for a view, nearest to its centre first.
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "output.h"
#include "page_command.h"
#include "tunsel-app/view/tile_range.h"

namespace tunsel::dev {
namespace {

// The view of a real window covers a few dozen tiles; this keeps a typing error from
// listing billions.
constexpr double kMaxListedTiles = 1 << 20;

// Gives the list only if every item is a finite number and there are exactly count of them.
// "10,20" passes for a count of 2; "10,20,30" parses but is refused for its length.
std::optional<std::vector<double>> numbers(const std::string& text, std::size_t count) {
  std::vector<double> out;
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');) {
    auto value = parse_finite(item);
    if (!value) return std::nullopt;
    out.push_back(*value);
  }
  if (out.size() != count) return std::nullopt;
  return out;
}

int run(std::span<const std::string> args) {
  std::optional<std::vector<double>> image;
  std::optional<std::vector<double>> view;
  // Walks in pairs of option and value. A last word without a partner is not visited here; the odd
  // count is caught after the loop.
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == "--image") {
      image = numbers(args[i + 1], 2);
      // The order matters: converting a double outside the range of uint32_t is undefined, so the
      // sign and the upper limit are tested before the casts. The cast then exposes fractions:
      // 10.5 becomes 10 and no longer equals the input.
      if (!image || (*image)[0] < 0 || (*image)[1] < 0 || (*image)[0] > 4294967295.0 ||
          (*image)[1] > 4294967295.0 || (*image)[0] != static_cast<std::uint32_t>((*image)[0]) ||
          (*image)[1] != static_cast<std::uint32_t>((*image)[1])) {
        return fail_with(invalid_option("--image takes W,H in whole pixels: " + args[i + 1]));
      }
    } else if (args[i] == "--view") {
      view = numbers(args[i + 1], 4);
      if (!view) return fail_with(invalid_option("--view takes X,Y,W,H: " + args[i + 1]));
    } else {
      return fail_with(invalid_option("unknown option: " + args[i]));
    }
  }
  if (args.size() % 2 != 0 || !image || !view) {
    return fail_with(invalid_option("tile-range takes --image W,H --view X,Y,W,H"));
  }
  // A rough count made before any tile is computed. The view is clipped to the image, so a huge
  // view of a small page still passes: a view 100000 wide on an image 1024 wide counts as 1024 /
  // 512 + 3 = 5 columns. Using doubles keeps the product from overflowing as an integer would.
  const double across = std::min((*view)[2], (*image)[0]) / 512 + 3;
  const double down = std::min((*view)[3], (*image)[1]) / 512 + 3;
  if (across * down > kMaxListedTiles) {
    return fail_with(invalid_option("the view covers more than 1048576 tiles"));
  }
  platform::json::Json out = platform::json::Json::array();
  // The casts lose nothing, as --image was accepted only with whole numbers in range. The view
  // stays in doubles and may hold fractions.
  for (const app::TileKey& tile : app::compute_tile_range(
           static_cast<std::uint32_t>((*image)[0]), static_cast<std::uint32_t>((*image)[1]),
           (*view)[0], (*view)[1], (*view)[2], (*view)[3])) {
    out.push_back(platform::json::Json::array({tile.column, tile.row}));
  }
  return print_json(out);
}

const CommandRegistration registration{
    Command{"tile-range", "the viewer's tiles for a view, nearest to its centre first",
            "usage: tunsel-dev tile-range --image W,H --view X,Y,W,H\n\n"
            "Prints [[column, row], …]: the 512-pixel tiles of a W × H page image that meet the\n"
            "view (device pixels), with one tile of margin, sorted by distance from the view's\n"
            "centre. Errors: invalid-option.\n",
            run}};

}  // namespace
}  // namespace tunsel::dev
