// Writes the built-in tone as a WAV file; the build embeds the file in the
// program as its tone resource.

#include "core/sound/ToneResource.h"
#include "core/sound/WavFile.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-tone OUT.wav\n");
        return 2;
    }
    if (!telvane::writeWavFile(argv[1], telvane::toneSamples())) {
        std::fprintf(stderr, "make-tone: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
