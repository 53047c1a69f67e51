/*
 * Exercises files that are written under a temporary name and then renamed over their target,
 * alone or as a group, and the check whether two paths mean one file. Each test works in a folder
 * of its own and many compare its sorted listing with the exact names expected, so a leftover
 * temporary fails a test just as a missing target does. Where flushes or group commits could keep
 * files open, the count of open descriptors is compared before and after as well.
 */
#include "platform/os/atomic_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/same_file.h"

namespace tunsel::platform::os {
namespace {

namespace fs = std::filesystem;

// The folder is named after the running test, so tests run at the same time do not see each
// other's files.
class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(TUNSEL_BINARY_DIR) / "atomic_file_test" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A run that was killed never reaches TearDown; its leftovers would show up in names() and
    // could stand in for a target.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void put(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // Descriptors this process holds open.
  static std::size_t open_descriptors() {
    // The iterator holds a descriptor of its own while it lists, which adds one to each count.
    // Only the comparison of two counts has a meaning, not the number itself.
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir_)) out.push_back(entry.path().filename());
    // Directory order is unspecified, so the names are sorted before they are compared with a
    // literal list.
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
};

// Follows one file from creation to commit: the temporary stays at 0600 whatever mode was asked
// for, and the requested mode shows once the target exists.
TEST_F(AtomicFileTest, CommitPutsCompleteFileInPlaceWithItsMode) {
  const fs::path target = dir_ / "out.tif";
  auto file = AtomicFile::create(target, {.mode = 0640});
  ASSERT_TRUE(file) << file.error().message;
  const fs::path temporary = file->temporary_path();
  // The temporary has to share the target's folder, since a rename cannot cross file systems.
  EXPECT_EQ(temporary.parent_path(), dir_);
  struct stat info {};
  ASSERT_EQ(::stat(temporary.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // private until complete
  EXPECT_FALSE(fs::exists(target));

  ASSERT_TRUE(file->write(std::string_view("first ")));
  ASSERT_TRUE(file->write(std::string_view("second")));
  ASSERT_TRUE(file->commit());
  EXPECT_EQ(read(target), "first second");
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(names(), std::vector<std::string>{"out.tif"});
  // An empty temporary path marks the file as committed, with nothing left to remove.
  EXPECT_TRUE(file->temporary_path().empty());
}

// Flushes behind run on other threads while the file is still written, moved, committed or
// dropped: every byte lands, and a dropped file leaves nothing open or behind.
TEST_F(AtomicFileTest, FlushesBehindNeitherLoseBytesNorOutliveTheFile) {
  // Counted before the first file is created, so a descriptor that a flush keeps for itself would
  // show in the last check.
  const std::size_t descriptors = open_descriptors();
  const std::string piece(256 * 1024, 'x');
  std::string expected;
  {
    auto file = AtomicFile::create(dir_ / "composite.tif");
    ASSERT_TRUE(file);
    for (int i = 0; i < 8; ++i) {
      ASSERT_TRUE(file->write(std::string_view(piece)));
      expected += piece;
      file->flush_behind();  // runs, or is skipped while the one before still runs
    }
    // The move comes while a flush may still be running, so the flush must not depend on the
    // address of the old object.
    AtomicFile moved = std::move(*file);
    ASSERT_TRUE(moved.write(std::string_view("end")));
    expected += "end";
    moved.flush_behind();
    ASSERT_TRUE(moved.commit());
  }
  // Eight pieces of 256 KiB and the 3 bytes of "end" are compared in full, which catches lost and
  // reordered bytes alike.
  EXPECT_EQ(read(dir_ / "composite.tif"), expected);
  // Each round ends the object right after starting a flush, so destruction meets a flush that may
  // not have finished. Several rounds give the timing more chances to differ.
  for (int i = 0; i < 4; ++i) {
    auto dropped = AtomicFile::create(dir_ / "dropped.tif");
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(dropped->write(std::string_view(piece)));
    dropped->flush_behind();
  }
  EXPECT_EQ(names(), std::vector<std::string>{"composite.tif"});
  EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(AtomicFileTest, ReplacesAnExistingTargetUnlessRefused) {
  const fs::path target = dir_ / "report.json";
  put(target, "old");
  const std::string_view text = "new";
  ASSERT_TRUE(write_file_atomically(target, std::as_bytes(std::span(text.data(), text.size()))));
  EXPECT_EQ(read(target), "new");

  // Offers only "ne", so a replacement that happened despite the error would change the content
  // read below.
  auto refused = write_file_atomically(target, std::as_bytes(std::span(text.data(), 2)),
                                       {.existing = ExistingTarget::Refuse});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, FileErrorKind::AlreadyExists);
  EXPECT_EQ(refused.error().error_number, EEXIST);
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"report.json"});

  // Refuse turns down only a name that is taken; with a free name the write goes through as usual.
  const fs::path fresh = dir_ / "fresh.json";
  ASSERT_TRUE(write_file_atomically(fresh, std::as_bytes(std::span(text.data(), 2)),
                                    {.existing = ExistingTarget::Refuse}));
  EXPECT_EQ(read(fresh), "ne");
}

