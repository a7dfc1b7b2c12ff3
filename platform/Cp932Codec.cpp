#include "Cp932Codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace telvane {
namespace {

constexpr char kCodecName[] = "windows-31j";

// Empty when the unit has no code page 932 form.
std::string EncodeUnit(QChar unit) {
    QStringEncoder encoder(kCodecName, QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(QStringView(&unit, 1));
    if (encoder.hasError())
        return {};
    return bytes.toStdString();
}

} // namespace

Cp932Chars ToCp932Chars(const QString& text) {
    Cp932Chars chars;
    chars.reserve(static_cast<std::size_t>(text.size()));
    for (QChar unit : text)
        chars.push_back(EncodeUnit(unit));
    return chars;
}

std::string ToCp932(const QString& text) {
    std::string bytes;
    for (QChar unit : text)
        bytes += EncodeUnit(unit);
    return bytes;
}

bool ToCp932Strict(const QString& text, std::string& bytes) {
    bytes.clear();
    for (QChar unit : text) {
        const std::string encoded = EncodeUnit(unit);
        if (encoded.empty())
            return false;
        bytes += encoded;
    }
    return true;
}

QString FromCp932(const std::string& bytes) {
    QStringDecoder decoder(kCodecName, QStringConverter::Flag::Stateless);
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace telvane
