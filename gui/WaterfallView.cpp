#include "gui/WaterfallView.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

namespace telvane {

namespace {

constexpr double kSnap_hz = 25;
const QColor kBackground(0, 0, 32);
const QColor kFollowed(255, 160, 0);
const QColor kLocked(255, 40, 40);

// Dark blue through blue, cyan and yellow to white.
QRgb colourOf(int level) {
    struct Stop {
        int at;
        int r, g, b;
    };
    static constexpr Stop stops[] = {{0, 0, 0, 32},
                                     {70, 0, 0, 200},
                                     {140, 0, 200, 255},
                                     {200, 255, 255, 0},
                                     {255, 255, 255, 255}};
    for (std::size_t i = 1; i < std::size(stops); ++i) {
        if (level > stops[i].at)
            continue;
        const Stop& a = stops[i - 1];
        const Stop& b = stops[i];
        const double f = double(level - a.at) / double(b.at - a.at);
        auto mix = [f](int x, int y) { return int(std::lround(x + f * (y - x))); };
        return qRgb(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
    }
    return qRgb(255, 255, 255);
}

} // namespace

WaterfallView::WaterfallView(QWidget* parent) : QWidget(parent) {
    for (int level = 0; level < 256; ++level)
        palette_[level] = colourOf(level);
    image_ = QImage(static_cast<int>(spectrum_.bins()), kRows, QImage::Format_RGB32);
    levels_.resize(spectrum_.bins() * kRows);
    setCursor(Qt::CrossCursor);
    // Reached with Tab: the arrow keys go from signal to signal.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    clear();
}

void WaterfallView::clear() {
    spectrum_.reset();
    image_.fill(kBackground);
    std::fill(levels_.begin(), levels_.end(), std::uint8_t{0});
    newest_ = 0;
    rowsFilled_ = 0;
    followed_.reset();
    marks_.clear();
    update();
}

void WaterfallView::setBandMarks(std::vector<BandMark> marks) {
    if (marks == marks_)
        return;
    marks_ = std::move(marks);
    update();
}

void WaterfallView::addSamples(std::span<const std::uint8_t> samples) {
    bool added = false;
    spectrum_.take(samples, [this, &added](std::span<const std::uint8_t> row) {
        // The ring is written backwards, so that from the newest row on down
        // the rows run from new to old.
        newest_ = (newest_ + kRows - 1) % kRows;
        rowsFilled_ = std::min(rowsFilled_ + 1, kRows);
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(newest_));
        for (std::size_t b = 0; b < row.size(); ++b)
            line[b] = palette_[row[b]];
        std::copy(row.begin(), row.end(),
                  levels_.begin() + static_cast<std::ptrdiff_t>(newest_ * row.size()));
        added = true;
    });
    if (added)
        update();
}

void WaterfallView::setFollowedPitch(std::optional<double> pitch_hz) {
    if (pitch_hz == followed_)
        return;
    followed_ = pitch_hz;
    update();
}

std::optional<double> WaterfallView::markedPitch() const {
    // The detector finds the station within reach of the pitch it is held to.
    if (locked_ && followed_ && std::abs(*followed_ - *locked_) <= kSnap_hz)
        return followed_;
    return locked_;
}

void WaterfallView::setLockedPitch(std::optional<double> pitch_hz) {
    if (pitch_hz == locked_)
        return;
    locked_ = pitch_hz;
    update();
}

QRectF WaterfallView::spectrumArea() const {
    return QRectF(0, kScaleHeight, width(), std::max(height() - kScaleHeight, 1));
}

int WaterfallView::xOf(double frequency_hz) const {
    const double bins = static_cast<double>(spectrum_.bins());
    return static_cast<int>(
        std::floor((spectrum_.binOf(frequency_hz) + 0.5) / bins * static_cast<double>(width())));
}

double WaterfallView::frequencyAt(int x) const {
    const double bins = static_cast<double>(spectrum_.bins());
    return spectrum_.frequencyAt((x + 0.5) / std::max(width(), 1) * bins - 0.5);
}

double WaterfallView::pitchNear(int x) const {
    const double clicked = frequencyAt(x);
    const auto bins = static_cast<long>(spectrum_.bins());
    const double perBin = spectrum_.frequencyAt(1) - spectrum_.frequencyAt(0);
    const long centre = std::lround(spectrum_.binOf(clicked));
    const long reach = std::lround(kSnap_hz / perBin);
    // The trace as the view shows it, all of its rows: a station that has
    // been silent for a while is still there to be picked.
    const std::vector<double> mean = meanLevels();
    long best = -1;
    double bestLevel = 0;
    for (long b = std::max(0L, centre - reach); b <= std::min(bins - 1, centre + reach); ++b) {
        const double level = mean[static_cast<std::size_t>(b)];
        if (level > bestLevel) {
            bestLevel = level;
            best = b;
        }
    }
    // Only a signal that stands above the floor draws the click to itself.
    if (best < 0 || bestLevel < 60)
        return clicked;
    return spectrum_.frequencyAt(static_cast<double>(best));
}

std::vector<double> WaterfallView::meanLevels() const {
    const auto bins = static_cast<std::size_t>(spectrum_.bins());
    std::vector<double> mean(bins, 0.0);
    if (rowsFilled_ == 0)
        return mean;
    for (int r = 0; r < rowsFilled_; ++r) {
        const std::size_t row = static_cast<std::size_t>((newest_ + r) % kRows) * bins;
        for (std::size_t b = 0; b < bins; ++b)
            mean[b] += levels_[row + b];
    }
    for (double& level : mean)
        level /= rowsFilled_;
    return mean;
}

std::vector<double> WaterfallView::signalPitches() const {
    const std::vector<double> mean = meanLevels();
    const double perBin = spectrum_.frequencyAt(1) - spectrum_.frequencyAt(0);
    const long reach = std::max(1L, std::lround(kSnap_hz / perBin));
    const long bins = static_cast<long>(mean.size());
    std::vector<double> pitches;
    for (long b = 0; b < bins; ++b) {
        if (mean[static_cast<std::size_t>(b)] < 60)
            continue;
        bool peak = true;
        for (long o = std::max(0L, b - reach); o <= std::min(bins - 1, b + reach) && peak; ++o)
            peak =
                o == b || mean[static_cast<std::size_t>(o)] < mean[static_cast<std::size_t>(b)] ||
                (mean[static_cast<std::size_t>(o)] == mean[static_cast<std::size_t>(b)] && o > b);
        if (peak)
            pitches.push_back(spectrum_.frequencyAt(static_cast<double>(b)));
    }
    return pitches;
}

void WaterfallView::keyPressEvent(QKeyEvent* event) {
    const bool up = event->key() == Qt::Key_Right || event->key() == Qt::Key_Up;
    const bool down = event->key() == Qt::Key_Left || event->key() == Qt::Key_Down;
    if (!up && !down) {
        if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Backspace)
            emit automaticRequested();
        else
            QWidget::keyPressEvent(event);
        return;
    }
    const std::vector<double> pitches = signalPitches();
    if (pitches.empty())
        return;
    // From the pitch held (or followed) to the next signal above or below it.
    const std::optional<double> from = locked_ ? locked_ : followed_;
    int index = -1;
    if (!from) {
        index = up ? 0 : static_cast<int>(pitches.size()) - 1;
    } else if (up) {
        for (std::size_t i = 0; i < pitches.size() && index < 0; ++i)
            if (pitches[i] > *from + kSnap_hz / 2)
                index = static_cast<int>(i);
    } else {
        for (std::size_t i = pitches.size(); i-- > 0 && index < 0;)
            if (pitches[i] < *from - kSnap_hz / 2)
                index = static_cast<int>(i);
    }
    if (index < 0)
        return; // at the end already
    choose(pitches[static_cast<std::size_t>(index)], index + 1, static_cast<int>(pitches.size()));
}

