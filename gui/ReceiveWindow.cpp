#include "gui/ReceiveWindow.h"

#include "core/playback/MorsePlayer.h"
#include "core/receive/FilterDetector.h"
#include "core/receive/LiveText.h"
#include "core/seams/Messages.h"
#include "core/settings/Settings.h"
#include "gui/BandPanel.h"
#include "gui/DecodeWindow.h"
#include "gui/WaterfallView.h"
#include "platform/audio/CaptureOwner.h"
#include "platform/cp932/Cp932Codec.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace telvane {

namespace {

// The scale moves in powers of two (and to the whole reception at the top):
// an arrow or the wheel to the next one, the page keys or a click in the
// groove double or halve it; a drag goes anywhere. 0: no change.
int scaleStep(int value, int minimum, int maximum, QAbstractSlider::SliderAction action) {
    auto clampTo = [&](long long v) {
        return static_cast<int>(std::clamp<long long>(v, minimum, maximum));
    };
    auto powerAtOrBelow = [](long long v) {
        long long p = 1;
        while (p * 2 <= v)
            p *= 2;
        return p;
    };
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: {
        const long long p = powerAtOrBelow(value) * 2;
        return clampTo(p);
    }
    case QAbstractSlider::SliderSingleStepSub: {
        const long long p = powerAtOrBelow(value);
        return clampTo(p == value ? p / 2 : p);
    }
    case QAbstractSlider::SliderPageStepAdd:
        return value >= maximum ? maximum : clampTo(2LL * value);
    case QAbstractSlider::SliderPageStepSub:
        return clampTo(value / 2);
    default:
        return 0;
    }
}

constexpr std::uint32_t kBufferBytes = 22050; // two seconds of the capture format
// The filter detector reads as the sound comes: its blocks are short.
constexpr auto kLiveBlockBytes = static_cast<std::uint32_t>(kLiveBlockSamples);
constexpr int kDesignHeight = 680; // the waterfall's strip below the controls
const QString kCapturingCaption = QStringLiteral("CW受信(データ取得中)");
constexpr int kDecisionBar = 4; // pixels under the trace that show what was heard as tone
constexpr int kDesignWidth = 692;
// The band list's strip at the right: room for the numbers, a call and
// forty characters of text.
constexpr int kBandPanelWidth = 460;
// A click on a trace follows the signal of the band list within this of it.
constexpr double kFollowReach_hz = 40;

} // namespace

DetectorKind ReceiveWindow::chosenDetector() const {
    return settings_.useFilterDetector ? DetectorKind::Filter : DetectorKind::Squelch;
}

