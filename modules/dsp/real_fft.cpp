/*
 * Computes forward transforms from sine and cosine tables built in the constructors. complex_fft
 * reorders its input and then merges ever longer blocks in place; real_fft packs its samples into
 * half as many complex values, runs them through its complex_fft member and separates the result.
 * real_fft keeps its working arrays as members, so one object can serve only one call at a time,
 * while complex_fft only reads its own tables.
 */
#include "modules/dsp/real_fft.h"

#include <cmath>
#include <utility>

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

}  // namespace

complex_fft::complex_fft(int32_t size)
    : size_(size), reversed_(static_cast<size_t>(size)), cos_(static_cast<size_t>(size / 2)),
      sin_(static_cast<size_t>(size / 2)) {
    int32_t bits = 0;
    while ((1 << bits) < size) ++bits;
    for (int32_t i = 0; i < size; ++i) {
        int32_t r = 0;
        for (int32_t b = 0; b < bits; ++b)
            if (i & (1 << b)) r |= 1 << (bits - 1 - b);
        // Index i with its bits mirrored: for size 8, 1 (001) maps to 4 (100) and 3 (011) to 6
        // (110).
        reversed_[static_cast<size_t>(i)] = r;
    }
    for (int32_t k = 0; k < size / 2; ++k) {
        cos_[static_cast<size_t>(k)] = static_cast<float>(std::cos(kTwoPi * k / size));
        sin_[static_cast<size_t>(k)] = static_cast<float>(std::sin(kTwoPi * k / size));
    }
}

void complex_fft::Forward(float* re, float* im) const {
    const int32_t n = size_;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = reversed_[static_cast<size_t>(i)];
        // Swaps each pair once; without the test the second visit would undo the first.
        if (j > i) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (int32_t len = 2; len <= n; len <<= 1) {
        const int32_t half = len >> 1;
        // One table serves all block lengths: with n = 8 and len = 4 the step is 2, so k = 1 reads
        // the entry for a quarter turn.
        const int32_t step = n / len;
        for (int32_t start = 0; start < n; start += len) {
            for (int32_t k = 0; k < half; ++k) {
                const float wr = cos_[static_cast<size_t>(k * step)];
                const float wi = -sin_[static_cast<size_t>(k * step)];
                const int32_t a = start + k, b = a + half;
                const float tr = re[b] * wr - im[b] * wi;
                const float ti = re[b] * wi + im[b] * wr;
                // The b outputs go first because they need re[a] and im[a] before those are
                // updated.
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
}

real_fft::real_fft(int32_t size)
    : size_(size), half_(size / 2), re_(static_cast<size_t>(size / 2)), im_(static_cast<size_t>(size / 2)),
      cos_(static_cast<size_t>(size / 2 + 1)), sin_(static_cast<size_t>(size / 2 + 1)) {
    for (int32_t k = 0; k <= size / 2; ++k) {
        cos_[static_cast<size_t>(k)] = static_cast<float>(std::cos(kTwoPi * k / size));
        sin_[static_cast<size_t>(k)] = static_cast<float>(std::sin(kTwoPi * k / size));
    }
}

void real_fft::Forward(float* data) {
    const int32_t m = size_ / 2;
    for (int32_t i = 0; i < m; ++i) {
        re_[static_cast<size_t>(i)] = data[2 * i];
        im_[static_cast<size_t>(i)] = data[2 * i + 1];
    }
    half_.Forward(re_.data(), im_.data());
    // Z = FFT(even + i odd): E[k] = (Z[k] + conj Z[m-k]) / 2,
    // O[k] = (Z[k] - conj Z[m-k]) / 2i, X[k] = E[k] + e^(-2 pi i k / N) O[k].
    data[0] = re_[0] + im_[0];
    // Bins 0 and N/2 are both purely real, so the second takes the place of the first's zero
    // imaginary part.
    data[1] = re_[0] - im_[0];
    // Overwriting data is fine here, as the inputs now come from re_ and im_. For the samples 0,
    // 1, 0, 0 the loop runs once, with orr = 1, wr = 0 and wi = -1, and stores 0 and -1; the
    // packed result is 1, -1, 0, -1.
    for (int32_t k = 1; k < m; ++k) {
        const float zr = re_[static_cast<size_t>(k)], zi = im_[static_cast<size_t>(k)];
        const float cr = re_[static_cast<size_t>(m - k)], ci = -im_[static_cast<size_t>(m - k)];
        const float er = 0.5f * (zr + cr), ei = 0.5f * (zi + ci);
        // (Z - conj) / 2i = (dr + i di) / 2i = (di - i dr) / 2
        const float dr = zr - cr, di = zi - ci;
        const float orr = 0.5f * di, oi = -0.5f * dr;
        const float wr = cos_[static_cast<size_t>(k)], wi = -sin_[static_cast<size_t>(k)];
        data[2 * k] = er + (wr * orr - wi * oi);
        data[2 * k + 1] = ei + (wr * oi + wi * orr);
    }
}
