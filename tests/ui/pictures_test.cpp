// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pictures.h"

#include <QGuiApplication>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Checks the two drawn pictures by their pixels: the icon's size, colour table and transparent
// corners, and the logo's size, depth and colours, also after shrinking. coloursOf gathers the
// distinct colours of an image and serves the test that the logo is no flat fill. Each test asks
// for its picture afresh, so the tests share no state; main creates the QGuiApplication before
// they run.
QSet<QRgb> coloursOf(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            colours.insert(rgb.pixel(x, y));
    return colours;
}

TEST(ProgramIcon, Is48By48In16Colours)
{
    const QImage icon = ui::programIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(48, 48));
    // pixelIndex() below works only on an indexed image, so this format is a precondition of the
    // loop as well as a result.
    EXPECT_EQ(icon.format(), QImage::Format_Indexed8);
    EXPECT_EQ(icon.colorCount(), 16);

    // Every pixel indexes the table, and the picture uses more than a handful of its colours.
    QSet<int> used;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            used.insert(icon.pixelIndex(x, y));
    EXPECT_LE(used.size(), 16);
    EXPECT_GE(used.size(), 6);
    for (int index : used)
        EXPECT_LT(index, 16);
}

TEST(ProgramIcon, CornersAreTransparentAndMiddleIsOpaque)
{
    const QImage icon = ui::programIcon();
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(47, 0)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(0, 47)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(47, 47)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(24, 24)), 255);
}

TEST(ProgramIcon, IconSetCarriesTheIcon)
{
    const QIcon icon = ui::programIconSet();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(48, 48)));
}

TEST(LogoBitmap, Is125By135In24BitColour)
{
    const QImage logo = ui::logoBitmap();
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.size(), QSize(125, 135));
    EXPECT_EQ(logo.format(), QImage::Format_RGB888);
    EXPECT_EQ(logo.depth(), 24);
    EXPECT_FALSE(logo.hasAlphaChannel());
    // A drawn picture with gradients, not a flat fill.
    EXPECT_GT(coloursOf(logo).size(), 100);
}

TEST(Pictures, AreTheSameOnEveryCall)
{
    // QImage's == compares size, format and pixels, not the shared data, so two separate drawings
    // pass if they match.
    EXPECT_EQ(ui::programIcon(), ui::programIcon());
    EXPECT_EQ(ui::logoBitmap(), ui::logoBitmap());
}

TEST(LogoBitmap, ScaledToTheMainWindowKeepsItsColours)
{
    // Shown at 44 × 45 on the main window: the small copy must still show
    // sky, land and water rather than a grey smear.
    const QImage small = ui::logoBitmap().scaled(44, 45, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The points are in the small copy: 135 rows become 45, so row 3 here blends about rows 9 to
    // 11 of the full logo.
    const QRgb sky = small.pixel(22, 3);
    const QRgb land = small.pixel(3, 35);
    const QRgb water = small.pixel(24, 40);
    EXPECT_GT(qBlue(sky), qRed(sky));
    EXPECT_GT(qGreen(land), qRed(land));
    EXPECT_GT(qGreen(land), qBlue(land));
    EXPECT_GT(qBlue(water), qGreen(water));
    EXPECT_GT(qBlue(water), qRed(water));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