ReceiveWindow::ReceiveWindow(Settings& settings, CaptureOwner& capture, DecodeWindow& decodeWindow,
                             ReceptionEngine& reception, QWidget* parent)
    : QWidget(parent), settings_(settings), capture_(capture), decodeWindow_(decodeWindow),
      reception_(reception) {
    setObjectName(QStringLiteral("receiveWindow"));
    setUpWindow(*this, kCapturingCaption, kDesignWidth, kDesignHeight, Border::Sizeable);

    waveformView = new WaveformView([this](QPainter& canvas) { paintWaveform(canvas); }, this);
    waveformView->setObjectName(QStringLiteral("waveformView"));
    waveformView->setGeometry(8, 8, 664, 393);
    waveformView->setAccessibleName(QStringLiteral("受信波形"));
    scrollBar = new QScrollBar(Qt::Horizontal, this);
    scrollBar->setObjectName(QStringLiteral("scrollBar"));
    // Below the view, so that the bar of what was heard stays in sight.
    scrollBar->setGeometry(8, 402, 664, 16);
    scrollBar->setAccessibleName(QStringLiteral("表示位置"));
    scrollBar->setRange(1, 1);
    scrollBar->setValue(1);
    scrollBar->setPageStep(0);
    scaleLabel = new QLabel(QStringLiteral("スケール"), this);
    scaleLabel->setObjectName(QStringLiteral("scaleLabel"));
    scaleLabel->setGeometry(16, 449, 46, 12);
    scaleSlider = new QSlider(Qt::Horizontal, this);
    scaleSlider->setObjectName(QStringLiteral("scaleSlider"));
    scaleSlider->setGeometry(72, 449, 338, 25);
    scaleSlider->setRange(2, 100);
    scaleSlider->setValue(50);
    scaleSlider->setSingleStep(1);
    scaleSlider->setTickPosition(QSlider::NoTicks);
    scaleSlider->setEnabled(false);
    scaleLabel->setBuddy(scaleSlider);
    scaleSlider->setAccessibleName(scaleLabel->text());
    auto button = [this](const char* name, const char* caption, QRect geometry, bool enabled) {
        QPushButton* b = makeButton(this, name, caption, geometry);
        b->setEnabled(enabled);
        return b;
    };
    acquireButton = button("acquireButton", "データ取得", QRect(440, 448, 68, 25), true);
    stopButton = button("stopButton", "停止", QRect(516, 448, 70, 25), true);
    closeButton = button("closeButton", "閉じる", QRect(596, 448, 75, 25), false);
    // Between the scroll bar and the scale, where the layout has room.
    filterDetectorCheck = new QCheckBox(QStringLiteral("雑音に強い検出(スケルチ不要)"), this);
    filterDetectorCheck->setObjectName(QStringLiteral("filterDetectorCheck"));
    filterDetectorCheck->setGeometry(16, 423, 240, 20);
    filterDetectorCheck->setChecked(settings_.useFilterDetector);
    wholeBandCheck = new QCheckBox(QStringLiteral("全信号"), this);
    wholeBandCheck->setObjectName(QStringLiteral("wholeBandCheck"));
    wholeBandCheck->setGeometry(264, 423, 120, 20);
    wholeBandCheck->setChecked(settings_.readWholeBand);
    wholeBandCheck->setEnabled(settings_.useFilterDetector);
    wholeBandCheck->setToolTip(
        QStringLiteral("150～3000 Hz の信号をすべて同時に解読します (雑音に強い検出のとき)"));
    // The waterfall's strip, below the controls of the view.
    signalLabel = new QLabel(this);
    signalLabel->setObjectName(QStringLiteral("signalLabel"));
    signalLabel->setGeometry(16, 488, 300, 16);
    automaticPitchButton = button("automaticPitchButton", "自動", QRect(596, 483, 75, 25), false);
    automaticPitchButton->setToolTip(
        QStringLiteral("ピッチを自動で探します (ウォーターフォールの右クリックでも同じ)"));
    waterfallView = new WaterfallView(this);
    waterfallView->setObjectName(QStringLiteral("waterfallView"));
    // A click on it chooses the station; a screen reader names it so.
    waterfallView->setAccessibleName(QStringLiteral("ウォーターフォール（クリックで局を選択）"));
    waterfallView->setGeometry(8, 512, 664, 160);
    waterfallView->setToolTip(QStringLiteral("クリックした局のピッチで受信します"));
    bandPanel = new BandPanel(reception_, this);
    bandPanel->hide();
    applyPitchLock();

    anchors_ = Anchors(QSize(kDesignWidth, kDesignHeight));
    anchors_.add(waveformView, Anchors::All);
    anchors_.add(scrollBar, Anchors::Left | Anchors::Right | Anchors::Bottom);
    anchors_.add(scaleLabel, Anchors::Left | Anchors::Bottom);
    anchors_.add(filterDetectorCheck, Anchors::Left | Anchors::Bottom);
    anchors_.add(wholeBandCheck, Anchors::Left | Anchors::Bottom);
    anchors_.add(scaleSlider, Anchors::Left | Anchors::Right | Anchors::Bottom);
    for (QPushButton* b : {acquireButton, stopButton, closeButton, automaticPitchButton})
        anchors_.add(b, Anchors::Right | Anchors::Bottom);
    anchors_.add(signalLabel, Anchors::Left | Anchors::Bottom);
    anchors_.add(waterfallView, Anchors::Left | Anchors::Right | Anchors::Bottom);

    connect(stopButton, &QPushButton::clicked, this, &ReceiveWindow::stop);
    connect(closeButton, &QPushButton::clicked, this, &ReceiveWindow::onCloseClicked);
    connect(acquireButton, &QPushButton::clicked, this, &ReceiveWindow::acquireAgain);
    connect(scaleSlider, &QSlider::valueChanged, this, &ReceiveWindow::onScaleChanged);
    connect(scaleSlider, &QSlider::actionTriggered, this, &ReceiveWindow::onScaleAction);
    connect(scrollBar, &QScrollBar::valueChanged, this, &ReceiveWindow::onScrolled);
    connect(filterDetectorCheck, &QCheckBox::toggled, this, &ReceiveWindow::onDetectorToggled);
    connect(waterfallView, &WaterfallView::pitchChosen, this, &ReceiveWindow::onPitchChosen);
    connect(waterfallView, &WaterfallView::automaticRequested, this,
            &ReceiveWindow::onAutomaticPitch);
    connect(automaticPitchButton, &QPushButton::clicked, this, &ReceiveWindow::onAutomaticPitch);
    connect(wholeBandCheck, &QCheckBox::toggled, this, &ReceiveWindow::onWholeBandToggled);
    connect(bandPanel, &BandPanel::signalChosen, this, &ReceiveWindow::onBandSignalChosen);
    connect(bandPanel, &BandPanel::rowsChanged, this, &ReceiveWindow::showBandMarks);
    connect(bandPanel, &BandPanel::followedRemoved, this, [this] { followSignal(std::nullopt); });
    applyScope();
}

