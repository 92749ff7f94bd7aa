// The wave shapers.
#include "modules/dsp/ug_wave_shaper.h"

#include "docmodel/plug2.h"
#include "docmodel/shape_helpers.h"
#include "docmodel/ug.h"
#include "params/patch_manager.h"
#include "params/patch_parameter.h"
#include "platform/c_locale.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using M = PlugMemberType;

// An input of +5 V reads this entry. One guard entry, a copy of it, follows at 513.
constexpr int32_t kLastEntry = 512;

// strtod of text[first, last): 0 when it is empty or holds no number.
double ReadNumber(const char* text, size_t first, size_t last) {
    if (last <= first) return 0.0;
    char piece[128];
    // A piece longer than 127 characters is cut there, which leaves room for the terminator.
    const size_t n = std::min(last - first, sizeof piece - 1);
    std::memcpy(piece, text + first, n);
    piece[n] = '\0';
    return CStrToDouble(piece);
}

// Limits before narrowing, so a huge number in the text becomes the largest finite float. A value
// that is not a number fails both comparisons and passes through.
float ToDisplay(double value) {
    if (value > FLT_MAX) return FLT_MAX;
    if (value < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(value);
}

// Position of c in text[from, end), or end.
size_t Find(const char* text, size_t from, size_t end, char c) {
    for (size_t i = from; i < end; ++i)
        if (text[i] == c) return i;
    return end;
}

// The point groups of the text in display units, as ParseShapePoints reads
// them, without allocating.
void ReadPoints(ShapePoint (&points)[kShapePointCount], const char* text) {
    // Points that the text does not give keep what the caller put there; BuildPointCurve passes
    // zeros.
    if (text == nullptr) return;
    const size_t end = std::strlen(text);
    size_t rest = 0;
    if (rest == end) return;
    size_t open = Find(text, rest, end, '(');
    for (int n = 0; n < kShapePointCount;) {
        const size_t close = Find(text, rest, end, ')');
        // The list ends at the first group without a closing parenthesis or with nothing in front
        // of it.
        if (close == end || close == rest) return;
        // The opening parenthesis is optional: without one before the closing parenthesis, the
        // group starts right after the previous group.
        const size_t start = (open != end && open < close) ? open + 1 : rest;
        const size_t comma = Find(text, start, end, ',');
        double x = 0.0, y = 0.0;
        // A comma behind the closing parenthesis belongs to a later group; this one then has only
        // an x, and y stays 0 V.
        if (comma < close) {
            x = ReadNumber(text, start, comma);
            y = ReadNumber(text, comma + 1, close);
        } else {
            x = ReadNumber(text, start, close);
        }
        // Display units run from 0 to 100 with y pointing down: (-5,-5) becomes (0,100) and (5,5)
        // becomes (100,0).
        points[n].x = ToDisplay((x + 5.0) * 10.0);
        points[n].y = ToDisplay((5.0 - y) * 10.0);
        ++n;
        rest = close + 1;
        if (rest == end) return;
        open = Find(text, rest, end, '(');
    }
}

inline float Finite(double v) {
    const float f = static_cast<float>(v);
    return std::isfinite(f) ? f : 0.0f;
}

}  // namespace

void BuildPointCurve(const char* text, float* entries) {
    ShapePoint p[kShapePointCount] = {};
    ReadPoints(p, text);
    int32_t i = 0;
    float b = 0.0f;
    for (int k = 0; k + 1 < kShapePointCount; ++k) {
        const float c = p[k + 1].x * 5.12f;
        const float span = static_cast<float>(i) - c;
        // A segment without width writes nothing; its slope is never used.
        const float slope = span != 0.0f ? (p[k + 1].y - p[k].y) / span * 0.01f : 0.0f;
        // Anchors the line at b, the table position of the segment's left end, where it gives
        // exactly that point's y. The factor 0.01 turns display units into samples, 0.5 being +5
        // V.
        const float offset = 0.5f - p[k].y * 0.01f - slope * b;
        // Positions beyond the table (and not a number) stop at its end.
        const float last = c < static_cast<float>(kLastEntry) ? c : static_cast<float>(kLastEntry);
        // Positions left of the table count as entry 0, and i never moves back, so a segment that
        // runs leftwards writes nothing. The unread points, all at display x 0, therefore add
        // nothing after the last real one.
        const int32_t end = last > 0.0f ? static_cast<int32_t>(last) : 0;
        for (; i < end; ++i) entries[i] = Finite(static_cast<float>(i) * slope + offset);
        b = c;
    }
    // Entries no segment reached hold the last value (or the first point's).
    const float hold = i > 0 ? entries[i - 1] : Finite(0.5f - p[0].y * 0.01f);
    for (; i < kLastEntry; ++i) entries[i] = hold;
    // The loops stop at entry 511, so the end value continues the last step: 0.498046875 after
    // 0.49609375 gives 0.5.
    entries[kLastEntry] = Finite(2.0f * entries[511] - entries[510]);
    entries[kLastEntry + 1] = entries[kLastEntry];
}

