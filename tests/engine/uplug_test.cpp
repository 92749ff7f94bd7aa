/*
 * Exercises plugs, the wires between them, their sample blocks and the MIDI ring directly, without
 * running a block. Since ProcessBlock is not called, announcements stay in the receiving module's
 * event list, where the tests count them. Modules get their master before they are wired, either
 * by hand or through Prepare. Connecting two plugs copies or shares the source's value, SetState
 * then announces changes along the wire, and deleting a connector undoes the link at both ends.
 */
#include "docmodel/interface_object.h"
#include "engine/ug_container.h"
#include "engine/uplug.h"
#include "engine/wq_audio_master.h"
#include "tests/engine/support/core_test_modules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

using namespace core_test;

// A module with bare plugs of the given direction and datatypes.
class BarePlugs : public ug_base {
public:
    ug_base* Create() override { return new BarePlugs; }
    // The plug is not described and so has no member variable behind it; AllocateStorage gives it
    // a place of its own, which parsing a text and copying a value over a wire both need. The
    // module keeps the plug, and the returned pointer is only for use.
    UPlug* Add(int32_t direction, int32_t datatype) {
        auto* p = new UPlug(this, direction, datatype);
        AppendPlug(p);
        p->AllocateStorage();
        return p;
    }
};

TEST(USampBlock, IsSizedByItsEngineAlignedAndZeroed) {
    // The block follows the engine's own block size, which need not equal the host's; 441 is a
    // host size that is no multiple of 64.
    for (int32_t host : {64, 512, 441}) {
        WqAudioMaster master;
        master.UpdateBlockSize(host);
        StepSource s;
        Prepare(master, &s);
        USampBlock* b = s.GetPlug(0)->GetBlock();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetBlockSize(), master.GetBlockSize());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b->data) % 16, 0u);
        // The spare samples behind the block proper are zeroed too, so the loop runs past
        // GetBlockSize().
        for (int32_t i = 0; i < b->GetBlockSize() + USampBlock::kSpareSamples; ++i) ASSERT_EQ(b->data[i], 0.0f);
    }
}

TEST(USampBlock, FillRangeStaysInsideTheBlock) {
    USampBlock b(16);
    // Ten samples from 12 would reach 21, but the block ends at 15, so only samples 12 to 15 are
    // set and the spare sample at 16 keeps its 0.
    b.FillRange(12, 10, 1.0f);
    EXPECT_EQ(b.GetSample(11), 0.0f);
    EXPECT_EQ(b.GetSample(15), 1.0f);
    EXPECT_EQ(b.data[16], 0.0f);  // a spare sample
    USampBlock other(16);
    other.Fill(0.5f);
    b.Add(&other);
    // Add sums sample by sample: 0 + 0.5 where the fill did not reach, 1 + 0.5 where it did.
    EXPECT_EQ(b.GetSample(0), 0.5f);
    EXPECT_EQ(b.GetSample(15), 1.5f);
}

struct CopyCase {
    int32_t datatype;
    const char* text;
};

TEST(ConnectPlugs, CopiesTheSourceValueAndRaisesItsState) {
    const CopyCase cases[] = {{DT_ENUM, "-3"}, {DT_TEXT, "hello"}, {DT_DOUBLE, "2.5"},
                              {DT_BOOL, "1"},  {DT_FLOAT, "0.25"},  {DT_INT, "123456"}};
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.datatype);
        WqAudioMaster master;
        BarePlugs a, b;
        a.master = b.master = &master;
        UPlug* out = a.Add(DR_OUT, c.datatype);
        UPlug* in = b.Add(DR_IN, c.datatype);
        // The value is set before the wire exists, so the receiver can only have got it from the
        // act of connecting.
        out->ParseValue(c.text);
        ASSERT_NE(ug_base::ConnectPlugs(out, in), nullptr);
        switch (c.datatype) {
            case DT_ENUM: EXPECT_EQ(in->GetEnum(), -3); break;
            case DT_TEXT: EXPECT_EQ(in->GetText(), "hello"); break;
            case DT_DOUBLE: EXPECT_EQ(in->GetDouble(), 2.5); break;
            case DT_BOOL: EXPECT_TRUE(in->GetBool()); break;
            case DT_FLOAT: EXPECT_EQ(in->GetFloat(), 0.25f); break;
            case DT_INT: EXPECT_EQ(in->GetInt(), 123456); break;
        }
        // Connecting lifts the source from ST_STOP to ST_STATIC, the state of an output whose
        // value is valid and steady.
        EXPECT_EQ(out->GetState(), ST_STATIC);
        // Raising the state announces nothing: the receiver hears of the
        // value when it opens.
        EXPECT_TRUE(b.events.IsEmpty());
    }
}

