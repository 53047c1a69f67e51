// Reading a document file whole, as the viewer and the bench open it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tunsel::app {

// The file's bytes, or the system's text for why it cannot be read ("No such file or
// directory").
std::expected<std::vector<std::uint8_t>, std::string> read_document_file(
    const std::filesystem::path& path);

}  // namespace tunsel::app