std::optional<std::size_t> ReceiveWindow::shownIndex() const {
    if (followed_)
        return reception_.indexOf(*followed_);
    if (reception_.signalCount() == 0)
        return std::nullopt;
    return 0;
}

const FilterDetector* ReceiveWindow::filterDetector() const {
    const std::optional<std::size_t> index = shownIndex();
    return index ? dynamic_cast<const FilterDetector*>(&reception_.detector(*index)) : nullptr;
}

bool ReceiveWindow::readsWholeBand() const {
    return settings_.useFilterDetector && settings_.readWholeBand;
}

void ReceiveWindow::applyScope() {
    const bool band = readsWholeBand();
    const ReceptionScope scope = band ? ReceptionScope::WholeBand : ReceptionScope::OneSignal;
    if (reception_.scope() != scope) {
        // The signals read so far are let go: their ids name nothing any more.
        followed_.reset();
        bandPanel->clearRows();
        waterfallView->setBandMarks({});
        applyPitchLock();
        reception_.setScope(scope); // a reception that has begun is read anew
        decodeWindow_.followSignal(std::nullopt);
    }
    if (band == bandShown_)
        return;
    bandShown_ = band;
    bandPanel->setVisible(band);
    // The window grows by the band list, or gives its room back.
    const int grow = band ? kBandPanelWidth : -kBandPanelWidth;
    if (isMaximized() || isFullScreen())
        layOut();
    else
        resize(std::max(width() + grow, kDesignWidth), height());
}

void ReceiveWindow::readWithChoices() {
    // One reading of the sound so far: in the whole band the detector's kind
    // is only recorded, so it is set there before the scope changes to one
    // signal and after it changes to the band.
    if (reception_.scope() == ReceptionScope::WholeBand) {
        reception_.setDetector(chosenDetector());
        applyScope();
    } else {
        applyScope();
        reception_.setDetector(chosenDetector());
    }
    applyPitchLock();
    showSignal();
    if (!receiving_) {
        const std::optional<std::size_t> index = shownIndex();
        markSpans_ = index ? reception_.detector(*index).markSpans() : std::vector<MarkSpan>{};
        waveformView->update();
    }
}

void ReceiveWindow::layOut() {
    const int panel = bandShown_ ? kBandPanelWidth : 0;
    anchors_.apply(QSize(std::max(width() - panel, kDesignWidth / 2), height()));
    if (bandShown_)
        bandPanel->setGeometry(width() - panel, 8, panel - 8, height() - 16);
}

void ReceiveWindow::onWholeBandToggled() {
    settings_.readWholeBand = wholeBandCheck->isChecked();
    // The reception so far is read anew, every signal of it or the one.
    readWithChoices();
}

void ReceiveWindow::followSignal(std::optional<int> id) {
    followed_ = id;
    decodeWindow_.followSignal(id);
    bandPanel->setFollowed(id);
    showBandMarks();
    showSignal();
}

void ReceiveWindow::onBandSignalChosen(int id) {
    const int row = bandPanel->signalList().rowOf(id);
    if (row < 0)
        return;
    settings_.filterPitch_hz =
        static_cast<std::int32_t>(std::lround(bandPanel->signalList().signalAt(row).pitch_hz));
    applyPitchLock();
    followSignal(id);
}

