// TLV.INI of any bytes: reading never fails, writing back a value that is
// already there leaves the file byte for byte as it was, a second identical
// write changes nothing, and a written value reads back.

#include "core/settings/IniFile.h"
#include "fuzz/FuzzScratch.h"

#include <cstdint>

using namespace telvane;
using telvane::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 14)
        return 0;
    const std::string path = fuzz::scratchFolder() + "/TLV.INI";
    fuzz::writeFile(path, data, size);
    const std::string original(reinterpret_cast<const char*>(data), size);
    IniFile file(path);
    const struct {
        const char* section;
        const char* key;
    } keys[] = {{"Sound", "PlayLevel"},
                {"Change", "PlayFlg"},
                {"Keyer", "USBIF4CW"},
                {"Sound", "NoiseLevel"}};
    for (const auto& k : keys) {
        (void)file.readInteger(k.section, k.key, 5);
        if (const auto value = file.readString(k.section, k.key)) {
            require(file.writeString(k.section, k.key, *value), "a rewrite succeeds");
            require(fuzz::readFile(path) == original,
                    "a rewrite that changes nothing changes no byte");
        }
    }
    for (const auto& k : keys) {
        require(file.writeInteger(k.section, k.key, 1234), "a write succeeds");
        const std::string written = fuzz::readFile(path);
        require(file.readInteger(k.section, k.key, 0) == 1234, "a written value reads back");
        require(file.writeInteger(k.section, k.key, 1234), "a second write succeeds");
        require(fuzz::readFile(path) == written, "a second identical write changes nothing");
    }
    return 0;
}
