/*
 * Makes one process the primary and lets later ones hand it their files over a loopback
 * connection. The primary holds the lock on the endpoint file and publishes its port, process id
 * and a random token there; a process that cannot get the lock reads these and sends the token
 * with its paths. The primary's listener thread checks each request and passes its files on
 * through a FileOpenChannel. A request is four length bytes and then JSON, and the answer is "OK"
 * or "NO".
 */
#include "tunsel-app/single_instance/primary_instance.h"

#include <array>

#include "platform/os/process.h"
#include "platform/os/random_bytes.h"
#include "platform/os/user_folders.h"
#include "tunsel-app/limits.h"
#include "tunsel-app/single_instance/utf16_path.h"

namespace tunsel::app {
namespace {

namespace os = platform::os;

// Covers the header and body of one request together. The listener serves one client at a time, so
// a silent client would otherwise hold up all others.
constexpr std::chrono::seconds kRequestDeadline{2};
constexpr std::chrono::seconds kReplyTimeout{2};
constexpr std::string_view kNotAccepted =
    "The running Tunsel window did not accept the files. Close it and try again.";

// Lowest byte first, as serve_file_open_request reads it: 300 becomes 2C 01 00 00.
std::array<std::uint8_t, 4> length_bytes(std::uint32_t length) {
  return {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
}

// Owns the listener and shares the channel and flag, so it can go on running after the
// PrimaryInstance is gone.
void file_open_listener(os::LoopbackListener listener, InstanceToken token,
                        std::shared_ptr<FileOpenChannel> channel,
                        std::shared_ptr<std::atomic<bool>> stop_flag) {
  os::name_current_thread("tunsel-file-opens");
  for (;;) {
    auto client = listener.accept();
    // Tested before `client`, so that a failed accept also sees the stop, and no request is served
    // after it.
    if (stop_flag->load()) return;  // the accepted connection closes with `client`
    if (!client) continue;
    (void)serve_file_open_request(*client, token, *channel);
  }
}

// The request text of `files`, each made absolute against the current folder.
std::expected<std::string, std::string> request_text(const InstanceToken& token,
                                                     std::span<const std::filesystem::path> files) {
  FileOpenRequest request;
  request.token = token;
  for (const std::filesystem::path& file : files) {
    // One empty path refuses the whole request; the other files are not sent without it.
    if (file.empty()) return std::unexpected("an empty file path");
    std::error_code error;
    // Has to happen on this side, since the primary may run in a different folder and would
    // resolve "a.pdf" to another file.
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error) return std::unexpected(error.message());
    request.files.push_back(utf16_from_path(absolute));
  }
  return request_json(request);
}

// One attempt at handing the request to the primary behind `endpoint_path`.
// `too_many` tells a request that no retry can make smaller.
std::expected<void, std::string> try_hand_off(const std::filesystem::path& endpoint_path,
                                              std::span<const std::filesystem::path> files,
                                              const HandOffTimings& timings, bool& too_many) {
  // Read again at each attempt, because a new primary publishes a new port and token.
  auto text = os::read_private_file(endpoint_path, limits::kEndpointReadBytes);
  if (!text) return std::unexpected(text.error());
  auto endpoint = parse_endpoint(*text);
  if (!endpoint) return std::unexpected(endpoint.error());
  auto body = request_text(endpoint->token, files);
  if (!body) return std::unexpected(body.error());
  // The primary refuses bodies above the same limit, so nothing is sent.
  if (body->size() > limits::kMaxFileOpenRequestBytes) {
    too_many = true;
    return std::unexpected("Too many file paths");
  }
  auto connection = os::LoopbackConnection::connect(endpoint->port, timings.connect_timeout);
  if (!connection) return std::unexpected(connection.error());
  // Comes before the request, since the primary may act on the files before its reply arrives
  // here.
  os::allow_foreground_for(endpoint->pid);
  const auto length = length_bytes(static_cast<std::uint32_t>(body->size()));
  if (auto sent = connection->write_all(length, timings.reply_timeout); !sent) {
    return std::unexpected(sent.error());
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(body->data());
  if (auto sent = connection->write_all(std::span(bytes, body->size()), timings.reply_timeout);
      !sent) {
    return std::unexpected(sent.error());
  }
  std::array<std::uint8_t, 2> reply{};
  if (auto got = connection->read_exact(reply, os::Clock::now() + timings.reply_timeout); !got) {
    return std::unexpected(got.error());
  }
  if (reply[0] != 'O' || reply[1] != 'K') {
    return std::unexpected("Tunsel rejected the file-open request");
  }
  return {};
}

// Makes this process the primary behind the locked `file`.
std::expected<std::unique_ptr<PrimaryInstance>, std::string> become_primary(os::LockedFile file) {
  // The listener is bound before the endpoint is written, so whoever reads the new port can
  // connect to it. Until the write, others may still read the old content; their attempt then
  // fails and they try again.
  auto listener = os::LoopbackListener::bind_any_port();
  if (!listener) return std::unexpected(listener.error());
  InstanceToken token{};
  if (auto drawn = os::fill_random_bytes(token); !drawn) return std::unexpected(drawn.error());
  const Endpoint endpoint{listener->port(), os::current_process_id(), token};
  if (auto written = file.replace_content(endpoint_json(endpoint)); !written) {
    return std::unexpected(written.error());
  }
  return std::make_unique<PrimaryInstance>(std::move(file), std::move(*listener), token);
}

}  // namespace

// The listener is moved into the thread, so its port is taken first. The thread starts in the
// body, once the channel and flag it shares exist. Keeping `endpoint_file_` holds on to the locked
// file for as long as this object lives.
PrimaryInstance::PrimaryInstance(os::LockedFile endpoint_file, os::LoopbackListener listener,
                                 const InstanceToken& token)
    : channel_(std::make_shared<FileOpenChannel>()),
      stop_flag_(std::make_shared<std::atomic<bool>>(false)),
      token_(token),
      port_(listener.port()),
      pid_(os::current_process_id()),
      endpoint_file_(std::move(endpoint_file)) {
  listener_thread_ =
      std::thread(file_open_listener, std::move(listener), token_, channel_, stop_flag_);
}

PrimaryInstance::~PrimaryInstance() {
  // Set before the wake-up connection; otherwise the listener could wake, find the flag unset and
  // block in accept again.
  stop_flag_->store(true);
  // The listener blocks in accept: one connection of our own wakes it to see the flag.
  auto wake = os::LoopbackConnection::connect(port_, std::chrono::seconds(2));
  if (wake) {
    { auto closing = std::move(*wake); }
    listener_thread_.join();
  } else {
    // Joining could block forever if nothing woke the thread, and destroying a joinable
    // std::thread ends the program.
    listener_thread_.detach();  // left to end with the process
  }
  // A detached listener may still receive a request; with the channel closed it answers "NO".
  channel_->close();
}

std::expected<std::filesystem::path, std::string> instance_endpoint_path() {
  auto base = os::local_state_base_folder();
  if (!base) return std::unexpected("LOCALAPPDATA is not set");
  return *base / "Tunsel" / "desktop-instance.json";
}

std::expected<void, std::string> serve_file_open_request(os::LoopbackConnection& client,
                                                         const InstanceToken& token,
                                                         FileOpenChannel& channel) {
  const auto deadline = os::Clock::now() + kRequestDeadline;
  // A lambda, so that every early return still reaches the reply below and the client learns the
  // outcome.
  auto served = [&]() -> std::expected<void, std::string> {
    std::array<std::uint8_t, 4> header{};
    if (auto got = client.read_exact(header, deadline); !got) {
      return std::unexpected(got.error() == "timed out" ? "File-open request timed out"
                                                        : got.error());
    }
    // The top byte is cast first: it would be promoted to int, where a value of 0x80 or more
    // shifted by 24 reaches the sign bit.
    const std::uint32_t length = header[0] | (header[1] << 8) | (header[2] << 16) |
                                 (static_cast<std::uint32_t>(header[3]) << 24);
    // Tested before `body` is allocated, as four bytes can announce almost 4 GiB.
    if (length > limits::kMaxFileOpenRequestBytes) {
      return std::unexpected("File-open request is too large");
    }
    std::string body(length, '\0');
    if (auto got = client.read_exact(
            std::span(reinterpret_cast<std::uint8_t*>(body.data()), body.size()), deadline);
        !got) {
      return std::unexpected(got.error() == "timed out" ? "File-open request timed out"
                                                        : got.error());
    }
    auto request = parse_file_open_request(body);
    if (!request) return std::unexpected(request.error());
    if (!tokens_equal(request->token, token)) return std::unexpected("Invalid file-open token");
    FileBatch batch;
    batch.reserve(request->files.size());
    for (const auto& units : request->files) batch.push_back(path_from_utf16(units));
    // "OK" means the channel has taken the batch, not that the files are open.
    if (!channel.send(std::move(batch))) return std::unexpected("the window is gone");
    return {};
  }();
  const std::array<std::uint8_t, 2> reply =
      served ? std::array<std::uint8_t, 2>{'O', 'K'} : std::array<std::uint8_t, 2>{'N', 'O'};
  (void)client.write_all(reply, kReplyTimeout);
  return served;
}

// Each round first tries for the lock and only then hands off, so if the primary ends in the
// meantime, the next round makes this process the primary. In that case `files` are not queued
// anywhere: opening them is left to the caller.
std::expected<HandOffOutcome, std::string> hand_off_or_become_primary(
    const std::filesystem::path& endpoint_path, std::span<const std::filesystem::path> files,
    const HandOffTimings& timings) {
  if (auto folder = os::ensure_private_folder(endpoint_path.parent_path()); !folder) {
    return std::unexpected(folder.error());
  }
  const auto start = os::Clock::now();
  for (;;) {
    auto lock = os::lock_private_file(endpoint_path);
    if (!lock) return std::unexpected(lock.error());
    if (auto* file = std::get_if<os::LockedFile>(&*lock)) {
      auto primary = become_primary(std::move(*file));
      if (!primary) return std::unexpected(primary.error());
      return HandOffOutcome(std::move(*primary));
    }
    bool too_many = false;
    auto attempt = try_hand_off(endpoint_path, files, timings, too_many);
    if (attempt) return HandOffOutcome(HandedOff{});
    if (too_many) return std::unexpected(attempt.error());
    // Tested after an attempt, so there is at least one however short the limit. The last
    // attempt's own error gives way to a text for the user.
    if (os::Clock::now() - start >= timings.give_up_after) {
      return std::unexpected(std::string(kNotAccepted));
    }
    std::this_thread::sleep_for(timings.retry_pause);
  }
}

}  // namespace tunsel::app
