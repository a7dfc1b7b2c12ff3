#pragma once
// The spectrum of a block of real samples through FFTW: the buffers and the
// plan made once (planning is the slow part), then run as often as needed.

#include <fftw3.h>

#include <cstddef>

namespace telvane {

class RealTransform {
public:
    explicit RealTransform(std::size_t size)
        : in(fftw_alloc_real(size)), out(fftw_alloc_complex(size / 2 + 1)),
          plan_(fftw_plan_dft_r2c_1d(static_cast<int>(size), in, out, FFTW_ESTIMATE)) {}
    ~RealTransform() {
        fftw_destroy_plan(plan_);
        fftw_free(out);
        fftw_free(in);
    }
    RealTransform(const RealTransform&) = delete;
    RealTransform& operator=(const RealTransform&) = delete;

    // From `in` (size samples) to `out` (size / 2 + 1 bins).
    void run() { fftw_execute(plan_); }

    double* const in;
    fftw_complex* const out;

private:
    const fftw_plan plan_;
};

} // namespace telvane
