/*
 * Runs a real primary instance inside the test process and talks to it over loopback, either
 * through the normal hand-off or with raw bytes. The primary writes its port, process id and token
 * to an endpoint file; a later launch reads that file, sends its paths with the token, and gets
 * "OK" or "NO". Accepted paths reach the test through the primary's channel, filled from a
 * listener thread, so the tests poll for them. The primary has to stay alive while requests are
 * sent, since releasing it gives up the lock.
 */
#include <array>
#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/os/loopback.h"
#include "support/temp_folder.h"
#include "tunsel-app/single_instance/primary_instance.h"
#include "tunsel-app/single_instance/utf16_path.h"

namespace tunsel::app {
namespace {

namespace os = platform::os;
using namespace std::chrono_literals;

// Launches with no files and unwraps the outcome, which holds either a primary or a HandedOff.
// Returns null after recording a failure, so callers assert on the result before using it.
std::unique_ptr<PrimaryInstance> become_primary(const std::filesystem::path& endpoint) {
  auto outcome = hand_off_or_become_primary(endpoint, {});
  EXPECT_TRUE(outcome) << outcome.error();
  if (!outcome) return nullptr;
  auto* primary = std::get_if<std::unique_ptr<PrimaryInstance>>(&*outcome);
  EXPECT_NE(primary, nullptr);
  return primary ? std::move(*primary) : nullptr;
}

// Polls 400 times with 5 ms pauses, about two seconds in all, because the batch is delivered by
// another thread. An empty optional means nothing came, which differs from a batch with no paths.
std::optional<FileBatch> wait_for_batch(FileOpenChannel& channel) {
  for (int i = 0; i < 400; ++i) {
    if (auto batch = channel.try_receive()) return batch;
    std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

// Sends raw bytes to the primary and returns its two-byte reply ("" when none).
std::string raw_request(std::uint16_t port, const std::string& bytes) {
  auto connection = os::LoopbackConnection::connect(port, 2s);
  if (!connection) return "no connection";
  std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (!data.empty() && !connection->write_all(data, 2s)) return "write failed";
  std::array<std::uint8_t, 2> reply{};
  // Five seconds is longer than the primary's own two-second deadline, so a late "NO" still
  // arrives instead of being taken for silence.
  if (!connection->read_exact(reply, os::Clock::now() + 5s)) return "";
  return std::string(reply.begin(), reply.end());
}

// Puts a 32-bit length in front of the body, lowest byte first: 300 bytes is 0x12C and goes out as
// 2C 01 00 00.
std::string framed(const std::string& body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  std::string out{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                  static_cast<char>(n >> 24)};
  return out + body;
}

// The token the primary wrote into its endpoint file.
InstanceToken endpoint_token(const std::filesystem::path& endpoint) {
  auto parsed = parse_endpoint(testing::read_text(endpoint));
  EXPECT_TRUE(parsed) << parsed.error();
  return parsed ? parsed->token : InstanceToken{};
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::fresh_folder("single_instance_test");
    // Just the path is set. The Tunsel folder is not created here, so the primary has to make it
    // unless a test does so first.
    endpoint_ = dir_ / "Tunsel" / "desktop-instance.json";
  }
  std::filesystem::path dir_;
  std::filesystem::path endpoint_;
};

TEST_F(SingleInstanceTest, SecondLaunchHandsItsAbsolutePathsToThePrimary) {
  auto primary = become_primary(endpoint_);
  ASSERT_TRUE(primary);
  const Endpoint written = *parse_endpoint(testing::read_text(endpoint_));
  EXPECT_EQ(written.port, primary->port());
  // The primary lives in this process, so the id in the file is our own.
  EXPECT_EQ(written.pid, static_cast<std::uint32_t>(::getpid()));

  struct stat info {};
  ASSERT_EQ(::stat(endpoint_.c_str(), &info), 0);
  // The file holds the token that lets a sender in, so no other user may read it. The mask drops
  // the file type bits from st_mode.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(endpoint_.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // One path depends on the sender's working folder, so it must be made absolute before it is
  // sent. The other holds the byte FF, which is not valid UTF-8 and must come back unchanged.
  const std::vector<std::filesystem::path> files{"relative.pdf", "/abs/\xFF.pdf"};
  auto second = hand_off_or_become_primary(endpoint_, files);
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(std::holds_alternative<HandedOff>(*second));
  auto batch = wait_for_batch(primary->file_open_receiver());
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->size(), 2u);
  EXPECT_EQ((*batch)[0], std::filesystem::current_path() / "relative.pdf");
  EXPECT_EQ((*batch)[1].native(), "/abs/\xFF.pdf");

  // The listener that served it is the thread "tunsel-file-opens", as far as the kernel
  // keeps its name.
  bool named = false;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    // Linux keeps 15 characters of a thread name, so the 17 of "tunsel-file-opens" lose their last
    // two. The kernel adds the newline.
    named = named || testing::read_text(task.path() / "comm") == "tunsel-file-ope\n";
  }
  EXPECT_TRUE(named);

