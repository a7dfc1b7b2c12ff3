#include "platform/cp932/Cp932Codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <atomic>
#include <cstdint>

namespace telvane {
namespace {

constexpr char kCodecName[] = "windows-31j";

// The code page 932 form of every UTF-16 unit, found once per process: each unit
// is encoded on its own, so a unit without a form costs no more than one with
// one, and a unit without a form never affects another. An encoder that met a
// unit without a form is replaced (its error state does not reliably clear).
class UnitEncoder {
public:
    // Empty when the unit has no code page 932 form.
    std::string operator()(QChar unit) {
        const std::uint32_t form = formOf(unit.unicode());
        std::string bytes;
        if (form & kHasLead)
            bytes += static_cast<char>((form >> 8) & 0xFF);
        if (form & kHasByte)
            bytes += static_cast<char>(form & 0xFF);
        return bytes;
    }

private:
    // A slot: 0 while unknown, kKnown alone for a unit without a form.
    static constexpr std::uint32_t kKnown = 1u << 16;
    static constexpr std::uint32_t kHasByte = 1u << 17;
    static constexpr std::uint32_t kHasLead = 1u << 18;

    static std::uint32_t formOf(char16_t unit) {
        static std::array<std::atomic<std::uint32_t>, 0x10000> forms{};
        std::atomic<std::uint32_t>& slot = forms[unit];
        std::uint32_t form = slot.load(std::memory_order_relaxed);
        if (form == 0) {
            form = encodeUnit(unit);
            slot.store(form, std::memory_order_relaxed);
        }
        return form;
    }

    static std::uint32_t encodeUnit(char16_t unit) {
        // Lone surrogates have no form; an encoder would wait for their other half.
        if (QChar::isSurrogate(unit))
            return kKnown;
        thread_local QStringEncoder encoder(kCodecName, QStringConverter::Flag::Stateless);
        const QChar character(unit);
        const QByteArray bytes = encoder.encode(QStringView(&character, 1));
        // The form must read back as the unit: an encoder that substitutes ("?")
        // without reporting an error gives no form either.
        QStringDecoder decoder(kCodecName, QStringConverter::Flag::Stateless);
        if (encoder.hasError() || bytes.isEmpty() || bytes.size() > 2 ||
            QString(decoder.decode(bytes)) != QString(character)) {
            encoder = QStringEncoder(kCodecName, QStringConverter::Flag::Stateless);
            return kKnown;
        }
        std::uint32_t form = kKnown | kHasByte | static_cast<unsigned char>(bytes.back());
        if (bytes.size() == 2)
            form |= kHasLead | (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[0])) << 8);
        return form;
    }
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

// A character that has no form of its own (a surrogate pair, or a unit without
// one): its decomposition's form, or empty.
std::string encodeWithoutForm(const QString& character) {
    std::string bytes;
    if (character.size() > 1)
        bytes = encodeCharacter(character);
    if (bytes.empty())
        bytes = encodeDecomposed(character);
    return bytes;
}

} // namespace

Cp932Chars toCp932TextChars(const QString& text, std::vector<qsizetype>* starts) {
    if (starts)
        starts->clear();
    Cp932Chars chars;
    chars.reserve(static_cast<std::size_t>(text.size()));
    UnitEncoder encodeUnit;
    for (qsizetype i = 0; i < text.size();) {
        // A high surrogate is one character with the low surrogate after it; a lone
        // one stands for itself and takes no neighbour with it.
        qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() &&
                                   text.at(i + 1).isLowSurrogate()
                               ? 2
                               : 1;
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
        if (bytes.empty())
            bytes = encodeWithoutForm(text.mid(i, length));
        chars.push_back(std::move(bytes));
        if (starts)
            starts->push_back(i);
        i += length;
    }
    if (starts)
        starts->push_back(text.size());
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
