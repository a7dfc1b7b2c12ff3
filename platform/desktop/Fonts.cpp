#include "platform/desktop/Fonts.h"

#include <QStringList>

namespace telvane {

void registerFontSubstitutions() {
    QFont::insertSubstitutions(QString::fromUtf8(kProportionalFace),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
    QFont::insertSubstitutions(QString::fromUtf8(kFixedFace),
                               {QStringLiteral("IPAGothic"), QStringLiteral("IPAPGothic")});
}

namespace {
QFont makeFont(const char* face, int pixelSize, QFont::StyleHint hint) {
    QFont font(QString::fromUtf8(face));
    font.setPixelSize(pixelSize);
    font.setStyleHint(hint);
    return font;
}
} // namespace

QFont proportionalFont(int pixelSize) {
    return makeFont(kProportionalFace, pixelSize, QFont::SansSerif);
}

QFont fixedFont(int pixelSize) {
    return makeFont(kFixedFace, pixelSize, QFont::TypeWriter);
}

} // namespace telvane
