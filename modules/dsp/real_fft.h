// Fast Fourier transforms of a power-of-two size, radix 2, in place, with the
// tables made at construction so that a transform allocates nothing.
//
// complex_fft: X[k] = sum x[n] e^(-2 pi i k n / N) on separate real and
// imaginary arrays (bit-reversal reordering, then the butterflies).
// real_fft: the same transform of N real samples, computed as an N/2-point
// complex transform of the even and odd samples followed by the split of
// the two spectra; the result is packed in place as X[0] (real), X[N/2]
// (real), then re X[k], im X[k] for k = 1 .. N/2 - 1. Neither scales.
//
// Construction: any thread, allocates. Transforms: any thread, wait-free.
#pragma once

#include <cstdint>
#include <vector>

class complex_fft {
public:
    // size: a power of two, at least 2.
    explicit complex_fft(int32_t size);
    int32_t Size() const { return size_; }
    void Forward(float* re, float* im) const;

private:
    int32_t size_;
    std::vector<int32_t> reversed_;
    std::vector<float> cos_;  // cos(2 pi k / N), k < N/2
    std::vector<float> sin_;
};

class real_fft {
public:
    // size: a power of two, at least 4.
    explicit real_fft(int32_t size);
    int32_t Size() const { return size_; }
    // data: size values in, the packed spectrum out.
    void Forward(float* data);

private:
    int32_t size_;
    complex_fft half_;
    std::vector<float> re_, im_;
    std::vector<float> cos_, sin_;  // of 2 pi k / N, k <= N/4 .. N/2
};
