// The single-instance hand-off: the first launch of a user becomes the primary, holding the
// endpoint file locked and listening on a loopback port; a later launch reads port and token
// from that file, hands its paths over and ends.
//
// The endpoint file is a secret (whoever can read its token can push file opens), so its
// folder is the user's alone (0700), the file is 0600, opened without following links and
// refused when another user owns it (platform/os/private_files.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <variant>

#include "platform/os/loopback.h"
#include "platform/os/private_files.h"
#include "tunsel-app/single_instance/file_open_channel.h"
#include "tunsel-app/single_instance/hand_off_records.h"

namespace tunsel::app {

// What the primary keeps while it is the primary. Destroying it releases it: the listener
// stops and the lock goes (the file stays, with its last content).
class PrimaryInstance {
 public:
  PrimaryInstance(platform::os::LockedFile endpoint_file, platform::os::LoopbackListener listener,
                  const InstanceToken& token);
  PrimaryInstance(const PrimaryInstance&) = delete;
  PrimaryInstance& operator=(const PrimaryInstance&) = delete;
  ~PrimaryInstance();

  // The receiving end of the batches of later launches.
  FileOpenChannel& file_open_receiver() { return *channel_; }
  std::uint16_t port() const { return port_; }
  std::uint32_t pid() const { return pid_; }

 private:
  std::shared_ptr<FileOpenChannel> channel_;
  std::shared_ptr<std::atomic<bool>> stop_flag_;
  InstanceToken token_{};
  std::uint16_t port_ = 0;
  std::uint32_t pid_ = 0;
  std::thread listener_thread_;
  platform::os::LockedFile endpoint_file_;
};

// "Tunsel/desktop-instance.json" under the local state folder, or "LOCALAPPDATA is not set".
std::expected<std::filesystem::path, std::string> instance_endpoint_path();

struct HandedOff {};

using HandOffOutcome = std::variant<std::unique_ptr<PrimaryInstance>, HandedOff>;

// Time limits of the hand-off; tests shorten them.
struct HandOffTimings {
  std::chrono::milliseconds give_up_after{10'000};
  std::chrono::milliseconds retry_pause{25};
  std::chrono::milliseconds connect_timeout{2'000};
  std::chrono::milliseconds reply_timeout{2'000};
};

// Becomes the primary, or hands `files` to the running primary, or fails with the text to
// print ("The running Tunsel window did not accept the files. Close it and try again.",
// "Too many file paths", or a system error).
std::expected<HandOffOutcome, std::string> hand_off_or_become_primary(
    const std::filesystem::path& endpoint_path, std::span<const std::filesystem::path> files,
    const HandOffTimings& timings = {});

// Serves one accepted connection: reads the length and the request before a deadline 2 s
// after the accept, checks the token and sends the paths as one batch. Answers "OK" or "NO"
// on the connection; returns the failure text for a "NO" (which goes nowhere else).
std::expected<void, std::string> serve_file_open_request(platform::os::LoopbackConnection& client,
                                                         const InstanceToken& token,
                                                         FileOpenChannel& channel);

}  // namespace tunsel::app
