/*
 * Runs load_or_create_mcp_token against real files: it returns the token a file holds, makes a new
 * one where the file is missing, or gives an error text. Besides the returned value, the tests
 * look at the bytes on disk, the permission bits and the folder's listing, since a refused file
 * must stay untouched and no extra file may remain. Each test works in a folder of its own, named
 * after it.
 */
#include "tunsel-cli/mcp/mcp_token.h"

#include <barrier>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace tunsel::cli::mcp {
namespace {

namespace fs = std::filesystem;

// 64 hexadecimal digits, the one length accepted; the cases below cut or lengthen it by one. It
// has letters, so its upper-case form differs.
const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class McpTokenTest : public ::testing::Test {
 protected:
  // Clearing first removes what a run that died before TearDown left behind, which would upset the
  // listings.
  void SetUp() override {
    dir_ = fs::path(TUNSEL_BINARY_DIR) / "mcp_token_test" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode keeps CR and LF as they are. A missing file reads as an empty string.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void put(const fs::path& path, std::string_view text, mode_t mode = 0600) {
    // The temporary stream closes at the end of this statement, so the text is written before the
    // mode is set. Setting the mode separately makes it exact whatever the umask, and allows 0000.
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
  }
  static mode_t mode_of(const fs::path& path) {
    // lstat looks at the path itself and does not follow a symbolic link.
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
  }
  // Directory order is unspecified, so comparing the result with a fixed list works only for
  // folders of one entry.
  static std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename());
    return out;
  }

  fs::path dir_;
};

TEST_F(McpTokenTest, FilesAreReadAsWrittenOrRefusedUntouched) {
  std::string upper = kToken;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* name;
    std::string content;
    std::string token;  // empty: refused as invalid
  };
  // White space around the token is dropped, Unicode spaces included, but not inside it. The "g"
  // row first drops a digit, so it has 64 characters again and fails only for the letter.
  const std::vector<Case> cases = {
      {"line feed", kToken + "\n", kToken},
      {"CR LF", kToken + "\r\n", kToken},
      {"spaces and blank lines", "  \n\t" + kToken + "  \n\n", kToken},
      {"no line feed", kToken, kToken},
      {"upper case kept as written", upper + "\n", upper},
      {"Unicode spaces", "\u3000" + kToken + "\u00a0\u2028", kToken},
      {"63 digits", kToken.substr(1) + "\n", ""},
      {"65 digits", kToken + "0\n", ""},
      {"not hexadecimal", kToken.substr(1) + "g\n", ""},
      {"space inside", kToken.substr(0, 32) + " " + kToken.substr(32), ""},
      {"empty", "", ""},
      {"white space only", " \r\n", ""},
      {"two tokens", kToken + "\n" + kToken + "\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / "mcp-token";
    put(path, c.content);
    auto token = load_or_create_mcp_token(path);
    if (c.token.empty()) {
      ASSERT_FALSE(token);
      EXPECT_EQ(token.error(), kInvalidTokenFileMessage);
    } else {
      ASSERT_TRUE(token) << token.error();
      EXPECT_EQ(*token, c.token);
    }
    EXPECT_EQ(read(path), c.content);  // never rewritten
    EXPECT_EQ(names(dir_), std::vector<std::string>{"mcp-token"});
  }
}

