// The effect base classes driven through their AEffect record, the way a
// host drives a plug-in: dispatcher opcodes, the process and parameter
// entry points, the host callback.
#include "platform/audio_effect.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// A host that records every callback.
// ---------------------------------------------------------------------------

struct HostCall {
    // The callback stores raw pointers and copies nothing behind them, so a test may compare ptr
    // with an address but should not read through it once the call has returned.
    AEffect* effect;
    int32_t opcode;
    int32_t index;
    intptr_t value;
    void* ptr;
    float opt;
};

// Each fixture owns one of these, so tests start with an empty log. The log only grows, so a test
// that counts calls clears it just before the step it measures.
struct RecordingHost {
    std::vector<HostCall> calls;
    // audioMasterGetTime answers with this member's address, which lets a test check for the very
    // same pointer instead of comparing contents.
    VstTimeInfo time{};
    intptr_t answer = 1;           // answer to opcodes without a special one
    std::string vendor = "Host";   // written for audioMasterGetVendorString / ProductString
    intptr_t sampleRate = 48000;
    intptr_t blockSize = 256;
};

// The callback signature has no room for user data, so the current host is reached through this
// global. It is set only between a fixture's SetUp and TearDown; outside that span the callback
// answers 0 and records nothing.
RecordingHost* g_host = nullptr;

// Logs the call first and then picks the answer, so opcodes that fall through to the default
// answer are recorded as well.
intptr_t HostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (!g_host) return 0;
    g_host->calls.push_back({effect, opcode, index, value, ptr, opt});
    switch (opcode) {
    case audioMasterGetTime:
        return reinterpret_cast<intptr_t>(&g_host->time);
    case audioMasterGetSampleRate:
        return g_host->sampleRate;
    case audioMasterGetBlockSize:
        return g_host->blockSize;
    case audioMasterGetVendorString:
    case audioMasterGetProductString:
        // Copies the whole vendor text without a limit, so ptr needs room for vendor.size() + 1
        // bytes. The host name test relies on this: a 200 character vendor writes 201 bytes, more
        // than the caller's own text buffer holds.
        std::strcpy(static_cast<char*>(ptr), g_host->vendor.c_str());
        return 1;
    default:
        return g_host->answer;
    }
}

// ---------------------------------------------------------------------------
// A small effect and editor with texts longer than any host buffer.
// ---------------------------------------------------------------------------

const std::string kLong(200, 'n');  // longer than every limit

// Lives outside the effect on purpose: effClose frees the effect, and its destructor count can
// only be read afterwards from storage that survives it. It must therefore outlive the effect that
// points to it.
struct Observed {
    int destroyed = 0;
    int opened = 0, closed = 0, resumed = 0, suspended = 0;
    std::string programName;
    std::vector<uint8_t> chunkIn;
    // Follows the index of effSetChunk: 0 arrives as false and 1 as true.
    bool chunkInPreset = false;
    int setChunkCalls = 0;
    bool chunkOutPreset = false;
    VstEvents* events = nullptr;
    int processCalls = 0;
    std::string canDoAsked;
};

// Counts update calls and reports a fixed size. The open state and the window handle are left to
// the base class.
class TestEditor : public AEffEditor {
public:
    // The order is top, left, bottom, right, so this editor is 640 wide and 480 high.
    explicit TestEditor(AudioEffect* fx) : AEffEditor(fx) { rect_ = {0, 0, 480, 640}; }
    // Hands out the address of a member, which stays valid as long as the editor lives. It does
    // not depend on open, so the host can ask for the size first.
    bool getRect(ERect** rect) override {
        *rect = &rect_;
        return true;
    }
    // The base call has to stay: isOpen and getSystemWindow, which the editor test reads, are not
    // overridden here and depend on it.
    bool open(void* ptr) override {
        AEffEditor::open(ptr);
        return true;
    }
    void update() override { ++updates; }
    int updates = 0;

private:
    ERect rect_;
};

// An effect with three programs and two parameters whose overrides either note what reached them
// in Observed or write text far beyond the host's limits, so that cutting has to happen in the
// layer between this class and the host.
class TestEffect : public AudioEffectX {
public:
    // The Observed pointer is borrowed and must stay valid through the destructor, which still
    // writes to it. A null host is allowed, and withEditor = false leaves the editor flag unset.
    TestEffect(audioMasterCallback host, Observed* seen, bool withEditor = true)
        : AudioEffectX(host, 3, 2), seen_(seen) {
        setUniqueID(VstFourCharCode("WqTe"));
        setVersion(1100);
        setNumInputs(2);
        setNumOutputs(2);
        setInitialDelay(7);
        // This call and the next three each switch on one bit of the record's flags; setEditor
        // adds the fifth. The record test compares the flags for equality, so adding a call here
        // means changing it too.
        canProcessReplacing();
        canDoubleReplacing();
        programsAreChunks();
        isSynth();
        if (withEditor) setEditor(new TestEditor(this));
        // The prefix is 10 characters long, for example "Program 0 ", followed by 200 more, so
        // every name passes the 23 character limit yet stays recognisable after the cut.
        for (int i = 0; i < 3; ++i) programNames_[size_t(i)] = "Program " + std::to_string(i) + " " + kLong;
        chunk_ = {1, 2, 3, 4, 5};
    }
    // Frees whatever editor is installed at this moment. Without one the pointer is null and the
    // delete does nothing; an editor detached through setEditor(nullptr) would not be freed here.
    ~TestEffect() override {
        delete editor;
        ++seen_->destroyed;
    }

