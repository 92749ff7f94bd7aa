/*
 * Lays out a SoundFont 2 file in memory from lists of presets, instruments and samples. AddSample
 * fills one shared pool and returns the index for SampleBag; InstrumentBag links a preset zone to
 * an instrument in the same way. Build writes the owner records and lets Bags write their zones,
 * and both must count bags in the same order because the records refer to each other by index.
 * Indices are not checked, so a broken reference is written as given.
 */
#include "tests/modules/sample/support/sf2_writer.h"

namespace sf2_test {

using namespace riff_test;

namespace {

void Name(Bytes& b, const std::string& name) {
    for (size_t i = 0; i < 20; ++i) b.push_back(i < name.size() ? uint8_t(name[i]) : 0);
}

// Bags and generators of a list of owners, with the terminal bag.
template <class Owner>
void Bags(const std::vector<Owner>& owners, Bytes& bags, Bytes& gens, Bytes& mods) {
    // Each bag stores the index of its first generator, and the next bag's index ends it. Bags of
    // 2 and 1 generators give 0 and 2, and the terminal bag gives 3.
    int gen = 0;
    for (const Owner& o : owners)
        for (const Bag& bag : o.bags) {
            Le16(bags, uint32_t(gen));
            Le16(bags, 0);
            for (const Gen& g : bag.gens) {
                Le16(gens, g.number);
                Le16(gens, g.amount);
                ++gen;
            }
        }
    Le16(bags, uint32_t(gen));
    Le16(bags, 0);
    Le32(gens, 0);
    mods = Bytes(10, 0);
}

} // namespace

int Bank::AddSample(const std::vector<int16_t>& data, Sample header) {
    header.start = uint32_t(samples.size());
    header.end = header.start + uint32_t(data.size());
    // Callers give loop points relative to their own sample; they become pool positions here
    // without a range check.
    header.loopStart += header.start;
    header.loopEnd += header.start;
    samples.insert(samples.end(), data.begin(), data.end());
    // Zeros keep neighbouring samples apart: after a first sample of 10 points, the second starts
    // at 56.
    samples.insert(samples.end(), 46, 0);
    headers.push_back(header);
    return int(headers.size()) - 1;
}

Bytes Bank::Build() const {
    Bytes smpl;
    for (int16_t s : samples) Le16(smpl, uint16_t(s));

    Bytes phdr, pbag, pgen, pmod;
    int bag = 0;
    for (const Preset& p : presets) {
        Name(phdr, p.name);
        Le16(phdr, p.program);
        Le16(phdr, p.bank);
        Le16(phdr, uint32_t(bag));
        Le32(phdr, 0);
        Le32(phdr, 0);
        Le32(phdr, 0);
        bag += int(p.bags.size());
    }
    Name(phdr, "EOP");
    Le16(phdr, 0);
    Le16(phdr, 0);
    Le16(phdr, uint32_t(bag));
    Append(phdr, Bytes(12, 0));
    Bags(presets, pbag, pgen, pmod);

    Bytes inst, ibag, igen, imod;
    bag = 0;
    for (const Instrument& i : instruments) {
        Name(inst, i.name);
        Le16(inst, uint32_t(bag));
        bag += int(i.bags.size());
    }
    Name(inst, "EOI");
    Le16(inst, uint32_t(bag));
    Bags(instruments, ibag, igen, imod);

    Bytes shdr;
    for (const Sample& s : headers) {
        Name(shdr, s.name);
        for (uint32_t v : {s.start, s.end, s.loopStart, s.loopEnd, s.rate}) Le32(shdr, v);
        shdr.push_back(s.key);
        shdr.push_back(uint8_t(s.correction));
        Le16(shdr, s.link);
        Le16(shdr, s.type);
    }
    Name(shdr, "EOS");
    Append(shdr, Bytes(26, 0));

    return Riff("sfbk", Concat({
        List("INFO", Concat({Chunk("ifil", {2, 0, 1, 0}), Chunk("INAM", Text("test bank"))})),
        List("sdta", Chunk("smpl", smpl)),
        List("pdta", Concat({Chunk("phdr", phdr), Chunk("pbag", pbag), Chunk("pmod", pmod), Chunk("pgen", pgen),
                             Chunk("inst", inst), Chunk("ibag", ibag), Chunk("imod", imod), Chunk("igen", igen),
                             Chunk("shdr", shdr)})),
    }));
}

Bag InstrumentBag(int instrument, std::vector<Gen> before) {
    // The instrument generator has to close its zone, so it goes after the caller's generators.
    before.push_back({41, uint16_t(instrument)});
    return {before};
}

Bag SampleBag(int sample, std::vector<Gen> before) {
    // Likewise last in an instrument zone, where generators after the sample would be ignored.
    before.push_back({53, uint16_t(sample)});
    return {before};
}

} // namespace sf2_test
