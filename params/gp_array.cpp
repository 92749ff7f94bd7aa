/*
 * Holds a population of candidate values in the one vector that matches the datatype, leaving the
 * others empty. Randomise passes through the owner, which writes back with SetDoubleElement;
 * Crossover then mixes elements in place, and ApplyElement sends one candidate to the owner as
 * text. The random draws share one process-wide generator, so each draw affects those that follow.
 */
#include "params/gp_array.h"

#include "docmodel/interface_object.h"
#include "params/generic_parameter.h"

Random15& GpRandom() {
    // Built on the first call with seed 1, so an unseeded run repeats the same sequence.
    static Random15 generator;
    return generator;
}

gp_array::gp_array(int count, int datatype, generic_parameter* owner)
    : count_(count > 0 ? count : 0), datatype_(datatype), owner_(owner) {
    const size_t n = size_t(count_);
    switch (datatype_) {
    case DT_ENUM: shorts_.assign(n, 0); break;
    case DT_TEXT: texts_.assign(n, CString()); break;
    case DT_DOUBLE: doubles_.assign(n, 0.0); break;
    case DT_BOOL: bytes_.assign(n, 0); break;
    case DT_AUDIO: floats_.assign(n, 0.0f); break;
    default: break;
    }
}

void gp_array::Randomise() {
    if (owner_) owner_->Randomise(*this);
}

void gp_array::Crossover(int i, int a, int b) {
    if (!InRange(i) || !InRange(a) || !InRange(b)) return;
    Random15& random = GpRandom();
    if (datatype_ == DT_ENUM) {
        shorts_[size_t(i)] = random.NextUnit() > 0.5 ? shorts_[size_t(a)] : shorts_[size_t(b)];
    } else if (datatype_ == DT_DOUBLE) {
        // The parent is read before element i is written, so i may equal a or b. The second draw
        // sets the mutation: 0 gives -0.0025 and 1 gives +0.0025.
        const double parent = random.NextUnit() > 0.5 ? doubles_[size_t(a)] : doubles_[size_t(b)];
        doubles_[size_t(i)] = parent + (random.NextUnit() - 0.5) * 0.005;
    }
}

void gp_array::ApplyElement(int i) {
    if (!owner_ || !InRange(i)) return;
    CString text;
    if (datatype_ == DT_ENUM)
        text.Format("%d", int(shorts_[size_t(i)]));
    else if (datatype_ == DT_DOUBLE)
        text.Format("%f", doubles_[size_t(i)]);
    else
        return;
    owner_->SetValueText(text);
}

void gp_array::SetDoubleElement(int i, double value) {
    // InRange knows only the count, so the empty test is what stops a write to an array of another
    // datatype.
    if (InRange(i) && !doubles_.empty()) doubles_[size_t(i)] = value;
}

void gp_array::SetFloatElement(int i, float value) {
    if (InRange(i) && !floats_.empty()) floats_[size_t(i)] = value;
}

void gp_array::SetShortElement(int i, int16_t value) {
    if (InRange(i) && !shorts_.empty()) shorts_[size_t(i)] = value;
}

double gp_array::GetDoubleElement(int i) const { return InRange(i) && !doubles_.empty() ? doubles_[size_t(i)] : 0.0; }

float gp_array::GetFloatElement(int i) const { return InRange(i) && !floats_.empty() ? floats_[size_t(i)] : 0.0f; }

int16_t gp_array::GetShortElement(int i) const { return InRange(i) && !shorts_.empty() ? shorts_[size_t(i)] : 0; }
