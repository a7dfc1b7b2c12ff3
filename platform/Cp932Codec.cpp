#include "Cp932Codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

namespace telvane {
namespace {

constexpr char kCodecName[] = "windows-31j";

// Encodes unit by unit with one encoder (making one costs far more than a
// character) and remembers recent units, since texts repeat their characters.
class UnitEncoder {
public:
    // Empty when the unit has no code page 932 form.
    const std::string& operator()(QChar unit) {
        Remembered& slot = recent_[unit.unicode() % recent_.size()];
        if (slot.known && slot.unit == unit.unicode())
            return slot.bytes;
        const QByteArray bytes = encoder_.encode(QStringView(&unit, 1));
        slot.bytes = encoder_.hasError() ? std::string() : bytes.toStdString();
        encoder_.resetState();
        slot.unit = unit.unicode();
        slot.known = true;
        return slot.bytes;
    }

private:
    struct Remembered {
        bool known = false;
        char16_t unit = 0;
        std::string bytes;
    };
    QStringEncoder encoder_{kCodecName, QStringConverter::Flag::Stateless};
    std::array<Remembered, 512> recent_{};
};

// Empty when the character has no code page 932 form.
std::string encodeCharacter(const QString& character) {
    QStringEncoder encoder(kCodecName, QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(character);
    if (encoder.hasError())
        return {};
    return bytes.toStdString();
}

bool isCombiningKanaMark(QChar unit) {
    return unit == QChar(0x3099) || unit == QChar(0x309A);
}

// ゔ, ヷ and a lone combining mark: the base and the mark as a character of its
// own, or empty.
std::string encodeDecomposed(const QString& character) {
    QString parts = character.normalized(QString::NormalizationForm_D);
    parts.replace(QChar(0x3099), QChar(0x309B)); // combining voiced mark → ゛
    parts.replace(QChar(0x309A), QChar(0x309C)); // combining semi-voiced mark → ゜
    if (parts == character)
        return {};
    return encodeCharacter(parts);
}

} // namespace

Cp932Chars toCp932TextChars(const QString& text) {
    Cp932Chars chars;
    chars.reserve(static_cast<std::size_t>(text.size()));
    UnitEncoder encodeUnit;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        std::string bytes;
        // カ and a combining voiced mark after it are ガ.
        if (i + length < text.size() && isCombiningKanaMark(text.at(i + length))) {
            const QString composed =
                text.mid(i, length + 1).normalized(QString::NormalizationForm_C);
            if (composed.size() == 1 && !(bytes = encodeCharacter(composed)).empty())
                ++length;
        }
        if (bytes.empty() && length == 1)
            bytes = encodeUnit(text.at(i));
        if (bytes.empty()) {
            const QString character = text.mid(i, length);
            if (length > 1)
                bytes = encodeCharacter(character);
            if (bytes.empty())
                bytes = encodeDecomposed(character);
        }
        chars.push_back(std::move(bytes));
        i += length;
    }
    return chars;
}

Cp932Chars toCp932Chars(const QString& text) {
    Cp932Chars chars;
    chars.reserve(static_cast<std::size_t>(text.size()));
    UnitEncoder encode;
    for (QChar unit : text)
        chars.push_back(encode(unit));
    return chars;
}

std::string toCp932(const QString& text) {
    std::string bytes;
    UnitEncoder encode;
    for (QChar unit : text)
        bytes += encode(unit);
    return bytes;
}

bool toCp932Strict(const QString& text, std::string& bytes) {
    bytes.clear();
    UnitEncoder encode;
    for (QChar unit : text) {
        const std::string encoded = encode(unit);
        if (encoded.empty())
            return false;
        bytes += encoded;
    }
    return true;
}

QString fromCp932(const std::string& bytes) {
    QStringDecoder decoder(kCodecName, QStringConverter::Flag::Stateless);
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace telvane
