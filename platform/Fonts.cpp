/*
 * Makes the forms' two fonts by face name, with substitute families for systems that lack those
 * faces. The substitutions apply to font lookup, so they belong before the first text is laid out.
 */
#include "Fonts.h"

#include <QStringList>

namespace telvane {

void RegisterFontSubstitutions() {
    QFont::insertSubstitutions(QString::fromUtf8(kProportionalFace),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
    QFont::insertSubstitutions(QString::fromUtf8(kFixedFace),
                               {QStringLiteral("IPAGothic"), QStringLiteral("IPAPGothic")});
}

namespace {
QFont MakeFont(const char* face, int pixelSize, QFont::StyleHint hint) {
    QFont font(QString::fromUtf8(face));
    // A size in pixels keeps the text in step with form sizes given in pixels, whatever the
    // logical DPI.
    font.setPixelSize(pixelSize);
    font.setStyleHint(hint);
    return font;
}
} // namespace

QFont ProportionalFont(int pixelSize) {
    return MakeFont(kProportionalFace, pixelSize, QFont::SansSerif);
}

QFont FixedFont(int pixelSize) {
    return MakeFont(kFixedFace, pixelSize, QFont::TypeWriter);
}

} // namespace telvane
