/*
 * Pins the texts that strict errors and issues give to callers: the camel-case kind, the
 * kebab-case code, the JSON details and the page lists. Errors are built directly, without opening
 * a document, so a failure here points at the naming or formatting code itself. Read errors of the
 * byte source are also passed through their conversion, to check which kind they become and that
 * their message survives.
 */
#include "tunsel-grommet/strict/strict_error.h"

#include <gtest/gtest.h>

#include "platform/json/writer.h"

namespace tunsel::grommet {
namespace {

TEST(StrictError, CodesDetailsAndReadErrors) {
  EXPECT_EQ(error_code_name(StrictErrorKind::UnsupportedStructure), "unsupported-structure");
  EXPECT_EQ(error_code_name(StrictErrorKind::SelfCheckFailed), "self-check-failed");
  EXPECT_EQ(error_code_name(StrictErrorKind::Encrypted), "encrypted");
  EXPECT_EQ(error_code_name(StrictErrorKind::Certified), "certified");
  EXPECT_EQ(kind_name(StrictErrorKind::LimitExceeded), "limitExceeded");

  StrictError e = StrictError::limit_exceeded("too many");
  e = StrictError::with_number(std::move(e), "count", 3);
  e = StrictError::with_number(std::move(e), "max", 9);
  // Setting "count" again replaces the 3 with 5 instead of adding a second key. The JSON lists the
  // keys by name, so "field" comes before "max" although it was set last.
  e = StrictError::with_number(std::move(e), "count", 5);
  e = StrictError::with_text(std::move(e), "field", "edges");
  EXPECT_EQ(platform::json::write_compact(e.details_json()),
            R"({"count":5,"field":"edges","max":9})");

  // Offset 100 already lies beyond the 90 bytes of the file. Such a read counts as a fault of the
  // document's structure, not as an unreadable file.
  const StrictError outside = source_read_error(ReadError::outside(100, 20, 90));
  EXPECT_EQ(outside.kind, StrictErrorKind::UnsupportedStructure);
  EXPECT_EQ(outside.message, "read outside the file: offset 100 length 20 size 90");
  EXPECT_EQ(source_read_error(ReadError::changed("gone")).kind, StrictErrorKind::FileChanged);
  EXPECT_EQ(source_read_error(ReadError::not_readable("denied")).message, "denied");
}

// The printed codes come from a table indexed by the enumerator, so an enumerator added,
// moved or renamed in the wrong place shows here as a wrong text.
TEST(StrictError, EveryKindKeepsItsPrintedCodes) {
  struct Case {
    StrictErrorKind kind;
    const char* camel;
    const char* kebab;
  };
  const Case cases[] = {
      {StrictErrorKind::NotPdf, "notPdf", "not-pdf"},
      {StrictErrorKind::Encrypted, "encrypted", "encrypted"},
      {StrictErrorKind::UnsupportedStructure, "unsupportedStructure", "unsupported-structure"},
      {StrictErrorKind::LimitExceeded, "limitExceeded", "limit-exceeded"},
      {StrictErrorKind::FileNotReadable, "fileNotReadable", "file-not-readable"},
      {StrictErrorKind::FileChanged, "fileChanged", "file-changed"},
      {StrictErrorKind::FileTooLarge, "fileTooLarge", "file-too-large"},
      {StrictErrorKind::SelfCheckFailed, "selfCheckFailed", "self-check-failed"},
      {StrictErrorKind::MarksThenChanges, "marksThenChanges", "marks-then-changes"},
      {StrictErrorKind::InvalidRequest, "invalidRequest", "invalid-request"},
      {StrictErrorKind::BrokenContent, "brokenContent", "broken-content"},
      {StrictErrorKind::TooManyPages, "tooManyPages", "too-many-pages"},
      {StrictErrorKind::Certified, "certified", "certified"},
  };
  // The loop sees only the listed kinds, so a new enumerator needs its own row. The JSON form
  // carries the camel-case name, not the kebab-case code.
  for (const auto& c : cases) {
    EXPECT_EQ(kind_name(c.kind), c.camel);
    EXPECT_EQ(error_code_name(c.kind), c.kebab);
    EXPECT_EQ(StrictError(c.kind, "m").to_json()["kind"], c.camel);
  }
}

TEST(StrictError, PageListsAndIssues) {
  struct Case {
    std::vector<std::uint64_t> pages;
    const char* text;
  };
  // Pages are counted from zero inside and from one in the text, so 0, 1, 2, 4 prints as "1-3, 5".
  // Two neighbours already form a range, but only when rising: 2, 1 stays "3, 2" in the order
  // given.
  const Case cases[] = {{{0, 1, 2, 4}, "1-3, 5"},
                        {{3}, "4"},
                        {{2, 1}, "3, 2"},
                        {{}, ""},
                        {{0, 1, 5, 6, 7}, "1-2, 6-8"}};
  for (const auto& c : cases) EXPECT_EQ(format_page_list(c.pages), c.text);
  // An issue without values still writes an empty object, so readers can rely on the key being
  // there.
  EXPECT_EQ(platform::json::write_compact(Issue("cornersOnly").to_json()),
            R"({"code":"cornersOnly","values":{}})");
}

}  // namespace
}  // namespace tunsel::grommet