void ReceiveWindow::showBandMarks() {
    if (!bandShown_)
        return;
    // The station held by a click is followed again as soon as it has a row
    // (a new reception gives its signals new ids).
    if (!followed_) {
        if (const std::optional<double> pitch = lockedPitch()) {
            if (const std::optional<int> id = bandPanel->signalNear(*pitch, kFollowReach_hz)) {
                followSignal(id);
                return;
            }
        }
    }
    waterfallView->setBandMarks(bandPanel->marks());
}

std::optional<double> ReceiveWindow::lockedPitch() const {
    // A stored pitch outside the waterfall is no choice made on it.
    const double pitch_hz = settings_.filterPitch_hz;
    if (pitch_hz < WaterfallSpectrum::kLowest_hz || pitch_hz > WaterfallSpectrum::kHighest_hz)
        return std::nullopt;
    return pitch_hz;
}

void ReceiveWindow::applyPitchLock() {
    const std::optional<double> pitch = lockedPitch();
    // Every signal of the band has its detector held to its own pitch: the
    // lock chooses only which one is followed.
    reception_.setLockedPitch(readsWholeBand() ? std::nullopt : pitch);
    waterfallView->setLockedPitch(pitch);
    automaticPitchButton->setEnabled(pitch.has_value());
}

void ReceiveWindow::onPitchChosen(double pitch_hz) {
    settings_.filterPitch_hz = static_cast<std::int32_t>(std::lround(pitch_hz));
    applyPitchLock();
    if (bandShown_) {
        // The station on that trace; none there yet: it is followed once it has a row.
        followSignal(bandPanel->signalNear(pitch_hz, kFollowReach_hz));
        return;
    }
    showSignal();
}

void ReceiveWindow::onAutomaticPitch() {
    settings_.filterPitch_hz = 0;
    applyPitchLock();
    if (bandShown_) {
        followSignal(std::nullopt);
        return;
    }
    showSignal();
}

void ReceiveWindow::showSignal() {
    const std::optional<std::size_t> index = shownIndex();
    const SignalReport signal = index ? reception_.report(*index) : SignalReport{};
    const bool filter = filterDetector() != nullptr;
    const bool reading = receiving_ && filter && signal.reading;
    signalLabel->setText(reading ? QStringLiteral("%1 WPM %2 Hz")
                                       .arg(shownWordsPerMinute(signal.wpm))
                                       .arg(std::lround(signal.pitch_hz))
                                 : QString());
    std::optional<double> followed;
    if (filter && signal.pitch_hz > 0)
        followed = signal.pitch_hz;
    waterfallView->setFollowedPitch(followed);
}

ReceiveWindow::~ReceiveWindow() {
    if (receiving_ && capture_.holder() == CaptureFeature::Receiver)
        endCapture(false);
}

void ReceiveWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void ReceiveWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!centred_) {
        centred_ = true;
        if (!testAttribute(Qt::WA_Moved)) // not placed beside the decoding window
            centreOnScreen(*this);
    }
    if (!event->spontaneous())
        startReception();
}

void ReceiveWindow::startReception() {
    // Another feature holding the sound input refuses the reception.
    if (!capture_.acquire(CaptureFeature::Receiver)) {
        hide();
        return;
    }
    setWindowTitle(kCapturingCaption);
    capturing_ = true; // from here the view shows only its background
    stopButton->setEnabled(true);
    closeButton->setEnabled(false);
    acquireButton->setEnabled(false);
    scaleSlider->setEnabled(false);
    scaleLabel->setBuddy(scaleSlider);
    scaleSlider->setAccessibleName(scaleLabel->text());
    scrollBar->setEnabled(false);
    waveformView->update();
    QCoreApplication::processEvents(); // the window is drawn before the capture starts
    beginCapture();
}

