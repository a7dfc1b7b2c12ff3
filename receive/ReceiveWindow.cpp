#include "ReceiveWindow.h"

#include "CaptureOwner.h"
#include "Cp932Codec.h"
#include "Messages.h"
#include "Settings.h"
#include "DecodeWindow.h"
#include "MainWindow.h"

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
#include <QSlider>

#include <cstring>

using namespace telvane;

bool CaptureActive = false;
ReceiveWindow* Form4 = nullptr;

namespace {

constexpr std::uint32_t kBufferBytes = 22050; // two seconds of the capture format
const QString kCapturingCaption = QStringLiteral("CW受信(データ取得中)");
constexpr int kDecisionBar = 4; // pixels under the trace that show what was heard as tone

DetectorKind chosenDetector() {
    return UseFilterDetector ? DetectorKind::Filter : DetectorKind::Squelch;
}

} // namespace

void WaveformView::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    if (auto* form = qobject_cast<ReceiveWindow*>(window()))
        form->PaintBox1Paint(canvas);
}

ReceiveWindow::ReceiveWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form4"));
    setUpForm(*this, kCapturingCaption, 692, 519, Border::Sizeable);

    PaintBox1 = new WaveformView(this);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    PaintBox1->setGeometry(8, 8, 664, 393);
    ScrollBar1 = new QScrollBar(Qt::Horizontal, this);
    ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
    ScrollBar1->setGeometry(8, 400, 664, 16);
    ScrollBar1->setRange(1, 1);
    ScrollBar1->setValue(1);
    ScrollBar1->setPageStep(0);
    Label1 = new QLabel(QStringLiteral("スケール"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 449, 46, 12);
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setGeometry(72, 449, 338, 25);
    TrackBar1->setRange(2, 100);
    TrackBar1->setValue(50);
    TrackBar1->setSingleStep(1);
    TrackBar1->setTickPosition(QSlider::NoTicks);
    TrackBar1->setEnabled(false);
    auto button = [this](const char* name, const char* caption, QRect geometry, bool enabled) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(geometry);
        b->setEnabled(enabled);
        return b;
    };
    Button3 = button("Button3", "データ取得", QRect(440, 448, 68, 25), true);
    Button1 = button("Button1", "停止", QRect(516, 448, 70, 25), true);
    Button2 = button("Button2", "閉じる", QRect(596, 448, 75, 25), false);
    // Between the scroll bar and the scale, where the layout has room.
    CheckBox1 = new QCheckBox(QStringLiteral("雑音に強い検出(スケルチ不要)"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(16, 423, 240, 20);
    CheckBox1->setChecked(UseFilterDetector);
    receiver_ = makeKeyingDetector(chosenDetector());

    anchors_ = Anchors(QSize(692, 519));
    anchors_.add(PaintBox1, Anchors::All);
    anchors_.add(ScrollBar1, Anchors::Left | Anchors::Right | Anchors::Bottom);
    anchors_.add(Label1, Anchors::Left | Anchors::Bottom);
    anchors_.add(CheckBox1, Anchors::Left | Anchors::Bottom);
    anchors_.add(TrackBar1, Anchors::Left | Anchors::Right | Anchors::Bottom);
    for (QPushButton* b : {Button3, Button1, Button2})
        anchors_.add(b, Anchors::Right | Anchors::Bottom);

    connect(Button1, &QPushButton::clicked, this, &ReceiveWindow::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &ReceiveWindow::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &ReceiveWindow::Button3Click);
    connect(TrackBar1, &QSlider::valueChanged, this, &ReceiveWindow::TrackBar1Change);
    connect(ScrollBar1, &QScrollBar::valueChanged, this, &ReceiveWindow::ScrollBar1Change);
    connect(CheckBox1, &QCheckBox::toggled, this, &ReceiveWindow::CheckBox1Click);
}

ReceiveWindow::~ReceiveWindow() {
    if (CaptureActive && captureHolder() == CaptureFeature::Receiver)
        endCapture(false);
}

void ReceiveWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    anchors_.apply(size());
}

void ReceiveWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!centred_) {
        centred_ = true;
        centreOnScreen(*this);
    }
    if (!event->spontaneous())
        FormShow();
}

void ReceiveWindow::FormShow() {
    // Another feature holding the sound input refuses the reception.
    if (!acquireCapture(CaptureFeature::Receiver)) {
        hide();
        return;
    }
    setWindowTitle(kCapturingCaption);
    receivedAudio_.clear();
    capturing_ = true; // from here the view shows only its background
    Button1->setEnabled(true);
    Button2->setEnabled(false);
    Button3->setEnabled(false);
    TrackBar1->setEnabled(false);
    ScrollBar1->setEnabled(false);
    PaintBox1->update();
    QCoreApplication::processEvents(); // the window is drawn before the capture starts
    beginCWReceive();
}

