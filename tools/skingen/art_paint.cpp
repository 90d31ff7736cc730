/*
 * Shared painting helpers and font registration. Sans gives DejaVu Sans at a pixel size without
 * hinting. NewPicture multiplies the size by the file-scope scale and sets the device pixel ratio,
 * so callers draw in layout pixels; SetPictureScale has to run before a picture is created and
 * affects every later one. Face picks a look for each State from Glow and FillGradient.
 */
#include "tools/skingen/art_paint.h"

#include <QFile>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace tq580::skingen {
namespace art {
namespace {

const QString gSans = QStringLiteral("DejaVu Sans");

} // namespace

QFont Sans(int px, bool bold) {
    QFont f(gSans);
    f.setPixelSize(px);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QRectF ToQ(const Rect& r) {
    return QRectF(r.x, r.y, r.w, r.h);
}

namespace {
// Starts at 1 and is shared by every picture made after a call to SetPictureScale.
int gPictureScale = 1;
} // namespace

int PictureScale() {
    return gPictureScale;
}

void SetPictureScale(int scale) {
    gPictureScale = scale;
}

QImage NewPicture(int w, int h, QImage::Format format) {
    // At scale 2, a 100 x 50 picture has 200 x 100 pixels and a pixel ratio of 2.
    QImage img(w * gPictureScale, h * gPictureScale, format);
    img.setDevicePixelRatio(gPictureScale);
    return img;
}

QImage NewPicture(int w, int h, QColor fill) {
    QImage img = NewPicture(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

void Begin(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

void Glow(QPainter& p, const QRectF& r, double radius, QColor colour, double spread) {
    p.save();
    p.setBrush(Qt::NoBrush);
    // Outlines are drawn 1 pixel apart, each farther out with a matching larger radius. With
    // spread 2, the outer ring (i = 2) gets 0.225 x alpha and the inner one 0.45 x alpha. A
    // fractional spread is cut to whole rings.
    for (int i = static_cast<int>(spread); i >= 1; --i) {
        QColor c = colour;
        c.setAlphaF(static_cast<float>(colour.alphaF() * 0.45 * (1.0 - (i - 1) / spread)));
        p.setPen(QPen(c, 1.0));
        p.drawRoundedRect(r.adjusted(-i, -i, i, i), radius + i, radius + i);
    }
    p.restore();
}

void FillGradient(QPainter& p, const QRectF& r, double radius, QColor top, QColor bottom, QColor border,
                  double borderWidth) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    if (borderWidth > 0)
        p.setPen(QPen(border, borderWidth));
    else
        p.setPen(Qt::NoPen);
    // Insets the shape by half the pen width so the border stays inside r; a 1.5 border moves each
    // edge 0.75 pixels.
    const double h = borderWidth / 2;
    p.drawRoundedRect(r.adjusted(h, h, -h, -h), radius, radius);
}

void Face(QPainter& p, const QRectF& r, double radius, State s, bool accent) {
    switch (s) {
    case State::Normal:
        if (accent)
            FillGradient(p, r, radius, QColor(0, 104, 134), QColor(0, 78, 102), QColor(0, 150, 182));
        else
            FillGradient(p, r, radius, kControlFill, kControlFillLow, kControlBorder);
        break;
    case State::Over:
        Glow(p, r, radius, kAccentSoft, 2);
        if (accent)
            FillGradient(p, r, radius, QColor(0, 128, 160), QColor(0, 96, 124), kAccent, 1.5);
        else
            FillGradient(p, r, radius, kOverFill, kOverFillLow, kAccent, 1.5);
        break;
    // Down draws the same teal face whatever `accent` is.
    case State::Down:
        Glow(p, r, radius, kAccentSoft, 2);
        FillGradient(p, r, radius, kTeal, kTealDeep, kAccent, 1.5);
        break;
    }
}

void Text(QPainter& p, const QRectF& r, const QString& text, const QFont& font, QColor colour, int flags) {
    p.save();
    p.setFont(font);
    p.setPen(colour);
    p.drawText(r, flags, text);
    p.restore();
}

} // namespace art

QString LoadArtFonts() {
    const char* const files[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
        "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    };
    // Stops at the first file that is missing or fails to load; fonts registered before it stay
    // registered.
    for (const char* file : files) {
        const QString path = QString::fromLatin1(file);
        if (!QFile::exists(path))
            return QStringLiteral("font file %1 is missing (install fonts-dejavu-core and fonts-wqy-zenhei)")
                .arg(path);
        // addApplicationFont returns a negative id when Qt cannot load the file.
        if (QFontDatabase::addApplicationFont(path) < 0)
            return QStringLiteral("cannot load font %1").arg(path);
    }
    // The empty string means that every file was registered.
    return {};
}

} // namespace tq580::skingen
