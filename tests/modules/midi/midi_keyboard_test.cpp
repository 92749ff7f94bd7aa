// The engine halves of "KeyBoard" and "MIDI Monitor", driven and read
// through the queues: key notifications from the panel become note words at
// the sample they are handled, and the monitor's console lines ("prnt")
// arrive on the engine-to-panel queue with their exact texts.
#include "engine/message_streams.h"
#include "engine/wq_audio_master.h"
#include "modules/midi/ug_midi_keyboard.h"
#include "tests/modules/midi/support/midi_doc_rig.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using midi_doc::Rig;

constexpr int32_t kBlock = 64;

// The engine runs and handles the panel's messages itself (not on the
// sending thread).
void StartRunning(Rig& rig) {
    rig.Start();
    rig.patch.master.SetRunning(true);
    rig.patch.master.MarkAudioAlive();
}

TEST(KeyBoard, PanelKeysBecomeNoteWordsAtTheSampleTheyAreHandled) {
    struct Case {
        std::string channel;
        int32_t key;
        int32_t on;
        int32_t off;
    };
    const Case cases[] = {
        {"0", 60, 0x5A3C90, 0x403C80},
        {"9", 36, 0x5A2499, 0x402489},
        {"15", 127, 0x5A7F9F, 0x407F8F},
        {"0", 200, 0x5A4890, 0x404880},  // only the key's low 7 bits count
    };
    for (const Case& c : cases) {
        Rig rig({{"KeyBoard", {{0, c.channel}}}}, {}, kBlock);
        rig.Build();
        midi_doc::midi_sink* sink = rig.SinkAt(0, "MIDI Out");
        StartRunning(rig);
        rig.Run(2);
        rig.Dsp(0)->SendNotify(ug_midi_keyboard::kNotifyKeyDown, c.key);  // the panel's key press
        EXPECT_TRUE(sink->seen.empty());
        rig.Run();
        rig.Dsp(0)->SendNotify(ug_midi_keyboard::kNotifyKeyUp, c.key);
        rig.Run();
        const std::vector<std::pair<int32_t, int32_t>> expected = {{2 * kBlock, c.on}, {3 * kBlock, c.off}};
        EXPECT_EQ(sink->seen, expected) << c.key;
        // Between keys the module is out of the run list.
        EXPECT_FALSE(rig.Dsp(0)->IsInRunList()) << c.key;
    }
}

TEST(KeyBoard, KeysPressedTogetherGoOutTogetherInOrder) {
    Rig rig({{"KeyBoard", {}}}, {}, kBlock);
    rig.Build();
    midi_doc::midi_sink* sink = rig.SinkAt(0, "MIDI Out");
    StartRunning(rig);
    rig.Run();
    for (int32_t key : {60, 64, 67}) rig.Dsp(0)->SendNotify(ug_midi_keyboard::kNotifyKeyDown, key);
    rig.Run();
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {kBlock, 0x5A3C90}, {kBlock, 0x5A4090}, {kBlock, 0x5A4390}};
    EXPECT_EQ(sink->seen, expected);
}

// The console lines ("prnt") the engine queued for the panel since the last call.
std::vector<std::string> PrintedLines(Rig& rig) {
    std::vector<std::string> lines;
    dsp_to_ui_que& queue = rig.patch.host.queue;
    my_msg_que_input_stream stream(&queue);
    const int64_t budget = queue.BytesAvailable();
    while (stream.Consumed() < budget) {
        const int32_t handle = stream.ReadInt();
        const auto id = static_cast<uint32_t>(stream.ReadInt());
        EXPECT_EQ(id, kMsgPrint);
        EXPECT_EQ(handle, rig.Dsp(0)->handle);
        std::string text;
        EXPECT_TRUE(stream.ReadString(text));
        lines.push_back(text);
    }
    return lines;
}

TEST(MidiMonitor, PrintsOneLinePerMessageToItsConsole) {
    struct Case {
        int32_t message;
        const char* line;
    };
    const Case cases[] = {
        {0x643C90, "C 1 Note On  ( 60,100)\n"},
        {0x003C90, "C 1 Note Off ( 60,  0)\n"},  // velocity 0 shown as a note-off
        {0x40458A, "C11 Note Off ( 69, 64)\n"},
        {0x4000E0, "C 1 Bender (  0)\n"},
        {0x7F7FE3, "C 4 Bender ( 63)\n"},
        {0x6407B0, "C 1 Cntlr: 7 - Volume (100)\n"},
        {0x0063B0, "C 1 Cntlr: 98/99 - NRPN (0)\n"},
        {0x0050B0, "C 1 Cntlr: 80 - General Purpose (0)\n"},  // names cut to 20 characters
        {0x0062B0, "C 1 Cntlr:  98 (0)\n"},
        {0x00C8B0, "C 1 Cntlr: ILEGAL CNTRLR\n"},
        {0x0000C0, "C 1 Prg change (  1)\n"},
        {0x0030D5, "C 6 Channel Pressure ( 48)\n"},
        {0x0040A0, "C 1 Pattern (64)\n"},
        {0x000000, "C 1 Zeros bytes!\n"},
        {0x020110, "C 1 Byte = 10 01 02\n"},
        {0x0000F8, "CLOCK\n"},
        {0x0000FA, "CLOCK - Start\n"},
        {0x0000FB, "CLOCK - Continue\n"},
        {0x0000FC, "CLOCK - Stop\n"},
        {0x0000F6, "SYSTEM (f6)\n"},
        {0x0102F2, "SYSTEM (102f2)\n"},
    };
    Rig rig({{"MIDI Monitor", {}}}, {}, kBlock);
    rig.Build();
    midi_doc::midi_source* source = rig.SourceInto(0, "MIDI In");
    rig.Start();
    const std::vector<std::string> opened = PrintedLines(rig);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "Sound ON");
    for (const Case& c : cases) {
        source->out.Send(rig.patch.master.clock + 3, c.message);
        rig.Run();
        const std::vector<std::string> lines = PrintedLines(rig);
        ASSERT_EQ(lines.size(), 1u) << std::hex << c.message;
        EXPECT_EQ(lines[0], c.line) << std::hex << c.message;
    }
}

TEST(MidiMonitor, ChannelSettingChoosesTheMessagesShown) {
    Rig rig({{"MIDI Monitor", {{1, "2"}}}}, {}, kBlock);
    rig.Build();
    midi_doc::midi_source* source = rig.SourceInto(0, "MIDI In");
    rig.Start();
    PrintedLines(rig);
    source->out.Send(3, 0x643C90);
    source->out.Send(4, 0x643C92);
    source->out.Send(5, 0x0000F8);
    rig.Run();
    const std::vector<std::string> expected = {"C 3 Note On  ( 60,100)\n", "CLOCK\n"};
    EXPECT_EQ(PrintedLines(rig), expected);
}

}  // namespace