void WaterfallView::choose(double pitch_hz, int number, int count) {
    // A screen reader hears which signal was chosen.
    setAccessibleDescription(
        QStringLiteral("局 %1/%2: %3 Hz").arg(number).arg(count).arg(std::lround(pitch_hz)));
    QAccessibleEvent described(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
    emit pitchChosen(pitch_hz);
}

void WaterfallView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area = spectrumArea();
    // The scale: a tick and its frequency every 500 Hz.
    painter.fillRect(QRectF(0, 0, width(), kScaleHeight), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    QFont small = font();
    small.setPixelSize(10);
    painter.setFont(small);
    for (int f = 500; f <= 3000; f += 500) {
        const int x = xOf(f);
        painter.drawLine(x, kScaleHeight - 3, x, kScaleHeight);
        const QString text = QString::number(f);
        const int w = painter.fontMetrics().horizontalAdvance(text);
        painter.drawText(std::clamp(x - w / 2, 0, width() - w), kScaleHeight - 4, text);
    }
    // The rows from the newest down: the ring from newest_ to its end, then
    // from its start.
    const double rowHeight = area.height() / kRows;
    const double bins = image_.width();
    const int first = kRows - newest_;
    painter.drawImage(QRectF(area.left(), area.top(), area.width(), first * rowHeight), image_,
                      QRectF(0, newest_, bins, first));
    if (newest_ > 0)
        painter.drawImage(
            QRectF(area.left(), area.top() + first * rowHeight, area.width(), newest_ * rowHeight),
            image_, QRectF(0, 0, bins, newest_));
    const int top = static_cast<int>(area.top());
    const int bottom = static_cast<int>(area.bottom());
    const std::optional<double> marked = markedPitch();
    if (followed_ && (!marked || std::abs(*followed_ - *marked) > 3)) {
        QPen pen(kFollowed, 1, Qt::DashLine);
        painter.setPen(pen);
        const int x = xOf(*followed_);
        painter.drawLine(x, top, x, bottom);
    }
    if (marked) {
        const int x = xOf(*marked);
        painter.setPen(QPen(kLocked, 2));
        painter.drawLine(x, top, x, bottom);
        painter.setBrush(kLocked);
        painter.setPen(Qt::NoPen);
        const QPointF mark[] = {{x - 5.0, 0.0}, {x + 5.0, 0.0}, {double(x), kScaleHeight - 2.0}};
        painter.drawPolygon(mark, 3);
    }
    paintBandMarks(painter, top);
}

void WaterfallView::paintBandMarks(QPainter& painter, int top) {
    if (marks_.empty())
        return;
    QFont small = font();
    small.setPixelSize(10);
    painter.setFont(small);
    painter.setBrush(Qt::NoBrush); // the frames are outlines
    const QFontMetrics metrics(small);
    const int labelHeight = metrics.height();
    // Labels of signals close together go on lanes one below the other.
    constexpr int kLanes = 3;
    int laneEnd[kLanes];
    std::fill(std::begin(laneEnd), std::end(laneEnd), std::numeric_limits<int>::min());
    std::vector<BandMark> marks = marks_;
    std::sort(marks.begin(), marks.end(),
              [](const BandMark& a, const BandMark& b) { return a.pitch_hz < b.pitch_hz; });
    for (const BandMark& mark : marks) {
        const int x = xOf(mark.pitch_hz);
        const QString text = QString::number(std::lround(mark.pitch_hz));
        const int w = metrics.horizontalAdvance(text) + 4;
        const int left = std::clamp(x - w / 2, 0, std::max(width() - w, 0));
        int lane = 0;
        while (lane < kLanes - 1 && laneEnd[lane] > left)
            ++lane;
        laneEnd[lane] = left + w + 1;
        const QColor colour = mark.followed ? kFollowed
                              : mark.active ? QColor(255, 255, 255)
                                            : QColor(140, 140, 140);
        const int y = top + 2 + lane * (labelHeight + 1);
        painter.setPen(QPen(colour, 1));
        painter.drawLine(x, top, x, y);
        painter.fillRect(QRect(left, y, w, labelHeight), QColor(0, 0, 32, 200));
        painter.drawRect(QRect(left, y, w - 1, labelHeight - 1));
        painter.drawText(QRect(left, y, w, labelHeight), Qt::AlignCenter, text);
    }
}

void WaterfallView::mousePressEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x());
    if (event->button() == Qt::LeftButton)
        emit pitchChosen(pitchNear(x));
    else if (event->button() == Qt::RightButton)
        emit automaticRequested();
    else
        QWidget::mousePressEvent(event);
}

} // namespace telvane