// The injected write call makes the disk fill up at a known byte. The error has to stick: later
// writes and the commit fail too, and the old target stays untouched.
TEST_F(AtomicFileTest, FailedWriteLeavesTargetAsItWasAndNoTemporary) {
  const fs::path target = dir_ / "plane.tif";
  put(target, "previous");
  // A disk that fills up after 10 bytes, taking partial writes on the way.
  std::size_t room = 10;
  int calls = 0;
  AtomicFileOptions options;
  options.write_call = [&](int fd, const void* data, std::size_t size) -> ssize_t {
    ++calls;
    if (room == 0) {
      errno = ENOSPC;
      return -1;
    }
    // At most 4 bytes go through per call. For the 16 bytes below the calls take 4, 4 and 2,
    // leaving room for 6, 2 and 0, so the fourth call fails with 6 bytes still to write.
    const std::size_t n = std::min<std::size_t>({size, room, 4});
    room -= n;
    return ::write(fd, data, n);
  };
  auto file = AtomicFile::create(target, std::move(options));
  ASSERT_TRUE(file);
  const auto failed = file->write(std::string_view("0123456789abcdef"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().error_number, ENOSPC);
  // The message names the target the caller knows.
  EXPECT_NE(failed.error().message.find("plane.tif"), std::string::npos);
  EXPECT_EQ(calls, 4);                                  // 4 + 4 + 2 bytes, then the full disk
  EXPECT_FALSE(file->write(std::string_view("more")));  // stays failed
  // Commit reports the error of the failed write, not a new one of its own, so a caller that
  // checks only the commit still learns the cause.
  const auto committed = file->commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().error_number, ENOSPC);
  EXPECT_EQ(read(target), "previous");
  EXPECT_EQ(names(), std::vector<std::string>{"plane.tif"});
}

// Runs a group commit to three ends: stopped by the hook before the renames, stopped by a rename
// in the middle, and completed. Each stage starts from the files the one before left behind, so
// their order matters.
TEST_F(AtomicFileTest, FilesCommittedTogetherNeverShowAnIncompleteFileUnderAFinalName) {
  put(dir_ / "Cyan.tif", "old cyan");
  fs::create_directories(dir_ / "spot-1.tif" / "inside");  // a folder no file can replace
  // Creates and writes one file per name but commits none; each holds "new " and its own name, so
  // content under a wrong name is noticed.
  const auto open_page = [&](const std::vector<std::string>& targets) {
    std::vector<AtomicFile> files;
    for (const std::string& name : targets) {
      auto file = AtomicFile::create(dir_ / name);
      EXPECT_TRUE(file) << file.error().message;
      EXPECT_TRUE(file->write(std::string_view("new " + name)));
      files.push_back(std::move(*file));
    }
    return files;
  };
  // The pointers refer to elements of the vector, which must neither grow nor be destroyed while
  // they are in use.
  const auto pointers = [](std::vector<AtomicFile>& files) {
    std::vector<AtomicFile*> out;
    for (AtomicFile& file : files) out.push_back(&file);
    return out;
  };
  // The old files that new ones replace are let go however a commit ends.
  const std::size_t descriptors = open_descriptors();

  // Killed after the flush, before the first rename: every temporary is complete on disk,
  // no final name holds a new file, and nothing of the page is left.
  {
    std::vector<AtomicFile> files = open_page({"Cyan.tif", "Black.tif", "composite.tif"});
    std::vector<AtomicFile*> page = pointers(files);
    bool hook_ran = false;
    // The hook runs when all temporaries are complete and no rename has begun. Returning an error
    // from it stops the commit, and that error comes back to the caller unchanged.
    const auto failed = commit_atomic_files(page, [&]() -> std::expected<void, FileError> {
      hook_ran = true;
      for (AtomicFile* file : page) {
        EXPECT_FALSE(file->temporary_path().empty());
        EXPECT_EQ(read(file->temporary_path()), "new " + file->target().filename().string());
      }
      EXPECT_EQ(read(dir_ / "Cyan.tif"), "old cyan");
      EXPECT_FALSE(fs::exists(dir_ / "Black.tif"));
      return std::unexpected(FileError{FileErrorKind::Failed, EIO, "", "killed"});
    });
    ASSERT_FALSE(failed);
    EXPECT_TRUE(hook_ran);
    EXPECT_EQ(failed.error().message, "killed");
    EXPECT_EQ(read(dir_ / "Cyan.tif"), "old cyan");
    // `files` is still alive here, so it is the failed commit that removed the temporaries, not
    // the destructors.
    EXPECT_EQ(names(), (std::vector<std::string>{"Cyan.tif", "spot-1.tif"}));
  }
  // A rename that fails halfway keeps the complete files before it and no temporary.
  {
    // The blocked name stands in the middle on purpose: Cyan.tif is renamed before it and stays,
    // while Black.tif comes after it and never appears. Renames already done are not rolled back.
    std::vector<AtomicFile> files = open_page({"Cyan.tif", "spot-1.tif", "Black.tif"});
    bool renamed = false;
    // An empty first hook is allowed and means no check before the renames. The second hook runs
    // only if every rename succeeded.
    ASSERT_FALSE(commit_atomic_files(pointers(files), {}, [&] { renamed = true; }));
    EXPECT_FALSE(renamed);
    EXPECT_EQ(read(dir_ / "Cyan.tif"), "new Cyan.tif");
    EXPECT_TRUE(fs::is_directory(dir_ / "spot-1.tif" / "inside"));
    EXPECT_EQ(names(), (std::vector<std::string>{"Cyan.tif", "spot-1.tif"}));
  }
  // Checked after both blocks have ended, when the files of the two failed commits are gone too.
  EXPECT_EQ(open_descriptors(), descriptors);
  // A page that commits puts every file in place; the hook after the renames sees them all.
  {
    std::vector<AtomicFile> files = open_page({"Cyan.tif", "Black.tif", "composite.tif"});
    // A counter rather than a flag, to show that the hook runs once for the group and not once per
    // file.
    int renamed = 0;
    ASSERT_TRUE(commit_atomic_files(pointers(files), {}, [&] {
      ++renamed;
      for (const char* name : {"Cyan.tif", "Black.tif", "composite.tif"})
        EXPECT_EQ(read(dir_ / name), std::string("new ") + name);
    }));
    EXPECT_EQ(renamed, 1);
    for (const char* name : {"Cyan.tif", "Black.tif", "composite.tif"})
      EXPECT_EQ(read(dir_ / name), std::string("new ") + name);
    EXPECT_EQ(names(),
              (std::vector<std::string>{"Black.tif", "Cyan.tif", "composite.tif", "spot-1.tif"}));
  }
  EXPECT_EQ(open_descriptors(), descriptors);
}

