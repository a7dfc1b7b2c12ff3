#pragma once
// Run-time binding of the USB keying interface library (libusbif4cw.so here,
// usbif4cw.dll elsewhere). The library is loaded for each keying run and freed
// afterwards; loads are counted, so a run nested in another (the real-time
// conversion does this) may load and free once more while the outer run's
// entry points stay valid.
//
// A keying run: loadKeyer; usbif4cwOpen(0) (0 = opened); per element key down =
// usbif4cwWriteData(0, 0xFE), key up = usbif4cwClose then usbif4cwOpen(0);
// finally usbif4cwClose and unloadKeyer.

#include <QString>

#include <cstdint>
#include <functional>
#include <string_view>

namespace telvane {

inline constexpr char kKeyerLoadError[] = "usbif4cw.dllをロードできませんでした！";
inline constexpr char kKeyerInitError[] = "USBIF4CWを初期化できませんでした";

// Loads the library and looks up its three entry points: first by its name
// through the normal library search, so a library the user installed wins, then
// from the shipped file when one is set. False when it does not load or lacks
// an entry point; nothing stays loaded then.
bool loadKeyer();
// Frees one load; true when the system reports success.
bool unloadKeyer();

// The entry points of the latest load. Without a loaded library they do nothing
// and the open reports failure (-1).
std::int32_t usbif4cwOpen(std::int32_t port);
void usbif4cwClose();
void usbif4cwWriteData(std::int32_t port, std::int32_t data);

inline constexpr std::int32_t kKeyDownData = 0xFE;

// The keyer library shipped with the program, tried when the search by name
// finds none; empty: none.
void setShippedKeyerPath(const QString& path);

// Tests bind a stand-in under another name and watch loads and frees.
void setKeyerLibraryName(const QString& name);                  // empty: "usbif4cw"
using KeyerTrace = std::function<void(std::string_view event)>; // "load", "free"
void setKeyerTrace(KeyerTrace trace);

} // namespace telvane
