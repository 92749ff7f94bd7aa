/*
 * Builds plug descriptors from a DSP object's own description or from a constant PinRecord, and
 * parses range text into numbers. Both constructors finish with ApplyAudioInputRule, once
 * direction, datatype and flags are set, so a descriptor's flags can differ from those passed in.
 */
#include "docmodel/interface_object.h"

#include "platform/c_locale.h"
#include "platform/text_encoding.h"

#include <string>
#include <vector>

namespace {

CString FromUtf16(const char16_t* text) {
    if (!text) return CString();
    return CString(Utf16ToCp1252(std::u16string_view(text)));
}

}  // namespace

PlugRange::PlugRange(const char* text) {
    std::vector<CString> items;
    CString rest(text);
    while (!rest.IsEmpty()) {
        int separator = rest.FindOneOf(" ,");
        if (separator < 0) {
            items.push_back(rest);
            rest.Empty();
        } else {
            items.push_back(rest.Left(separator));
            rest = rest.Mid(separator + 1);
            rest.TrimLeft();
        }
    }
    // Two separators in a row, or a leading one, yield an empty item that counts: "1,,2,3" has
    // four items, but " 1,2,3,4" has five and leaves the defaults. One trailing comma adds
    // nothing, because the remaining text is then empty.
    if (items.size() != 4) return;
    first = CStrToDouble(items[0].GetString());
    second = CStrToDouble(items[1].GetString());
    third = CStrToDouble(items[2].GetString());
    fourth = CStrToDouble(items[3].GetString());
}

InterfaceObject::InterfaceObject(void* parameterMember, PlugMemberType /*memberType*/, const CString& name,
                                 int32_t direction, int32_t datatype, const CString& defaultValue,
                                 const CString& metadata, int32_t flags, const CString& help, void* valueMember)
    : valueMember_(valueMember),
      direction_(direction),
      help_(help),
      name_(name),
      defaultValue_(defaultValue),
      metadata_(metadata),
      flags_(flags),
      datatype_(datatype),
      parameterMember_(parameterMember) {
    ApplyAudioInputRule();
}

InterfaceObject::InterfaceObject(const PinRecord& pin)
    : direction_(pin.direction),
      name_(FromUtf16(pin.name)),
      defaultValue_(FromUtf16(pin.defaultValue)),
      metadata_(FromUtf16(pin.metadata)),
      flags_(pin.flags),
      datatype_(pin.datatype) {
    ApplyAudioInputRule();
}

void InterfaceObject::ApplyAudioInputRule() {
    // Outputs and other datatypes pass through unchanged. The placeholder descriptor relies on
    // this step: it passes flags 0 and ends up with 1.
    if (direction_ == DR_IN && datatype_ == DT_AUDIO && (flags_ & (PF_AUDIO_INPUT_MARK | PF_SIGNAL_PATH)) == 0)
        flags_ |= PF_AUDIO_INPUT_MARK;
}

const InterfaceObject& GetPlaceholderDescriptor() {
    static const InterfaceObject placeholder(nullptr, PlugMemberType::None, "?", DR_IN, DT_AUDIO, "-1", "", 0, "",
                                             nullptr);
    return placeholder;
}
