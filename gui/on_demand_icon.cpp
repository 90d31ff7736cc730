/*
 * Builds an icon whose engine holds only file names, sorted by side, and decodes a picture each
 * time a pixmap is asked for. fileFor picks the file for a requested size, actualSize bounds the
 * result by that file's side, pixmap decodes and scales to it, and paint centres that pixmap in
 * its rectangle. Mode and state are ignored throughout, so every mode draws the same picture.
 */
#include "gui/on_demand_icon.h"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <utility>
#include <vector>

namespace tq580::gui {
namespace {

class OnDemandIconEngine final : public QIconEngine {
  public:
    // (side, file), smallest first.
    explicit OnDemandIconEngine(std::vector<std::pair<int, QString>> files) : files_(std::move(files)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const QPixmap pm = pixmap(rect.size(), mode, state);
        if (pm.isNull()) return;
        // Centred in the rectangle, as Qt's own engine draws.
        const QSize size = pm.size();
        // Example: a 32 by 32 pixmap in a 40 by 40 rectangle goes at an offset of (4, 4).
        painter->drawPixmap(QRect(rect.topLeft() + QPoint((rect.width() - size.width()) / 2,
                                                          (rect.height() - size.height()) / 2),
                                  size),
                            pm);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const auto* file = fileFor(size);
        if (file == nullptr) return {};
        // Example: a request of 20 by 30 with a 32-pixel file is bounded to 20 by 30, and the
        // square scaled to fit there gives 20 by 20. A 300 by 300 request with 256 as the largest
        // file gives 256 by 256, never larger than the file.
        return QSize(file->first, file->first)
            .scaled(size.boundedTo(QSize(file->first, file->first)), Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const auto* file = fileFor(size);
        if (file == nullptr) return {};
        // From a QImage: QPixmap(file) would keep it in the pixmap cache.
        QPixmap pm = QPixmap::fromImage(QImage(file->second));
        const QSize fits = actualSize(size, mode, state);
        // A picture that fails to decode stays null and is returned as it is.
        if (!pm.isNull() && pm.size() != fits)
            pm = pm.scaled(fits, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return pm;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const auto& [side, file] : files_)
            sizes.append(QSize(side, side));
        return sizes;
    }

    bool isNull() override { return files_.empty(); }
    QString key() const override { return QStringLiteral("tq580-on-demand"); }
    // A clone copies only the list of names; it decodes its own pictures too.
    QIconEngine* clone() const override { return new OnDemandIconEngine(files_); }

  private:
    // The smallest square picture that fills `size` one way at least, else
    // the largest.
    const std::pair<int, QString>* fileFor(const QSize& size) const {
        // An empty list or an empty size gives no file, so actualSize returns an empty size and
        // pixmap a null one.
        if (files_.empty() || size.isEmpty()) return nullptr;
        const int wanted = std::min(size.width(), size.height());
        const auto found = std::find_if(files_.begin(), files_.end(),
                                        [wanted](const auto& file) { return file.first >= wanted; });
        // Example with sides {16, 32, 48}: a 24 by 40 request wants 24 and gets the 32 file; a 64
        // by 64 request finds no side that large and gets 48.
        return found != files_.end() ? &*found : &files_.back();
    }

    std::vector<std::pair<int, QString>> files_;
};

} // namespace

QIcon OnDemandIcon(const QString& pattern, std::initializer_list<int> sizes) {
    std::vector<std::pair<int, QString>> files;
    for (int side : sizes) {
        QString file = pattern.arg(side);
        // Sides of zero or less, and files that do not exist, are left out. An icon with no file
        // left reports itself null.
        if (side > 0 && QFile::exists(file)) files.emplace_back(side, std::move(file));
    }
    // Pairs sort by side first, so the search in fileFor meets the smallest side first; of two
    // files with one side, the first in name order is found.
    std::sort(files.begin(), files.end());
    return QIcon(new OnDemandIconEngine(std::move(files)));
}

} // namespace tq580::gui
