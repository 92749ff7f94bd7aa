// Test-side writer of panel control modules (class "CControl" and the
// classes that store its layout): the module record, then, from version 19,
// the parameter id (from version 84), the value count and the values by
// datatype (int32, a string array, or float64), then always the panel
// rectangle and, from version 61, the hint.
#pragma once

#include "tests/support/doc_writer_core.h"

#include <cstdint>
#include <string>
#include <vector>

namespace docwriter {

struct ControlFields {
    int32_t parameterId = 0;
    int32_t datatype = 3;  // 0 int32, 1 text, 3 float64: what the values are
    std::vector<int32_t> ints;
    std::vector<std::string> texts;
    std::vector<double> floats;
    // Written in place of the number of values when set (a damaged count).
    int32_t countField = INT32_MIN;
    RECT panelRect{0, 0, 10, 10};
    std::string hint;
};
// The CControl layout after the module's.
void WriteControlFields(CArchive& ar, const ControlFields& f, int32_t version);

class WControl : public WModule {
public:
    explicit WControl(const char* className = "CControl") : WModule(WriterClass(className, 1)) {}
    void Write(CArchive& ar, int32_t version) const override;
    ControlFields c;
};

// A plain self-drawn module (class "Ctl_SelfDrawing2"): the module record,
// then always the panel rectangle.
class WSelfDrawing2 : public WModule {
public:
    WSelfDrawing2() : WModule(WriterClass("Ctl_SelfDrawing2", 1)) {}
    void Write(CArchive& ar, int32_t version) const override;
    RECT panelRect{0, 0, 10, 10};
};

// The plug value texts of a "Slider" in plug order: "Channel", "MIDI In",
// "MIDI Out", "MIDI Controller ID", "Ignore Program Change", "MIDI NRPN",
// "Signal Out", "Lo Value", "Hi Value", "Appearance", "Show Readout", "Show
// Title On Panel".
std::vector<std::string> SliderPlugTexts(const std::string& ignoreProgramChange = "0");
inline constexpr int16_t kSliderSignalOut = 6;

}  // namespace docwriter