TEST_F(McpTokenTest, MissingFoldersAndFileAreCreatedPrivate) {
  const fs::path folder = dir_ / "a" / "b";
  const fs::path path = folder / "mcp-token";
  auto token = load_or_create_mcp_token(path);
  ASSERT_TRUE(token) << token.error();
  ASSERT_EQ(token->size(), 64u);
  // New tokens use lower-case digits, though upper case is accepted from a file.
  for (char c : *token) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << *token;
  // The line feed belongs to the file and not to the returned token: 65 bytes on disk for 64
  // digits.
  EXPECT_EQ(read(path), *token + "\n");
  EXPECT_EQ(mode_of(path), 0600u);
  // Both created levels must be private, not just the innermost folder.
  EXPECT_EQ(mode_of(dir_ / "a"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(names(folder), std::vector<std::string>{"mcp-token"});

  auto again = load_or_create_mcp_token(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *token);
  auto other = load_or_create_mcp_token(dir_ / "other-token");
  ASSERT_TRUE(other);
  EXPECT_NE(*other, *token);
}

TEST_F(McpTokenTest, ReadableByOthersIsNarrowedAndOddFilesAreRefused) {
  const fs::path path = dir_ / "mcp-token";
  put(path, kToken + "\n", 0644);
  auto token = load_or_create_mcp_token(path);
  ASSERT_TRUE(token) << token.error();
  EXPECT_EQ(mode_of(path), 0600u);

  const fs::path link = dir_ / "linked-token";
  // The target is the good file just read, so only the link itself can be the reason for refusal.
  fs::create_symlink(path, link);
  auto linked = load_or_create_mcp_token(link);
  ASSERT_FALSE(linked);
  EXPECT_NE(linked.error().find("symbolic link"), std::string::npos) << linked.error();

  const fs::path fifo = dir_ / "fifo-token";
  // Nothing ever writes to this pipe, so a loader that opened it for blocking reads would hang
  // here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto piped = load_or_create_mcp_token(fifo);
  ASSERT_FALSE(piped);
  EXPECT_NE(piped.error().find("not a regular file"), std::string::npos) << piped.error();

  fs::create_directory(dir_ / "folder-token");
  EXPECT_FALSE(load_or_create_mcp_token(dir_ / "folder-token"));

  put(dir_ / "bad-utf8", "\xff" + kToken);
  auto bad = load_or_create_mcp_token(dir_ / "bad-utf8");
  ASSERT_FALSE(bad);
  // Bytes that are not UTF-8 get an error text other than the one for a malformed token.
  EXPECT_NE(bad.error(), kInvalidTokenFileMessage);

  // An error text never carries the token.
  put(dir_ / "long", kToken + std::string(5000, ' ') + "x");
  auto long_file = load_or_create_mcp_token(dir_ / "long");
  ASSERT_FALSE(long_file);
  EXPECT_EQ(long_file.error().find(kToken), std::string::npos);
}

TEST_F(McpTokenTest, ConcurrentStartsAgreeOnTheFirstFile) {
  for (int round = 0; round < 20; ++round) {
    // A fresh folder each round, so every round races to create both the folder and the file.
    const fs::path folder = dir_ / std::to_string(round);
    const fs::path path = folder / "mcp-token";
    constexpr int kStarts = 4;
    std::vector<std::string> tokens(kStarts);
    std::barrier start(kStarts);
    std::vector<std::thread> threads;
    for (int i = 0; i < kStarts; ++i) {
      threads.emplace_back([&, i] {
        // The barrier lets the four threads go together, to make them overlap. Each writes only
        // its own element of tokens, so no lock is needed.
        start.arrive_and_wait();
        auto token = load_or_create_mcp_token(path);
        tokens[i] = token ? *token : "error: " + token.error();
      });
    }
    for (auto& t : threads) t.join();
    for (const std::string& token : tokens) EXPECT_EQ(token, tokens[0]);
    // Also catches all four failing with the same error, which the comparison above would let
    // through.
    EXPECT_EQ(read(path), tokens[0] + "\n");
    EXPECT_EQ(names(folder), std::vector<std::string>{"mcp-token"});  // no temporary left
  }
}

TEST_F(McpTokenTest, UnreadableFileIsTheSystemsError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const fs::path path = dir_ / "mcp-token";
  put(path, kToken, 0000);
  auto token = load_or_create_mcp_token(path);
  ASSERT_FALSE(token);
  // The content is a valid token, so the error must come from reading the file and not from its
  // format.
  EXPECT_NE(token.error(), kInvalidTokenFileMessage);
}

}  // namespace
}  // namespace tunsel::cli::mcp
