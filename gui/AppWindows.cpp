#include "gui/AppWindows.h"

#include "core/seams/Messages.h"
#include "gui/DecodeWindow.h"
#include "gui/MainWindow.h"
#include "gui/PracticeWindow.h"
#include "gui/ReceiveWindow.h"
#include "gui/RecorderDialog.h"
#include "gui/SoundOptionsDialog.h"
#include "gui/TableEditorDialog.h"
#include "platform/desktop/ModalRunner.h"
#include "platform/desktop/TerminationSignal.h"
#include "platform/keying/SenderPriority.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

namespace telvane {

namespace {

// Runs a dialog modally over the main window; it is released however the run
// ends.
void runAndRelease(QDialog* dialog) {
    struct Release {
        QDialog* dialog;
        ~Release() { dialog->deleteLater(); }
    } release{dialog};
    runModal(*dialog);
}

} // namespace

AppWindows::AppWindows() {
    const QString folder = QDir::currentPath();
    languages_.load(folder);
    settings_.load(folder.toStdString());
    // The squelch is the sound options' slider, which holds at most 128: a
    // larger stored value is 128 from the start (and is saved so).
    settings_.squelchLevel = std::min(settings_.squelchLevel, 128);
    capture_.device().setInputDevice(settings_.inputDevice);
    main_ = std::make_unique<MainWindow>(settings_, table_, languages_, keyer_);
    main_->setKeyArbiter(&keyArbiter_);
    decode_ =
        std::make_unique<DecodeWindow>(table_, languages_, settings_.decodeSwitch, reception_);
    receive_ = std::make_unique<ReceiveWindow>(settings_, capture_, *decode_, reception_);

    connect(main_.get(), &MainWindow::soundOptionsRequested, this, &AppWindows::openSoundOptions);
    connect(main_.get(), &MainWindow::recorderRequested, this, &AppWindows::openRecorder);
    connect(main_.get(), &MainWindow::tableEditorRequested, this, &AppWindows::openTableEditor);
    connect(main_.get(), &MainWindow::receiveRequested, this, &AppWindows::openReceiveWindows);
    connect(main_.get(), &MainWindow::helpRequested, this,
            [this] { help_.showContents(main_.get()); });
    connect(main_.get(), &MainWindow::practiceRequested, this, [this] { openPractice(); });
    connect(main_.get(), &MainWindow::closed, this, &AppWindows::finish);
    connect(receive_.get(), &ReceiveWindow::receptionStarted, this,
            [this] { decode_->startReception(languages_.names(), main_->selectedLanguage()); });
}

AppWindows::~AppWindows() {
    practice_.reset();
    receive_.reset();
    decode_.reset();
    main_.reset();
}

SoundOptionsDialog* AppWindows::createSoundOptions() {
    auto* dialog = new SoundOptionsDialog(settings_, capture_, main_.get());
    connect(dialog, &SoundOptionsDialog::keyerUseChanged, main_.get(),
            &MainWindow::updateRecordButton);
    dialog->setServerStatus(loggerServer_.status());
    dialog->showKeyingPriority(realTimePriorityRefusal());
    connect(dialog, &SoundOptionsDialog::serverSettingChanged, this, [this] {
        loggerServer_.apply(settings_.keyServer);
        if (settings_.keyServer.on && !loggerServer_.isRunning())
            showMessage(loggerServer_.status().toStdString(), kAppCaption, MessageIcon::Warning);
    });
    return dialog;
}

RecorderDialog* AppWindows::createRecorder() {
    auto* dialog = new RecorderDialog(settings_, capture_, main_.get());
    connect(dialog, &RecorderDialog::playRequested, main_.get(), &MainWindow::play);
    return dialog;
}

TableEditorDialog* AppWindows::createTableEditor() {
    return new TableEditorDialog(table_, main_.get());
}

void AppWindows::openSoundOptions() {
    runAndRelease(createSoundOptions());
}

void AppWindows::openRecorder() {
    runAndRelease(createRecorder());
}

void AppWindows::openTableEditor() {
    runAndRelease(createTableEditor());
}

PracticeWindow& AppWindows::openPractice() {
    if (!practice_)
        practice_ = std::make_unique<PracticeWindow>(languages_, QDir::currentPath());
    practice_->show();
    practice_->raise();
    practice_->activateWindow();
    return *practice_;
}

void AppWindows::openReceiveWindows() {
    if (!receive_->isVisible() && !capture_.acquire(CaptureFeature::Receiver))
        return;
    placeReceiveWindows();
    for (QWidget* window :
         {static_cast<QWidget*>(receive_.get()), static_cast<QWidget*>(decode_.get())}) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

namespace {

// A place of TLV.INI (its frame's top left corner and its client size), when
// its title bar can be reached on a screen now. A place larger than that
// screen (stored by another screen, or by hand) is shrunk to the screen,
// `frame` (what the frame adds to the client size) included, and moved onto
// it whole. A stored place may hold any numbers: they are compared in 64 bits.
std::optional<QRect> onScreen(const WindowPlace& place, QSize frame) {
    if (!place.isSet())
        return std::nullopt;
    constexpr std::int64_t kTitleBar = 24;
    const std::int64_t x = place.x, y = place.y, width = place.width, height = place.height;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        const std::int64_t left = area.x(), top = area.y(), right = left + area.width(),
                           bottom = top + area.height();
        if (x >= right || x + width <= left || y >= bottom ||
            y + std::min(height, kTitleBar) <= top)
            continue;
        if (width <= area.width() && height <= area.height())
            return QRect(place.x, place.y, place.width, place.height);
        const std::int64_t w = std::clamp<std::int64_t>(width, 1, area.width() - frame.width());
        const std::int64_t h = std::clamp<std::int64_t>(height, 1, area.height() - frame.height());
        return QRect(static_cast<int>(std::clamp(x, left, right - w - frame.width())),
                     static_cast<int>(std::clamp(y, top, bottom - h - frame.height())),
                     static_cast<int>(w), static_cast<int>(h));
    }
    return std::nullopt;
}

} // namespace

void AppWindows::placeReceiveWindows() {
    if (std::exchange(receiveWindowsPlaced_, true))
        return;
    QWidget* windows[] = {receive_.get(), decode_.get()};
    // Not shown yet, the windows have no frame: the main window's stands in.
    const QSize frame = main_->frameGeometry().size() - main_->geometry().size();
    const WindowPlace places[] = {settings_.receiveWindowPlace, settings_.decodeWindowPlace};
    const std::optional<QRect> stored[] = {onScreen(places[0], frame), onScreen(places[1], frame)};
    if (stored[0] && stored[1]) {
        for (int i = 0; i < 2; ++i) {
            windows[i]->resize(stored[i]->size());
            windows[i]->move(stored[i]->topLeft());
        }
        return;
    }
    const QScreen* screen = main_->screen() ? main_->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Beside the main window; covered where the screen leaves no room, its
    // title and tool buttons last.
    const QRect outer = main_->frameGeometry();
    const QRect inner = main_->geometry();
    const QRect tools(outer.topLeft(), inner.topLeft() + main_->toolButtonsEnd());
    const auto [first, second] = placeBeside(receive_->size() + frame, decode_->size() + frame,
                                             outer, tools, screen->availableGeometry());
    receive_->move(first.topLeft());
    decode_->move(second.topLeft());
}

void AppWindows::rememberReceiveWindowPlaces() {
    if (!receiveWindowsPlaced_)
        return; // never shown: what was stored stays
    auto place = [](const QWidget& window) {
        return WindowPlace{window.x(), window.y(), window.width(), window.height()};
    };
    settings_.receiveWindowPlace = place(*receive_);
    settings_.decodeWindowPlace = place(*decode_);
}

void AppWindows::startLoggerServer(telvane::ToneOutput* tone) {
    loggerServer_.setToneOutput(tone);
    loggerServer_.apply(settings_.keyServer);
    if (settings_.keyServer.on && !loggerServer_.isRunning())
        std::fprintf(stderr, "telvane: keying server: %s\n",
                     loggerServer_.status().toUtf8().constData());
}

void AppWindows::finish() {
    loggerServer_.stop(); // the key up and the PTT off before anything else ends
    rememberReceiveWindowPlaces();
    if (practice_) {
        practice_->stop();
        practice_->hide();
    }
    receive_->endForExit();
    decode_->hide();
    if (!settings_.save()) {
        const QString text = QStringLiteral("設定を保存できませんでした：%1")
                                 .arg(QString::fromStdString(settings_.path()));
        // Ended by a signal, the program ends now: nobody may be there to
        // answer a box. The reason goes to standard error instead.
        if (terminationRequested())
            std::fprintf(stderr, "telvane: %s\n", text.toUtf8().constData());
        else
            showMessage(text.toStdString(), kAppCaption, MessageIcon::Error);
    }
}

} // namespace telvane
