// Feeds arbitrary bytes to the archive reader: objects of the fixture
// classes, strings and counts. Any outcome but a clean archive, file or
// memory exception is a finding.
#include "platform/archive.h"
#include "platform/collections.h"
#include "platform/file.h"
#include "tests/support/archive_fixtures.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool registered = (RegisterArchiveFixtureClasses(), true);
    (void)registered;
    FixtureArena arena;  // frees every object the input made, whatever its graph
    CMemFile file(data, unsigned(size));
    CArchive ar(&file, CArchive::load);
    try {
        // The first byte chooses what the rest is read as.
        uint8_t mode = 0;
        ar >> mode;
        for (int i = 0; i < 64 && ar.BytesRemaining() > 0; ++i) {
            switch ((mode >> (i % 4 * 2)) & 3) {
                case 0:
                    ar.ReadObject(nullptr);
                    break;
                case 1: {
                    CString s;
                    ar >> s;
                    break;
                }
                case 2: {
                    CStringArray a;
                    a.Serialize(ar);
                    break;
                }
                case 3:
                    ar.ReadObject(RUNTIME_CLASS(CRoot));
                    break;
            }
        }
    } catch (const CException&) {
    }
    return 0;
}
