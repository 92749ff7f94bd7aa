// gp_array: one array of candidate values of one parameter, for the
// genetic-programming control; and the 15-bit random generator it draws
// from.
//
// User-interface thread only.
#pragma once

#include "platform/cstring.h"

#include <cstdint>
#include <vector>

class generic_parameter;

// A linear congruential generator with the range 0..32767, the same sequence
// for the same seed on every platform (the C library's rand() has a larger
// range on this one).
class Random15 {
public:
    static constexpr int32_t kMax = 32767;

    explicit Random15(uint32_t seed = 1) : state_(seed) {}
    void Seed(uint32_t seed) { state_ = seed; }
    // 0..32767
    int32_t Next() {
        state_ = state_ * 214013u + 2531011u;
        return int32_t((state_ >> 16) & 0x7FFFu);
    }
    // Next() / 32767: 0..1 inclusive.
    double NextUnit() { return double(Next()) / double(kMax); }

private:
    uint32_t state_;
};

// The generator genetic programming draws from (one per process).
Random15& GpRandom();

// One element per population member, stored by the parameter's datatype:
// enum 16-bit integers, text texts, double doubles, bool one byte, audio
// four-byte floats; every other datatype keeps no storage. Element accesses
// outside 0..count-1 or of another storage are ignored (reads give 0).
class gp_array {
public:
    // The owner is not owned; it must outlive the array.
    gp_array(int count, int datatype, generic_parameter* owner);

    int GetCount() const { return count_; }
    int GetDatatype() const { return datatype_; }
    generic_parameter* GetOwner() const { return owner_; }

    // Asks the owner to randomise this array (generic_parameter::Randomise).
    void Randomise();
    // Element i takes element a or element b, chosen at random (even odds):
    // enum as it is; double plus a mutation of at most 0.0025 either way.
    // Other datatypes: nothing.
    void Crossover(int i, int a, int b);
    // Writes element i into the owner with SetValueText: enum "%d", double
    // "%f". Other datatypes: nothing.
    void ApplyElement(int i);

    void SetDoubleElement(int i, double value);
    void SetFloatElement(int i, float value);
    void SetShortElement(int i, int16_t value);
    double GetDoubleElement(int i) const;
    float GetFloatElement(int i) const;
    int16_t GetShortElement(int i) const;

private:
    bool InRange(int i) const { return i >= 0 && i < count_; }

    int count_;
    int datatype_;
    std::vector<int16_t> shorts_;
    std::vector<CString> texts_;
    std::vector<double> doubles_;
    std::vector<uint8_t> bytes_;
    std::vector<float> floats_;
    generic_parameter* owner_;
};
