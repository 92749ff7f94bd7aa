// Text values of patch parameters on the audio thread: a "Patch Mem - Text
// in" fed by its twin and read by a module downstream. Texts live in storage
// made while the graph is built, so the drain that reads a new text and the
// blocks that carry it from plug to plug allocate nothing; a text longer
// than that storage is cut to it, except the one the document gives, which
// arrives whole however long.
#include "engine/dsp_patch_manager.h"
#include "engine/dsp_patch_parameter.h"
#include "engine/message_streams.h"
#include "engine/msg_targets.h"
#include "engine/ug_container.h"
#include "engine/ug_patch_param_modules.h"
#include "engine/uplug.h"
#include "engine/wq_audio_master.h"
#include "params/patch_parameter.h"
#include "tests/engine/support/alloc_counter.h"
#include "tests/engine/support/test_graph.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A text input that keeps what arrived.
class text_probe : public ug_base {
public:
    text_probe() { SetRoutine(&ug_base::SleepRoutine); }
    ug_base* Create() override { return new text_probe; }
    void DescribePlugs(InterfaceObjectArray& plugs) override {
        plugs.Add(InterfaceObject(&text, PlugMemberType::Text, "In", DR_IN, DT_TEXT, "", "", 0, "", nullptr));
    }
    void OnPlugStateChange(int32_t, connector*, state_type) override { ++changes; }
    CString text;
    int changes = 0;
};

constexpr int32_t kManagerHandle = 500;
constexpr int32_t kTwinHandle = 600;

// A root container with its patch manager, a "Patch Mem - Text in" whose
// "Text Out" feeds a text_probe, and the twin of its "Value" made from an
// "init" holding the document's text.
class TextPatch {
public:
    explicit TextPatch(const std::string& documentText) : graph(64) {
        manager = std::make_unique<dsp_patch_manager>(kManagerHandle, root.get());
        module = Add(new ug_param_text_in());
        probe = Add(new text_probe());
        ug_base::ConnectPlugs(module->GetPlug(ug_param_text_in::PN_TEXT_OUT), probe->GetPlug(0));
        {
            my_msg_que_output_stream out(&queue, kManagerHandle, kMsgInit);
            out.WriteInt(int32_t(DSP_PP_TYPE_TEXT));
            out.WriteInt(kTwinHandle);
            out.WriteInt(module->handle);
            out.WriteInt(int32_t(0));  // "Value"
            out.WriteInt(int32_t(kMidiAutomationNone));
            out.WriteString(documentText);
            out.WriteString(".wav");
            EXPECT_TRUE(out.Send());
        }
        Drain();
        twin = manager->FindParameter(kTwinHandle);
        EXPECT_TRUE(twin != nullptr && twin->IsBound());
        root->DisconnectIo();
        root->SortModules();
        root->PrepareVoices();
        master.Attach(root.get());
        master.ProcessBlock(64);
    }
    // The panel's new text, queued as the user-interface thread does.
    void Queue(const std::string& text) {
        my_msg_que_output_stream out(&queue, kTwinHandle, kMsgPatchParam);
        out.WriteBool(false);
        out.WriteString(text);
        EXPECT_TRUE(out.Send());
    }
    // The audio thread's part: the drain, then blocks. Its allocations.
    int64_t DrainAndRun() {
        alloc_counter::AllocationWindow window;
        Drain();
        master.ProcessBlock(64);
        master.ProcessBlock(64);
        return window.Allocations();
    }

    TestGraph graph;
    WqAudioMaster& master = graph.master;
    std::unique_ptr<ug_container>& root = graph.root;
    // Deleted before the graph.
    std::unique_ptr<dsp_patch_manager> manager;
    ug_param_text_in* module = nullptr;
    text_probe* probe = nullptr;
    dsp_patch_parameter_base* twin = nullptr;

private:
    template <class T>
    T* Add(T* m) {
        graph.Add(m);
        master.EnsureHandle(m);
        return m;
    }
    void Drain() {
        DrainDspQueue(queue, [this](int32_t h) { return master.FindTarget(h); });
    }

    lock_free_fifo queue{1 << 14};
};

std::string TextOf(size_t length, char first) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text.push_back(char(first + char(i % 23)));
    return text;
}

TEST(TextValues, NewTextsReachTheModuleAndDownstreamWithoutAllocating) {
    TextPatch patch("first.wav");
    EXPECT_EQ(patch.probe->text, CString("first.wav"));
    struct Case {
        const char* name;
        std::string sent;
        std::string arrives;
    };
    const std::string full = TextOf(size_t(kTextValueCapacity), 'a');
    const std::string longer = TextOf(size_t(kTextValueCapacity) + 476, 'A');
    const Case cases[] = {
        {"short", "b.wav", "b.wav"},
        {"past the small-string room", TextOf(300, 'a'), TextOf(300, 'a')},
        {"non-ASCII", "caf\xE9 \x80.wav", "caf\xE9 \x80.wav"},
        {"the whole reserve", full, full},
        {"longer than the reserve: cut", longer, longer.substr(0, size_t(kTextValueCapacity))},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int changes = patch.probe->changes;
        patch.Queue(c.sent);
        EXPECT_EQ(patch.DrainAndRun(), 0);
        EXPECT_EQ(patch.module->GetValue(), CString(c.arrives));
        EXPECT_EQ(patch.probe->text, CString(c.arrives));
        EXPECT_GT(patch.probe->changes, changes);
    }
}

TEST(TextValues, TheDocumentsTextArrivesWholeAndMakesRoomForTextsAsLong) {
    const std::string document = TextOf(size_t(kTextValueCapacity) * 2, 'a');
    TextPatch patch(document);
    EXPECT_EQ(patch.module->GetValue(), CString(document));
    EXPECT_EQ(patch.probe->text, CString(document));
    const std::string panel = TextOf(size_t(kTextValueCapacity) * 2 - 100, 'A');
    patch.Queue(panel);
    EXPECT_EQ(patch.DrainAndRun(), 0);
    EXPECT_EQ(patch.probe->text, CString(panel));
}

}  // namespace