  // No paths at all is a request too: the window only comes forward.
  auto third = hand_off_or_become_primary(endpoint_, {});
  ASSERT_TRUE(third) << third.error();
  auto empty = wait_for_batch(primary->file_open_receiver());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST_F(SingleInstanceTest, BadRequestsAreAnsweredNo) {
  auto primary = become_primary(endpoint_);
  ASSERT_TRUE(primary);
  FileOpenRequest request{endpoint_token(endpoint_), {utf16_from_path("/x.pdf")}};
  EXPECT_EQ(raw_request(primary->port(), framed(request_json(request))), "OK");
  // Takes this batch off the channel, so that the final check for leftovers can only find one sent
  // by a refused request.
  ASSERT_TRUE(wait_for_batch(primary->file_open_receiver()));

  FileOpenRequest wrong = request;
  // One flipped bit in the middle of the token must be enough for a refusal.
  wrong.token[17] ^= 1;
  EXPECT_EQ(raw_request(primary->port(), framed(request_json(wrong))), "NO");
  EXPECT_EQ(raw_request(primary->port(), framed("{\"token\":[1,2],\"files\":[]}")), "NO");
  // A length above 1 MiB is refused before any of the body is read.
  EXPECT_EQ(raw_request(primary->port(), std::string("\x01\x00\x10\x00", 4)), "NO");
  // The length, then nothing: the deadline two seconds after the accept answers.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(raw_request(primary->port(), std::string("\x10\x00\x00\x00", 4)), "NO");
  // Leaves 100 ms of slack below the two seconds.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);
  // The listener goes on serving.
  EXPECT_EQ(raw_request(primary->port(), framed(request_json(request))), "OK");
  EXPECT_FALSE(wait_for_batch(primary->file_open_receiver())->empty());
  EXPECT_FALSE(primary->file_open_receiver().try_receive()) << "a refused request sent a batch";
}

TEST_F(SingleInstanceTest, AReleasedPrimaryLeavesTheLockToTheNextLaunch) {
  auto primary = become_primary(endpoint_);
  ASSERT_TRUE(primary);
  const std::uint16_t old_port = primary->port();
  // Gives up the lock but leaves the endpoint file, so the next launch must not take the file's
  // existence as proof of a running primary.
  primary.reset();
  ASSERT_TRUE(std::filesystem::exists(endpoint_)) << "the file stays";
  auto next = become_primary(endpoint_);
  ASSERT_TRUE(next);
  EXPECT_EQ(parse_endpoint(testing::read_text(endpoint_))->port, next->port());
  // "NO" is also fine here, in case the new primary was given the same port: a body without a
  // token is refused.
  EXPECT_NE(raw_request(old_port, framed("{}")), "OK");
}

TEST_F(SingleInstanceTest, APrimaryThatRefusesEverythingEndsTheHandOffWithTheMessage) {
  auto primary = become_primary(endpoint_);
  ASSERT_TRUE(primary);
  primary->file_open_receiver().close();  // the window is gone: every request earns "NO"
  HandOffTimings quick;
  // Bounds the retries. The old primary still holds the lock, so the launch can neither hand off
  // nor take over and has to end with an error.
  quick.give_up_after = 200ms;
  auto outcome = hand_off_or_become_primary(endpoint_, {}, quick);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(),
            "The running Tunsel window did not accept the files. Close it and try again.");
}

TEST_F(SingleInstanceTest, PlantedLinksAndForeignFoldersAreRefused) {
  std::filesystem::create_directories(endpoint_.parent_path());
  const auto elsewhere = dir_ / "elsewhere.json";
  // The content is compared again after the launch, to show that nothing was written through the
  // link.
  testing::write_text(elsewhere, "{}");
  std::filesystem::create_symlink(elsewhere, endpoint_);
  auto outcome = hand_off_or_become_primary(endpoint_, {});
  ASSERT_FALSE(outcome);
  EXPECT_NE(outcome.error().find("symbolic link"), std::string::npos) << outcome.error();
  EXPECT_EQ(testing::read_text(elsewhere), "{}");

  // Removes the link, not its target. The folder is then empty and can be replaced by a link of
  // the same name.
  std::filesystem::remove(endpoint_);
  std::filesystem::remove(endpoint_.parent_path());
  std::filesystem::create_directory_symlink(dir_, endpoint_.parent_path());
  outcome = hand_off_or_become_primary(endpoint_, {});
  ASSERT_FALSE(outcome);
  EXPECT_NE(outcome.error().find("symbolic link"), std::string::npos) << outcome.error();
}

TEST_F(SingleInstanceTest, AWideFolderIsNarrowedToTheUser) {
  std::filesystem::create_directories(endpoint_.parent_path());
  ::chmod(endpoint_.parent_path().c_str(), 0777);
  // An empty endpoint file must not stop the launch. The modes are set with chmod after creation
  // because the umask would trim them at creation.
  testing::write_text(endpoint_, "");
  ::chmod(endpoint_.c_str(), 0666);
  auto primary = become_primary(endpoint_);
  ASSERT_TRUE(primary);
  struct stat info {};
  ::stat(endpoint_.parent_path().c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ::stat(endpoint_.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(InstanceEndpointPath, FollowsLocalAppDataThenTheRuntimeFolders) {
  testing::ScopedEnv local("LOCALAPPDATA", std::nullopt);
  testing::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/7");
  EXPECT_EQ(instance_endpoint_path()->string(), "/run/user/7/Tunsel/desktop-instance.json");
  {
    // With both variables set, LOCALAPPDATA wins over the runtime folder. The block ends this
    // override before the later checks.
    testing::ScopedEnv set("LOCALAPPDATA", "/w/local");
    EXPECT_EQ(instance_endpoint_path()->string(), "/w/local/Tunsel/desktop-instance.json");
  }
  testing::ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
  // Cleared so that a value from the tester's own environment cannot replace the folder under
  // HOME.
  testing::ScopedEnv state("XDG_STATE_HOME", std::nullopt);
  testing::ScopedEnv home("HOME", "/h");
  EXPECT_EQ(instance_endpoint_path()->string(), "/h/.local/state/Tunsel/desktop-instance.json");
  testing::ScopedEnv no_home("HOME", std::nullopt);
  ASSERT_FALSE(instance_endpoint_path());
  EXPECT_EQ(instance_endpoint_path().error(), "LOCALAPPDATA is not set");
}

}  // namespace
}  // namespace tunsel::app
