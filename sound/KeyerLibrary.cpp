#include "KeyerLibrary.h"

#include <QLibrary>

#include <memory>

namespace telvane {
namespace {

using OpenFunction = std::int32_t (*)(std::int32_t);
using CloseFunction = void (*)();
using WriteFunction = void (*)(std::int32_t, std::int32_t);

struct KeyerState {
    QString libraryName = QStringLiteral("usbif4cw");
    QString shippedPath;
    KeyerTrace trace;
    // QLibrary frees a library at the first unload of any of its instances, so
    // the loads are counted here, as the system counts them elsewhere.
    std::unique_ptr<QLibrary> library;
    int loadCount = 0;
    OpenFunction open = nullptr;
    CloseFunction close = nullptr;
    WriteFunction write = nullptr;
};

KeyerState& keyerState() {
    static KeyerState state;
    return state;
}

void trace(std::string_view event) {
    if (keyerState().trace)
        keyerState().trace(event);
}

} // namespace

bool loadKeyer() {
    KeyerState& state = keyerState();
    if (state.loadCount > 0) {
        ++state.loadCount;
        trace("load");
        return true;
    }
    auto library = std::make_unique<QLibrary>(state.libraryName);
    if (!library->load()) {
        if (state.shippedPath.isEmpty())
            return false;
        library = std::make_unique<QLibrary>(state.shippedPath);
        if (!library->load())
            return false;
    }
    const auto open = reinterpret_cast<OpenFunction>(library->resolve("usbif4cwOpen"));
    const auto close = reinterpret_cast<CloseFunction>(library->resolve("usbif4cwClose"));
    const auto write = reinterpret_cast<WriteFunction>(library->resolve("usbif4cwWriteData"));
    if (!open || !close || !write) {
        library->unload();
        return false;
    }
    trace("load");
    state.open = open;
    state.close = close;
    state.write = write;
    state.library = std::move(library);
    state.loadCount = 1;
    return true;
}

bool unloadKeyer() {
    KeyerState& state = keyerState();
    if (state.loadCount == 0)
        return false;
    trace("free");
    if (--state.loadCount > 0)
        return true;
    state.open = nullptr;
    state.close = nullptr;
    state.write = nullptr;
    const bool freed = state.library->unload();
    state.library.reset();
    return freed;
}

std::int32_t usbif4cwOpen(std::int32_t port) {
    return keyerState().open ? keyerState().open(port) : -1;
}

void usbif4cwClose() {
    if (keyerState().close)
        keyerState().close();
}

void usbif4cwWriteData(std::int32_t port, std::int32_t data) {
    if (keyerState().write)
        keyerState().write(port, data);
}

void setKeyerLibraryName(const QString& name) {
    keyerState().libraryName = name.isEmpty() ? QStringLiteral("usbif4cw") : name;
}

void setShippedKeyerPath(const QString& path) {
    keyerState().shippedPath = path;
}

void setKeyerTrace(KeyerTrace trace) {
    keyerState().trace = std::move(trace);
}

} // namespace telvane
