/*
 * Output files are written under a temporary name and then moved to their target without replacing
 * anything there, and default names are derived from the input path. The first test plays a target
 * that appears between the two steps; the second goes through unusual input names.
 */
#include "tunsel-cli/tools/output_rules.h"

#include <fstream>

#include <gtest/gtest.h>

#include "tools/tool_fixtures.h"

namespace tunsel::cli {
namespace {

using testing::ScratchFolder;

TEST(TemporaryFiles, DotTmpNamesAndNoReplace) {
  ScratchFolder scratch;
  const auto target = scratch.path() / "out.pdf";
  auto file = create_temp_file(target);
  ASSERT_TRUE(file);
  const std::string name = file->temporary_path().filename().string();
  // Ten characters are ".tmp" plus six letters or digits.
  ASSERT_EQ(name.size(), 10u);
  EXPECT_TRUE(name.starts_with(".tmp"));
  for (char c : name.substr(4)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
  ASSERT_TRUE(file->write(std::string_view("new")));
  // Someone else creates the target before the move: it stays, the temporary goes.
  std::ofstream(target) << "theirs";
  auto moved = persist_temp_file(*file);
  ASSERT_FALSE(moved);
  const CliError error = output_create_error(target.string(), moved.error());
  EXPECT_EQ(error.code, "output-exists");
  EXPECT_EQ(error.message, "The output file already exists. Choose a new path.");
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "theirs");
  // One entry is left in the folder, the other writer's file, so the failed move also removed the
  // temporary.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 1);
}

TEST(DefaultOutputNames, StemBesideTheInput) {
  // Only the last extension is dropped.
  EXPECT_EQ(default_fixed_output_path("jobs/flyer.final.pdf"), "jobs/flyer.final-fixed.pdf");
  // A leading dot starts the name and is no extension, so the whole name is kept.
  EXPECT_EQ(default_fixed_output_path(".hidden"), ".hidden-fixed.pdf");
  EXPECT_EQ(default_fixed_output_path("jobs/"), "jobs/out-fixed.pdf");
  EXPECT_EQ(default_output_path("a/banner.pdf", "grommets"), "a/banner-grommets.pdf");
  EXPECT_EQ(default_output_path("a/", "imposed"), "a/document-imposed.pdf");
  // The byte FF is not valid UTF-8 and comes out as the replacement character U+FFFD, which is EF
  // BF BD.
  EXPECT_EQ(default_output_path("bad\xff.pdf", "imposed"), "bad\xef\xbf\xbd-imposed.pdf");
}

}  // namespace
}  // namespace tunsel::cli