TEST(ConnectPlugs, ParameterAndMidiInputsLeaveTheSourceStateAlone) {
    WqAudioMaster master;
    BarePlugs a, b;
    a.master = b.master = &master;
    UPlug* fout = a.Add(DR_OUT, DT_FLOAT);
    UPlug* fin = b.Add(DR_IN, DT_FLOAT);
    // Marks the input as a parameter. The source then stays at ST_STOP, where an ordinary float
    // input would have raised it to ST_STATIC.
    fin->plug_flags |= UPF_PARAMETER;
    ug_base::ConnectPlugs(fout, fin);
    EXPECT_EQ(fout->GetState(), ST_STOP);
    UPlug* mout = a.Add(DR_OUT, DT_MIDI);
    UPlug* min = b.Add(DR_IN, DT_MIDI);
    ug_base::ConnectPlugs(mout, min);
    EXPECT_EQ(mout->GetState(), ST_STOP);
    // MIDI plugs carry no value to copy; their storage holds an object that knows its own plug,
    // which sending and receiving rely on.
    EXPECT_EQ(min->GetMidiInput()->plug, min);
    EXPECT_EQ(mout->GetMidiOutput()->plug, mout);
}

TEST(ConnectPlugs, AnAudioInputReadsItsSourceBlockInPlace) {
    WqAudioMaster master;
    StepSource s;
    Recorder r;
    Prepare(master, &s, 4);
    Prepare(master, &r, 0);
    ug_base::ConnectPlugs(s.GetPlug(0), r.GetPlug(0));
    // Nothing is copied: both plugs share one block, so whatever the source writes is at once what
    // the input reads.
    EXPECT_EQ(r.GetPlug(0)->GetBlock(), s.GetPlug(0)->GetBlock());
    EXPECT_EQ(r.GetPlug(0)->GetSamplePointer(), s.GetPlug(0)->GetSamplePointer());
}

TEST(ConnectPlugs, ASecondSourceIntoAFloatInputIsRefused) {
    WqAudioMaster master;
    BarePlugs a, b, c;
    a.master = b.master = c.master = &master;
    UPlug* first = a.Add(DR_OUT, DT_FLOAT);
    UPlug* second = c.Add(DR_OUT, DT_FLOAT);
    UPlug* in = b.Add(DR_IN, DT_FLOAT);
    ASSERT_NE(ug_base::ConnectPlugs(first, in), nullptr);
    // The refusal must leave no half-made wire: the input keeps its first source and the second
    // output's list stays empty.
    EXPECT_EQ(ug_base::ConnectPlugs(second, in), nullptr);
    ASSERT_EQ(in->connections.GetCount(), 1);
    EXPECT_EQ(in->connections.GetHead()->from, first);
    EXPECT_TRUE(second->connections.IsEmpty());
}