void BuildFormulaCurve(const char* text, float* entries, Evaluator& evaluator) {
    for (int32_t i = 0; i <= kLastEntry; ++i) {
        // 0.001953125 is 1/512, so i = 0, 256 and 512 give x = -5, 0 and +5 V. The result in volts
        // is scaled by 0.1 to a sample value.
        const double x = (i * 0.001953125 - 0.5) * 10.0;
        entries[i] = Finite(EvaluateShapeFormula(text, x, evaluator) * 0.1);
    }
    entries[kLastEntry + 1] = entries[kLastEntry];
}

void LookUpWaveShaperFactories(const char* id, DocumentFactory*, DspFactory* dsp) {
    if (id == nullptr || dsp == nullptr || *dsp != nullptr) return;
    if (std::strcmp(id, "WaveShaper") == 0)
        *dsp = &ug_wave_shaper::CreateObject;
    else if (std::strcmp(id, "WaveShaper2") == 0)
        *dsp = &ug_wave_shaper2::CreateObject;
}

// ---------------------------------------------------------------------------

void ug_wave_shaper::DescribePlugs(InterfaceObjectArray& plugs) {
    // The order of the Add calls must match PN_IN, PN_OUT, PN_IGNORE_PROGRAM_CHANGE and PN_SHAPE,
    // which are used as plug indices.
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal In", DR_IN, DT_AUDIO, "0", "", 0x1, "", &in_ptr));
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "", &out_ptr));
    plugs.Add(InterfaceObject(&ignore_program_change, M::Bool, "Ignore Program Change", DR_PARAMETER, DT_BOOL, "0", "",
                              0x100, "Prevents this control responding to patch changes from 'Patch Select' module",
                              nullptr));
    plugs.Add(InterfaceObject(&shape, M::Text, "shape", DR_IN, DT_TEXT, "", "", 0x8500, "", nullptr));
}

