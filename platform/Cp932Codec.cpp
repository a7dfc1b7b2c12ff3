#include "Cp932Codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

namespace telvane {
namespace {

constexpr char kCodecName[] = "windows-31j";

// Encodes unit by unit with one encoder: making an encoder costs far more
// than a character.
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

} // namespace

Cp932Chars ToCp932Chars(const QString& text) {
    Cp932Chars chars;
    chars.reserve(static_cast<std::size_t>(text.size()));
    UnitEncoder encode;
    for (QChar unit : text)
        chars.push_back(encode(unit));
    return chars;
}

std::string ToCp932(const QString& text) {
    std::string bytes;
    UnitEncoder encode;
    for (QChar unit : text)
        bytes += encode(unit);
    return bytes;
}

bool ToCp932Strict(const QString& text, std::string& bytes) {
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

QString FromCp932(const std::string& bytes) {
    QStringDecoder decoder(kCodecName, QStringConverter::Flag::Stateless);
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace telvane