// An ordinary audio input holds a single source. A second one needs the receiver to sit in a
// container, and this recorder has none, so the call returns null and the first wire stays.
TEST(ConnectPlugs, ASecondAudioSourceWithoutAContainerIsRefused) {
    WqAudioMaster master;
    StepSource s1, s2;
    Recorder r;
    Prepare(master, &s1, 4);
    Prepare(master, &s2, 4);
    Prepare(master, &r, 0);
    ASSERT_NE(ug_base::ConnectPlugs(s1.GetPlug(0), r.GetPlug(0)), nullptr);
    EXPECT_EQ(ug_base::ConnectPlugs(s2.GetPlug(0), r.GetPlug(0)), nullptr);
    EXPECT_EQ(r.GetPlug(0)->connections.GetHead()->from, s1.GetPlug(0));
}

TEST(SetDefaultFromText, AnUnconnectedAudioInputGetsAHiddenSourceInVolts) {
    WqAudioMaster master;
    ug_container root;
    root.master = &master;
    // Created with new because the container takes the module over when it adopts it.
    auto* r = new Recorder;
    Prepare(master, r);
    root.AdoptModule(r);
    r->GetPlug(0)->SetDefaultFromText("5");
    // The default is delivered over a wire from a hidden module's output. IsConnected therefore
    // says yes, while HasRealConnection leaves such a source out.
    ASSERT_TRUE(r->GetPlug(0)->IsConnected());
    UPlug* hidden = r->GetPlug(0)->connections.GetHead()->from;
    EXPECT_TRUE(hidden->owner->flags & UGF_IO_MODULE);
    EXPECT_EQ(hidden->datatype, DT_AUDIO);
    EXPECT_FALSE(r->GetPlug(0)->HasRealConnection());
    const float* samples = r->GetPlug(0)->GetSamplePointer();
    ASSERT_NE(samples, nullptr);
    // 5 volts are 0.5 in samples, and the whole block is filled before any processing takes place.
    for (int i = 0; i < master.GetBlockSize(); ++i) ASSERT_FLOAT_EQ(samples[i], 0.5f);
}

TEST(SetDefaultFromText, AConnectedInputHandsTheTextToItsSource) {
    WqAudioMaster master;
    FloatSource src;
    Probe sink;
    Prepare(master, &src, 4);
    Prepare(master, &sink);
    ug_base::ConnectPlugs(src.GetPlug(0), sink.GetPlug(0));
    // Not running: the notification is handled at once on this thread.
    sink.GetPlug(0)->SetDefaultFromText("0.75");
    // The text goes up the wire: it is the source's member that changes, and the sink then hears
    // of it as a single static event.
    EXPECT_EQ(src.value, 0.75f);
    // Notify (1, 0) announced the pending default and cleared the flag.
    EXPECT_FALSE(src.GetPlug(0)->plug_flags & UPF_DEFAULT_PENDING);
    ASSERT_EQ(sink.events.GetCount(), 1);
    EXPECT_EQ(sink.events.GetHead()->parm1, ST_STATIC);
}

// Two statics at sample 7 give one event from an audio output but two from a float output, whose
// value may have changed between the calls.
TEST(SetState, AudioOutputAnnouncesOneStaticPerTimeFloatOutputEveryCall) {
    struct Case {
        int32_t datatype;
        int32_t expected_events;
    };
    for (const Case c : {Case{DT_AUDIO, 1}, Case{DT_FLOAT, 2}}) {
        SCOPED_TRACE(c.datatype);
        WqAudioMaster master;
        BarePlugs a, b;
        a.master = b.master = &master;
        UPlug* out = a.Add(DR_OUT, c.datatype);
        UPlug* in = b.Add(DR_IN, c.datatype);
        ug_base::ConnectPlugs(out, in);
        out->SetState(7, ST_STATIC);
        out->SetState(7, ST_STATIC);
        EXPECT_EQ(b.events.GetCount(), c.expected_events);
        // A static is announced but leaves the output at ST_STOP, not at the state passed in.
        EXPECT_EQ(out->GetState(), ST_STOP);
        // A later time counts as new, so both kinds of output add exactly one event: 1 becomes 2,
        // and 2 becomes 3.
        out->SetState(8, ST_STATIC);
        EXPECT_EQ(b.events.GetCount(), c.expected_events + 1);
    }
}

