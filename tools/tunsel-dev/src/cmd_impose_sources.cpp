// tunsel-dev impose-sources SOURCE: the page sizes of an imposition source, as the tool
// commands read them.
#include <iostream>

#include "cmd_impose_input.h"
#include "command.h"
#include "output.h"
#include "tunsel-pdf/impose/image_source.h"
#include "tunsel-pdf/impose/layout_report.h"

namespace tunsel::dev {
namespace {

constexpr std::string_view kUsage =
    "usage: tunsel-dev impose-sources SOURCE\n"
    "\n"
    "Prints the compact JSON array of the source's pages: widthMm and heightMm for each PDF\n"
    "page, and for an image also widthPx and heightPx (mm null without a resolution).\n";

int run(std::span<const std::string> args) {
  // The command has no options, so an argument starting with "--" is answered with the usage
  // instead of being tried as a file name.
  if (args.size() != 1 || args[0].starts_with("--")) {
    return fail_with(invalid_option("give one SOURCE file", std::string(kUsage)));
  }
  auto read = read_whole_file(args[0]);
  if (!read) return fail_with(read.error());
  const std::string& bytes = *read;
  // Views the string's storage as unsigned bytes without copying, so read must stay alive and
  // unchanged until the description is made.
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           bytes.size());
  // An undetected content type is not an error at this point; describe_imposition_sources gets the
  // data anyway and decides.
  const std::string type = pdf::impose::source_content_type(data).value_or("");
  auto described = pdf::impose::describe_imposition_sources(data, type);
  if (!described)
    return fail_with(cli_error("unreadable-image", args[0] + ": " + described.error()));
  // The description is already JSON text, so it goes straight to the output instead of through
  // print_json, which takes a JSON value.
  std::cout << *described << '\n';
  return 0;
}

const CommandRegistration registration{
    Command{"impose-sources", "page sizes of an imposition source", kUsage, run}};

}  // namespace
}  // namespace tunsel::dev