// The name is ".tmp" and six letters or digits, 10 characters in all, with no part of the target's
// name in it.
TEST_F(AtomicFileTest, DotTmpSixNamesTellNothingOfTheTarget) {
  const fs::path target = dir_ / "secret-name";
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    // The previous round's file is already gone, so a fixed name would be free again; only names
    // that vary pass the duplicate check.
    auto file = AtomicFile::create(target, {.temporary_name = TemporaryName::DotTmpSix});
    ASSERT_TRUE(file) << file.error().message;
    const std::string name = file->temporary_path().filename();
    ASSERT_EQ(name.size(), 10u) << name;
    EXPECT_EQ(name.substr(0, 4), ".tmp");
    for (char c : name.substr(4)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
    seen.push_back(name);
  }
  std::sort(seen.begin(), seen.end());
  // On a sorted list std::unique returns the end only if no two neighbours are equal, which means
  // no name came twice.
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_TRUE(names().empty());  // each was discarded when its object ended
}

TEST_F(AtomicFileTest, DestroyedBeforeCommitRemovesTheTemporary) {
  const fs::path target = dir_ / "sheet.pdf";
  fs::path temporary;
  {
    auto file = AtomicFile::create(target);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write(std::string_view("partial")));
    temporary = file->temporary_path();
    EXPECT_TRUE(fs::exists(temporary));
    // Both objects end with this block. Only `moved` still owns the temporary, which keeps its
    // path across the move.
    AtomicFile moved = std::move(*file);  // ownership moves with the object
    EXPECT_EQ(moved.temporary_path(), temporary);
  }
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(names().empty());
}

// The rename replaces the directory entry itself, so the link turns into a regular file and the
// file it pointed to keeps its content.
TEST_F(AtomicFileTest, LinkAtTheTargetIsReplacedNotFollowed) {
  const fs::path victim = dir_ / "victim.txt";
  put(victim, "keep me");
  const fs::path target = dir_ / "out.txt";
  fs::create_symlink(victim, target);
  const std::string_view text = "written";
  ASSERT_TRUE(write_file_atomically(target, std::as_bytes(std::span(text.data(), text.size()))));
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(read(target), "written");
  EXPECT_EQ(read(victim), "keep me");
}