    void open() override { ++seen_->opened; }
    void close() override { ++seen_->closed; }
    void resume() override { ++seen_->resumed; }
    void suspend() override { ++seen_->suspended; }

    void setProgramName(const char* name) override { seen_->programName = name; }
    // Uses curProgram as an array index without a check, so it depends on effSetProgram refusing
    // programs outside 0 to 2.
    void getProgramName(char* name) override { std::strcpy(name, programNames_[size_t(curProgram)].c_str()); }
    // Leaves text alone when it refuses an index, so the empty string a host then finds in its
    // buffer was not written here.
    bool getProgramNameIndexed(int32_t, int32_t index, char* text) override {
        if (index < 0 || index >= numPrograms) return false;
        std::strcpy(text, programNames_[size_t(index)].c_str());
        return true;
    }
    void getParameterName(int32_t index, char* text) override {
        std::strcpy(text, (index == 0 ? "Gain " + kLong : std::string("Pan")).c_str());
    }
    void getParameterLabel(int32_t, char* label) override { std::strcpy(label, ("dB " + kLong).c_str()); }
    // The mask keeps the lookup inside the two values. The initial gain of 0.5 prints as
    // "0.500000", which is 8 characters and so exactly fills the display limit.
    void getParameterDisplay(int32_t index, char* text) override {
        std::strcpy(text, std::to_string(values_[size_t(index & 1)]).c_str());
    }
    bool canParameterBeAutomated(int32_t index) override { return index == 0; }

    // Ignores an index out of range, since the entry point passes the host's index on as it is:
    // index 5 changes nothing here and reads back as 0.
    void setParameter(int32_t index, float value) override {
        if (index >= 0 && index < numParams) values_[size_t(index)] = value;
    }
    float getParameter(int32_t index) override {
        return index >= 0 && index < numParams ? values_[size_t(index)] : 0.0f;
    }

    // Returns a pointer into chunk_, so the data belongs to the effect and dies with it. The throw
    // comes before data is written, leaving the host's pointer untouched on that path.
    int32_t getChunk(void** data, bool isPreset) override {
        if (throwInGetChunk) throw std::runtime_error("chunk");
        seen_->chunkOutPreset = isPreset;
        *data = chunk_.data();
        return int32_t(chunk_.size());
    }
    // Counts the call before anything else, so a test can tell a refused chunk from one that
    // arrived. A null pointer with size 0 makes an empty range and is accepted as an empty chunk.
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override {
        ++seen_->setChunkCalls;
        const auto* p = static_cast<const uint8_t*>(data);
        seen_->chunkIn.assign(p, p + byteSize);
        seen_->chunkInPreset = isPreset;
        return 1;
    }

    int32_t processEvents(VstEvents* events) override {
        seen_->events = events;
        return 1;
    }

    // Sets just the labels and flags. The fields it skips show the test whether the record was
    // cleared before the call, and a refused index leaves the record unwritten.
    bool getOutputProperties(int32_t index, VstPinProperties* p) override {
        if (index < 0 || index >= 2) return false;
        std::memset(p->label, 'L', sizeof p->label);           // unterminated on purpose
        std::memset(p->shortLabel, 'S', sizeof p->shortLabel);  // unterminated on purpose
        p->flags = kVstPinIsActive | kVstPinIsStereo;
        return true;
    }

    bool getEffectName(char* name) override {
        std::strcpy(name, ("Effect " + kLong).c_str());
        return true;
    }
    bool getVendorString(char* text) override {
        std::strcpy(text, ("Vendor " + kLong).c_str());
        return true;
    }
    bool getProductString(char* text) override {
        std::strcpy(text, std::string(63, 'p').c_str());  // exactly the limit
        return true;
    }
    int32_t getVendorVersion() override { return 1; }
    // Compares whole strings, so a prefix such as "receiveVstMidi" or a longer text gets 0. The
    // question is stored first, which shows that it arrived even when the answer is 0.
    int32_t canDo(const char* text) override {
        seen_->canDoAsked = text;
        if (std::strcmp(text, "receiveVstMidiEvent") == 0) return 1;
        if (std::strcmp(text, "sendVstMidiEvent") == 0) return -1;
        return 0;
    }
    int32_t getTailSize() override { return 1; }

