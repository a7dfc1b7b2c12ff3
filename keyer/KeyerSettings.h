#pragma once
// Where the serial keyer finds its port: section [Keyer] of TLV.INI in the
// working folder, beside the program's own "USBIF4CW" switch.
//
//   Port=/dev/ttyUSB0   the serial device
//   KeyLine=DTR         the line that keys the transmitter: DTR or RTS
//   PttLine=none        a second line held for the whole keying run, or none
//   PttLead=50          ms the PTT line is up before the first key down
//   PttTail=250         ms it stays up after the last key up

#include <optional>
#include <string>
#include <vector>

namespace telvane {

class IniFile;

enum class ModemLine { None, Dtr, Rts };

struct KeyerSettings {
    std::string port = "/dev/ttyUSB0";
    ModemLine keyLine = ModemLine::Dtr;
    ModemLine pttLine = ModemLine::None;
    int pttLead_ms = 50;
    int pttTail_ms = 250;
};

inline constexpr char kKeyerSection[] = "Keyer";
inline constexpr int kMaxPttDelay_ms = 5000;

// "DTR", "RTS" or "none".
const char* modemLineName(ModemLine line);
// Any case; none for a text that names no line.
std::optional<ModemLine> parseModemLine(const std::string& text);

// Missing or unreadable keys give their defaults; the key line is never None,
// a PTT line equal to the key line counts as none, delays lie in 0 to 5000 ms.
KeyerSettings readKeyerSettings(const IniFile& file);
// The two keys the sound options dialog sets; false when the file cannot be written.
bool writeKeyerPort(IniFile& file, const std::string& port, ModemLine keyLine);

// The serial devices of devDir that a keyer may sit on: ttyUSB*, ttyACM*, then
// ttyS*, each group in the order of its numbers. A ttyS whose entry in sysTtyDir
// reports port type 0 has no UART behind it and is left out.
std::vector<std::string> listSerialPorts(const std::string& devDir = "/dev",
                                         const std::string& sysTtyDir = "/sys/class/tty");

} // namespace telvane