void ReceiveWindow::beginCapture() {
    receiving_ = true;
    capturing_ = true;
    followed_.reset(); // the new reception's signals have new ids
    {
        // The choices as the settings hold them now.
        const QSignalBlocker filterBlocker(filterDetectorCheck);
        const QSignalBlocker bandBlocker(wholeBandCheck);
        filterDetectorCheck->setChecked(settings_.useFilterDetector);
        wholeBandCheck->setChecked(settings_.readWholeBand);
        wholeBandCheck->setEnabled(settings_.useFilterDetector);
    }
    applyScope();
    applyPitchLock();
    reception_.setSquelchLevel(settings_.squelchLevel);
    reception_.start(chosenDetector());
    markSpans_.clear();
    waterfallView->clear();
    showSignal();
    const bool live = chosenDetector() == DetectorKind::Filter;
    bufferBytes_ = live ? kLiveBlockBytes : kBufferBytes;
    emit receptionStarted();
    // Without a device no block ever comes. The capture hands the blocks on
    // one at a time, in order: one that comes while another is in progress
    // (its decode may show a box, and it pumps events at its end) waits its
    // turn.
    capture_.start(CaptureFeature::Receiver, bufferBytes_,
                   [this](std::span<const std::uint8_t> block) {
                       try {
                           takeReceivedBlock(block);
                       } catch (...) {
                           decodeWindow_.close();
                           close();
                           showMessage("CW受信エラー", kAppCaption, MessageIcon::Error);
                       }
                   });
}

void ReceiveWindow::hear(const std::uint8_t* samples, std::size_t count) {
    // The squelch level of the moment: the sound options may move it meanwhile.
    reception_.setSquelchLevel(settings_.squelchLevel);
    reception_.feed(std::span(samples, count));
}

void ReceiveWindow::onDetectorToggled() {
    settings_.useFilterDetector = filterDetectorCheck->isChecked();
    // The whole band is read with the filter detector only; the choice stays.
    wholeBandCheck->setEnabled(settings_.useFilterDetector);
    // The reception so far goes through the chosen detector as it came; a
    // stopped one has its remainder in it too.
    readWithChoices();
}

void ReceiveWindow::takeReceivedBlock(std::span<const std::uint8_t> block) {
    if (!receiving_ || block.empty())
        return;
    hear(block.data(), block.size());
    if (waterfallView->isVisible())
        waterfallView->addSamples(block);
    showSignal();
    QCoreApplication::processEvents();
}

std::vector<std::uint8_t> ReceiveWindow::endCapture(bool hearTheRest) {
    // Nothing here shows a box or pumps events; the level meter and the
    // recorder that listened get their rest from the capture.
    receiving_ = false;
    capturing_ = false;
    return capture_.stop(CaptureFeature::Receiver, hearTheRest);
}

void ReceiveWindow::stop() {
    if (!receiving_)
        return; // stopped already (a second click while a box was open)
    const std::vector<std::uint8_t> remainder = endCapture(true);
    // So that the text covers the whole reception, the remainder goes through
    // the detector too, and the engine's text becomes final.
    hear(remainder.data(), remainder.size());
    reception_.finish();
    if (!remainder.empty())
        waterfallView->addSamples(remainder);
    scaleSlider->setEnabled(true);
    scrollBar->setEnabled(true);
    closeButton->setEnabled(true);
    acquireButton->setEnabled(true);
    stopButton->setEnabled(false);
    // A track bar keeps its old maximum when asked for one below its minimum.
    const int samples = static_cast<int>(reception_.audio().size());
    if (samples >= scaleSlider->minimum())
        scaleSlider->setMaximum(samples);
    scaleSlider->setValue(samples);
    onScaleChanged();
    scrollBar->setMaximum(1);
    scrollBar->setValue(1);
    showSignal(); // nothing is heard any more
    const std::optional<std::size_t> index = shownIndex();
    markSpans_ = index ? reception_.detector(*index).markSpans() : std::vector<MarkSpan>{};
    waveformView->update();
    decodeWindow_.show();
}

void ReceiveWindow::endForExit() {
    // The program ends: the device is released, nothing is decoded or shown.
    if (receiving_)
        endCapture(false);
    hide();
}

void ReceiveWindow::acquireAgain() {
    if (!capture_.acquire(CaptureFeature::Receiver))
        return; // stays stopped, the last reception kept
    decodeWindow_.raise();
    startReception();
}

void ReceiveWindow::onCloseClicked() {
    close();
}

void ReceiveWindow::closeEvent(QCloseEvent* event) {
    finishOnClose();
    event->accept();
}

void ReceiveWindow::finishOnClose() {
    if (receiving_)
        stop();
    reception_.releaseAudio();
}