TEST(SetState, ARepeatedRunningStateIsNotAnnouncedAgain) {
    WqAudioMaster master;
    BarePlugs a, b;
    a.master = b.master = &master;
    UPlug* out = a.Add(DR_OUT, DT_AUDIO);
    UPlug* in = b.Add(DR_IN, DT_AUDIO);
    ug_base::ConnectPlugs(out, in);
    out->SetState(1, ST_RUN);
    // The output is already running, so the second call changes nothing and the count stays at 1,
    // although the time differs.
    out->SetState(2, ST_RUN);
    EXPECT_EQ(b.events.GetCount(), 1);
    out->SetState(3, ST_STATIC);  // while running a static is always announced
    EXPECT_EQ(b.events.GetCount(), 2);
}

// The low four bits of a status byte name the channel: 0x93 passes a filter set to 3 and 0x94 does
// not. A filter of -1 lets every channel through, and system messages such as 0xF8 have no channel
// and pass whatever the filter.
TEST(MidiInput, ChannelFilter) {
    struct Case {
        int16_t channel;
        int32_t status;
        bool accepted;
    };
    const Case cases[] = {{3, 0x93, true},  {3, 0xF8, true}, {3, 0x94, false}, {3, 0x83, true},
                          {-1, 0x94, true}, {0, 0x90, true}, {0, 0x9F, false}, {15, 0xFF, true}};
    for (const Case& c : cases) {
        WqAudioMaster master;
        FloatSource src;
        Probe sink;
        Prepare(master, &src, 4);
        Prepare(master, &sink);
        sink.midi_in.channel = c.channel;
        ug_base::ConnectPlugs(src.GetPlug(2), sink.GetPlug(2));
        // The message is packed with the status in the lowest byte, then 60 and 100 in the two
        // bytes above it.
        src.GetPlug(2)->GetMidiOutput()->Send(5, c.status | (60 << 8) | (100 << 16));
        EXPECT_EQ(sink.events.GetCount(), c.accepted ? 1 : 0) << std::hex << c.status << " ch " << c.channel;
        if (c.accepted) {
            EXPECT_EQ(sink.events.GetHead()->type, UET_MIDI);
            // The event carries the receiving plug, which tells the module where the message came
            // in.
            EXPECT_EQ(sink.events.GetHead()->ptr, sink.GetPlug(2));
        }
    }
}

TEST(MidiRing, AFreshRingOverwritesItsFirstRecordAtThe401stPush) {
    midi_message_ring ring;
    ring.Init();
    ASSERT_EQ(ring.capacity, 400);
    // Pushes 0 to 399 fill the ring; number 400 wraps to slot 0 and leaves the write index at 1.
    // Push does not wait for a reader, so the oldest record is lost.
    for (int32_t i = 0; i < 401; ++i) {
        midi_message_rec rec;
        rec.time = i;
        rec.message = 0x90 + i;
        ring.Push(rec);
    }
    EXPECT_EQ(ring.write_index, 1);
    int32_t reader = 0;
    EXPECT_EQ(ring.PeekAt(reader).time, 400);  // the first record was overwritten
}

TEST(MidiRing, PeekAndPopFollowTheWriter) {
    midi_message_ring ring;
    ring.Init();
    int32_t reader = 0;
    // An empty ring gives back a zeroed record and leaves the reader's index where it was, so a
    // caller can tell by the message being 0.
    EXPECT_EQ(ring.PopAt(reader).message, 0);  // empty: an all-zero record
    EXPECT_EQ(reader, 0);
    ring.Push({3, 0, 0x90});
    ring.Push({4, 0, 0x80});
    // Peeking leaves the index alone, so the pop after it returns the same record. Popping moves
    // the caller's index and also brings the ring's read_index to 1.
    EXPECT_EQ(ring.PeekAt(reader).time, 3);
    EXPECT_EQ(ring.PopAt(reader).time, 3);
    EXPECT_EQ(reader, 1);
    EXPECT_EQ(ring.read_index, 1);
    EXPECT_EQ(ring.PopAt(reader).message, 0x80);
    EXPECT_EQ(ring.PopAt(reader).time, 0);
    EXPECT_EQ(reader, 2);
    // Reading wraps with the writer.
    for (int32_t i = 0; i < 399; ++i) ring.Push({i, 0, 1});
    for (int32_t i = 0; i < 399; ++i) ASSERT_EQ(ring.PopAt(reader).time, i);
    // The reader started this round at 2, and (2 + 399) modulo 400 is 1.
    EXPECT_EQ(reader, 1);
}

