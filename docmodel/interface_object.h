// Plug descriptors: what one plug (pin) of a module type is — name,
// direction, datatype, default value, list or range text, flags, help — and
// where it lives inside the DSP object that described itself. Also the codes
// that plugs, wires and parameters share (datatypes, directions, the plug
// flag word) and the constant records from which module types with fixed
// pin lists are registered.
//
// Descriptors are made on the user-interface thread (registration, graph
// building) and read from any thread afterwards.
#pragma once

#include "platform/collections.h"
#include "platform/cstring.h"

#include <cstdint>

class CDocOb;
class CVisualOb;
class Module_Info;
class Module_Info2;
class ug_base;

// Factories of the three sides of a module type.
using DocumentFactory = CDocOb* (*)(Module_Info* type);
using DspFactory = ug_base* (*)();
using VisualFactory = CVisualOb* (*)(Module_Info2* type);

// Datatype codes. A plug's datatype never changes; two plugs can be joined
// only when their datatypes are equal.
enum : int32_t {
    DT_ENUM = 0,    // 16-bit signed choice from an enum list; value text: decimal
    DT_TEXT = 1,    // text, often a file name
    DT_MIDI = 2,    // stream of MIDI messages; no value text
    DT_DOUBLE = 3,  // 64-bit float
    DT_BOOL = 4,    // "0" or "1"
    DT_AUDIO = 5,   // one sub-block of float samples, 10 V = 1.0; value text in volts
    DT_FLOAT = 6,   // 32-bit float
    DT_VST_PARAMETER = 7,  // a hosted plug-in's normalised parameter; no plug has it
    DT_INT = 8,     // 32-bit signed integer
};

// Plug directions.
enum : int32_t {
    DR_IN = 0,            // input, drawn on the left of a module
    DR_OUT = 1,           // output, drawn on the right
    DR_CONTAINER_IO = 2,  // plug of the IO module on a container's boundary
    DR_PARAMETER = 3,     // a setting edited in the module's properties, never wired
};

// The plug flag word. Kinds of plug may report more bits than their
// descriptor; bits above 0x10000 are kept and passed on but mean nothing to
// the document side.
enum : int32_t {
    PF_AUDIO_INPUT_MARK = 0x00001,     // added to audio inputs without 0x001/0x200
    PF_NOTE_SOURCE_SETTING = 0x00002,  // MIDI channel / voice-mode settings of note sources
    PF_NAMEABLE = 0x00004,             // user-nameable plug
    PF_AUTO_DUPLICATE = 0x00008,       // spare plug: wiring it makes a fresh spare
    PF_FILE_NAME = 0x00010,            // text plug holding a file name; metadata is the extension
    PF_STORED_OUTPUT = 0x00020,        // output whose value is stored and editable
    PF_UNBOUND = 0x00040,              // DSP plug made from direction and datatype alone
    PF_BY_REFERENCE = 0x00080,         // DSP plug collects its sources itself
    PF_HIDE_UNWIRED = 0x00100,         // hidden in the structure view while unwired
    PF_SIGNAL_PATH = 0x00200,          // audio input of the signal path (no polyphony mark)
    PF_GUI = 0x00400,                  // plug of the module's panel side
    PF_GUI_AUTO_ENUM = 0x00800,        // GUI enum plug whose list is made automatically
    PF_CONTAINER_DISPLAY = 0x01000,    // display while unwired follows a container flag
    PF_HIDE_UNWIRED2 = 0x02000,        // like PF_HIDE_UNWIRED
    PF_ENUM_ANY_LIST = 0x04000,        // enum plug accepting a wire whatever the lists
    PF_GUI_PATCH_PARAMETER = 0x08000,  // with PF_GUI: a GUI plug that is also a patch parameter
    PF_PATCH_PARAMETER = 0x10000,      // input holding a per-program parameter
};

