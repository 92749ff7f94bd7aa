// SoundFont banks built by the test-side writer: preset and instrument
// zones expanded per channel, ranges narrowed, global zones inherited, the
// presets' statuses and names, the shared file and the deferred release,
// and damaged banks that load safely or not at all.
#include "modules/sample/soundfont_bank.h"
#include "tests/modules/sample/support/sf2_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

using namespace sf2_test;

// Returns null when the loader refuses the bytes. The memory file ends with this function and
// callers pass temporaries, so the result must not depend on either after the return.
std::shared_ptr<const soundfont_file> LoadBytes(const Bytes& bytes) {
    CMemFile mem(bytes.data(), unsigned(bytes.size()));
    return soundfont_file::Load(mem);
}

// Three mono samples of 100 frames and a ROM sample.
Bank ThreeSamples() {
    Bank b;
    // Samples are numbered in the order they are added: 0, 1 and 2 hold the constants 1000, 2000
    // and 3000, and the ROM sample below becomes number 3.
    for (int i = 0; i < 3; ++i) b.AddSample(std::vector<int16_t>(100, int16_t(1000 * (i + 1))), {"s"});
    Sample rom{"rom"};
    // In the SF2 format 0x8000 marks a sample that lives in ROM and 1 a mono sample, so this one
    // has no data that can be played from the file.
    rom.type = 0x8001;
    b.AddSample(std::vector<int16_t>(10, 5), rom);
    return b;
}

TEST(SoundFontBank, PresetRangesNarrowTheZonesTheirInstrumentAdds) {
    Bank b = ThreeSamples();
    b.instruments = {{"wide", {SampleBag(0)}}};
    // Preset fields run name, program, bank. Generator 43 is the key range and 44 the velocity
    // range. The instrument zone sets neither and so covers 0 to 127, which leaves the preset's
    // limits as the result.
    b.presets = {{"narrow", 5, 0, {InstrumentBag(0, {{43, Range(60, 72)}, {44, Range(10, 100)}})}}};
    auto file = LoadBytes(b.Build());
    ASSERT_TRUE(file);
    SoundFontBank bank(file);
    bank.SetBank(3, 0);
    bank.SetProgram(3, 5);
    ASSERT_EQ(bank.Zones().size(), 1u);
    // This reference points into the bank's zone list, so it must not be used after a further bank
    // or program choice that rebuilds the list.
    const Jzone& z = bank.Zones()[0];
    EXPECT_EQ(z.Channel(), 3);
    EXPECT_EQ(z.Low(SFG_KEY_RANGE), 60);
    EXPECT_EQ(z.High(SFG_KEY_RANGE), 72);
    EXPECT_EQ(z.Low(SFG_VEL_RANGE), 10);
    EXPECT_EQ(z.High(SFG_VEL_RANGE), 100);
    struct Probe {
        int channel, key, velocity;
        bool found;
    };
    // Both ends of a range belong to it: keys 60 and 72 hit while 59 and 73 miss, and velocities 9
    // and 101 fall just outside 10 to 100. The last probe would fit by key and velocity but asks
    // for a channel that has no program.
    for (const Probe& p : {Probe{3, 60, 64, true}, Probe{3, 72, 100, true}, Probe{3, 59, 64, false},
                           Probe{3, 73, 64, false}, Probe{3, 66, 9, false}, Probe{3, 66, 101, false},
                           Probe{2, 66, 64, false}})
        EXPECT_EQ(bank.FindZone(p.channel, p.key, p.velocity) != nullptr, p.found)
            << p.channel << " " << p.key << " " << p.velocity;
}