TEST(UPlug, RemovingAConnectionDropsItsPendingStateEvents) {
    WqAudioMaster master;
    BarePlugs a, b;
    a.master = b.master = &master;
    UPlug* out = a.Add(DR_OUT, DT_FLOAT);
    UPlug* out2 = a.Add(DR_OUT, DT_INT);
    UPlug* in = b.Add(DR_IN, DT_FLOAT);
    UPlug* in2 = b.Add(DR_IN, DT_INT);
    connector* c = ug_base::ConnectPlugs(out, in);
    ug_base::ConnectPlugs(out2, in2);
    out->SetState(3, ST_STATIC);
    out2->SetState(3, ST_STATIC);
    // This MIDI event is aimed at the same input whose wire is about to go, to show that only
    // state events are dropped with it.
    b.QueueMidiEvent(4, 0x90, in);
    ASSERT_EQ(b.events.GetCount(), 3);
    delete c;
    // Of the three events only the state change of the deleted wire is gone; the other input's
    // change and the MIDI event remain.
    EXPECT_EQ(b.events.GetCount(), 2);
    EXPECT_TRUE(out->connections.IsEmpty());
    EXPECT_TRUE(in->connections.IsEmpty());
}

TEST(UPlug, DisconnectAllMovesEveryWireOntoTheLinkedPlug) {
    WqAudioMaster master;
    BarePlugs relay, inner, r1, r2;
    for (ug_base* m : {static_cast<ug_base*>(&relay), static_cast<ug_base*>(&inner), static_cast<ug_base*>(&r1),
                       static_cast<ug_base*>(&r2)}) {
        m->master = &master;
    }
    UPlug* boundary = relay.Add(DR_OUT, DT_FLOAT);
    UPlug* source = inner.Add(DR_OUT, DT_FLOAT);
    UPlug* in1 = r1.Add(DR_IN, DT_FLOAT);
    UPlug* in2 = r2.Add(DR_IN, DT_FLOAT);
    ug_base::ConnectPlugs(boundary, in1);
    ug_base::ConnectPlugs(boundary, in2);
    // DisconnectAll moves wires only to a plug named here beforehand. Both receivers then read
    // from source directly, and boundary is left without a wire.
    boundary->linked = source;
    boundary->DisconnectAll();
    EXPECT_TRUE(boundary->connections.IsEmpty());
    EXPECT_EQ(source->connections.GetCount(), 2);
    EXPECT_EQ(in1->connections.GetHead()->from, source);
    EXPECT_EQ(in2->connections.GetHead()->from, source);
}

TEST(UPlug, IndexAndNameLookups) {
    WqAudioMaster master;
    Probe p;
    Prepare(master, &p);
    EXPECT_EQ(p.GetPlug(1)->GetIndex(), 1);
    EXPECT_EQ(p.FindPlugByName("B"), p.GetPlug(1));
    // The name lookup respects case, and an index outside the list gives null on either side.
    EXPECT_EQ(p.FindPlugByName("b"), nullptr);
    EXPECT_EQ(p.GetPlug(3), nullptr);
    EXPECT_EQ(p.GetPlug(-1), nullptr);
    UPlug loose(&p, DR_IN, DT_FLOAT);
    // Naming an owner in the constructor does not put a plug in that module's list; without
    // AppendPlug it has no index.
    EXPECT_EQ(loose.GetIndex(), -1);
}

}  // namespace
