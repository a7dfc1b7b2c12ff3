/*
 * Turns a detector kind into a new detector that the caller owns.
 */
#include "core/receive/KeyingDetector.h"

#include "core/receive/FilterDetector.h"
#include "core/receive/SquelchDetector.h"

namespace telvane {

std::unique_ptr<KeyingDetector> makeKeyingDetector(DetectorKind kind) {
    if (kind == DetectorKind::Filter)
        return std::make_unique<FilterDetector>();
    // Any value other than Filter ends here, so null is never returned.
    return std::make_unique<SquelchDetector>();
}

} // namespace telvane