TEST(SoundFontBank, GlobalInstrumentZoneGivesItsGeneratorsToTheZonesAfterIt) {
    Bank b = ThreeSamples();
    // The first bag names no sample, which makes it the global zone. Generators 51 and 52 are
    // coarse and fine tune. A zone's own value replaces the inherited one and is not added to it:
    // the upper zone ends at -3, not at 12 - 3 = 9, and still inherits -7.
    b.instruments = {{"global",
                      {Bag{{{51, 12}, {52, Signed(-7)}}},
                       SampleBag(0, {{43, Range(0, 59)}}),
                       SampleBag(1, {{43, Range(60, 127)}, {51, Signed(-3)}})}}};
    b.presets = {{"p", 0, 0, {InstrumentBag(0)}}};
    SoundFontBank bank(LoadBytes(b.Build()));
    bank.SetBank(1, 0);
    ASSERT_EQ(bank.Zones().size(), 0u);  // a bank without a program builds nothing
    bank.SetProgram(1, 0);
    ASSERT_EQ(bank.Zones().size(), 2u);
    const Jzone* low = bank.FindZone(1, 40, 64);
    const Jzone* high = bank.FindZone(1, 80, 64);
    ASSERT_TRUE(low && high);
    EXPECT_EQ(low->Get(SFG_SAMPLE_ID), 0);
    EXPECT_EQ(low->Get(SFG_COARSE_TUNE), 12);
    EXPECT_EQ(low->Get(SFG_FINE_TUNE), -7);
    EXPECT_EQ(high->Get(SFG_COARSE_TUNE), -3);
    EXPECT_EQ(high->Get(SFG_FINE_TUNE), -7);
    // Defaults the players read.
    EXPECT_EQ(low->Get(SFG_VOL_ATTACK), -12000);
    // The SF2 default of -1 means that no root key override is set.
    EXPECT_EQ(low->Get(SFG_ROOT_KEY), -1);
    EXPECT_EQ(low->Get(56), 100);
    EXPECT_EQ(low->Get(8), 13500);
    // In SF2 60 is the end marker and not a setting; asking for it has to give the same value as
    // generator 0.
    EXPECT_EQ(low->Get(60), low->Get(0));
}

TEST(SoundFontBank, ChannelChoicesRebuildOnlyOnChangeAndTheLaterZoneWins) {
    Bank b = ThreeSamples();
    // The two zones overlap on keys 60 to 80. Key 70 lies in both and must give sample 1 from the
    // later zone, while key 50 lies in the first alone and gives sample 0.
    b.instruments = {{"two", {SampleBag(0, {{43, Range(0, 80)}}), SampleBag(1, {{43, Range(60, 127)}})}},
                     {"one", {SampleBag(2)}}};
    b.presets = {{"overlap", 1, 0, {InstrumentBag(0)}}, {"drums", 0, 128, {InstrumentBag(1)}}};
    SoundFontBank bank(LoadBytes(b.Build()));
    // Taken before any channel has a program, to compare with the capacity after the rebuilds at
    // the end of the test.
    const size_t reserved = bank.ZoneCapacity();
    EXPECT_GE(reserved, 2u * SoundFontBank::kChannels);

    bank.SetBank(0, 0);
    bank.SetProgram(0, 1);
    bank.SetBank(1, 0);
    bank.SetProgram(1, 1);
    EXPECT_EQ(bank.FindZone(0, 70, 64)->Get(SFG_SAMPLE_ID), 1);
    EXPECT_EQ(bank.FindZone(0, 50, 64)->Get(SFG_SAMPLE_ID), 0);
    // The same program again leaves channel 0's zones where they were (a
    // rebuild would move them after channel 1's).
    bank.SetProgram(0, 1);
    EXPECT_EQ(bank.Zones().front().Channel(), 0);

    bank.SetBank(9, 128);
    bank.SetProgram(9, 0);
    EXPECT_EQ(bank.FindZone(9, 36, 127)->Get(SFG_SAMPLE_ID), 2);
    // Program 128 or more finds no preset.
    for (int program : {128, 129, 255}) {
        // A program without a preset must also remove the drum zone that channel 9 had before, or
        // the old sound would go on answering.
        bank.SetProgram(9, program);
        EXPECT_EQ(bank.FindZone(9, 36, 127), nullptr) << program;
    }
    // Every channel on every preset stays within the reserve.
    for (int ch = 0; ch < 16; ++ch) {
        bank.SetBank(ch, 0);
        bank.SetProgram(ch, 1);
    }
    // Sixteen channels with the two zones of "overlap" make 32. Channel 9 has left bank 128 by
    // now, so no drum zone is left over. The unchanged capacity shows that the list did not have
    // to grow.
    EXPECT_EQ(bank.Zones().size(), 32u);
    EXPECT_EQ(bank.ZoneCapacity(), reserved);
}

