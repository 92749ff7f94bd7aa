/*
 * Writes the stored form of panel controls: the module part first, then version-dependent fields
 * with one list of values chosen by datatype.
 */
#include "tests/support/doc_writer_controls.h"

namespace docwriter {

void WriteControlFields(CArchive& ar, const ControlFields& f, int32_t version) {
    if (version > 18) {
        if (version > 83) ar << f.parameterId;
        // A datatype other than 0, 1 or 3 stores a count of 0 and no values. Setting countField
        // changes this number alone, not the values that follow.
        int32_t count = 0;
        if (f.datatype == 0) count = static_cast<int32_t>(f.ints.size());
        if (f.datatype == 1) count = static_cast<int32_t>(f.texts.size());
        if (f.datatype == 3) count = static_cast<int32_t>(f.floats.size());
        ar << (f.countField != INT32_MIN ? f.countField : count);
        if (f.datatype == 0)
            for (int32_t v : f.ints) ar << v;
        if (f.datatype == 1) {
            // Texts carry a second count: two texts give the int32 2, then an archive count of 2.
            ar.WriteCount(f.texts.size());
            for (const std::string& t : f.texts) ar << CString(t);
        }
        if (f.datatype == 3)
            for (double v : f.floats) ar << v;
    }
    ar << f.panelRect;
    if (version >= 61) ar << CString(f.hint);
}

void WControl::Write(CArchive& ar, int32_t version) const {
    WriteModuleFields(ar, m, version);
    WriteControlFields(ar, c, version);
}

void WSelfDrawing2::Write(CArchive& ar, int32_t version) const {
    WriteModuleFields(ar, m, version);
    ar << panelRect;
}

std::vector<std::string> SliderPlugTexts(const std::string& ignoreProgramChange) {
    return {"-1", "0", "0", "-1", ignoreProgramChange, "0", "0", "0", "10", "4", "1", "1"};
}

}  // namespace docwriter
