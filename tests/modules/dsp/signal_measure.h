// Measuring rendered signals in tests: single-bin DFT amplitudes, zero
// crossings and simple statistics. Double precision throughout.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace signal_measure {

// The complex amplitude of frequency f (Hz) in x, sampled at fs: a sine of
// amplitude A at exactly f (with a whole number of periods in x) gives
// magnitude A. Hann-windowed when window is set (then a sine of amplitude A
// still gives about A at its own frequency).
inline std::complex<double> Bin(const std::vector<float>& x, double f, double fs, bool window = false) {
    std::complex<double> sum = 0.0;
    double wsum = 0.0;
    const size_t n = x.size();
    for (size_t k = 0; k < n; ++k) {
        double w = window ? 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / n) : 1.0;
        double a = -2.0 * std::numbers::pi * f * k / fs;
        sum += w * x[k] * std::complex<double>(std::cos(a), std::sin(a));
        wsum += w;
    }
    return sum * (2.0 / wsum);
}

inline double Amplitude(const std::vector<float>& x, double f, double fs, bool window = false) {
    return std::abs(Bin(x, f, fs, window));
}

inline double Db(double ratio) { return 20.0 * std::log10(ratio); }

// Frequency from the rising zero crossings, interpolated between samples:
// (crossings - 1) periods between the first and the last crossing.
inline double ZeroCrossingFrequency(const std::vector<float>& x, double fs) {
    double first = -1.0, last = -1.0;
    int count = 0;
    for (size_t k = 1; k < x.size(); ++k) {
        if (x[k - 1] <= 0.0f && x[k] > 0.0f) {
            double t = (k - 1) + x[k - 1] / (x[k - 1] - x[k]);
            if (count == 0) first = t;
            last = t;
            ++count;
        }
    }
    if (count < 2) return 0.0;
    return (count - 1) * fs / (last - first);
}

// Magnitude spectrum (bins 0..n/2) of x[first .. first + n), n a power of
// two, with a 4-term Blackman-Harris window (side lobes below -92 dB). A sine
// of amplitude A centred on a bin shows as A.
inline std::vector<double> Spectrum(const std::vector<float>& x, size_t first, size_t n) {
    std::vector<std::complex<double>> a(n);
    double wsum = 0.0;
    for (size_t k = 0; k < n; ++k) {
        double u = 2.0 * std::numbers::pi * k / n;
        double w = 0.35875 - 0.48829 * std::cos(u) + 0.14128 * std::cos(2 * u) - 0.01168 * std::cos(3 * u);
        a[k] = w * x[first + k];
        wsum += w;
    }
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        double ang = -2.0 * std::numbers::pi / len;
        std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (size_t k = 0; k < len / 2; ++k) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
    std::vector<double> mag(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) mag[k] = std::abs(a[k]) * 2.0 / wsum;
    return mag;
}

inline double Mean(const std::vector<float>& x) {
    double s = 0.0;
    for (float v : x) s += v;
    return x.empty() ? 0.0 : s / x.size();
}

inline double Rms(const std::vector<float>& x) {
    double s = 0.0;
    for (float v : x) s += double(v) * v;
    return x.empty() ? 0.0 : std::sqrt(s / x.size());
}

}  // namespace signal_measure
