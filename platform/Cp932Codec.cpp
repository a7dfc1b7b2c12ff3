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

// Empty when the character has no code page 932 form.
std::string EncodeCharacter(const QString& character) {
    QStringEncoder encoder(kCodecName, QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(character);
    if (encoder.hasError())
        return {};
    return bytes.toStdString();
}

bool IsCombiningKanaMark(QChar unit) {
    return unit == QChar(0x3099) || unit == QChar(0x309A);
}

// ゔ, ヷ and a lone combining mark: the base and the mark as a character of its
// own, or empty.
std::string EncodeDecomposed(const QString& character) {
    QString parts = character.normalized(QString::NormalizationForm_D);
    parts.replace(QChar(0x3099), QChar(0x309B)); // combining voiced mark → ゛
    parts.replace(QChar(0x309A), QChar(0x309C)); // combining semi-voiced mark → ゜
    if (parts == character)
        return {};
    return EncodeCharacter(parts);
}

} // namespace

Cp932Chars ToCp932TextChars(const QString& text) {
    Cp932Chars chars;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        std::string bytes;
        // カ and a combining voiced mark after it are ガ.
        if (i + length < text.size() && IsCombiningKanaMark(text.at(i + length))) {
            const QString composed =
                text.mid(i, length + 1).normalized(QString::NormalizationForm_C);
            if (composed.size() == 1 && !(bytes = EncodeCharacter(composed)).empty())
                ++length;
        }
        if (bytes.empty()) {
            const QString character = text.mid(i, length);
            bytes = EncodeCharacter(character);
            if (bytes.empty())
                bytes = EncodeDecomposed(character);
        }
        chars.push_back(std::move(bytes));
        i += length;
    }
    return chars;
}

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
