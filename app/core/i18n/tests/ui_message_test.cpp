/*
 * Checks that a stored message becomes text only when localized, and in the language given at that
 * moment. The same message object is shown in several languages, nested templates are compared
 * with their hand-built equivalents, and equality is tested across the different kinds of message.
 * The expected words come from the real catalogues, so a changed translation can fail these tests.
 */
#include "tunsel-i18n/ui_message.h"

#include <gtest/gtest.h>

namespace tunsel::i18n {
namespace {

using L = Language;

TEST(UiMessage, EachVariantLocalizesWhenShown) {
  EXPECT_EQ(localize_message(UiMessage::text("Settings"), L::Polish), "Settings");
  EXPECT_EQ(localize_message(UiMessage::key("Settings"), L::Polish), "Ustawienia");
  EXPECT_EQ(localize_message(UiMessage::key("Settings"), L::English), "Settings");
  EXPECT_EQ(localize_message(UiMessage::joined({}), L::German), "");
  // A key is translated but not filled, so "{0}" survives in "Seite {0}". The parts are then put
  // together with no separator of their own.
  EXPECT_EQ(localize_message(UiMessage::joined({UiMessage::key("Page {0}"), UiMessage::text(": "),
                                                UiMessage::key("Black")}),
                             L::German),
            "Seite {0}: Schwarz");
}

TEST(UiMessage, TemplateArgumentsAreLocalizedFirst) {
  // The path contains "{1}" although the template has an argument 1. It must come out as written
  // and not turn into "denied".
  const UiMessage settings_error = UiMessage::templ("Cannot save settings file {0}: {1}",
                                                    std::vector<std::string>{"/tmp/{1}", "denied"});
  EXPECT_EQ(localize_message(settings_error, L::Polish),
            "Nie można zapisać pliku ustawień /tmp/{1}: denied");
  const UiMessage nested =
      UiMessage::templ("Error: {0}", {UiMessage::templ("Page {0}", {UiMessage::text("2")})});
  EXPECT_EQ(localize_message(nested, L::English), "Error: Page 2");
  // The inner template gives "Stránka 2" in Czech, so the nested message must equal one with that
  // text as a plain argument. This holds whatever the Czech wording of the outer template is.
  EXPECT_EQ(localize_message(nested, L::Czech),
            localize_message(UiMessage::templ("Error: {0}", std::vector<std::string>{"Stránka 2"}),
                             L::Czech));
  // A stored message follows a later change of language.
  EXPECT_NE(localize_message(nested, L::French), localize_message(nested, L::Slovak));
}

TEST(UiMessage, ComparesByContent) {
  EXPECT_EQ(UiMessage::key("Settings"), UiMessage::key("Settings"));
  // The same characters in different kinds of message are unequal, because a variant compares the
  // held alternative before the content.
  EXPECT_NE(UiMessage::key("Settings"), UiMessage::text("Settings"));
  // The overload for strings wraps each one as a plain text, so both ways of building give the
  // same arguments.
  EXPECT_EQ(UiMessage::templ("Page {0}", std::vector<std::string>{"1"}),
            UiMessage::templ("Page {0}", {UiMessage::text("1")}));
  EXPECT_NE(UiMessage::templ("Page {0}", std::vector<std::string>{"1"}),
            UiMessage::templ("Page {0}", std::vector<std::string>{"2"}));
}

}  // namespace
}  // namespace tunsel::i18n
