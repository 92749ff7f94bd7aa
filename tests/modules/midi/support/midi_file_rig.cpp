/*
 * Builds Standard MIDI File bytes and runs the player or the recorder inside a small engine. A rig
 * sets block size and rate, creates and wires its modules, sorts them, prepares voices, attaches
 * the root and starts the clock, in that order. The source's level and text feed the player, whose
 * words end up in the sink with their times; for the recorder the source sends the MIDI instead.
 * File names pass through the host into the scratch folder, and message boxes come back through
 * its queue.
 */
#include "tests/modules/midi/support/midi_file_rig.h"

#include "engine/message_streams.h"
#include "engine/msg_targets.h"

#include <fstream>
#include <iterator>
#include <random>

namespace midi_file_rig {

// ------------------------------------------------------------ file bytes

void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

void PutBe32(Bytes& to, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) to.push_back(uint8_t(v >> s));
}

// Splits the value into 7-bit groups, lowest first, then writes them in reverse with the high bit
// set on all but the last. 200 gives groups 0x48 and 0x01, written as 81 48. The do-while makes 0
// come out as one 00 byte, and five groups hold all 32 bits.
void PutVarLen(Bytes& to, uint32_t v) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n > 0) {
        --n;
        to.push_back(uint8_t(groups[n] | (n > 0 ? 0x80 : 0)));
    }
}

Bytes Header(uint16_t format, uint16_t tracks, uint16_t division, uint32_t header_length) {
    Bytes b = {'M', 'T', 'h', 'd'};
    PutBe32(b, header_length);
    for (uint16_t v : {format, tracks, division}) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    }
    // Pads or cuts to the stated length: 8 adds two zero bytes after the division, while 4 drops
    // the division.
    b.resize(8 + header_length, 0);
    return b;
}

// Takes exactly four characters of the id, so a shorter string must not be passed. The size counts
// the body alone, and no pad byte follows an odd one.
Bytes Chunk(const char* id, const Bytes& body) {
    Bytes b(id, id + 4);
    PutBe32(b, uint32_t(body.size()));
    Append(b, body);
    return b;
}

Bytes TrackWithEnd(const Bytes& body) {
    Bytes b = body;
    Append(b, {0x00, 0xFF, 0x2F, 0x00});
    return Chunk("MTrk", b);
}