TEST(SoundFontBank, PresetStatusesNamesAndEmptyBanks) {
    Bank b = ThreeSamples();
    // Sample 3 is the ROM sample. "mixed" pairs it with a playable one, and "bare" has no zones.
    b.instruments = {{"rom", {SampleBag(3)}}, {"mixed", {SampleBag(3), SampleBag(0)}}, {"bare", {}}};
    b.presets = {{"Rom Only", 0, 0, {InstrumentBag(0)}},
                 {"Playable", 1, 0, {InstrumentBag(1)}},
                 {"Empty", 2, 0, {InstrumentBag(2)}},
                 {"Rom Bank", 0, 5, {InstrumentBag(0)}},
                 {"A Name Of Twenty Chars", 3, 0, {InstrumentBag(1)}}};
    SoundFontBank bank(LoadBytes(b.Build()));
    // Status 0 is playable, 2 means that just ROM samples were found, and 1 stands for nothing to
    // play, whether the preset is empty, its program is missing or its bank is. One playable zone
    // is enough for 0, as "mixed" shows.
    EXPECT_EQ(bank.GetPresetStatus(0, 0), 2);
    EXPECT_EQ(bank.GetPresetStatus(0, 1), 0);
    EXPECT_EQ(bank.GetPresetStatus(0, 2), 1);
    EXPECT_EQ(bank.GetPresetStatus(0, 9), 1);
    EXPECT_EQ(bank.GetPresetStatus(7, 0), 1);
    EXPECT_STREQ(bank.GetPresetName(0, 1), "Playable");
    // An SF2 name field holds 20 characters, so this name of 22 loses its last two.
    EXPECT_STREQ(bank.GetPresetName(0, 3), "A Name Of Twenty Cha");
    // A missing preset gives an empty string and not null, so callers can show the result
    // directly.
    EXPECT_STREQ(bank.GetPresetName(0, 9), "");
    EXPECT_FALSE(bank.IsBankEmpty(0));
    // Bank 5 does have a preset, but it plays nothing except ROM and so the bank counts as empty,
    // just like bank 6, which has none.
    EXPECT_TRUE(bank.IsBankEmpty(5));
    EXPECT_TRUE(bank.IsBankEmpty(6));

    Bank none;
    // Bank 0 is reported as not empty even when the file holds no presets.
    EXPECT_FALSE(SoundFontBank(LoadBytes(none.Build())).IsBankEmpty(0));
}

TEST(SoundFontBank, OneFileIsSharedAndTheLastReleaseWaitsForTheInterfaceThread) {
    Bank b = ThreeSamples();
    const Bytes bytes = b.Build();
    CMemFile m1(bytes.data(), unsigned(bytes.size())), m2(bytes.data(), unsigned(bytes.size()));
    auto first = soundfont_file::LoadShared("shared.sf2", m1);
    auto second = soundfont_file::LoadShared("shared.sf2", m2);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    // Dropped so that the use counts below are easy to read: one for first and one for the bank.
    second.reset();

    // On the heap, because DeleteReleased frees the bank once its last reference is gone.
    auto* bank = new SoundFontBank(first);
    bank->AddRef();
    bank->AddRef();
    bank->Release();
    bank->Release();  // the last: queued, not freed
    // The count is still 2, for first and the queued bank, which keeps its file until
    // DeleteReleased runs.
    EXPECT_EQ(first.use_count(), 2);
    SoundFontBank::DeleteReleased();
    EXPECT_EQ(first.use_count(), 1);
}

