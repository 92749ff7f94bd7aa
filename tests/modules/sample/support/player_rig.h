// A rig for the SoundFont player tests: a "Soundfont Player" in a container
// on a bare engine master, MIDI from a scripted source outside the voices,
// and per voice a probe that records "Left Out" and "Right Out" by sample
// time. The bank comes from a test-side document stand-in.
#pragma once

#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/ug_voice_modules.h"
#include "engine/voice.h"
#include "engine/wq_audio_master.h"
#include "modules/sample/ug_sample_player.h"
#include "tests/engine/support/test_graph.h"
#include "tests/modules/sample/support/sf2_writer.h"

#include <memory>
#include <vector>

namespace player_rig {

// Its plug order is part of the rig's wiring: 0 is MIDI, 1 the bank and 2 the patch, and SetChoice
// uses the same numbers.
class Source : public ug_base {
public:
    Source() { SetRoutine(&Source::DoNothing); }
    ug_base* Create() override { return new Source; }
    void DescribePlugs(InterfaceObjectArray& d) override {
        d.Add(InterfaceObject(&midi_out, PlugMemberType::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "",
                              nullptr));
        d.Add(InterfaceObject(&bank, PlugMemberType::Short, "Bank", DR_OUT, DT_ENUM, "0", "", 0, "", nullptr));
        d.Add(InterfaceObject(&patch, PlugMemberType::Short, "Patch", DR_OUT, DT_ENUM, "0", "", 0, "", nullptr));
    }
    midi_output midi_out;
    int16_t bank = 0, patch = 0;
};

// Stores its two inputs by absolute sample time and puts out silence. The buffers start as zeros,
// so a time that was never recorded reads as 0.
class Probe : public ug_base {
public:
    explicit Probe(size_t capacity = 20000) : capacity_(capacity) {
        SetRoutine(&Probe::Record);
        for (auto& r : recorded) r.assign(capacity_, 0.0f);
    }
    // The copy takes the same capacity, so the recordings of the voices can be read over one
    // common range.
    ug_base* Create() override { return new Probe(capacity_); }
    void DescribePlugs(InterfaceObjectArray& d) override {
        using M = PlugMemberType;
        d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Left", DR_IN, DT_AUDIO, "0", "", 0, "", &in[0]));
        d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Right", DR_IN, DT_AUDIO, "0", "", 0, "", &in[1]));
        d.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "", &out));
    }
    // The output is reported as running whatever state the input changed to, even when the input
    // has gone static.
    void OnPlugStateChange(int32_t time, connector*, state_type) override { GetPlug(2)->SetState(time, ST_RUN); }
    void Record(int start, int count) {
        for (int k = 0; k < count; ++k) {
            // clock is the time of the first sample of this call, while start is its place in the
            // block buffers, so only k is added here. Times past the capacity are dropped.
            const auto t = size_t(uint32_t(clock) + uint32_t(k));
            for (int i = 0; i < 2; ++i)
                if (t < capacity_ && in[i]) recorded[i][t] = in[i][start + k];
            out[start + k] = 0.0f;
        }
    }
    float* in[2] = {};
    float* out = nullptr;
    std::vector<float> recorded[2];

private:
    size_t capacity_;
};

// The document side: its bank, its selected channel and its choices.
class BankSource : public soundfont_bank_source {
public:
    SoundFontBank* CurrentBank() override { return bank; }
    int32_t SelectedChannel() override { return selected; }
    void ChannelChoice(int32_t channel, int32_t& b, int32_t& program) override {
        // The mask keeps the index within the 16 rows: channel 16 reads row 0.
        b = choices[channel & 15][0];
        program = choices[channel & 15][1];
    }
    SoundFontBank* bank = nullptr;
    int32_t selected = 0;
    int32_t choices[16][2] = {};
};

constexpr float kRate = 44100.0f;
// A full-scale 16-bit sample plays at about 0.25.
constexpr float kScale = 1.0f / 131072.0f;

