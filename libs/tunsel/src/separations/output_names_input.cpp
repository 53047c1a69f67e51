#include "platform/os/same_file.h"
#include "tunsel/separations.h"

namespace tunsel {

bool output_names_input(const RecordedPage& page, const std::filesystem::path& folder,
                        const std::filesystem::path& input) {
  // Every file the page could write is checked, whatever the options ask for: a composite-only
  // export into a folder that holds the input as "Cyan.tif" is refused like a full one.
  if (platform::os::paths_refer_to_same_file(input, folder / "composite.tif")) return true;
  std::uint32_t spots = 0;
  for (const Colorant& colorant : page.colorants.colorants()) {
    if (colorant.spot != 0) ++spots;
    if (platform::os::paths_refer_to_same_file(input,
                                               folder / separation_file_name(colorant, spots))) {
      return true;
    }
  }
  return false;
}

}  // namespace tunsel
