// Writing the marked file: the temporary name, the output bytes, and every way the input or the
// folder can change under the writer (a planted link, a shrunk, touched or swapped input, a
// FIFO in its place). Nothing is left behind and no other file is written.
#include "tunsel-grommet/grommet_output.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/pdf_builder.h"
#include "support/requests.h"

namespace tunsel::grommet {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// One job in its own temporary folder. Members are initialized in declaration order and input is
// written from dir and input_bytes, so those two must stay above it.
struct Fixture {
  TempDir dir;
  // 850.4 x 566.9 points is about 300 x 200 mm.
  std::string input_bytes = simple_pdf({"0 0 m 10 10 l S"}, "[0 0 850.4 566.9]");
  fs::path input = dir.write("in.pdf", input_bytes);
  fs::path output = dir.path() / "out.pdf";

  // Runs the session against the input on disk but does not write the output. Tests can therefore
  // change the input between this call and write_grommet_output. The result is dereferenced even
  // after a failed expectation, so call it only while the input is intact.
  GrommetSessionResult run() {
    auto result = run_grommet_command(input.string(), top_edge_request(), std::nullopt, {});
    EXPECT_TRUE(result) << result.error().message;
    return std::move(*result);
  }
  // Finds temporary files by their suffix, whatever process number their name carries.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().string().ends_with(".tunsel-tmp")) out.push_back(entry.path().string());
    }
    return out;
  }
};

// Joins code and message so that one comparison checks both, and success has a text of its own.
std::string failure(const std::expected<void, GrommetError>& written) {
  if (written) return "written";
  return written.error().code + ": " + written.error().message;
}

TEST(GrommetOutput, TemporaryName) {
  // The temporary file sits in the output's own folder under a leading dot, with the given number
  // before the suffix.
  EXPECT_EQ(temporary_output_path("out/job.pdf", 4242), fs::path("out/.job.pdf.4242.tunsel-tmp"));
  EXPECT_EQ(temporary_output_path("job.pdf", 7), fs::path(".job.pdf.7.tunsel-tmp"));
  // A path ending in a slash has no file name, so grommets.pdf is used for it.
  EXPECT_EQ(temporary_output_path("out/", 7), fs::path("out/.grommets.pdf.7.tunsel-tmp"));
}

TEST(GrommetOutput, WritesTheInputThenTheUpdateAndReplacesAnOldOutput) {
  Fixture f;
  f.dir.write("out.pdf", "an older output");
  GrommetSessionResult result = f.run();
  EXPECT_EQ("written", failure(write_grommet_output(result, f.output.string())));
  // The original bytes stay unchanged at the front and the update follows them; the older, shorter
  // output is gone completely.
  EXPECT_EQ(read_file(f.output), f.input_bytes + result.appended);
  EXPECT_EQ(read_file(f.input), f.input_bytes);
  EXPECT_TRUE(f.leftovers().empty());
}

TEST(GrommetOutput, PlantedLinkAtTheTemporaryNameIsRefused) {
  // A symbolic link could be refused just by not following links, while a hard link looks like an
  // ordinary file. Both must fail because the name already exists.
  for (const bool hard : {false, true}) {
    Fixture f;
    const fs::path victim = f.dir.write("victim.txt", "precious");
    // The writer runs in this same process, so its process id gives exactly the name it will try
    // to create.
    const fs::path planted = temporary_output_path(f.output, static_cast<long>(::getpid()));
    if (hard) {
      fs::create_hard_link(victim, planted);
    } else {
      fs::create_symlink(victim, planted);
    }
    GrommetSessionResult result = f.run();
    EXPECT_EQ(fmt::format("write-failed: {}: File exists", planted.string()),
              failure(write_grommet_output(result, f.output.string())));
    EXPECT_EQ(read_file(victim), "precious");
    // symlink_status looks at the link itself; a plain exists would follow it to the victim.
    EXPECT_TRUE(fs::exists(fs::symlink_status(planted)));  // not ours: left alone
    EXPECT_FALSE(fs::exists(f.output));
  }
}

