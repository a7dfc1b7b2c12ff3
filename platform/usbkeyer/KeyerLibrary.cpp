#include "platform/usbkeyer/KeyerLibrary.h"

#include <QLibrary>
#include <QStringList>

namespace telvane {
namespace {
const QString kLibraryName = QStringLiteral("usbif4cw");
}

KeyerLibrary::KeyerLibrary() : libraryName_(kLibraryName) {}

KeyerLibrary::~KeyerLibrary() = default;

void KeyerLibrary::trace(std::string_view event) const {
    if (trace_)
        trace_(event);
}

bool KeyerLibrary::load() {
    if (loadCount_ > 0) {
        ++loadCount_;
        trace("load");
        return true;
    }
    failure_.clear();
    auto library = std::make_unique<QLibrary>(libraryName_);
    if (!library->load()) {
        failure_ = library->errorString();
        if (shippedPath_.isEmpty())
            return false;
        library = std::make_unique<QLibrary>(shippedPath_);
        if (!library->load()) {
            failure_ = library->errorString();
            return false;
        }
    }
    const auto open = reinterpret_cast<OpenFunction>(library->resolve("usbif4cwOpen"));
    const auto close = reinterpret_cast<CloseFunction>(library->resolve("usbif4cwClose"));
    const auto write = reinterpret_cast<WriteFunction>(library->resolve("usbif4cwWriteData"));
    if (!open || !close || !write) {
        QStringList missing;
        if (!open)
            missing << QStringLiteral("usbif4cwOpen");
        if (!close)
            missing << QStringLiteral("usbif4cwClose");
        if (!write)
            missing << QStringLiteral("usbif4cwWriteData");
        failure_ = QStringLiteral("%1 に %2 がありません")
                       .arg(library->fileName(), missing.join(QStringLiteral(", ")));
        library->unload();
        return false;
    }
    trace("load");
    open_ = open;
    close_ = close;
    write_ = write;
    lastError_ = reinterpret_cast<LastErrorFunction>(library->resolve("usbif4cwLastError"));
    library_ = std::move(library);
    loadCount_ = 1;
    return true;
}

bool KeyerLibrary::unload() {
    if (loadCount_ == 0)
        return false;
    trace("free");
    if (--loadCount_ > 0)
        return true;
    open_ = nullptr;
    close_ = nullptr;
    write_ = nullptr;
    lastError_ = nullptr;
    const bool freed = library_->unload();
    library_.reset();
    return freed;
}

std::int32_t KeyerLibrary::open(std::int32_t port) {
    if (!open_)
        return -1;
    const std::int32_t result = open_(port);
    if (result != 0) {
        const char* reason = lastError_ ? lastError_() : nullptr;
        failure_ = reason && *reason ? QString::fromLocal8Bit(reason)
                                     : QStringLiteral("usbif4cwOpen の結果：%1").arg(result);
    }
    return result;
}

void KeyerLibrary::close() {
    if (close_)
        close_();
}

void KeyerLibrary::writeData(std::int32_t port, std::int32_t data) {
    if (write_)
        write_(port, data);
}

std::string keyerFailureMessage(const char* message, const KeyerLibrary& keyer) {
    std::string text = message;
    if (!keyer.failure().isEmpty()) {
        // Appended piece by piece: GCC 12 at -O3 warns wrongly about a
        // literal + std::string&& (-Wrestrict).
        text += '\n';
        text += keyer.failure().toStdString();
    }
    return text;
}

void KeyerLibrary::setLibraryName(const QString& name) {
    libraryName_ = name.isEmpty() ? kLibraryName : name;
}

} // namespace telvane