    // out = in * gain (gain = parameter 0); inputs and outputs may alias.
    void processReplacing(float** inputs, float** outputs, int32_t frames) override {
        // Counted before the throw and before the loops, so the counter tells whether the call
        // arrived even if no sample is written.
        ++seen_->processCalls;
        if (throwInProcess) throw std::runtime_error("process");
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < frames; ++i) outputs[c][i] = inputs[c][i] * values_[0];
    }
    // Adds to the outputs instead of replacing them: with gain 0.25, an input of 4 and an output
    // already holding 1 give 1 + 4 * 0.25 = 2.
    void process(float** inputs, float** outputs, int32_t frames) override {
        ++seen_->processCalls;
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < frames; ++i) outputs[c][i] += inputs[c][i] * values_[0];
    }
    // Uses a fixed factor of 2 instead of the gain, so the result shows which path ran: 1.5
    // becomes 3.0 here, while a gain of 0.25 would give 0.375.
    void processDoubleReplacing(double** inputs, double** outputs, int32_t frames) override {
        ++seen_->processCalls;
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < frames; ++i) outputs[c][i] = inputs[c][i] * 2.0;
    }

    // Reached from the tests.
    using AudioEffect::callHost;
    // The cast holds because the editors installed in these tests are TestEditor objects. The
    // result is null for an effect built without one.
    TestEditor* testEditor() { return static_cast<TestEditor*>(editor); }
    bool throwInGetChunk = false;
    bool throwInProcess = false;

private:
    Observed* seen_;
    std::array<std::string, 3> programNames_;
    std::array<float, 2> values_{{0.5f, 0.0f}};
    std::vector<uint8_t> chunk_;
};

// A host's view of one plug-in instance: only the record is used.
class AudioEffectTest : public ::testing::Test {
protected:
    // The global host is set before the effect is built, so that a callback made during
    // construction would already find it.
    void SetUp() override {
        g_host = &host;
        fx = new TestEffect(HostCallback, &seen);
        effect = fx->getAeffect();
    }
    // effClose frees the effect, so it is sent only if the test has not done so; a second one
    // would run on freed memory. The global is cleared last, which keeps the host reachable while
    // the effect closes.
    void TearDown() override {
        if (!closed) Dispatch(effClose);
        g_host = nullptr;
    }
    // Notes the close before sending it, because effect dangles as soon as effClose returns. No
    // further Dispatch may follow it in the same test.
    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        if (opcode == effClose) closed = true;
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    RecordingHost host;
    Observed seen;
    // Not deleted by the fixture: the effect frees itself on effClose. From then on this pointer
    // and the record pointer are both invalid, while host and seen can still be read.
    TestEffect* fx = nullptr;
    AEffect* effect = nullptr;
    bool closed = false;
};

TEST_F(AudioEffectTest, RecordCarriesTheSetUpAndLeadsBackToTheEffect) {
    EXPECT_EQ(effect->magic, kEffectMagic);
    // The upcast comes before the conversion to void* because a void* can only be turned back into
    // the type it was made from, here AudioEffect.
    EXPECT_EQ(effect->object, static_cast<void*>(static_cast<AudioEffect*>(fx)));
    EXPECT_EQ(AudioEffect::FromAEffect(effect), fx);
    EXPECT_EQ(effect->numPrograms, 3);
    EXPECT_EQ(effect->numParams, 2);
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsCanDoubleReplacing |
                                 effFlagsProgramChunks | effFlagsIsSynth);
    // The four characters are packed with the first one highest: 'W' 0x57, 'q' 0x71, 'T' 0x54, 'e'
    // 0x65.
    EXPECT_EQ(effect->uniqueID, 0x57715465);
    EXPECT_EQ(effect->version, 1100);
    EXPECT_EQ(effect->initialDelay, 7);
    EXPECT_EQ(effect->reserved1, 0);
    EXPECT_EQ(effect->reserved2, 0);
    EXPECT_EQ(effect->user, nullptr);
    EXPECT_NE(effect->dispatcher, nullptr);
    EXPECT_NE(effect->process, nullptr);
    EXPECT_NE(effect->processReplacing, nullptr);
    EXPECT_NE(effect->processDoubleReplacing, nullptr);
    EXPECT_NE(effect->setParameter, nullptr);
    EXPECT_NE(effect->getParameter, nullptr);
    for (char c : effect->future) EXPECT_EQ(c, 0);

    // Records that are not ours lead nowhere.
    EXPECT_EQ(AudioEffect::FromAEffect(nullptr), nullptr);
    // The copy still holds the real object pointer and entry points, and only its magic differs. A
    // 0 from an opcode that otherwise answers 2400 therefore shows that the dispatcher itself
    // looks at the magic.
    AEffect stranger = *effect;
    stranger.magic = 0;
    EXPECT_EQ(AudioEffect::FromAEffect(&stranger), nullptr);
    EXPECT_EQ(stranger.dispatcher(&stranger, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);

    // Clearing a flag setter clears only its bit.
    TestEditor* editor = fx->testEditor();
    fx->isSynth(false);
    // The pointer was saved above because the effect forgets its editor here. It has to be put
    // back before the test ends, or the destructor would not free it.
    fx->setEditor(nullptr);
    EXPECT_EQ(effect->flags, effFlagsCanReplacing | effFlagsCanDoubleReplacing | effFlagsProgramChunks);
    fx->setEditor(editor);
    EXPECT_EQ(effect->flags & effFlagsHasEditor, effFlagsHasEditor);
}

