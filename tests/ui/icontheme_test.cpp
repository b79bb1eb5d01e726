// SPDX-License-Identifier: GPL-3.0-or-later
// The icons for the desktop's icon theme: every size, and the scalable SVG, must show
// the window icon's picture, scaled, with its transparent surround.
#include "ui/pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

struct Agreement {
    int compared = 0;   // pixels whose part of the 48-pixel icon is one flat colour
    int opaque = 0;     // of those, the ones inside the picture
    int differing = 0;
    QString first;      // the first pixel that differs, for the failure message
};

// Compares a smoothly drawn icon with the 16-colour window icon wherever the pixel's
// part of the window icon, and a pixel around it, is one flat colour: there, smoothing
// and scaling must leave that colour (or the transparency) as it is.
Agreement agreementWithWindowIcon(const QImage& drawn)
{
    const QImage reference = ui::programIcon().convertToFormat(QImage::Format_ARGB32);
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    const double k = 48.0 / image.width();
    Agreement a;
    for (int py = 0; py < image.height(); ++py) {
        for (int px = 0; px < image.width(); ++px) {
            const int x0 = static_cast<int>(std::floor(px * k)) - 1, x1 = static_cast<int>(std::ceil((px + 1) * k));
            const int y0 = static_cast<int>(std::floor(py * k)) - 1, y1 = static_cast<int>(std::ceil((py + 1) * k));
            if (x0 < 0 || y0 < 0 || x1 >= 48 || y1 >= 48)
                continue;
            const QRgb colour = reference.pixel(x0, y0);
            bool flat = true;
            for (int y = y0; y <= y1 && flat; ++y)
                for (int x = x0; x <= x1 && flat; ++x)
                    flat = reference.pixel(x, y) == colour;
            if (!flat)
                continue;
            ++a.compared;
            if (qAlpha(colour) != 0)
                ++a.opaque;
            const QRgb got = image.pixel(px, py);
            const bool same = qAlpha(colour) == 0
                ? qAlpha(got) <= 16
                : qAlpha(got) >= 240 && std::abs(qRed(got) - qRed(colour)) <= 48
                    && std::abs(qGreen(got) - qGreen(colour)) <= 48 && std::abs(qBlue(got) - qBlue(colour)) <= 48;
            if (!same && a.differing++ == 0)
                a.first = QStringLiteral("pixel (%1, %2) is #%3, the window icon has #%4 there")
                              .arg(px).arg(py).arg(got, 8, 16, QLatin1Char('0')).arg(colour, 8, 16, QLatin1Char('0'));
        }
    }
    return a;
}

void expectSamePicture(const QImage& drawn, int size)
{
    ASSERT_EQ(drawn.size(), QSize(size, size));
    const Agreement a = agreementWithWindowIcon(drawn);
    // Flat parts of the picture (the sheet, the drop) cover some pixels at every size.
    EXPECT_GE(a.opaque, size * size / 20) << "too little of the picture to compare at " << size;
    EXPECT_EQ(a.differing, 0) << a.first.toStdString();
}

class ThemeSize : public ::testing::TestWithParam<int> {};

TEST_P(ThemeSize, DrawnIconIsTheWindowIconScaled)
{
    expectSamePicture(ui::programIconAt(GetParam()), GetParam());
}

INSTANTIATE_TEST_SUITE_P(IconTheme, ThemeSize, ::testing::Values(16, 24, 32, 48, 64, 128, 256),
                         [](const ::testing::TestParamInfo<int>& row) {
                             return "px" + std::to_string(row.param);
                         });

// The files the build installs into the icon theme, as the writer leaves them.
class WrittenIcons : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        ASSERT_TRUE(folder->isValid());
        QProcess writer;
        writer.start(QStringLiteral(QUELVAR_WRITEICONS), {folder->path()});
        ASSERT_TRUE(writer.waitForFinished(60000));
        ASSERT_EQ(writer.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    static QString path(const QString& name) { return QDir(folder->path()).filePath(name); }
    static QTemporaryDir* folder;
};

QTemporaryDir* WrittenIcons::folder = nullptr;

class WrittenThemeSize : public WrittenIcons, public ::testing::WithParamInterface<int> {};

TEST_P(WrittenThemeSize, HoldsThePictureAtItsSize)
{
    const int size = GetParam();
    QImage png(path(QStringLiteral("%1x%1/apps/quelvar.png").arg(size)));
    ASSERT_FALSE(png.isNull());
    EXPECT_TRUE(png.hasAlphaChannel());
    expectSamePicture(png, size);
}

INSTANTIATE_TEST_SUITE_P(WrittenIcons, WrittenThemeSize, ::testing::Values(16, 24, 32, 48, 64, 128, 256),
                         [](const ::testing::TestParamInfo<int>& row) {
                             return "px" + std::to_string(row.param);
                         });

TEST_F(WrittenIcons, ScalableIconIsDrawnOn48Units)
{
    QSvgRenderer svg(path(QStringLiteral("scalable/apps/quelvar.svg")));
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBoxF(), QRectF(0, 0, 48, 48));
}

class ScalableIconSize : public WrittenIcons, public ::testing::WithParamInterface<int> {};

TEST_P(ScalableIconSize, RendersAsThePicture)
{
    const int size = GetParam();
    QSvgRenderer svg(path(QStringLiteral("scalable/apps/quelvar.svg")));
    ASSERT_TRUE(svg.isValid());
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    svg.render(&p);
    p.end();
    expectSamePicture(image, size);
}

INSTANTIATE_TEST_SUITE_P(WrittenIcons, ScalableIconSize, ::testing::Values(16, 48, 200),
                         [](const ::testing::TestParamInfo<int>& row) {
                             return "px" + std::to_string(row.param);
                         });

TEST_F(WrittenIcons, WriterWithoutAFolderIsAUsageError)
{
    QProcess writer;
    writer.start(QStringLiteral(QUELVAR_WRITEICONS), {});
    ASSERT_TRUE(writer.waitForFinished(60000));
    EXPECT_EQ(writer.exitCode(), 2);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