Bytes Tempo(uint32_t delta, uint32_t us) {
    Bytes b;
    PutVarLen(b, delta);
    // Keeps the low 24 bits, high byte first: 500000 becomes 07 A1 20.
    Append(b, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
    return b;
}

Bytes File(uint16_t format, uint16_t division, const std::vector<Bytes>& tracks) {
    Bytes b = Header(format, uint16_t(tracks.size()), division);
    for (const Bytes& t : tracks) Append(b, t);
    return b;
}

// -------------------------------------------------------- file services

Scratch::Scratch() {
    std::random_device random;
    folder = std::filesystem::temp_directory_path() /
             ("wq_midi_file_" + std::to_string(random()) + "_" + std::to_string(random()));
    std::filesystem::create_directories(folder);
}

Scratch::~Scratch() {
    // With an error code a failed removal does not throw, which would end the process from a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void Scratch::Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes Scratch::Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

CString FileHost::ExpandFilePath(const CString& name, const CString& file_type) {
    std::string n = name.str();
    // A dot anywhere counts as an extension, even one in a folder name. "song" with type "mid"
    // becomes song.mid in the scratch folder; a name starting with '/' keeps its place.
    if (n.find('.') == std::string::npos) n += "." + file_type.str();
    if (scratch == nullptr || (!n.empty() && n[0] == '/')) return CString(n);
    return CString(scratch->Path(n));
}

std::vector<MessageBox> FileHost::TakeMessageBoxes() {
    std::vector<MessageBox> boxes;
    queue.DiscardIfOverflowed();
    my_msg_que_input_stream stream(&queue);
    // Measured once, so the loop ends at what was queued when it began.
    const int64_t budget = queue.BytesAvailable();
    while (stream.Consumed() < budget) {
        stream.ReadInt();  // handle
        const uint32_t id = static_cast<uint32_t>(stream.ReadInt());
        if (id != kMsgMessageBox) {
            // The layout of other messages is not known here, so reading stops and message boxes
            // queued behind this one are not returned.
            queue.SkipToCommitted();
            break;
        }
        std::string text;
        stream.ReadString(text);
        const int32_t type = stream.ReadInt();
        boxes.push_back({text, type});
    }
    return boxes;
}

// ---------------------------------------------------------------- modules

void MidiSink::DescribePlugs(InterfaceObjectArray& plugs) {
    plugs.Add(InterfaceObject(&in, PlugMemberType::MidiInput, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "", nullptr));
}

// The order must match the PN_ enum, since the rigs wire plugs by those indices.
void Source::DescribePlugs(InterfaceObjectArray& plugs) {
    using M = PlugMemberType;
    plugs.Add(InterfaceObject(nullptr, M::SampleBlockPointer, "Level", DR_OUT, DT_AUDIO, "0", "", 0, "", &out));
    plugs.Add(InterfaceObject(&midi_out, M::MidiOutput, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "", nullptr));
    plugs.Add(InterfaceObject(&text, M::Text, "Text", DR_OUT, DT_TEXT, "", "", 0, "", nullptr));
}

int32_t Source::Open() {
    const int32_t result = ug_base::Open();
    // Filled after the base class has opened; a plug without a block is passed over.
    if (USampBlock* b = GetPlug(PN_LEVEL)->GetBlock()) b->Fill(level);
    return result;
}

namespace {

// Has to run before a module's plugs are used: the player rig fills the source's level block right
// after adding it, with no null check.
void Prepare(WqAudioMaster& master, ug_base* m) {
    m->master = &master;
    m->CreateDescribedPlugs();
    m->AllocatePlugStorage();
    m->PrepareAudioPlugs();
}

template <class T>
T* Add(WqAudioMaster& master, ug_container* root, T* m) {
    Prepare(master, m);
    root->AdoptModule(m);
    return m;
}

void Wire(ug_base* from, int out, ug_base* to, int in) { ug_base::ConnectPlugs(from->GetPlug(out), to->GetPlug(in)); }

}  // namespace

// ---------------------------------------------------------------- player

PlayerRig::PlayerRig(const Scratch& scratch, const PlayerSettings& s) : settings(s), host(&scratch) {
    master.UpdateBlockSize(s.host_block);
    master.SetSampleRate(s.rate);
    root = std::make_unique<ug_container>();
    Prepare(master, root.get());
    source = Add(master, root.get(), new Source);
    // Ten volts are level 1.0, so the default 12 V gives 1.2.
    source->level = s.tempo_volts * 0.1f;
    // In the block before anything opens, as a constant source's value is
    // in the engine.
    source->GetPlug(Source::PN_LEVEL)->GetBlock()->Fill(source->level);
    player = Add(master, root.get(), new ug_midi_player);
    source->text = CString(s.file);
    player->ignore_tempo_changes = s.ignore_tempo_changes;
    player->loop_mode = s.loop;
    sink = Add(master, root.get(), new MidiSink);
    Wire(source, Source::PN_LEVEL, player, ug_midi_player::PN_TEMPO);
    Wire(source, Source::PN_TEXT, player, ug_midi_player::PN_FILE_NAME);
    Wire(player, ug_midi_player::PN_MIDI_OUT, sink, 0);
    // All wires are in place before the modules are sorted and voices prepared, and the engine
    // starts last.
    root->DisconnectIo();
    root->SortModules();
    root->PrepareVoices();
    master.Attach(root.get());
    master.SetRunning(true);
}

PlayerRig::~PlayerRig() { root.reset(); }

void PlayerRig::RunTo(int32_t time) {
    // The comparison includes the time itself: from clock 0 with blocks of 64, RunTo(63) runs one
    // block and RunTo(64) two.
    while (master.clock <= time) {
        master.ProcessBlock(settings.host_block);
        if (master.IsHaltRequested()) {
            // Later calls keep the first halt time, though each may still run one block.
            if (halted_at < 0) halted_at = master.clock;
            return;
        }
    }
}

void PlayerRig::SetTempoVolts(float volts) {
    source->level = volts * 0.1f;
    // The level is set first, so it is already there when the change is signalled at the current
    // clock.
    source->GetPlug(Source::PN_LEVEL)->SetState(master.clock, ST_STATIC);
}

void PlayerRig::SetFileName(const std::string& name) {
    source->text = CString(name);
    source->GetPlug(Source::PN_TEXT)->SetState(master.clock, ST_STATIC);
}

std::vector<MidiSink::Word> PlayerRig::Only(int32_t status) const {
    std::vector<MidiSink::Word> out;
    for (const MidiSink::Word& w : sink->seen) {
        const int32_t s = w.message & 0xFF;
        // Below 0xF0 the channel is masked off the word but not off the argument: 0x90 finds
        // note-ons of every channel, while 0x93 finds nothing.
        if (status >= 0xF0 ? s == status : (s & 0xF0) == status) out.push_back(w);
    }
    return out;
}

// -------------------------------------------------------------- recorder

RecorderRig::RecorderRig(const Scratch& scratch, const std::string& file_name, float rate, int16_t channel,
                         int32_t block)
    : host(&scratch), host_block(block) {
    master.UpdateBlockSize(block);
    master.SetSampleRate(rate);
    root = std::make_unique<ug_container>();
    Prepare(master, root.get());
    source = Add(master, root.get(), new Source);
    recorder = Add(master, root.get(), new ug_midi_recorder);
    // File name and channel are set directly on the recorder, before the engine starts.
    recorder->file_name = CString(file_name);
    recorder->midi_in.channel = channel;
    Wire(source, Source::PN_MIDI, recorder, ug_midi_recorder::PN_MIDI_IN);
    root->DisconnectIo();
    root->SortModules();
    root->PrepareVoices();
    master.Attach(root.get());
    master.SetRunning(true);
}

RecorderRig::~RecorderRig() {
    // The file is written on closing, so this must come before the modules are freed.
    Stop();
    root.reset();
}

void RecorderRig::RunTo(int32_t time) {
    while (master.clock <= time) master.ProcessBlock(host_block);
}

void RecorderRig::Stop() {
    // The destructor calls this again after a test has, and the root must close once.
    if (stopped) return;
    stopped = true;
    master.SetRunning(false);
    root->Close();
}

}  // namespace midi_file_rig