TEST(SoundFontBank, NotASoundFontIsRefused) {
    using namespace riff_test;
    // Well-formed RIFF, but with the form type of a wave file instead of "sfbk".
    EXPECT_FALSE(LoadBytes(Riff("WAVE", Chunk("fmt ", Bytes(16, 0)))));
    EXPECT_FALSE(LoadBytes(Text("not a riff file at all")));
    // A chunk past the end of its list.
    EXPECT_FALSE(LoadBytes(Riff("sfbk", List("sdta", Chunk("smpl", Bytes(8, 0), 4000)))));
    // Missing chunks load and give nothing.
    auto empty = LoadBytes(Riff("sfbk", List("INFO", Chunk("ifil", {2, 0, 1, 0}))));
    ASSERT_TRUE(empty);
    SoundFontBank bank(empty);
    bank.SetBank(0, 0);
    bank.SetProgram(0, 0);
    EXPECT_TRUE(bank.Zones().empty());
    EXPECT_EQ(bank.GetPresetStatus(0, 0), 1);
}

TEST(SoundFontBank, IndexesOutOfRangeAreMissingEntries) {
    Bank b = ThreeSamples();
    b.instruments = {{"bad sample", {SampleBag(999)}}, {"good", {SampleBag(0)}}};
    b.presets = {{"bad instrument", 0, 0, {InstrumentBag(77)}},
                 {"bad sample", 1, 0, {InstrumentBag(0)}},
                 {"good", 2, 0, {InstrumentBag(1)}}};
    Bytes bytes = b.Build();
    SoundFontBank bank(LoadBytes(bytes));
    for (int program : {0, 1, 2}) {
        bank.SetBank(0, 0);
        bank.SetProgram(0, program);
        // The good preset shares the file with two broken ones and must still report 0, so a bad
        // index spoils just its own preset.
        EXPECT_EQ(bank.GetPresetStatus(0, program), program == 2 ? 0 : 1) << program;
    }
    // The zone of a sample index out of range is listed; the players find
    // no header for it.
    bank.SetProgram(0, 1);
    ASSERT_NE(bank.FindZone(0, 60, 64), nullptr);
    EXPECT_EQ(bank.GetSampleHeader(bank.FindZone(0, 60, 64)->Get(SFG_SAMPLE_ID)), nullptr);
}

TEST(SoundFontBank, CutAndFlippedBanksNeverReadOutOfBounds) {
    Bank b = ThreeSamples();
    b.instruments = {{"i", {Bag{{{51, 2}}}, SampleBag(0, {{43, Range(0, 60)}}), SampleBag(1)}}, {"j", {SampleBag(2)}}};
    b.presets = {{"a", 0, 0, {InstrumentBag(0, {{43, Range(10, 90)}})}}, {"b", 1, 128, {InstrumentBag(1), InstrumentBag(0)}}};
    const Bytes good = b.Build();
    // Makes the calls that follow indexes stored in the file. A refused file is a valid outcome,
    // and the results are dropped: a failure here is a crash or a memory checker's report, not a
    // failed expectation.
    auto exercise = [](const Bytes& bytes) {
        auto file = LoadBytes(bytes);
        if (!file) return;
        SoundFontBank bank(file);
        // Channel 9 goes to bank 128 because preset "b" lies there, and channel 0 covers "a" in
        // bank 0. Programs 0 to 2 include missing ones on both.
        for (int ch : {0, 9}) {
            bank.SetBank(ch, ch == 9 ? 128 : 0);
            for (int p = 0; p < 3; ++p) {
                bank.SetProgram(ch, p);
                for (int key = 0; key < 128; key += 7)
                    if (const Jzone* z = bank.FindZone(ch, key, 100)) (void)bank.GetSampleHeader(z->Get(SFG_SAMPLE_ID));
                (void)bank.GetPresetStatus(ch == 9 ? 128 : 0, p);
                (void)bank.GetPresetName(ch == 9 ? 128 : 0, p);
            }
        }
        (void)bank.IsBankEmpty(0);
    };
    // Starts with an empty file and cuts at every third byte, so the end falls inside headers and
    // records as well as between them.
    for (size_t cut = 0; cut < good.size(); cut += 3) exercise(Bytes(good.begin(), good.begin() + long(cut)));
    // Bit flips across the record chunks (the sample data lies before them).
    const size_t records = good.size() - 600;
    for (size_t at = records; at < good.size(); ++at)
        for (uint8_t mask : {0x01, 0x80, 0xFF}) {
            // A fresh copy for each flip keeps the damage to one byte. The masks change the lowest
            // bit, the highest bit or the whole byte: 0x3C becomes 0x3D, 0xBC or 0xC3.
            Bytes bad = good;
            bad[at] ^= mask;
            exercise(bad);
        }
}

} // namespace

