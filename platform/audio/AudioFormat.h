#pragma once
// A Qt audio format as the sound core describes it; none for a sample format
// the core does not handle.

#include "core/sound/ToneGenerator.h"

#include <QAudioFormat>

#include <optional>

namespace telvane {

inline std::optional<OutputFormat> toOutputFormat(const QAudioFormat& format) {
    OutputFormat ours{format.sampleRate(), format.channelCount(), OutputFormat::Sample::UInt8};
    switch (format.sampleFormat()) {
    case QAudioFormat::UInt8:
        return ours;
    case QAudioFormat::Int16:
        ours.sample = OutputFormat::Sample::Int16;
        return ours;
    case QAudioFormat::Int32:
        ours.sample = OutputFormat::Sample::Int32;
        return ours;
    case QAudioFormat::Float:
        ours.sample = OutputFormat::Sample::Float;
        return ours;
    default:
        return std::nullopt;
    }
}

} // namespace telvane
