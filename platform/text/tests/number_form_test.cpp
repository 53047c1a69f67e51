#include "platform/text/number_form.h"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace tunsel::platform::text {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Every form of one input. A null text marks a form that the input does not reach: the PDF
// forms take finite values only.
struct FormCase {
  double value;
  const char* shortest;
  const char* message;
  const char* json;
  const char* single;    // json_single of the value rounded to a float
  const char* pdf;       // pdf_real of the value rounded to a float
  const char* places3;   // write_real with 3 decimals
  const char* places48;  // trimmed_decimal with 48 places
};

std::string zeros(std::size_t n) { return std::string(n, '0'); }

TEST(NumberForm, EveryFormOfTheEdges) {
  const std::string tiny = "0." + zeros(323) + "5";
  const FormCase cases[] = {
      {kNaN, "NaN", "NaN", "null", "null", nullptr, "0", nullptr},
      {kInf, "inf", "inf", "null", "null", nullptr, "0", nullptr},
      {-kInf, "-inf", "-inf", "null", "null", nullptr, "0", nullptr},
      {0.0, "0", "0", "0.0", "0.0", "0", "0", "0"},
      {-0.0, "-0", "0", "-0.0", "-0.0", "-0", "0", "0"},
      {300.0, "300", "300", "300.0", "300.0", "300", "300", "300"},
      {-12.5, "-12.5", "-12.5", "-12.5", "-12.5", "-12.5", "-12.5", "-12.5"},
      {1e21, "1000000000000000000000", "1000000000000000000000", "1e+21", "1e+21",
       "1000000020040877342720", "1000000000000000000000", "1000000000000000000000"},
      {1e-7, "0.0000001", "0.0000001", "1e-7", "1e-7", "0.0000001", "0",
       "0.000000099999999999999995474811182588625868561394"},
      {5e-324, tiny.c_str(), tiny.c_str(), "5e-324", "0.0", "0", "0", "0"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004", "0.30000000000000004", "0.3", "0.3",
       "0.3", "0.300000000000000044408920985006261616945266723633"},
      // Integers past 2^53: a double holds only every other one, and the shortest text of a
      // whole double is its exact digits, never a rounded 1 and zeros.
      {9007199254740994.0, "9007199254740994", "9007199254740994", "9007199254740994.0",
       "9.007199e+15", "9007199254740992", "9007199254740994", "9007199254740994"},
      {1e23, "99999999999999991611392", "99999999999999991611392", "1e+23", "1e+23",
       "99999997781963083612160", "99999999999999991611392", "99999999999999991611392"},
      {0.1, "0.1", "0.1", "0.1", "0.1", "0.1", "0.1",
       "0.100000000000000005551115123125782702118158340454"},
      {static_cast<double>(0.1f), "0.10000000149011612", "0.10000000149011612",
       "0.10000000149011612", "0.1", "0.1", "0.1", "0.100000001490116119384765625"},
      {1.5e16, "15000000000000000", "15000000000000000", "1.5e+16", "1.5e+16", "15000000408846336",
       "15000000000000000", "15000000000000000"},
      {0.00001, "0.00001", "0.00001", "0.00001", "0.00001", "0.00001", "0",
       "0.000010000000000000000818030539140313095458623138"},
      {-1.0625, "-1.0625", "-1.0625", "-1.0625", "-1.0625", "-1.0625", "-1.063", "-1.0625"},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(shortest_decimal(c.value), c.shortest);
    EXPECT_EQ(message_number(c.value), c.message);
    EXPECT_EQ(json_double(c.value), c.json);
    EXPECT_EQ(json_single(static_cast<float>(c.value)), c.single);
    if (c.pdf != nullptr) {
      EXPECT_EQ(pdf_real(static_cast<float>(c.value)), c.pdf);
    }
    std::string places3;
    write_real(places3, c.value, 3);
    EXPECT_EQ(places3, c.places3);
    if (c.places48 != nullptr) {
      EXPECT_EQ(trimmed_decimal(c.value, 48), c.places48);
    }
  }
}

TEST(NumberForm, SingleFormsSwitchToExponentsOutsideTheirRange) {
  EXPECT_EQ(json_single(1e-6f), "0.000001");
  EXPECT_EQ(json_single(1e12f), "1000000000000.0");
  EXPECT_EQ(json_single(1e13f), "1e+13");
  // The smallest subnormal is the longest PDF real.
  const float smallest = std::numeric_limits<float>::denorm_min();
  EXPECT_EQ(pdf_real(-smallest), "-0." + zeros(44) + "1");
  EXPECT_LE(pdf_real(-smallest).size(), kPdfRealMaxChars);
  EXPECT_EQ(pdf_real(std::numeric_limits<float>::max()), "340282346638528859811704183484516925440");
}

// A template's precision: the nearest text, exact ties to the even digit; the trimmed form drops
// the zeros it leaves and never shows a negative zero.
TEST(NumberForm, FixedAndTrimmedPlaces) {
  EXPECT_EQ(fixed_decimal(99.5, 0), "100");
  EXPECT_EQ(fixed_decimal(0.125, 2), "0.12");
  EXPECT_EQ(fixed_decimal(0.375, 2), "0.38");
  EXPECT_EQ(fixed_decimal(612.0, 1), "612.0");
  EXPECT_EQ(fixed_decimal(0.5, 8), "0.50000000");
  EXPECT_EQ(trimmed_decimal(2.9986111, 1), "3");
  EXPECT_EQ(trimmed_decimal(-0.04, 1), "0");
  EXPECT_EQ(trimmed_decimal(120.0, 0), "120");
  EXPECT_EQ(trimmed_decimal(3.54, 2), "3.54");
}

std::string real(double value, std::uint8_t decimals) {
  std::string out;
  write_real(out, value, decimals);
  return out;
}

// Halves away from zero, fewer decimals where the scaled value would pass 2^53, and the cap of
// nine decimals.
TEST(NumberForm, WriteRealTable) {
  struct Case {
    double value;
    std::uint8_t decimals;
    std::string_view text;
  } cases[] = {
      {6, 3, "6"},
      {12.5, 3, "12.5"},
      {1.0625, 3, "1.063"},
      {-0.0625, 3, "-0.063"},
      {2.0001, 3, "2"},
      {-1.5, 3, "-1.5"},
      {1e20, 3, "100000000000000000000"},
      {72 / 25.4, 9, "2.834645669"},
      {72 / 25.4, 200, "2.834645669"},
      {12.3456789, 9, "12.3456789"},
      {12.3456789, 6, "12.345679"},
      {-0.0004, 3, "0"},
      {-0.0000000001, 9, "0"},
      {1e-9, 9, "0.000000001"},
      {1e-9, 12, "0.000000001"},
      {33.33333, 3, "33.333"},
      {100.0004, 3, "100"},
      {0.05, 3, "0.05"},
      {-2.5e15, 3, "-2500000000000000"},
      {123456789.123, 9, "123456789.123"},
  };
  for (const Case& c : cases) EXPECT_EQ(real(c.value, c.decimals), c.text) << c.value;
}

}  // namespace
}  // namespace tunsel::platform::text