void ReceiveWindow::onScaleAction(int action) {
    const int step = scaleStep(scaleSlider->value(), scaleSlider->minimum(), scaleSlider->maximum(),
                               static_cast<QAbstractSlider::SliderAction>(action));
    if (step > 0)
        scaleSlider->setSliderPosition(step);
}

void ReceiveWindow::onScaleChanged() {
    const int scale = scaleSlider->value();
    const long long rest = static_cast<long long>(reception_.audio().size()) - scale;
    scrollBar->setMaximum(static_cast<int>(std::max<long long>(rest, 1)));
    // A click in the groove moves by a view's width, an arrow by an eighth.
    scrollBar->setPageStep(std::max(scale, 1));
    scrollBar->setSingleStep(std::max(scale / 8, 1));
    waveformView->update();
}

void ReceiveWindow::onScrolled() {
    waveformView->update();
}

void ReceiveWindow::paintWaveform(QPainter& canvas) {
    const int width = waveformView->width();
    const int height = waveformView->height();
    canvas.fillRect(waveformView->rect(), Qt::white);
    canvas.setPen(Qt::black);
    canvas.drawLine(0, height / 2, width, height / 2);
    if (!isVisible() || receiving_ || capturing_)
        return;
    setWindowTitle(QStringLiteral("表示処理中..."));
    canvas.setPen(Qt::blue);
    QPoint previous(0, height / 2);
    const float factor = static_cast<float>(height) / 255.0f;
    const std::vector<std::uint8_t>& audio = reception_.audio();
    const std::size_t size = audio.size();
    std::size_t position = static_cast<std::size_t>(std::max(scrollBar->value() - 1, 0));
    const int scale = scaleSlider->value();
    const int perPixel = scale / width;
    auto y = [&](std::uint8_t v) { return static_cast<int>(static_cast<float>(255 - v) * factor); };
    if (perPixel >= 1) {
        // Each pixel column shows its group of samples from the lowest to the
        // highest, so that keying stays visible at any scale; the trace goes
        // on from the group's first sample.
        for (int x = 1; x <= width && position < size; ++x) {
            const std::size_t end = std::min(size, position + static_cast<std::size_t>(perPixel));
            const auto [low, high] =
                std::minmax_element(audio.begin() + position, audio.begin() + end);
            const QPoint point(x, y(audio[position]));
            canvas.drawLine(previous, point);
            if (*low != *high)
                canvas.drawLine(x, y(*high), x, y(*low));
            previous = point;
            position = end;
        }
    } else {
        // Fewer samples than pixels: the samples spread over the width.
        const std::size_t shown = std::min<std::size_t>(static_cast<std::size_t>(scale),
                                                        size > position ? size - position : 0);
        for (std::size_t i = 0; i < shown; ++i) {
            const int x = static_cast<int>((i + 1) * static_cast<std::size_t>(width) / shown);
            const QPoint point(x, y(audio[position + i]));
            canvas.drawLine(previous, point);
            previous = point;
        }
    }
    drawDecisions(canvas, static_cast<std::size_t>(std::max(scrollBar->value() - 1, 0)), perPixel);
    setWindowTitle(QStringLiteral("CW受信"));
}

void ReceiveWindow::drawDecisions(QPainter& canvas, std::size_t first, int perPixel) {
    // A thin bar under the trace wherever a pixel's samples hold a mark.
    const int width = waveformView->width();
    const int top = waveformView->height() - kDecisionBar;
    const double samplesPerPixel =
        perPixel >= 1 ? perPixel : static_cast<double>(scaleSlider->value()) / std::max(width, 1);
    auto span = markSpans_.begin();
    for (int x = 1; x <= width && span != markSpans_.end(); ++x) {
        const auto from =
            static_cast<std::uint64_t>(static_cast<double>(first) + (x - 1) * samplesPerPixel);
        const auto to =
            static_cast<std::uint64_t>(static_cast<double>(first) + x * samplesPerPixel);
        while (span != markSpans_.end() && span->end <= from)
            ++span;
        if (span != markSpans_.end() && span->begin <= std::max(to, from + 1) - 1)
            canvas.fillRect(QRect(x, top, 1, kDecisionBar), QColor(220, 0, 0));
    }
}

} // namespace telvane
