/*
 * Builds immutable, shared ICC profiles from memory or from a file, refusing bytes that Little CMS
 * cannot open. from_file gathers the file in chunks and passes it to from_bytes, so both routes
 * meet the same size and parse checks.
 */
#include "tunsel/ink/icc_profile.h"

#include <fstream>
#include <iterator>

#include <lcms2.h>

#include "tunsel/limits.h"

namespace tunsel {

std::expected<std::shared_ptr<const IccProfile>, std::string> IccProfile::from_bytes(
    std::vector<std::uint8_t> bytes) {
  if (bytes.size() < 132) return std::unexpected("the profile is too short");
  if (bytes.size() > limits::kMaxIccProfileBytes)
    return std::unexpected("the profile is too large");
  cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  if (!h) return std::unexpected("the profile cannot be parsed");
  // The handle served only as a parse test; it is closed before the bytes it was opened on are
  // moved.
  cmsCloseProfile(h);
  std::shared_ptr<IccProfile> p(new IccProfile());
  // The data space must be read before the next line empties `bytes`.
  p->data_space_ = icc_data_space(&bytes);
  p->bytes_ = std::move(bytes);
  return std::shared_ptr<const IccProfile>(std::move(p));
}

std::expected<std::shared_ptr<const IccProfile>, std::string> IccProfile::from_file(
    const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot open " + path.string());
  std::vector<std::uint8_t> bytes;
  char buf[65536];
  // A short last read fails but still reports its bytes in gcount: 70000 bytes arrive as 65536 and
  // then 4464.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.insert(bytes.end(), buf, buf + in.gcount());
    if (bytes.size() > limits::kMaxIccProfileBytes)
      return std::unexpected("the profile is too large");
  }
  if (in.bad()) return std::unexpected("cannot read " + path.string());
  return from_bytes(std::move(bytes));
}

}  // namespace tunsel