// Types of the DSP member that a plug description names. Only passed to the
// describing constructor; nothing stores it.
enum class PlugMemberType : int32_t {
    SampleBlock,
    SampleBlockPointer,
    UnsignedShort,
    Short,
    Float,
    Double,
    DoublePointer,
    Text,
    TextPointer,
    MidiBuffer,
    MidiInput,
    MidiOutput,
    FloatInputArray,
    Bool,
    None,
};

// The range text of audio and float plugs: four numbers separated by commas
// or blanks. Any other number of items leaves the defaults 100, 0, 10, 0.
struct PlugRange {
    PlugRange() = default;
    explicit PlugRange(const char* text);

    double first = 100.0;
    double second = 0.0;
    double third = 10.0;
    double fourth = 0.0;
};

// One pin of a constant module record. A null text gives an empty text.
struct PinRecord {
    const char16_t* name;
    int32_t direction;
    int32_t datatype;
    const char16_t* defaultValue;
    const char16_t* metadata;
    int32_t flags;
};

// A module type with a fixed pin list. Its descriptor takes the factories,
// string ids and flags as they are (no default factory, no 0x1000).
struct ModuleRecord {
    int32_t reserved;
    const char* id;
    int32_t nameStringId;
    int32_t groupStringId;
    DocumentFactory documentFactory;
    DspFactory dspFactory;  // null for a module without DSP side
    int32_t flags;
    const PinRecord* pins;
    int32_t pinCount;
};

// The panel side of a module type, merged into its descriptor.
struct GuiModuleRecord {
    int32_t reserved;
    const char* id;
    int32_t nameStringId;   // taken, with the group id, only when >= 0
    int32_t groupStringId;
    VisualFactory visualFactory;
    int32_t flags;          // ORed into the descriptor's flags
    const PinRecord* pins;  // panel-side plugs
    int32_t pinCount;
};

class InterfaceObject {
public:
    // Empty texts, DR_IN, datatype 0, flags 0, no members (the state of a
    // new array element before it is assigned).
    InterfaceObject() = default;
    // A DSP object describing one of its plugs. parameterMember is the
    // variable a non-audio plug sets (null for audio plugs); valueMember the
    // member through which an audio plug's sample block is reached (null for
    // every other datatype). memberType is not stored.
    InterfaceObject(void* parameterMember, PlugMemberType memberType, const CString& name, int32_t direction,
                    int32_t datatype, const CString& defaultValue, const CString& metadata, int32_t flags,
                    const CString& help, void* valueMember);
    // A pin of a constant record: texts converted from UTF-16, help empty,
    // no members.
    explicit InterfaceObject(const PinRecord& pin);

    InterfaceObject(const InterfaceObject&) = default;
    InterfaceObject& operator=(const InterfaceObject&) = default;

    int32_t GetDirection() const { return direction_; }
    int32_t GetDatatype() const { return datatype_; }
    int32_t GetFlags() const { return flags_; }
    CString GetName() const { return name_; }
    CString GetDefaultValue() const { return defaultValue_; }
    CString GetMetadata() const { return metadata_; }
    CString GetHelp() const { return help_; }
    void* GetParameterMember() const { return parameterMember_; }
    void* GetValueMember() const { return valueMember_; }

    // Clear means the DSP plug carries the control mark.
    bool IsFlag200Clear() const { return (flags_ & PF_SIGNAL_PATH) == 0; }
    PlugRange GetRange() const { return PlugRange(metadata_.GetString()); }

private:
    // An audio input with neither 0x001 nor 0x200 gains 0x001.
    void ApplyAudioInputRule();

    void* valueMember_ = nullptr;
    int32_t direction_ = DR_IN;
    CString help_;
    CString name_;
    CString defaultValue_;
    CString metadata_;
    int32_t flags_ = 0;
    int32_t datatype_ = 0;
    void* parameterMember_ = nullptr;
};

using InterfaceObjectArray = CArray<InterfaceObject>;

// What a plug gets when its descriptor index lies past its type's list:
// "?", DR_IN, audio, default "-1", flags 1. Made on first use (thread-safe)
// and kept for the life of the process.
const InterfaceObject& GetPlaceholderDescriptor();