namespace {

TEST(SoundFontBank, LoadsByNameFromDiskOrEmbeddedFilesSharingOneCopy) {
    Bank b = ThreeSamples();
    b.instruments = {{"i", {SampleBag(0)}}};
    b.presets = {{"p", 0, 0, {InstrumentBag(0)}}};
    const Bytes bytes = b.Build();
    Bank other = ThreeSamples();
    const Bytes otherBytes = other.Build();
    const auto path = std::filesystem::path(testing::TempDir()) / "load_by_name.sf2";
    {
        std::FILE* f = std::fopen(path.string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // A null result tells the loader that the name cannot be opened; the ".missing" case below
    // relies on it.
    const soundfont_file_opener disk = [&](const CString& name) -> std::unique_ptr<CFile> {
        auto f = std::make_unique<CFile>();
        if (!f->Open(name, CFile::modeRead | CFile::typeBinary)) return nullptr;
        return f;
    };
    // The opener keeps a reference to the data, so the bytes passed in must outlive it.
    const auto embedded = [](const Bytes& data) {
        return soundfont_file_opener([&data](const CString&) -> std::unique_ptr<CFile> {
            return std::make_unique<CMemFile>(data.data(), unsigned(data.size()));
        });
    };
    std::unique_ptr<SoundFontBank> a(LoadSoundFontBank(path.string().c_str(), disk));
    std::unique_ptr<SoundFontBank> a2(LoadSoundFontBank(path.string().c_str(), disk));
    std::unique_ptr<SoundFontBank> m(LoadSoundFontBank("C:\\Banks\\x.sf2", embedded(bytes)));
    // Same bytes under a name with another directory and letter case: this must share the file of
    // m. m3 repeats the name with other bytes and must not be given the shared copy.
    std::unique_ptr<SoundFontBank> m2(LoadSoundFontBank("x.SF2", embedded(bytes)));
    std::unique_ptr<SoundFontBank> m3(LoadSoundFontBank("x.sf2", embedded(otherBytes)));
    ASSERT_TRUE(a && a2 && m && m2 && m3);
    EXPECT_EQ(&a->File(), &a2->File());
    EXPECT_EQ(&m->File(), &m2->File());
    EXPECT_NE(&m->File(), &m3->File());
    EXPECT_EQ(a->File().smpl.data, m->File().smpl.data);
    // Banks of one file keep their own channel choices.
    a->SetBank(0, 0);
    a->SetProgram(0, 0);
    // -1 means no program chosen yet. The choice made through a must not reach a2, although both
    // use one file.
    EXPECT_EQ(a2->GetProgram(0), -1);

    const Bytes notABank = riff_test::Riff("WAVE", riff_test::Chunk("fmt ", Bytes(16, 0)));
    EXPECT_EQ(LoadSoundFontBank("w.sf2", embedded(notABank)), nullptr);
    EXPECT_EQ(LoadSoundFontBank((path.string() + ".missing").c_str(), disk), nullptr);
    std::filesystem::remove(path);
}

} // namespace