void ReceiveWindow::beginCWReceive() {
    CaptureActive = true;
    capturing_ = true;
    receivedAudio_.clear();
    receiver_ = makeKeyingDetector(chosenDetector());
    markSpans_.clear();
    WaveIn& device = captureDevice();
    device.open(this); // without a device no buffer ever comes back
    buffers_.allocateAndQueue(device, kBufferBytes);
    receiveBufferIndex_ = 0;
    waitingBuffers_ = 0;
    if (Form5) {
        Form5->Edit1->clear();
        Form5->Memo1->clear();
        QStringList names;
        for (int i = 0; i < Form1->ListBox1->count(); ++i)
            names << Form1->ListBox1->item(i)->text();
        Form5->setLanguages(names, Form1->selectedLanguage());
    }
    device.start();
}

void ReceiveWindow::customEvent(QEvent* event) {
    if (!ReceivedBufferThread::startFor(this, event))
        QWidget::customEvent(event);
}

void ReceiveWindow::processBuffer() {
    // Buffers are processed one at a time, in order: a notice that comes while
    // one is in progress (its decode may show a box, and it pumps messages at
    // its end) waits its turn; the one in progress takes it when it is through.
    ++waitingBuffers_;
    if (drawing_)
        return;
    drawing_ = true;
    struct Done {
        bool& drawing;
        ~Done() { drawing = false; }
    } done{drawing_};
    while (waitingBuffers_ > 0) {
        --waitingBuffers_;
        try {
            drawCWData();
        } catch (...) {
            waitingBuffers_ = 0;
            if (Form5)
                Form5->close();
            close();
            showMessage("CW受信エラー", kAppCaption, MessageIcon::Error);
            return;
        }
    }
}

void ReceiveWindow::classify(const std::uint8_t* samples, std::size_t count) {
    receiver_->processBuffer(std::span(samples, count), NoiseLevel);
    showSymbols(receiver_->unchangedPrefix());
}

void ReceiveWindow::showSymbols(std::size_t unchangedPrefix) {
    if (!Form5)
        return;
    Form5->Edit1->setText(fromCp932(receiver_->symbolText()));
    Form5->setUnchangedPrefix(unchangedPrefix);
}

void ReceiveWindow::decode() {
    if (Form5)
        Form5->ListBox1Click(this);
}

void ReceiveWindow::CheckBox1Click() {
    UseFilterDetector = CheckBox1->isChecked();
    receiver_ = makeKeyingDetector(chosenDetector());
    if (receivedAudio_.empty())
        return;
    // The reception so far goes through the chosen detector as it came, in
    // buffers; a stopped one has its remainder in it too.
    for (std::size_t at = 0; at < receivedAudio_.size(); at += kBufferBytes)
        receiver_->processBuffer(
            std::span(receivedAudio_)
                .subspan(at, std::min<std::size_t>(kBufferBytes, receivedAudio_.size() - at)),
            NoiseLevel);
    showSymbols(0); // another detector's text: nothing of the shown one is kept
    decode();
    if (!CaptureActive) {
        markSpans_ = receiver_->markSpans();
        PaintBox1->update();
    }
}

void ReceiveWindow::drawCWData() {
    const WaveHeader* header = buffers_.Header(receiveBufferIndex_);
    // A notice of an earlier capture, handled after a new one began, finds its
    // buffer still being filled: it is not this capture's, and the index stays.
    if (CaptureActive && header && !captureDevice().returned(header))
        return;
    const bool stored = CaptureActive && header && header->bytesRecorded > 0;
    if (stored) {
        const std::uint32_t count = header->bytesRecorded;
        receivedAudio_.insert(receivedAudio_.end(), header->data, header->data + count);
        const std::vector<std::uint8_t> copy(header->data, header->data + count);
        buffers_.requeue(captureDevice(), receiveBufferIndex_);
        classify(copy.data(), copy.size());
    }
    // The index moves on before anything can show a box or pump messages.
    receiveBufferIndex_ = receiveBufferIndex_ == 0 ? 1 : 0;
    if (stored) {
        decode();
        QCoreApplication::processEvents();
    }
}

std::vector<std::uint8_t> ReceiveWindow::endCapture(bool hearTheRest) {
    // Nothing here shows a box or pumps messages: the notices that the reset
    // returns find the capture ended and the buffers gone.
    WaveIn& device = captureDevice();
    if (hearTheRest)
        device.stop(); // waits for what the device has heard to arrive
    device.reset();
    buffers_.unprepare(device);
    device.close();
    CaptureActive = false;
    capturing_ = false;
    waitingBuffers_ = 0;
    // The remainder of both buffers, older first.
    std::vector<std::uint8_t> remainder;
    for (int pass = 0; pass < 2; ++pass) {
        const WaveHeader* header = buffers_.Header(receiveBufferIndex_);
        if (header && header->bytesRecorded > 0)
            remainder.insert(remainder.end(), header->data, header->data + header->bytesRecorded);
        if (pass == 0)
            receiveBufferIndex_ = receiveBufferIndex_ == 0 ? 1 : 0;
    }
    buffers_.free();
    releaseCapture(CaptureFeature::Receiver);
    receivedAudio_.insert(receivedAudio_.end(), remainder.begin(), remainder.end());
    return remainder;
}

