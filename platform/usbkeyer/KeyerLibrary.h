#pragma once
// Run-time binding of the USB keying interface library (libusbif4cw.so here,
// usbif4cw.dll elsewhere) and its three entry points, usbif4cwOpen,
// usbif4cwClose and usbif4cwWriteData. The library is loaded for each keying
// run and freed afterwards; loads are counted, so a run nested in another (the
// real-time conversion does this) may load and free once more while the outer
// run's entry points stay valid. The program has one binding, owned by its
// start-up; QLibrary frees a library at the first unload of any of its
// instances, so a second binding would cut the first one's entry points.
//
// A keying run: load; open(0) (0 = opened); per element key down =
// writeData(0, kKeyDownData), key up = close then open(0); finally close and
// unload.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QLibrary;

namespace telvane {

inline constexpr char kKeyerLoadError[] = "usbif4cw.dllをロードできませんでした！";
inline constexpr char kKeyerInitError[] = "USBIF4CWを初期化できませんでした";
inline constexpr std::int32_t kKeyDownData = 0xFE;

class KeyerLibrary {
public:
    KeyerLibrary();
    ~KeyerLibrary();
    KeyerLibrary(const KeyerLibrary&) = delete;
    KeyerLibrary& operator=(const KeyerLibrary&) = delete;

    // Loads the library and looks up its three entry points: first by its
    // name through the normal library search, so a library the user installed
    // wins, then from the shipped file when one is set. False when it does not
    // load or lacks an entry point; nothing stays loaded then.
    bool load();
    // Frees one load; true when the system reports success.
    bool unload();

    // The entry points of the latest load. Without a loaded library they do
    // nothing and the open reports failure (-1).
    std::int32_t open(std::int32_t port);
    // Why the latest load or open failed, for the user: the system's message
    // for a load, and for an open the library's own reason (the port and the
    // system's message) when it tells one through its optional entry point
    // usbif4cwLastError, else the result.
    const QString& failure() const { return failure_; }
    void close();
    void writeData(std::int32_t port, std::int32_t data);

    // The keyer library shipped with the program, tried when the search by
    // name finds none; empty: none.
    void setShippedPath(const QString& path) { shippedPath_ = path; }
    // Tests bind a stand-in under another name and watch loads and frees.
    void setLibraryName(const QString& name);                  // empty: "usbif4cw"
    using Trace = std::function<void(std::string_view event)>; // "load", "free"
    void setTrace(Trace trace) { trace_ = std::move(trace); }

private:
    using OpenFunction = std::int32_t (*)(std::int32_t);
    using CloseFunction = void (*)();
    using WriteFunction = void (*)(std::int32_t, std::int32_t);
    using LastErrorFunction = const char* (*)();

    void trace(std::string_view event) const;

    QString libraryName_;
    QString shippedPath_;
    Trace trace_;
    std::unique_ptr<QLibrary> library_;
    int loadCount_ = 0;
    OpenFunction open_ = nullptr;
    CloseFunction close_ = nullptr;
    WriteFunction write_ = nullptr;
    LastErrorFunction lastError_ = nullptr;
    QString failure_;
};

// The box of a failed keyer load or open: the fixed message and, on a second
// line, the reason.
std::string keyerFailureMessage(const char* message, const KeyerLibrary& keyer);

} // namespace telvane
