/*
 * Types text into numbered form fields, commits, and checks either the committed setup or the
 * error. The expected messages show two stages: text that cannot be read gets an error naming the
 * field's label, while a value that reads but is out of range gets a sentence about the rule. The
 * finishing mode has to be loaded before the edit, because it decides which fields are read and
 * what field 8 means. The last test skips the form and validates setups built by hand.
 */
#include "tunsel-app/imposition/setup_form.h"

#include <gtest/gtest.h>

namespace tunsel::app {
namespace {

// An error is stored unworded and localized on demand, so the expected sentences can stay English
// even where the field was read in Ukrainian.
std::string english(const UiMessage& message) {
  return localize_message(message, Language::English);
}

// The outcome of a commit after one field edit: the committed setup's value read by `pick`,
// or the form's error.
struct FieldCase {
  const char* name;
  FinishingMode finishing;
  // Index into form.fields, from 0. Field 8 is the crosscut gap under AerocutOnly but the vertical
  // gutter under Free, so `pick` has to match the finishing mode.
  std::size_t field;
  const char* text;
  Language language;
  std::optional<double> (*pick)(const app::Setup&);
  std::optional<double> value;  // expected through pick, when no message
  const char* message;          // expected error in English, or null
};

// Widens the count to double so that one function pointer type serves whole and decimal fields. An
// empty optional is Auto and must stay distinct from 0.
std::optional<double> columns(const app::Setup& s) {
  return s.columns ? std::optional<double>(static_cast<double>(*s.columns)) : std::nullopt;
}
std::optional<double> bleed(const app::Setup& s) { return s.bleed; }
std::optional<double> gap(const app::Setup& s) { return s.crosscut_gap; }
std::optional<double> vertical(const app::Setup& s) { return s.gutter[1]; }
std::optional<double> item_width(const app::Setup& s) { return s.item[0]; }

constexpr auto kOnly = FinishingMode::AerocutOnly;
constexpr auto kFree = FinishingMode::Free;
constexpr auto kEn = Language::English;

TEST(SetupForm, ReadsEachFieldByItsRule) {
  // Shared by texts that do not read as a whole number. "0" does read, so it fails later with the
  // grid-count message. 18446744073709551616 is 2^64, one more than 64 bits hold, and must be
  // refused here instead of wrapping to 0.
  const char* whole = "Enter a whole number or Auto for: Columns.";
  const FieldCase cases[] = {
      {"empty columns", kOnly, 4, "", kEn, columns, std::nullopt, nullptr},
      {"auto in capitals", kOnly, 4, "  AUTO \t", kEn, columns, std::nullopt, nullptr},
      {"ukrainian auto", kOnly, 4, "\u00A0АВТО", Language::Ukrainian, columns, std::nullopt,
       nullptr},
      {"ukrainian word in english", kOnly, 4, "Авто", kEn, columns, std::nullopt, whole},
      {"plus four", kOnly, 4, "+4", kEn, columns, 4, nullptr},
      {"zero", kOnly, 4, "0", kEn, columns, std::nullopt, "Enter a positive grid count, or Auto."},
      {"minus four", kOnly, 4, "-4", kEn, columns, std::nullopt, whole},
      {"four point zero", kOnly, 4, "4.0", kEn, columns, std::nullopt, whole},
      {"two numbers", kOnly, 4, "4 5", kEn, columns, std::nullopt, whole},
      {"lone plus", kOnly, 4, "+", kEn, columns, std::nullopt, whole},
      {"past 64 bits", kOnly, 4, "18446744073709551616", kEn, columns, std::nullopt, whole},
      {"comma decimal", kOnly, 6, "2,5", kEn, bleed, 2.5, nullptr},
      {"grouped thousands", kOnly, 6, "1.000,5", kEn, bleed, std::nullopt,
       "Enter a number for: Bleed."},
      {"empty bleed", kOnly, 6, " ", kEn, bleed, std::nullopt, "Enter a number for: Bleed."},
      {"exponent", kOnly, 6, "2e0", kEn, bleed, 2, nullptr},
      {"infinity reads, then fails", kOnly, 2, "Infinity", kEn, item_width, std::nullopt,
       "Sheet and finished sizes must be positive numbers."},
      {"nan reads, then fails", kOnly, 6, "-nan", kEn, bleed, std::nullopt,
       "Bleed and gutters must be zero or more."},
      {"empty gap is auto", kOnly, 8, "", kEn, gap, std::nullopt, nullptr},
      {"gap zero", kOnly, 8, "0", kEn, gap, 0, nullptr},
      {"gap two", kOnly, 8, "2", kEn, gap, 2, nullptr},
      {"gap 1.99", kOnly, 8, "1.99", kEn, gap, std::nullopt,
       "Crosscut gap must be zero or at least 2 mm, or Auto."},
      {"gap minus one", kOnly, 8, "-1", kEn, gap, std::nullopt,
       "Crosscut gap must be zero or at least 2 mm, or Auto."},
      {"free vertical gutter", kFree, 8, "2.5", kEn, vertical, 2.5, nullptr},
      {"free empty vertical gutter", kFree, 8, "", kEn, vertical, std::nullopt,
       "Enter a number for: Vertical gutter."},
      {"free ignores cut-mark position", kFree, 9, "nonsense", kEn, vertical, 11, nullptr},
      {"cut-mark position", kOnly, 9, "0", kEn, gap, std::nullopt,
       "Cut-mark Position must be a positive number, or Auto."},
  };
  for (const FieldCase& c : cases) {
    SetupForm form = new_setup_form(0);
    app::Setup start = default_setup();
    start.finishing = c.finishing;
    // Has to load form.setup as well as the texts: the failure check below compares it with start,
    // whose finishing mode was just changed.
    set_field_text(form, start);
    const bool taken = edit_setup_field(form, c.field, c.text, c.language);
    if (c.message) {
      EXPECT_FALSE(taken) << c.name;
      ASSERT_TRUE(form.error.has_value()) << c.name;
      EXPECT_EQ(english(*form.error), c.message) << c.name;
      EXPECT_EQ(form.setup, start) << c.name;  // a failed commit keeps the setup
    } else {
      EXPECT_TRUE(taken) << c.name << ": " << (form.error ? english(*form.error) : "");
      // Compares optionals, so Auto matches an empty value and a gap of 0 does not pass for Auto.
      // In the "nonsense" row, 11 is the default vertical gutter, which comes back through field 8
      // untouched.
      EXPECT_EQ(c.pick(form.setup), c.value) << c.name;
    }
  }
}

TEST(SetupForm, DefaultFieldTextsAndTheirRoundTrip) {
  SetupForm form = new_setup_form(1);
  EXPECT_EQ(form.fields, (std::array<std::string, kSetupFieldCount>{"320", "450", "90", "50", "",
                                                                    "", "3", "7", "", ""}));
  app::Setup setup = default_setup();
  setup.finishing = FinishingMode::Free;
  setup.item = {88.9, 127};
  setup.gutter = {2.5, 0};
  setup.columns = 3;
  setup.crosscut_gap = 4;  // kept while the free grid shows the vertical gutter in field 8
  set_field_text(form, setup);
  EXPECT_EQ(form.fields[2], "88.9");
  EXPECT_EQ(form.fields[4], "3");
  EXPECT_EQ(form.fields[7], "2.5");
  EXPECT_EQ(form.fields[8], "0");
  ASSERT_TRUE(commit_setup_fields(form, kEn));
  // Free shows no field for the gap of 4, so the commit must carry it over from the stored setup.
  // Building a setup from the texts alone would lose it.
  EXPECT_EQ(form.setup, setup);
}

TEST(SetupForm, ErrorsComeInTheReadingOrder) {
  SetupForm form = new_setup_form(0);
  // Both texts are bad but one error is reported. Field 9 wins over field 0, so fields are not
  // read in index order.
  form.fields[0] = "wide";
  form.fields[9] = "-";
  ASSERT_FALSE(commit_setup_fields(form, kEn));
  EXPECT_EQ(english(*form.error), "Enter a number for: Cut-mark Position.");
  // The label is translated with the message.
  EXPECT_EQ(localize_message(*form.error, Language::Ukrainian).find("Cut-mark Position"),
            std::string::npos);
}

// 100 x 100 = 10,000 is exactly at the limit and passes; 101 x 101 = 10,201 does not. 2^32 x 2^32
// is 2^64, which wraps to 0 in 64 bits and would slip under a plain product check. A 1e-300 mm
// item gives a count no 64-bit integer can hold, so it must be caught before any conversion from
// double.
TEST(SetupForm, PositionLimitSaturates) {
  struct Case {
    const char* name;
    double item;
    std::optional<std::uint64_t> columns, rows;
    bool passes;
  } cases[] = {
      {"4.5 mm items fill 100 x 100", 4.5, std::nullopt, std::nullopt, true},
      {"4.49 mm items need 101 x 101", 4.49, std::nullopt, std::nullopt, false},
      {"counts whose product wraps", 90, 1ull << 32, 1ull << 32, false},
      {"a tiny item", 1e-300, 1, std::nullopt, false},
      {"exactly 10,000", 90, 100, 100, true},
  };
  for (const Case& c : cases) {
    app::Setup setup = default_setup();
    setup.finishing = FinishingMode::Free;
    setup.item = {c.item, c.item};
    setup.gutter = {0, 0};
    setup.bleed = 0;
    setup.columns = c.columns;
    setup.rows = c.rows;
    auto valid = validate_setup(setup);
    EXPECT_EQ(valid.has_value(), c.passes) << c.name;
    // error() may be read only when there is no value; a case that wrongly passes has already been
    // reported above.
    if (!c.passes && !valid)
      EXPECT_EQ(valid.error(), "The desktop preview supports at most 10,000 positions per sheet.")
          << c.name;
  }
  app::Setup lower = default_setup();
  lower.layout = "step_and_repeat";
  EXPECT_EQ(validate_setup(lower).error(), "Unsupported layout or bleed type.");
}

}  // namespace
}  // namespace tunsel::app
