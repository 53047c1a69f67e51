/*
 * Renders the app's button, chip and label builders off a card in each theme and checks the
 * pixels, then checks that a window's palette changes with its appearance setting. Each table case
 * pairs a builder with the palette roles expected for its label and its fill. The first test lays
 * the built widget out, grabs the card as an image, finds the label's colour as the pixel farthest
 * from the fill, and compares both with their roles. Layout and posted events must be finished
 * before the grab, because the sampled positions come from the widgets' final geometry.
 */
#include "tunsel-app-ui/widgets.h"

#include <QImage>
#include <QLayout>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "support/qt_app.h"
#include "tunsel-app-ui/main_window.h"

namespace tunsel::app {
namespace {

// Relative luminance from 0 for black to 1 for white. Each 8-bit sRGB channel is made linear
// before weighting: values up to 10 take the straight segment (10 / 255 = 0.0392), 11 and above
// the power curve.
double luminance(QColor c) {
  const auto channel = [](double v) {
    v /= 255;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The order of the arguments does not matter. The 0.05 keeps the divisor above zero: white on
// black gives 1.05 / 0.05 = 21, equal colours give 1.
double contrast(QColor a, QColor b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Sum of the channel differences, 0 to 765, with alpha ignored. A limit of 24 thus admits 8 on
// each channel, or 24 on one.
int distance(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
         std::abs(a.blue() - b.blue());
}

// The colour drawn farthest from the fill inside `area`: the core of the label's strokes.
QColor ink_of(const QImage& image, QRect area, QColor fill) {
  // Starting from the fill means that an empty or blank area returns the fill itself, so a label
  // that was not drawn shows up as a mismatch with its role.
  QColor best = fill;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (distance(c, fill) > distance(best, fill)) best = c;
    }
  }
  return best;
}

// `build` is a std::function because some builders capture the label text; the two colour getters
// capture nothing and fit plain function pointers. The widget that `build` returns is the area
// measured, which may be only a part of what was built.
struct BuilderCase {
  const char* name;
  std::function<QWidget*(const Palette&, QWidget*)> build;
  Rgb (*label)(const Palette&);
  Rgb (*fill)(const Palette&);
};

// Each builder, in each theme, draws its label (text or icon) in its role's colour, at least
// 3:1 against the fill it stands on: its own, or the surface of the card around it.
TEST(WidgetBuilders, LabelsTakeTheirRolesColourInBothThemes) {
  testing::qt_app();
  const QString label = QStringLiteral("Export HH");
  const BuilderCase cases[] = {
      {"icon button",
       [](const Palette& p, QWidget* parent) {
         return icon_button("i", Icon::Download, p, false, parent);
       },
       [](const Palette& p) { return p.muted_foreground(); },
       [](const Palette& p) { return p.surface; }},
      {"selected icon button",
       [](const Palette& p, QWidget* parent) {
         return icon_button("i", Icon::Download, p, true, parent);
       },
       [](const Palette& p) { return p.foreground(); }, [](const Palette& p) { return p.hover(); }},
      {"text button",
       [&](const Palette& p, QWidget* parent) {
         return text_button("t", label, std::nullopt, p, parent);
       },
       [](const Palette& p) { return p.primary_foreground(); },
       [](const Palette& p) { return p.primary(); }},
      {"small button",
       [&](const Palette& p, QWidget* parent) {
         return small_button("s", label, std::nullopt, p, parent);
       },
       [](const Palette& p) { return p.foreground(); }, [](const Palette& p) { return p.surface; }},
      {"selected chip",
       [&](const Palette& p, QWidget* parent) { return choice_chip("c", label, true, p, parent); },
       [](const Palette& p) { return p.foreground(); }, [](const Palette& p) { return p.surface; }},
      {"chip",
       [&](const Palette& p, QWidget* parent) { return choice_chip("c", label, false, p, parent); },
       [](const Palette& p) { return p.muted_foreground(); },
       [](const Palette& p) { return p.surface; }},
      {"settings row title",
       [&](const Palette& p, QWidget* parent) {
         QWidget* row = settings_choice_row(label, QString(), p, parent);
         // Only the title is returned, so that the sampled area excludes the rest of the row.
         return row->layout()->itemAt(0)->widget();
       },
       [](const Palette& p) { return p.foreground(); }, [](const Palette& p) { return p.surface; }},
      {"panel label",
       [&](const Palette& p, QWidget* parent) { return panel_label(p, label, false, parent); },
       [](const Palette& p) { return p.muted_foreground(); },
       [](const Palette& p) { return p.surface; }},
      {"section header",
       [&](const Palette& p, QWidget* parent) {
         QWidget* row = panel_section_header(p, Icon::Info, p.info(), label, parent);
         return row->layout()->itemAt(1)->widget();
       },
       [](const Palette& p) { return p.foreground(); }, [](const Palette& p) { return p.surface; }},
  };
  // Nine builders in two themes make 18 cards, each built afresh so that no style or geometry
  // carries over.
  for (const Palette& palette : {light_theme(), dark_theme()}) {
    for (const BuilderCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (palette.dark ? ", dark" : ", light"));
      // A card of the theme's surface, with the window's colours, around the builder.
      QWidget card;
      card.setPalette(widget_palette(palette));
      card.setObjectName(QStringLiteral("card"));
      card.setAttribute(Qt::WA_StyledBackground);
      // The #card selector keeps this background off the child widgets, whose own fills are under
      // test.
      card.setStyleSheet(QStringLiteral("#card{background:%1}").arg(css_colour(palette.surface)));
      auto* layout = new QVBoxLayout(&card);
      layout->setContentsMargins(8, 8, 8, 8);
      QWidget* built = c.build(palette, &card);
      // For the rows, `built` is an inner label, so climb to the card's direct child and lay out
      // the whole row. This relies on each builder having parented its widget under the card.
      QWidget* holder = built;
      while (holder->parentWidget() != &card) holder = holder->parentWidget();
      layout->addWidget(holder);
      card.resize(240, card.sizeHint().height());
      card.show();
      // Deliver pending layout and style events now, or the grab and the geometry read below could
      // be out of date.
      QCoreApplication::sendPostedEvents();
      const QImage image = card.grab().toImage();
      const QRect area(built->mapTo(&card, QPoint(0, 0)), built->size());
      const QColor fill(c.fill(palette));
      // The fill around the label: 3 px in from the right edge, halfway down.
      EXPECT_LE(distance(image.pixelColor(area.right() - 3, area.center().y()), fill), 6);
      const QColor want(c.label(palette));
      // The 3 px inset keeps pixels along the widget's border from being taken for ink.
      const QColor ink = ink_of(image, area.adjusted(3, 3, -3, -3), fill);
      EXPECT_LE(distance(ink, want), 24)
          << "drawn " << ink.name().toStdString() << ", role " << want.name().toStdString();
      // Contrast is measured between the role colours, not the drawn pixels, so anti-aliasing
      // cannot lower it.
      EXPECT_GE(contrast(want, fill), 3.0);
    }
  }
}

// Scroll bars and scroll areas take the window's colours, which follow the theme.
TEST(WidgetBuilders, TheWindowsColoursFollowTheTheme) {
  testing::qt_app();
  MainWindow window(nullptr);
  // One window goes through both settings, so the second pass also proves that the light colours
  // replace the dark ones.
  for (const Appearance appearance : {Appearance::Dark, Appearance::Light}) {
    Settings settings;
    settings.appearance = appearance;
    window.set_settings(settings, std::nullopt, std::nullopt);
    const Theme t = appearance == Appearance::Dark ? dark_theme() : light_theme();
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor::fromRgb(t.background));
    EXPECT_EQ(window.palette().color(QPalette::ButtonText), QColor::fromRgb(t.text));
    EXPECT_EQ(window.palette().color(QPalette::Text), QColor::fromRgb(t.text));
  }
}

}  // namespace
}  // namespace tunsel::app
