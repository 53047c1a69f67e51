/*
 * Checks that a setup field shows the form's text, reports the user's edits to the Viewer, and can
 * be refilled without that counting as an edit.
 */
#include "tunsel-app-ui/setup_field_input.h"

#include <gtest/gtest.h>

#include "support/qt_app.h"
#include "tunsel-app-ui/main_window.h"

namespace tunsel::app {
namespace {

TEST(SetupFieldInput, ShowsTheFormsTextAndHandsOverEachEdit) {
  testing::qt_app();
  MainWindow window(nullptr);
  Viewer& viewer = window.viewer();
  TextInput* bleed = make_setup_field_input(viewer, 0, 6, &window);
  EXPECT_EQ(bleed->text(), "3");
  const std::uint64_t revision = viewer.imposition.setup_revision;

  bleed->run_action(Action::InputSelectAll);
  bleed->run_action(Action::InputBackspace);  // the user empties the field
  ASSERT_TRUE(viewer.imposition.card().error.has_value());
  EXPECT_EQ(localize_message(*viewer.imposition.card().error, Language::English),
            "Enter a number for: Bleed.");
  // Selecting changes no text, so the two actions add up to one edit and raise the revision by
  // one.
  EXPECT_EQ(viewer.imposition.setup_revision, revision + 1);

  // A setup written by the core is shown without counting as an edit.
  set_field_text(viewer.imposition.card(), default_setup());
  show_setup_field_text(*bleed, viewer.imposition.card(), 6);
  EXPECT_EQ(bleed->text(), "3");
  EXPECT_EQ(viewer.imposition.setup_revision, revision + 1);
  // Refilling the form with a valid setup also clears the error the empty field had left.
  EXPECT_FALSE(viewer.imposition.card().error.has_value());
}

}  // namespace
}  // namespace tunsel::app
