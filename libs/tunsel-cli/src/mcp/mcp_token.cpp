#include "tunsel-cli/mcp/mcp_token.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/os/atomic_file.h"
#include "platform/os/process.h"
#include "platform/os/random_bytes.h"
#include "platform/text/utf8.h"
#include "tunsel-cli/mcp/limits.h"
#include "unicode_trim.h"

namespace tunsel::cli::mcp {
namespace {

namespace fs = std::filesystem;

std::string system_failure(const fs::path& path, std::string_view what, int error_number) {
  return fmt::format("{}: {}: {}", path.string(), what,
                     platform::os::system_error_text(error_number));
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The file's text; none when the file does not exist. The file is opened without following a
// link and without blocking (a FIFO planted at the path must not hang the start), and only a
// regular file is read. One that group or others may read is narrowed to the owner first, so
// the token is never used from a file that leaks it.
std::expected<std::optional<std::string>, std::string> read_token_file(const fs::path& path) {
  int raw = -1;
  do {
    raw = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    if (errno == ELOOP)
      return std::unexpected(path.string() + ": the token file is a symbolic link");
    return std::unexpected(system_failure(path, "cannot open the token file", errno));
  }
  const FileDescriptor fd(raw);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    return std::unexpected(system_failure(path, "cannot examine the token file", errno));
  if (!S_ISREG(info.st_mode))
    return std::unexpected(path.string() + ": the token file is not a regular file");
  if ((info.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0)
    return std::unexpected(system_failure(path, "cannot make the token file private", errno));

  std::string text;
  std::array<char, 1024> chunk{};
  while (text.size() <= limits::kMaxTokenFileBytes) {
    const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_failure(path, "cannot read the token file", errno));
    }
    if (n == 0) break;
    text.append(chunk.data(), static_cast<std::size_t>(n));
  }
  // Far longer than a token line: not a token file, whatever it holds.
  if (text.size() > limits::kMaxTokenFileBytes)
    return std::unexpected(std::string(kInvalidTokenFileMessage));
  if (platform::text::valid_utf8(text) != text)
    return std::unexpected(path.string() + ": the token file is not UTF-8 text");
  return std::optional<std::string>(std::move(text));
}

// Creates the missing folders of `folder` one by one with mode 0700; folders that exist are
// left as they are.
std::expected<void, std::string> create_private_folders(const fs::path& folder) {
  fs::path prefix;
  for (const auto& part : folder) {
    prefix /= part;
    if (part == prefix.root_path() || part.empty() || part == ".") continue;
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected(system_failure(prefix, "cannot create the folder", errno));
  }
  return {};
}

std::expected<std::string, std::string> new_token() {
  std::array<std::uint8_t, 32> bytes{};
  if (auto filled = platform::os::fill_random_bytes(bytes); !filled)
    return std::unexpected("cannot make an MCP token: " + filled.error());
  std::string token;
  token.reserve(64);
  for (std::uint8_t b : bytes) token += fmt::format("{:02x}", b);
  return token;
}

// True when the file took its name; false when another process's file has it already.
std::expected<bool, std::string> write_new_token_file(const fs::path& path,
                                                      std::string_view token) {
  auto file = platform::os::AtomicFile::create(
      path, {.existing = platform::os::ExistingTarget::Refuse,
             .mode = 0600,
             .temporary_name = platform::os::TemporaryName::DotTmpSix});
  if (!file) return std::unexpected(file.error().message);
  if (auto written = file->write(std::string(token) + "\n"); !written)
    return std::unexpected(written.error().message);
  if (auto committed = file->commit(); !committed) {
    if (committed.error().kind == platform::os::FileErrorKind::AlreadyExists) return false;
    return std::unexpected(committed.error().message);
  }
  return true;
}

}  // namespace

bool is_mcp_token(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::expected<std::string, std::string> load_or_create_mcp_token(const fs::path& token_path) {
  for (int round = 0; round < limits::kTokenCreateRounds; ++round) {
    auto text = read_token_file(token_path);
    if (!text) return std::unexpected(std::move(text.error()));
    if (*text) {
      const std::string_view token = trim_unicode_white_space(**text);
      if (!is_mcp_token(token)) return std::unexpected(std::string(kInvalidTokenFileMessage));
      return std::string(token);
    }
    fs::path folder = token_path.parent_path();
    if (folder.empty()) folder = ".";
    if (auto made = create_private_folders(folder); !made) return std::unexpected(made.error());
    auto token = new_token();
    if (!token) return token;
    auto created = write_new_token_file(token_path, *token);
    if (!created) return std::unexpected(std::move(created.error()));
    if (*created) return token;
    // Another process created the file between the read and the rename: use its token.
  }
  return std::unexpected(token_path.string() + ": the token file keeps appearing and disappearing");
}

}  // namespace tunsel::cli::mcp
