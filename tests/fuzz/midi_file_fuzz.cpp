// Feeds arbitrary bytes to "MIDI Player" as the file it plays: the first
// byte's bits choose loop mode (1) and ignoring tempo events (2), the rest
// is the file, opened through the engine's data-file search. The file is
// played for a few seconds of engine time. A file either plays or is
// refused; anything else (a crash, an out-of-bounds access, a hang, a leak)
// is a finding.
#include "engine/wq_audio_master.h"
#include "modules/midi/ug_midi_player.h"
#include "platform/file.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// Serves the input as every data file.
class InputHost : public AudioMasterHost {
public:
    InputHost(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    std::unique_ptr<CFile> OpenDataFile(const CString&, const CString&, unsigned) override {
        return std::make_unique<CMemFile>(data_, static_cast<unsigned>(size_));
    }

private:
    const uint8_t* data_;
    size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 24)) return 0;
    InputHost host(data + 1, size - 1);
    auto master = std::make_unique<WqAudioMaster>(&host);
    master->UpdateBlockSize(512);
    master->SetSampleRate(44100.0f);
    auto player = std::make_unique<ug_midi_player>();
    player->master = master.get();
    player->CreateDescribedPlugs();
    player->AllocatePlugStorage();
    player->PrepareAudioPlugs();
    player->loop_mode = (data[0] & 1) != 0;
    player->ignore_tempo_changes = (data[0] & 2) != 0;
    master->AttachModule(player.get());
    master->SetRunning(true);
    for (int block = 0; block < 256 && !master->IsHaltRequested(); ++block) master->ProcessBlock(512);
    master->SetRunning(false);
    player->Close();
    master.reset();
    player.reset();
    return 0;
}
