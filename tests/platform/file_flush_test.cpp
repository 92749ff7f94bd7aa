// A disk file's buffered bytes that the disk refuses are an error where
// they are written out (Flush), not a silent loss.
#include "platform/exceptions.h"
#include "platform/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

TEST(DiskFileTest, FlushOfBytesTheDiskRefusesThrowsAFileException) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    CFile full;
    ASSERT_TRUE(full.Open("/dev/full", CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
    // Small writes only fill the buffer; the failure shows when it goes out.
    full.Write("abc", 3);
    EXPECT_THROW(full.Flush(), CFileException);
    full.Close();

    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("wq_flush_test_" + std::to_string(std::random_device()()) + ".bin");
    CFile ok;
    ASSERT_TRUE(ok.Open(path.string().c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
    ok.Write("abc", 3);
    EXPECT_NO_THROW(ok.Flush());
    ok.Close();
    EXPECT_EQ(std::filesystem::file_size(path), 3u);
    std::filesystem::remove(path);
}

}  // namespace
