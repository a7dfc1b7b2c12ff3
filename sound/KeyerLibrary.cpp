/*
 * Resolves three functions of a shared library at run time and forwards calls through stored
 * pointers. The first load sets the pointers only once all three are found, so a failed load
 * changes no member. Further loads just raise a count, and the unload that brings it back to zero
 * clears the pointers.
 */
#include "KeyerLibrary.h"

#include <QLibrary>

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
    auto library = std::make_unique<QLibrary>(libraryName_);
    if (!library->load()) {
        if (shippedPath_.isEmpty())
            return false;
        library = std::make_unique<QLibrary>(shippedPath_);
        if (!library->load())
            return false;
    }
    const auto open = reinterpret_cast<OpenFunction>(library->resolve("usbif4cwOpen"));
    const auto close = reinterpret_cast<CloseFunction>(library->resolve("usbif4cwClose"));
    const auto write = reinterpret_cast<WriteFunction>(library->resolve("usbif4cwWriteData"));
    if (!open || !close || !write) {
        // Destroying a QLibrary does not unload it, so this must be explicit.
        library->unload();
        return false;
    }
    trace("load");
    open_ = open;
    close_ = close;
    write_ = write;
    library_ = std::move(library);
    loadCount_ = 1;
    return true;
}

bool KeyerLibrary::unload() {
    if (loadCount_ == 0)
        return false;
    trace("free");
    // After two loads, the first unload leaves a count of 1 and keeps the pointers.
    if (--loadCount_ > 0)
        return true;
    // Cleared before the library goes, so no call can reach unmapped code.
    open_ = nullptr;
    close_ = nullptr;
    write_ = nullptr;
    const bool freed = library_->unload();
    library_.reset();
    return freed;
}

std::int32_t KeyerLibrary::open(std::int32_t port) {
    return open_ ? open_(port) : -1;
}

void KeyerLibrary::close() {
    if (close_)
        close_();
}

void KeyerLibrary::writeData(std::int32_t port, std::int32_t data) {
    if (write_)
        write_(port, data);
}

// While a library is loaded, a new name waits for the next load from zero.
void KeyerLibrary::setLibraryName(const QString& name) {
    libraryName_ = name.isEmpty() ? kLibraryName : name;
}

} // namespace telvane
