#pragma once

#include <QFont>

namespace telvane {

// The faces the windows ask for by name.
inline constexpr char kProportionalFace[] = "ＭＳ Ｐゴシック";
inline constexpr char kFixedFace[] = "ＭＳ ゴシック";

// Maps the faces above to installed Japanese faces of the same kind, so the
// captions render in a proportional and a fixed-pitch Gothic face.
void registerFontSubstitutions();

QFont proportionalFont(int pixelSize);
QFont fixedFont(int pixelSize);

} // namespace telvane