// A minimal effect without a host shows what the base supplies by itself. It lives on the stack,
// so effClose, which frees the effect, must not be sent to it.
TEST(AudioEffectDefaultsTest, BaseStartsWithTheConventionalRecord) {
    struct Plain : AudioEffectX {
        // The negative program count is deliberate: it has to come out as 0 in the record.
        Plain() : AudioEffectX(nullptr, -1, 4) {}
        void processReplacing(float**, float**, int32_t) override {}
    } plain;
    AEffect* e = plain.getAeffect();
    EXPECT_EQ(e->numPrograms, 0);
    EXPECT_EQ(e->numParams, 4);
    EXPECT_EQ(e->numInputs, 1);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->flags, 0);
    EXPECT_EQ(e->uniqueID, VstFourCharCode("NoEf"));
    EXPECT_EQ(e->version, 1);
    EXPECT_EQ(e->ioRatio, 1.0f);
    EXPECT_EQ(plain.getSampleRate(), 44100.0f);
    EXPECT_EQ(plain.getBlockSize(), 1024);

    // Default answers, and 0 from every opcode the base does not handle.
    struct Case {
        int32_t opcode;
        intptr_t expected;
    };
    const Case cases[] = {
        {effGetVstVersion, 2400}, {effGetPlugCategory, kPlugCategUnknown}, {effGetTailSize, 0},
        {effCanBeAutomated, 1},   {effGetVendorVersion, 0},               {effIdle, 0},
        {effIdentify, kEffectIdentify}, {effGetProgram, 0},               {effEditOpen, 0},
        {effEditGetRect, 0},      {effSetBypass, 0},                      {effCopyProgram, 0},
        {effGetVu, 0},            {effKeysRequired, 0},                   {effStartProcess, 0},
        {effGetNumMidiInputChannels, 0}, {80, 0}, {1000, 0}, {-1, 0},
    };
    // A non-null marker that is never followed; it only gives the calls below a valid place to
    // write to.
    ERect* rect = reinterpret_cast<ERect*>(0x1);
    for (const Case& c : cases) {
        // effEditGetRect gets a real destination, so its 0 comes from there being no editor and
        // not from a null pointer.
        void* ptr = c.opcode == effEditGetRect ? static_cast<void*>(&rect) : nullptr;
        EXPECT_EQ(e->dispatcher(e, c.opcode, 0, 0, ptr, 0.0f), c.expected) << "opcode " << c.opcode;
    }
    // The default category follows the synth flag: unknown in the table above, synth once the flag
    // is set.
    plain.isSynth();
    EXPECT_EQ(e->dispatcher(e, effGetPlugCategory, 0, 0, nullptr, 0.0f), kPlugCategSynth);
    EXPECT_EQ(e->dispatcher(e, effGetChunk, 0, 0, &rect, 0.0f), 0);
}