TEST(GrommetOutput, InputChangedAfterTheSession) {
  // The braces are filled with the input path of each case's own fixture.
  const std::string changed =
      "file-changed: {}: the file changed after it was read; nothing was "
      "written. Run the command again.";
  struct Case {
    std::string name;
    std::function<void(Fixture&)> change;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"shrunk", [](Fixture& f) { fs::resize_file(f.input, f.input_bytes.size() - 10); }, changed},
      {"grown",
       [](Fixture& f) { std::ofstream(f.input, std::ios::app | std::ios::binary) << "% more\n"; },
       changed},
      {"touched",
       [](Fixture& f) {
         // UTIME_OMIT keeps the access time and only the modification time is set. Size and
         // content stay the same, so the time alone must be enough for a refusal.
         struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
         ::utimensat(AT_FDCWD, f.input.c_str(), times, 0);
       },
       changed},
      {"swapped",
       [](Fixture& f) {
         // Another file of the same size and time renamed over the input.
         struct stat st {};
         ::stat(f.input.c_str(), &st);
         std::string other = f.input_bytes;
         other[other.size() / 2] ^= 1;
         const fs::path replacement = f.dir.write("other.pdf", other);
         // Copying both times makes the replacement match the input in size and modification time,
         // which leaves the file's identity as the visible difference.
         struct timespec times[2] = {st.st_atim, st.st_mtim};
         ::utimensat(AT_FDCWD, replacement.c_str(), times, 0);
         fs::rename(replacement, f.input);
       },
       changed},
      {"fifo",
       [](Fixture& f) {
         // Opening a FIFO for reading normally blocks until a writer appears, so a writer that
         // opened the input that way would hang here instead of reporting the change.
         fs::remove(f.input);
         ::mkfifo(f.input.c_str(), 0600);
       },
       changed},
      {"removed", [](Fixture& f) { fs::remove(f.input); },
       "file-not-readable: {}: No such file or directory"},
  };
  for (const Case& c : cases) {
    Fixture f;
    GrommetSessionResult result = f.run();
    // The change has to come after the session and before the write; made earlier, the session
    // would simply read the changed file.
    c.change(f);
    // The pattern comes from the case table and is not a compile-time constant, so fmt needs the
    // runtime wrapper.
    EXPECT_EQ(fmt::format(fmt::runtime(c.expected), f.input.string()),
              failure(write_grommet_output(result, f.output.string())))
        << c.name;
    EXPECT_FALSE(fs::exists(f.output)) << c.name;
    EXPECT_TRUE(f.leftovers().empty()) << c.name;
  }
}

TEST(GrommetOutput, FingerprintSeesAChangeOfSameSizeAndTime) {
  Fixture f;
  GrommetSessionResult result = f.run();
  // The same inode rewritten in place, its time put back: only the fingerprint can tell.
  struct stat st {};
  ::stat(f.input.c_str(), &st);
  std::string other = f.input_bytes;
  // One flipped bit 20 bytes before the end lies in the tail of the file that the fingerprint
  // covers.
  other[other.size() - 20] ^= 1;
  {
    // Mode "r+b" neither truncates nor replaces the file, so the inode and the size stay as they
    // were.
    FILE* file = std::fopen(f.input.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fwrite(other.data(), 1, other.size(), file);
    std::fclose(file);
  }
  // Has to follow fclose, because flushing the buffered bytes sets a new modification time.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(AT_FDCWD, f.input.c_str(), times, 0);
  // This message has no path, unlike the one for a changed size, time or identity, so it shows
  // that the fingerprint made the refusal.
  EXPECT_EQ("file-changed: the file changed after it was opened",
            failure(write_grommet_output(result, f.output.string())));
  EXPECT_TRUE(f.leftovers().empty());
}

TEST(GrommetOutput, FifoAsInputIsNotReadable) {
  TempDir dir;
  const fs::path fifo = dir.path() / "in.pdf";
  // No process ever writes to this FIFO, so a blocking open would hang the test. The session has
  // to refuse it by its file type.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto result = run_grommet_command(fifo.string(), top_edge_request(), std::nullopt, {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "file-not-readable");
}

}  // namespace
}  // namespace tunsel::grommet
