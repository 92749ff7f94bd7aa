// Feeds arbitrary bytes to the SoundFont reader as a bank file, then plays
// every preset it offers: each key on channel 1 chooses its zone and a few
// hundred samples are read through the interpolator. Nothing may read out
// of bounds, hang or allocate what the file claims.
#include "engine/ug_base.h"
#include "modules/sample/soundfont_bank.h"
#include "modules/sample/ug_soundfont_user.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMemFile file(data, unsigned(size));
    auto loaded = soundfont_file::Load(file);
    if (!loaded) return 0;
    auto* bank = new SoundFontBank(loaded);
    {
        ug_soundfont_user user;
        user.AttachBank(bank);
        user.table = ug_base::GetSincInterpolationTable();
        for (int32_t p = 0; p < loaded->PresetCount() && p < 64; ++p) {
            uint16_t program = 0, b = 0, bag = 0;
            loaded->PresetAt(p, program, b, bag);
            (void)bank->GetPresetStatus(b, program);
            (void)bank->GetPresetName(b, program);
            (void)bank->IsBankEmpty(b);
            bank->SetBank(0, b);
            bank->SetProgram(0, program);
            for (int key = 0; key < 128; key += 11) {
                user.SelectZone(0, key, 100);
                if (!user.zone || user.main->IsRom()) continue;
                user.step = ug_soundfont_user::StepFromRatio(1.0 + key / 16.0);
                user.StartPosition();
                for (int i = 0; i < 300 && user.Advance(i < 200); ++i) {
                    (void)user.Main();
                    if (user.linked) (void)user.Linked();
                }
            }
        }
        user.AttachBank(nullptr);
    }
    SoundFontBank::DeleteReleased();
    return 0;
}