void ReceiveWindow::Button1Click() {
    if (!CaptureActive)
        return; // stopped already (a second click while a box was open)
    const std::vector<std::uint8_t> remainder = endCapture(true);
    TrackBar1->setEnabled(true);
    ScrollBar1->setEnabled(true);
    Button2->setEnabled(true);
    Button3->setEnabled(true);
    Button1->setEnabled(false);
    // A track bar keeps its old maximum when asked for one below its minimum.
    const int samples = static_cast<int>(receivedAudio_.size());
    if (samples >= TrackBar1->minimum())
        TrackBar1->setMaximum(samples);
    TrackBar1->setValue(samples);
    TrackBar1Change();
    ScrollBar1->setMaximum(1);
    ScrollBar1->setValue(1);
    // So that the text covers the whole reception, the remainder goes through
    // the detector too; its decode may show a box, now that the capture is over.
    if (!remainder.empty())
        classify(remainder.data(), remainder.size());
    markSpans_ = receiver_->markSpans();
    PaintBox1->update();
    if (!remainder.empty())
        decode();
    if (Form5)
        Form5->show();
}

void ReceiveWindow::endForExit() {
    // The program ends: the device is released, nothing is decoded or shown.
    if (CaptureActive)
        endCapture(false);
    hide();
}

void ReceiveWindow::Button3Click() {
    if (!acquireCapture(CaptureFeature::Receiver))
        return; // stays stopped, the last reception kept
    receivedAudio_.clear();
    if (Form5)
        Form5->raise();
    FormShow();
}

void ReceiveWindow::Button2Click() {
    close();
}

void ReceiveWindow::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void ReceiveWindow::FormClose() {
    if (CaptureActive)
        Button1Click();
    receivedAudio_.clear();
    receivedAudio_.shrink_to_fit();
}

void ReceiveWindow::TrackBar1Change() {
    const long long rest = static_cast<long long>(receivedAudio_.size()) - TrackBar1->value();
    ScrollBar1->setMaximum(static_cast<int>(std::max<long long>(rest, 1)));
    PaintBox1->update();
}

void ReceiveWindow::ScrollBar1Change() {
    PaintBox1->update();
}

void ReceiveWindow::PaintBox1Paint(QPainter& canvas) {
    const int width = PaintBox1->width();
    const int height = PaintBox1->height();
    canvas.fillRect(PaintBox1->rect(), Qt::white);
    canvas.setPen(Qt::black);
    canvas.drawLine(0, height / 2, width, height / 2);
    if (!isVisible() || CaptureActive || capturing_)
        return;
    setWindowTitle(QStringLiteral("表示処理中..."));
    canvas.setPen(Qt::blue);
    QPoint previous(0, height / 2);
    const float factor = static_cast<float>(height) / 255.0f;
    const std::size_t size = receivedAudio_.size();
    std::size_t position = static_cast<std::size_t>(std::max(ScrollBar1->value() - 1, 0));
    const int scale = TrackBar1->value();
    const int perPixel = scale / width;
    auto y = [&](std::uint8_t v) { return static_cast<int>(static_cast<float>(255 - v) * factor); };
    if (perPixel >= 1) {
        // Each pixel shows the first sample of its group.
        for (int x = 1; x <= width && position < size; ++x) {
            const QPoint point(x, y(receivedAudio_[position]));
            ++position;
            canvas.drawLine(previous, point);
            previous = point;
            if (position + static_cast<std::size_t>(perPixel - 1) >= size)
                break;
            position += static_cast<std::size_t>(perPixel - 1);
        }
    } else {
        // Fewer samples than pixels: the samples spread over the width.
        const std::size_t shown = std::min<std::size_t>(static_cast<std::size_t>(scale),
                                                        size > position ? size - position : 0);
        for (std::size_t i = 0; i < shown; ++i) {
            const int x = static_cast<int>((i + 1) * static_cast<std::size_t>(width) / shown);
            const QPoint point(x, y(receivedAudio_[position + i]));
            canvas.drawLine(previous, point);
            previous = point;
        }
    }
    drawDecisions(canvas, static_cast<std::size_t>(std::max(ScrollBar1->value() - 1, 0)), perPixel);
    setWindowTitle(QStringLiteral("CW受信"));
}

void ReceiveWindow::drawDecisions(QPainter& canvas, std::size_t first, int perPixel) {
    // A thin bar under the trace wherever a pixel's samples hold a mark.
    const int width = PaintBox1->width();
    const int top = PaintBox1->height() - kDecisionBar;
    const double samplesPerPixel =
        perPixel >= 1 ? perPixel : static_cast<double>(TrackBar1->value()) / std::max(width, 1);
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
