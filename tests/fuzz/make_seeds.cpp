// Writes the seed corpus of the archive fuzz target: the golden fixtures,
// each behind a mode byte that reads the rest as objects.
#include "tests/support/archive_bytes.h"
#include "tests/support/archive_fixtures.h"

#include <cstdio>
#include <string>

namespace {

void Write(const std::string& dir, const std::string& name, uint8_t mode, const Bytes& body) {
    std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fputc(mode, f);
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    // make_fuzz_seeds TARGET DIR: the seeds of one fuzz target.
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_fuzz_seeds TARGET DIR\n");
        return 2;
    }
    std::string target = argv[1], dir = argv[2];
    if (target != "archive") return 0;
    Write(dir, "worked_example", 0x00, WorkedExampleBytes());
    Write(dir, "worked_example_as_root", 0xFF, WorkedExampleBytes());
    Write(dir, "holder_cycle", 0x00, Bytes().classRecord(0, "CHolder").u16(3).classRecord(1, "CKid").u32(1).u16(2).u16(4));
    Write(dir, "versioned", 0x00, Bytes().classRecord(1, "CVersioned").i32(5).u16(0x8001).i32(6));
    Write(dir, "strings", 0x55, Bytes{0x03, 'a', 'b', 'c', 0xFF, 0xFE, 0xFF, 0x01, 'x', 0, 0xFF, 0x2C, 0x01}.fill(300, 'y'));
    Write(dir, "string_array", 0xAA, Bytes{0x02, 0x00, 0x01, 'a', 0x00});
    Write(dir, "big_tags", 0x00,
          Bytes().classRecord(0, "CHolder").u16(2).classRecord(1, "CKid").u32(0).u16(0x7FFF).u32(0x80000003).u32(1));
    return 0;
}