// With a name given by the caller there is no other name to try, so a clash is an error at once.
// The test also mixes bytes copied from a descriptor with ordinary writes.
TEST_F(AtomicFileTest, GivenTemporaryNameIsTriedOnceAndTakesCopiedBytes) {
  const fs::path target = dir_ / "out.pdf";
  put(dir_ / "in.pdf", "0123456789");
  AtomicFileOptions options;
  options.temporary_name = TemporaryName::Given;
  options.given_temporary_name = ".out.pdf.42.part";
  // Passed as a copy, because the same options are used again for the clash and for the bad name.
  auto file = AtomicFile::create(target, options);
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ(file->temporary_path(), dir_ / ".out.pdf.42.part");
  // A second writer under the same name is refused, and the first one's file is left alone.
  auto clash = AtomicFile::create(target, options);
  ASSERT_FALSE(clash);
  EXPECT_EQ(clash.error().error_number, EEXIST);
  // A given name has to be a plain file name; one with a folder in it is refused, which keeps the
  // temporary beside the target.
  options.given_temporary_name = "sub/x";
  EXPECT_FALSE(AtomicFile::create(target, options));

  const int source = ::open((dir_ / "in.pdf").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(source, 0);
  // The source holds 10 bytes and its offset moves on: the first call takes 4, and the second asks
  // for 100 but returns the 6 that remain. A short count marks the end of the source and is no
  // error.
  EXPECT_EQ(file->copy_in_kernel(source, 4), 4u);
  EXPECT_EQ(file->copy_in_kernel(source, 100), 6u);  // the source ends
  ::close(source);
  // Written after the copies, so the "!" shows that both ways of writing continue at the same
  // position.
  ASSERT_TRUE(file->write(std::string_view("!")));
  ASSERT_TRUE(file->commit());
  EXPECT_EQ(read(target), "0123456789!");
  EXPECT_EQ(names(), (std::vector<std::string>{"in.pdf", "out.pdf"}));
}

TEST_F(AtomicFileTest, MissingFolderIsAnError) {
  // The missing parent folder is not created; the error arrives at creation, before a byte is
  // written.
  auto file = AtomicFile::create(dir_ / "no-such-folder" / "out.tif");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().kind, FileErrorKind::Failed);
  EXPECT_EQ(file.error().error_number, ENOENT);
}

TEST_F(AtomicFileTest, SameFileIsDecidedByIdentityNotSpelling) {
  const fs::path input = dir_ / "input.pdf";
  put(input, "%PDF");
  const fs::path other = dir_ / "other.pdf";
  // Same content as the input on purpose, so comparing bytes instead of identity would wrongly
  // call the two equal.
  put(other, "%PDF");
  // The folder has to exist, or the system could not resolve the "sub/.." spellings below.
  fs::create_directories(dir_ / "sub");
  fs::create_symlink(input, dir_ / "link.pdf");
  fs::create_hard_link(input, dir_ / "hard.pdf");
  // Holds only as long as the current directory does not change during the test.
  const fs::path relative_dir = fs::relative(dir_, fs::current_path());
  const std::string dir = dir_.string();
  const struct {
    fs::path a;
    fs::path b;
    bool same;
  } cases[] = {
      {input, dir_ / "sub" / ".." / "input.pdf", true},
      {input, dir + "//./input.pdf", true},
      {input, dir_ / "link.pdf", true},
      {input, dir_ / "hard.pdf", true},  // another canonical path, one inode
      {input, relative_dir / "input.pdf", true},
      {input, other, false},
      {input, dir_ / "missing.pdf", false},
      // Neither exists: the same components as written, or the same absolute path.
      {"rel/out.pdf", "rel//./out.pdf", true},
      {"rel/out.pdf", "rel/OUT.pdf", false},
      {dir_ / "missing.pdf", dir_ / "sub" / ".." / "missing.pdf", true},
      {dir_ / "missing.pdf", relative_dir / "missing.pdf", true},
      {dir_ / "missing.pdf", dir_ / "missing2.pdf", false},
  };
  // Each pair is tried both ways round, since the answer must not depend on which path comes
  // first.
  for (const auto& c : cases) {
    EXPECT_EQ(paths_refer_to_same_file(c.a, c.b), c.same) << c.a << " | " << c.b;
    EXPECT_EQ(paths_refer_to_same_file(c.b, c.a), c.same) << c.b << " | " << c.a;
  }
  EXPECT_EQ(file_identity(input), file_identity(dir_ / "hard.pdf"));
  // A missing file has no identity, so pairs with nothing on disk have to be decided by their
  // paths.
  EXPECT_FALSE(file_identity(dir_ / "missing.pdf"));
}

}  // namespace
}  // namespace tunsel::platform::os