class Rig : public TestGraph {
public:
    explicit Rig(const sf2_test::Bank& b, int16_t polyphony = 4, size_t capacity = 20000)
        : Rig(Load(b), polyphony, capacity) {}
    // A bank of a file already read; recording `capacity` samples per voice.
    Rig(std::shared_ptr<const soundfont_file> file, int16_t polyphony, size_t capacity, bool wire_choices = false)
        : TestGraph(64, kRate) {
        source_bank.bank = new SoundFontBank(std::move(file));
        // The rig holds its own reference until its destructor, so the bank outlives the players.
        source_bank.bank->AddRef();
        // The document side's default choice: bank 0, percussion on channel 10.
        for (int ch = 0; ch < 16; ++ch) source_bank.bank->SetBank(ch, ch == 9 ? 128 : 0);
        root->max_voices = polyphony;
        source = Add(new Source);
        player = Add(new ug_sample_player2);
        // The player and the probe get their settings before Build() and before the master starts
        // to run.
        player->bank_source = &source_bank;
        probe = Add(new Probe(capacity));
        // A sleeping probe would leave gaps of zeros that look like silence from the player.
        probe->flags |= UGF_NEVER_SLEEPS;
        combiner = Add(ug_voice_combiner::CreateObject());
        Wire(source, 0, player, 0);
        if (wire_choices) {
            Wire(source, 1, player, ug_sample_player2::PN_BANK);
            Wire(source, 2, player, ug_sample_player2::PN_PATCH);
        }
        Wire(player, ug_sample_player2::PN_LEFT_OUT, probe, 0);
        Wire(player, ug_sample_player2::PN_RIGHT_OUT, probe, 1);
        // Only the probe's zeros reach the combiner; the player's sound is read from the
        // recordings instead.
        Wire(probe, 2, combiner, 1);
        Build();
        master.Attach(root.get());
        master.SetRunning(true);
    }
    ~Rig() {
        // The graph goes first, while the bank its players use is still referenced. Only then is
        // the rig's reference dropped and the released banks deleted.
        root.reset();
        source_bank.bank->Release();
        SoundFontBank::DeleteReleased();
    }
    void Send(int32_t time, int32_t status, int32_t d1, int32_t d2) {
        // Packs a short MIDI message with the status in the low byte: note on 60 at velocity 100
        // is 0x643C90. The data bytes are not masked, so a value above 255 would spill into the
        // next one.
        source->midi_out.Send(time, status | d1 << 8 | d2 << 16);
    }
    // The source's "Bank" (plug 1) or "Patch" (plug 2) value changes at a time.
    void SetChoice(int32_t time, int plug, int16_t value) {
        (plug == 1 ? source->bank : source->patch) = value;
        // Only the notice is timed; the value itself has already changed. For a later change, run
        // the rig up to that time first.
        source->GetPlug(plug)->SetState(time, ST_STATIC);
    }
    // Sample `time` itself is rendered too: with the clock at exactly 64, RunTo(64) still
    // processes one more block.
    void RunTo(int32_t time) {
        while (master.clock <= time) master.ProcessBlock(64);
    }
    // Only held voices count, so a voice no longer held is passed over even if its current_note
    // matches. The lowest index wins, and -1 means none and must not be passed to Left or Right.
    int32_t VoiceOfNote(int32_t note) const {
        for (int32_t v = 0; v < root->GetVoiceCount(); ++v)
            if (root->GetVoice(v)->held && Find<ug_sample_player2>(v)->current_note == note) return v;
        return -1;
    }
    static std::shared_ptr<const soundfont_file> Load(const sf2_test::Bank& b) {
        const sf2_test::Bytes bytes = b.Build();
        CMemFile mem(bytes.data(), unsigned(bytes.size()));
        return soundfont_file::Load(mem);
    }
    // t must lie below the capacity given to the rig, since the index is not checked.
    float Left(int32_t voice, int32_t t) const { return Find<Probe>(voice)->recorded[0][size_t(t)]; }
    float Right(int32_t voice, int32_t t) const { return Find<Probe>(voice)->recorded[1][size_t(t)]; }
    // All voices summed (side 0 left, 1 right).
    float Mix(int32_t t, int side = 0) const {
        float s = 0.0f;
        // Voices that are no longer held are summed as well, so release tails are part of the mix.
        for (int32_t v = 0; v < root->GetVoiceCount(); ++v) s += Find<Probe>(v)->recorded[side][size_t(t)];
        return s;
    }

    BankSource source_bank;
    Source* source = nullptr;
    ug_sample_player2* player = nullptr;
    Probe* probe = nullptr;
    ug_base* combiner = nullptr;
};

} // namespace player_rig