// Every text opcode writes at most its byte count into a host buffer, a
// terminator included, whatever the member wrote.
TEST_F(AudioEffectTest, TextsAreCutToTheirHostBufferSizes) {
    struct Case {
        const char* what;
        int32_t opcode;
        int32_t index;
        // Counts characters without the terminator, so 23 means at most 24 bytes written.
        size_t maxChars;
        // The opcodes whose member returns nothing answer 0; those whose member returns a bool
        // pass on its success as 1.
        intptr_t answer;
        std::string expectedStart;
    };
    const Case cases[] = {
        {"program name", effGetProgramName, 0, 23, 0, "Program 0 "},
        {"program name indexed", effGetProgramNameIndexed, 2, 23, 1, "Program 2 "},
        {"parameter name", effGetParamName, 0, 31, 0, "Gain "},
        {"short parameter name", effGetParamName, 1, 3, 0, "Pan"},
        {"parameter label", effGetParamLabel, 0, 31, 0, "dB "},
        {"parameter display", effGetParamDisplay, 0, 8, 0, "0.500000"},
        {"effect name", effGetEffectName, 0, 31, 1, "Effect "},
        {"vendor", effGetVendorString, 0, 63, 1, "Vendor "},
        {"product at the limit", effGetProductString, 0, 63, 1, "ppp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<char, 512> buffer;
        // The fill makes a stray write visible, and it also means that a terminator found later
        // was written by the call.
        buffer.fill('#');
        EXPECT_EQ(Dispatch(c.opcode, c.index, c.opcode == effGetProgramNameIndexed ? -1 : 0, buffer.data()), c.answer);
        // The bounded search stops at 512 if no terminator was written, so that failure shows up
        // as a wrong length and not as a read past the array.
        const size_t length = ::strnlen(buffer.data(), buffer.size());
        EXPECT_EQ(length, c.maxChars);
        EXPECT_EQ(std::string(buffer.data(), c.expectedStart.size()), c.expectedStart);
        // Nothing past the terminator was touched.
        for (size_t i = length + 1; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << "byte " << i;
        // No buffer: no call, no crash.
        EXPECT_EQ(Dispatch(c.opcode, c.index, 0, nullptr), 0);
    }

    std::array<char, 64> buffer;
    buffer.fill('#');
    EXPECT_EQ(Dispatch(effGetProgramNameIndexed, 3, -1, buffer.data()), 0);  // no such program
    // The member wrote nothing for index 3, yet the host still gets an empty string and not its
    // old bytes.
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(AudioEffectTest, HostTextsReachTheMembersBounded) {
    // A host text longer than any buffer arrives cut to 255 characters.
    const std::string longName(400, 'x');
    Dispatch(effSetProgramName, 0, 0, const_cast<char*>(longName.c_str()));
    // The 400 character name keeps its first 255 characters; the last place in the scratch buffer
    // goes to the terminator.
    EXPECT_EQ(seen.programName, std::string(kVstTextScratch - 1, 'x'));

    struct Case {
        const char* text;
        intptr_t answer;
    };
    const Case cases[] = {
        {"receiveVstMidiEvent", 1}, {"sendVstMidiEvent", -1}, {"receiveVstMidiEventX", 0},
        {"receiveVstMidi", 0},      {"", 0},                  {"xyz", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Dispatch(effCanDo, 0, 0, const_cast<char*>(c.text)), c.answer) << c.text;
        EXPECT_EQ(seen.canDoAsked, c.text);
    }
    // The marker shows that a null question is answered before the member is asked, whereas the
    // empty string above does reach it.
    seen.canDoAsked = "untouched";
    EXPECT_EQ(Dispatch(effCanDo, 0, 0, nullptr), 0);
    EXPECT_EQ(seen.canDoAsked, "untouched");
}

TEST_F(AudioEffectTest, ProgramsChangeOnlyToProgramsThatExist) {
    EXPECT_EQ(Dispatch(effGetProgram), 0);
    Dispatch(effSetProgram, 0, 2);
    EXPECT_EQ(Dispatch(effGetProgram), 2);
    // The 64-bit value added below is 2^32 + 1. Cut to 32 bits it would be 1, a program that
    // exists, so a range check made after narrowing would switch to program 1 and fail the loop.
    std::vector<intptr_t> bad = {intptr_t(3), intptr_t(-1), intptr_t(std::numeric_limits<int32_t>::max())};
    // A value past 32 bits, where values have more (not on 32-bit Windows).
    if constexpr (sizeof(intptr_t) > 4) bad.push_back(intptr_t(int64_t(1) << 32 | 1));
    for (intptr_t b : bad) {
        Dispatch(effSetProgram, 0, b);
        EXPECT_EQ(Dispatch(effGetProgram), 2) << b;
    }
    std::array<char, 64> name{};
    // The name has to follow the last accepted program, which shows that the refused values left
    // curProgram alone too.
    Dispatch(effGetProgramName, 0, 0, name.data());
    EXPECT_EQ(std::string(name.data(), 10), "Program 2 ");
}

TEST_F(AudioEffectTest, ChunksPassThroughBothWays) {
    // Index 0 asks for the whole bank and index 1 for a single preset; the member sees this as
    // isPreset.
    for (int32_t index : {0, 1}) {
        // Starts as a junk address, so the later comparison passes only if the call really
        // replaced it.
        void* data = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(Dispatch(effGetChunk, index, 0, &data), 5);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 5),
                  (std::vector<uint8_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(seen.chunkOutPreset, index == 1);

        std::vector<uint8_t> in = {9, 8, 7};
        EXPECT_EQ(Dispatch(effSetChunk, index, intptr_t(in.size()), in.data()), 1);
        EXPECT_EQ(seen.chunkIn, in);
        EXPECT_EQ(seen.chunkInPreset, index == 1);
    }
    EXPECT_EQ(Dispatch(effGetChunk, 0, 0, nullptr), 0);

    // Sizes that are no sizes never reach the member.
    const int before = seen.setChunkCalls;
    // A single byte stands behind the pointer, so a refused size that still reached the member
    // would read beyond it.
    uint8_t byte = 0;
    EXPECT_EQ(Dispatch(effSetChunk, 0, -1, &byte), 0);
    if constexpr (sizeof(intptr_t) > 4) {
        // The low 32 bits of 2^40 are all zero, so a narrowed size would pass for an empty chunk
        // and be accepted with 1.
        EXPECT_EQ(Dispatch(effSetChunk, 0, intptr_t(int64_t(1) << 40), &byte), 0);
    }
    // Null data is refused only together with a size above 0; with size 0 it is accepted below.
    EXPECT_EQ(Dispatch(effSetChunk, 0, 4, nullptr), 0);
    EXPECT_EQ(seen.setChunkCalls, before);
    EXPECT_EQ(Dispatch(effSetChunk, 0, 0, nullptr), 1);  // an empty chunk is a chunk
    EXPECT_TRUE(seen.chunkIn.empty());
}

TEST_F(AudioEffectTest, ExceptionsNeverReachTheHost) {
    fx->throwInGetChunk = true;
    void* data = nullptr;
    EXPECT_EQ(Dispatch(effGetChunk, 0, 0, &data), 0);

    fx->throwInProcess = true;
    // The buffers start at 1 and the member throws before writing, so the zeros expected below
    // must come from the entry point that catches the exception and silences the outputs.
    std::vector<float> l(16, 1.0f), r(16, 1.0f);
    float* outs[] = {l.data(), r.data()};
    effect->processReplacing(effect, outs, outs, 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(l[size_t(i)] + r[size_t(i)], 0.0f);
}

TEST_F(AudioEffectTest, ProcessingAndParametersForwardThroughTheRecord) {
    effect->setParameter(effect, 0, 0.25f);
    effect->setParameter(effect, 5, 1.0f);  // out of range: the member ignores it
    EXPECT_EQ(effect->getParameter(effect, 0), 0.25f);
    EXPECT_EQ(effect->getParameter(effect, 5), 0.0f);

    // In place, as hosts may pass the same buffers.
    std::vector<float> l = {1, 2, 3, 4}, r = {-1, -2, -3, -4};
    float* io[] = {l.data(), r.data()};
    effect->processReplacing(effect, io, io, 4);
    EXPECT_EQ(l, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(r, (std::vector<float>{-0.25f, -0.5f, -0.75f, -1.0f}));

    std::vector<float> inL = {4, 4}, inR = {8, 8}, outL = {1, 1}, outR = {0, 0};
    float* ins[] = {inL.data(), inR.data()};
    float* outs[] = {outL.data(), outR.data()};
    effect->process(effect, ins, outs, 2);
    EXPECT_EQ(outL, (std::vector<float>{2, 2}));
    EXPECT_EQ(outR, (std::vector<float>{2, 2}));

    std::vector<double> dIn = {1.5}, dOut = {0};
    double* dIns[] = {dIn.data(), dIn.data()};
    // Both channels share one buffer because the member always walks two channels. Each writes the
    // same 3.0, so the order does not matter.
    double* dOuts[] = {dOut.data(), dOut.data()};
    effect->processDoubleReplacing(effect, dIns, dOuts, 1);
    EXPECT_EQ(dOut[0], 3.0);

    const int calls = seen.processCalls;
    // The check uses the call counter because the samples could not tell: the member's loops would
    // do nothing for a negative count anyway.
    effect->processReplacing(effect, io, io, -1);  // no such block
    EXPECT_EQ(seen.processCalls, calls);

    // A user edit: set, then tell the host.
    host.calls.clear();
    // One call does both halves: the value goes through setParameter, and the host then hears the
    // index and the value, the latter in opt.
    fx->setParameterAutomated(1, 0.75f);
    EXPECT_EQ(effect->getParameter(effect, 1), 0.75f);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].effect, effect);
    EXPECT_EQ(host.calls[0].opcode, audioMasterAutomate);
    EXPECT_EQ(host.calls[0].index, 1);
    EXPECT_EQ(host.calls[0].opt, 0.75f);

    EXPECT_EQ(Dispatch(effCanBeAutomated, 0), 1);
    EXPECT_EQ(Dispatch(effCanBeAutomated, 1), 0);
}

TEST_F(AudioEffectTest, LifeCycleOpcodesReachTheirMembers) {
    Dispatch(effOpen);
    EXPECT_EQ(seen.opened, 1);

    // The rate travels in opt and the block size further down in value, so the two opcodes use
    // different arguments of the same dispatcher.
    Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(fx->getSampleRate(), 48000.0f);
    // Zero, negative, NaN and infinite rates must each leave the last good rate in place.
    for (float bad : {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Dispatch(effSetSampleRate, 0, 0, nullptr, bad);
        EXPECT_EQ(fx->getSampleRate(), 48000.0f) << bad;
    }
    Dispatch(effSetBlockSize, 0, 512);
    EXPECT_EQ(fx->getBlockSize(), 512);
    std::vector<intptr_t> badSizes = {intptr_t(0), intptr_t(-64)};
    if constexpr (sizeof(intptr_t) > 4) badSizes.push_back(intptr_t(int64_t(1) << 33));
    for (intptr_t bad : badSizes) {
        Dispatch(effSetBlockSize, 0, bad);
        EXPECT_EQ(fx->getBlockSize(), 512) << bad;
    }

    // value selects the direction: 1 reaches resume and 0 reaches suspend.
    Dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(seen.resumed, 1);
    Dispatch(effMainsChanged, 0, 0);
    EXPECT_EQ(seen.suspended, 1);

    VstEvents events{};
    EXPECT_EQ(Dispatch(effProcessEvents, 0, 0, &events), 1);
    EXPECT_EQ(seen.events, &events);
    EXPECT_EQ(Dispatch(effProcessEvents, 0, 0, nullptr), 0);

    EXPECT_EQ(Dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(Dispatch(effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(Dispatch(effGetTailSize), 1);
    EXPECT_EQ(Dispatch(effGetVendorVersion), 1);

    // effClose closes and frees the effect.
    Dispatch(effClose);
    EXPECT_EQ(seen.closed, 1);
    EXPECT_EQ(seen.destroyed, 1);
}

TEST_F(AudioEffectTest, EditorOpcodesReachTheEditor) {
    ERect* rect = nullptr;
    EXPECT_EQ(Dispatch(effEditGetRect, 0, 0, &rect), 1);  // before the first open
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 480);
    EXPECT_EQ(rect->right, 640);
    EXPECT_EQ(Dispatch(effEditGetRect, 0, 0, nullptr), 0);

    // Only carried through as a pointer-sized number and compared; nothing here follows it, and no
    // window exists.
    void* window = reinterpret_cast<void*>(uintptr_t(0x3a00007));  // an X11 Window id
    EXPECT_EQ(Dispatch(effEditOpen, 0, 0, window), 1);
    EXPECT_TRUE(fx->testEditor()->isOpen());
    EXPECT_EQ(fx->testEditor()->getSystemWindow(), window);

    Dispatch(effEditIdle);
    EXPECT_EQ(fx->testEditor()->updates, 0);
    // Marks the editor as needing an update. The first idle consumes the mark and calls update;
    // the second finds nothing pending, so the count stays at 1.
    fx->testEditor()->postUpdate();
    Dispatch(effEditIdle);
    Dispatch(effEditIdle);
    EXPECT_EQ(fx->testEditor()->updates, 1);

    Dispatch(effEditClose);
    EXPECT_FALSE(fx->testEditor()->isOpen());
}

TEST(AudioEffectEditorTest, WithoutAnEditorTheEditorOpcodesAnswerZero) {
    Observed seen;
    // Allocated with new because the effClose at the end of the test frees it; there is no fixture
    // here to do that.
    auto* fx = new TestEffect(nullptr, &seen, false);
    AEffect* e = fx->getAeffect();
    EXPECT_EQ(e->flags & effFlagsHasEditor, 0);
    ERect* rect = nullptr;
    EXPECT_EQ(e->dispatcher(e, effEditGetRect, 0, 0, &rect, 0.0f), 0);
    EXPECT_EQ(rect, nullptr);
    EXPECT_EQ(e->dispatcher(e, effEditOpen, 0, 0, reinterpret_cast<void*>(1), 0.0f), 0);
    EXPECT_EQ(e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f), 0);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(seen.destroyed, 1);
}

TEST_F(AudioEffectTest, PinLabelsAreTerminatedInsideTheirFields) {
    VstPinProperties pin;
    // The pattern makes both cases visible: a field that was cleared reads 0, and one that was
    // never written still reads 0x5A in each byte.
    std::memset(&pin, 0x5A, sizeof pin);
    EXPECT_EQ(Dispatch(effGetOutputProperties, 1, 0, &pin), 1);
    EXPECT_EQ(std::string(pin.label), std::string(63, 'L'));
    EXPECT_EQ(std::string(pin.shortLabel), std::string(7, 'S'));
    EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
    EXPECT_EQ(pin.arrangementType, 0);  // the member got a cleared record
    for (char c : pin.future) EXPECT_EQ(c, 0);

    // No such pin (and no input properties at all): the host's record stays as it was.
    for (auto [opcode, index] : {std::pair{effGetOutputProperties, 2}, std::pair{effGetInputProperties, 0}}) {
        std::memset(&pin, 0x5A, sizeof pin);
        EXPECT_EQ(Dispatch(opcode, index, 0, &pin), 0);
        EXPECT_EQ(pin.flags, 0x5A5A5A5A);
    }
    EXPECT_EQ(Dispatch(effGetOutputProperties, 0, 0, nullptr), 0);
}

// Each host service sends its opcode with the documented arguments and
// turns the answer into the documented result.
TEST_F(AudioEffectTest, HostServicesSendTheirOpcodes) {
    struct Case {
        const char* what;
        // Wraps every service to return intptr_t, so that results of type bool, float and pointer
        // fit in one table. Services without a result return 0.
        std::function<intptr_t(TestEffect&)> call;
        int32_t opcode;
        int32_t index;
        intptr_t value;
        intptr_t result;
    };
    VstEvents events{};
    const Case cases[] = {
        {"getTimeInfo", [](TestEffect& f) { return reinterpret_cast<intptr_t>(f.getTimeInfo(kVstTempoValid)); },
         audioMasterGetTime, 0, kVstTempoValid, reinterpret_cast<intptr_t>(&host.time)},
        {"sendVstEventsToHost", [&](TestEffect& f) { return intptr_t(f.sendVstEventsToHost(&events)); },
         audioMasterProcessEvents, 0, 0, 1},
        {"needIdle", [](TestEffect& f) { return intptr_t(f.needIdle()); }, audioMasterNeedIdle, 0, 0, 1},
        {"wantEvents", [](TestEffect& f) { f.wantEvents(); return intptr_t(0); }, audioMasterWantMidi, 0, 1, 0},
        {"updateDisplay", [](TestEffect& f) { return intptr_t(f.updateDisplay()); }, audioMasterUpdateDisplay, 0, 0, 1},
        {"ioChanged", [](TestEffect& f) { return intptr_t(f.ioChanged()); }, audioMasterIOChanged, 0, 0, 1},
        {"sizeWindow", [](TestEffect& f) { return intptr_t(f.sizeWindow(972, 525)); }, audioMasterSizeWindow, 972, 525, 1},
        {"beginEdit", [](TestEffect& f) { return intptr_t(f.beginEdit(4)); }, audioMasterBeginEdit, 4, 0, 1},
        {"endEdit", [](TestEffect& f) { return intptr_t(f.endEdit(4)); }, audioMasterEndEdit, 4, 0, 1},
        {"updateSampleRate", [](TestEffect& f) { return intptr_t(f.updateSampleRate()); }, audioMasterGetSampleRate, 0, 0, 48000},
        {"updateBlockSize", [](TestEffect& f) { return intptr_t(f.updateBlockSize()); }, audioMasterGetBlockSize, 0, 0, 256},
        {"getMasterVersion", [](TestEffect& f) { return intptr_t(f.getMasterVersion()); }, audioMasterVersion, 0, 0, 1},
        {"getCurrentProcessLevel", [](TestEffect& f) { return intptr_t(f.getCurrentProcessLevel()); },
         audioMasterGetCurrentProcessLevel, 0, 0, 1},
        {"getHostVendorVersion", [](TestEffect& f) { return intptr_t(f.getHostVendorVersion()); },
         audioMasterGetVendorVersion, 0, 0, 1},
        {"canHostDo", [](TestEffect& f) { return intptr_t(f.canHostDo("sizeWindow")); }, audioMasterCanDo, 0, 0, 1},
        {"masterIdle", [](TestEffect& f) { f.masterIdle(); return intptr_t(0); }, audioMasterIdle, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.calls.clear();
        EXPECT_EQ(c.call(*fx), c.result);
        // Exactly one call is required, so a service that sent an extra opcode would fail here.
        ASSERT_EQ(host.calls.size(), 1u);
        EXPECT_EQ(host.calls[0].effect, effect);
        EXPECT_EQ(host.calls[0].opcode, c.opcode);
        EXPECT_EQ(host.calls[0].index, c.index);
        EXPECT_EQ(host.calls[0].value, c.value);
    }
    // The table's two update calls also stored the host's answers, replacing the 44100 and 1024
    // the effect started with.
    EXPECT_EQ(fx->getSampleRate(), 48000.0f);
    EXPECT_EQ(fx->getBlockSize(), 256);
    EXPECT_FALSE(fx->sendVstEventsToHost(nullptr));

    // A host that answers 0 leaves rate and size as they were.
    host.sampleRate = 0;
    host.blockSize = -5;
    // The return value is the rate in force and not the host's raw answer, so an unusable 0 gives
    // back the earlier 48000.
    EXPECT_EQ(fx->updateSampleRate(), 48000.0f);
    EXPECT_EQ(fx->updateBlockSize(), 256);
}

TEST_F(AudioEffectTest, HostNamesAreCutToOurBuffers) {
    // The host writes 201 bytes while text has 128, so the service has to receive the name in a
    // larger buffer of its own and copy the cut version out. The result is 63 characters plus a
    // terminator at index 63.
    host.vendor = std::string(200, 'v');
    std::array<char, 128> text;
    text.fill('#');
    EXPECT_TRUE(fx->getHostVendorString(text.data()));
    EXPECT_EQ(std::string(text.data()), std::string(63, 'v'));
    EXPECT_EQ(text[64], '#');
    host.vendor = "Carla";
    EXPECT_TRUE(fx->getHostProductString(text.data()));
    EXPECT_EQ(std::string(text.data()), "Carla");
    EXPECT_FALSE(fx->getHostProductString(nullptr));

    // Changes only the opcodes without a case of their own in the callback; vendor and product
    // requests would still return 1.
    host.answer = 0;  // a host that does not know the question
    host.calls.clear();
    EXPECT_EQ(fx->canHostDo("sizeWindow"), 0);
    EXPECT_FALSE(fx->needIdle());
    EXPECT_FALSE(fx->updateDisplay());
}

TEST(AudioEffectWithoutHostTest, HostServicesAnswerNothing) {
    Observed seen;
    // A stack object, never sent effClose. seen is declared first so that it still exists when the
    // effect's destructor counts itself.
    TestEffect fx(nullptr, &seen, false);
    EXPECT_EQ(fx.getTimeInfo(0), nullptr);
    EXPECT_FALSE(fx.needIdle());
    EXPECT_FALSE(fx.updateDisplay());
    EXPECT_EQ(fx.getMasterVersion(), 0);
    EXPECT_EQ(fx.updateSampleRate(), 44100.0f);
    char text[64] = "old";
    // Failure still empties the destination, so the caller cannot mistake the old text for a host
    // name.
    EXPECT_FALSE(fx.getHostVendorString(text));
    EXPECT_STREQ(text, "");
    fx.setParameterAutomated(0, 1.0f);  // still sets the value
    EXPECT_EQ(fx.getParameter(0), 1.0f);
}

TEST(VstCopyTextTest, CopiesAtMostTheLimitAndTerminates) {
    char out[8];
    std::memset(out, '#', sizeof out);
    // The limit excludes the terminator: 4 characters and a zero fill out[0] to out[4], and out[5]
    // keeps its fill.
    VstCopyText(out, "abcdefghij", 4);
    EXPECT_STREQ(out, "abcd");
    EXPECT_EQ(out[5], '#');
    // A null source counts as an empty text and still clears the destination.
    VstCopyText(out, nullptr, 4);
    EXPECT_STREQ(out, "");
    VstCopyText(out, "ab", 7);
    EXPECT_STREQ(out, "ab");
    // The source is read only up to the limit: it need not be terminated.
    const char unterminated[3] = {'x', 'y', 'z'};
    VstCopyText(out, unterminated, 3);
    EXPECT_STREQ(out, "xyz");
    VstCopyText(nullptr, "abc", 3);  // no destination: nothing happens
}

}  // namespace