void ug_wave_shaper::GetCurveTable() {
    // One table per document module (every voice copy finds the same one).
    const void* owner = document_object != nullptr ? static_cast<const void*>(document_object)
                                                   : static_cast<const void*>(GetPrimaryUg());
    char name[64];
    std::snprintf(name, sizeof name, "ug_wave_shaper Curve %llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(owner)));
    LookupFillLock lock = GetSharedLookup(CString(name), &table, false);
    // Only the sizing happens under the lock; the curve itself is written later by BuildCurve.
    if (lock.MustFill() && table->filled.load(std::memory_order_acquire) == 0) {
        table->SetSize(kLookupTableSize);
        table->filled.store(1, std::memory_order_release);
    }
    table_data = table->data.get();
}

// The order matters: the table must exist before BuildCurve writes to it, and built_text_ needs
// its room before the audio thread assigns to it. BuildCurve is virtual, so "WaveShaper2" builds
// its formula curve from here.
int32_t ug_wave_shaper::Open() {
    const int32_t result = ug_control::Open();
    unwired_.Bind(*this, {&in_ptr}, {&out_ptr});
    GetCurveTable();
    built_text_.reserve(kPlugTextCapacity);
    built_text_.clear();
    // Built here, off the audio thread, from the text the plug holds now.
    if (!BuildCurve(false)) std::fill(table_data, table_data + kLookupTableSize, 0.0f);
    SetRoutine(&ug_wave_shaper::ShapeRoutine);
    return result;
}

bool ug_wave_shaper::BuildCurve(bool) {
    const std::string& text = shape.str();
    // Stored only when it fits the room reserved at Open, so this never allocates on the audio
    // thread.
    if (text.size() < built_text_.capacity()) built_text_.assign(text);
    BuildPointCurve(text.c_str(), table_data);
    return true;
}

bool ug_wave_shaper2::BuildCurve(bool on_audio_thread) {
    const std::string& text = shape.str();
    if (on_audio_thread) {
        // A plain search is enough, as there are at most kMaxProgramCurves entries; copying a
        // finished curve avoids the evaluator, which may allocate.
        for (const auto& curve : program_curves_) {
            if (curve->text != text) continue;
            std::copy(curve->entries, curve->entries + kLookupTableSize, table_data);
            if (text.size() < built_text_.capacity()) built_text_.assign(text);
            return true;
        }
        // The table and built_text_ both stay as they were, so they still describe the same curve.
        return false;
    }
    // Created by the first build off the audio thread; Open uses the same evaluator for the stored
    // formulas.
    if (evaluator_ == nullptr) evaluator_ = std::make_unique<Evaluator>();
    built_text_.assign(text);
    BuildFormulaCurve(text.c_str(), table_data, *evaluator_);
    return true;
}

std::vector<std::string> ug_wave_shaper2::ProgramTexts() const {
    std::vector<std::string> texts;
    if (document_object == nullptr) return texts;
    CPatchManager* memory = document_object->GetPatchManager();
    if (memory == nullptr) return texts;
    for (POSITION pos = document_object->GetPlugList().GetHeadPosition(); pos;) {
        CPlug2* plug = document_object->GetPlugList().GetNext(pos);
        // Finds the document plug that stands for the DSP side's "shape" plug; the search ends
        // there, whether or not it has a text parameter.
        if (document_object->GetDspPlugIndex(plug) != PN_SHAPE) continue;
        auto* values = dynamic_cast<PatchParameterText*>(memory->FindParameterForPlug(plug));
        if (values == nullptr) break;
        for (int32_t program = 0; program < kPatchProgramCount; ++program) {
            std::string text = values->GetSlot(program).GetString();
            // Equal texts are kept once, so programs that share a formula take up one of the
            // prebuilt curves.
            if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
        }
        break;
    }
    return texts;
}

int32_t ug_wave_shaper2::Open() {
    // Must come first: it calls BuildCurve(false), which creates the evaluator used below.
    const int32_t result = ug_wave_shaper::Open();
    program_curves_.clear();
    for (const std::string& text : ProgramTexts()) {
        // Texts come in program order, so the first eight different formulas are the ones built
        // ahead.
        if (program_curves_.size() >= kMaxProgramCurves) break;
        auto curve = std::make_unique<ProgramCurve>();
        curve->text = text;
        BuildFormulaCurve(text.c_str(), curve->entries, *evaluator_);
        program_curves_.push_back(std::move(curve));
    }
    return result;
}

void ug_wave_shaper::HandleEvent(ug_event* e) {
    if (e->type == UET_PARAMETER_SET) {
        // Calls ug_base directly and so passes over ug_control's handling of this one event type.
        ug_base::HandleEvent(e);
        return;
    }
    ug_control::HandleEvent(e);
}

void ug_wave_shaper::ChooseRoutine() {
    const UPlug* in = GetPlug(PN_IN);
    if (in != nullptr && in->GetState() == ST_RUN) {
        SetRoutine(&ug_wave_shaper::ShapeRoutine);
    } else {
        SetRoutine(&ug_wave_shaper::StaticRoutine);
        // StaticRoutine counts this down, so each change to it needs a fresh count.
        ResetStaticCountdown();
    }
}

void ug_wave_shaper::OnPlugStateChange(int32_t time, connector* c, state_type state) {
    const UPlug* to = c != nullptr ? c->to : nullptr;
    if (to == nullptr) return;
    if (to == GetPlug(PN_SHAPE)) {
        const bool same = shape.str() == built_text_;
        const bool rebuilt = !same && BuildCurve(true);
        // Done even when the text is unchanged, since the module may be asleep and must run again
        // to write its output.
        ChooseRoutine();
        const UPlug* in = GetPlug(PN_IN);
        // With a still input a new curve moves the output to another constant level, which is
        // announced here. A running input needs no such notice.
        if ((rebuilt || same) && (in == nullptr || in->GetState() != ST_RUN))
            if (UPlug* out = GetPlug(PN_OUT)) out->SetState(clock, ST_STATIC);
    } else if (to == GetPlug(PN_IN)) {
        ChooseRoutine();
        if (UPlug* out = GetPlug(PN_OUT)) out->SetState(time, state);
    }
}

void ug_wave_shaper::ShapeRoutine(int start, int count) {
    const float* in = in_ptr + start;
    float* out = out_ptr + start;
    const float* t = table_data;
    for (int k = 0; k < count; ++k) {
        // Maps -0.5..0.5 to 0..512: a sample of 0.1 (1 V) gives 307.2, which is entry 307 plus 0.2
        // of the step to entry 308.
        const float p = (in[k] + 0.5f) * 512.0f;
        // Written as a negation so that a value that is not a number also lands here and never
        // reaches the integer conversion.
        if (!(p >= 0.0f)) {
            out[k] = t[0];
        } else if (p >= 512.0f) {
            out[k] = t[kLastEntry];
        } else {
            const int32_t i = static_cast<int32_t>(p);
            out[k] = t[i] + (t[i + 1] - t[i]) * (p - static_cast<float>(i));
        }
    }
}

// Keeps writing the constant result until the countdown runs out, then sleeps until ChooseRoutine
// sets a routine again.
void ug_wave_shaper::StaticRoutine(int start, int count) {
    ShapeRoutine(start, count);
    static_countdown -= count;
    if (static_countdown <= 0) SetRoutine(&ug_base::SleepRoutine);
}
