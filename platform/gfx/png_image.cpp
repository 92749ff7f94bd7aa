// PNG decoding and encoding on libpng 1.6. libpng reports errors by a long
// jump back to the setjmp in Decode or Encode; those two functions hold no
// object with a destructor, and everything they allocate is reachable from
// the job record their caller owns, which frees it whatever happened.
#include "platform/gfx/png_image.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/exceptions.h"
#include "platform/file.h"

namespace {

// Chunk limits: no ancillary chunk above 8 MB, at most 128 of them cached.
constexpr png_alloc_size_t kChunkMallocMax = 8u << 20;
constexpr png_uint_32 kChunkCacheMax = 128;

// libpng requires that an error handler does not return, so this jumps back to the setjmp and
// drops the message; the caller learns only of the failure.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// A read cursor over the caller's bytes, which are not copied. pos never exceeds length, so the
// subtraction in ReadFromMemory cannot wrap.
struct MemorySource {
    const uint8_t* data;
    size_t length;
    size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
    MemorySource* src = static_cast<MemorySource*>(png_get_io_ptr(png));
    // Compares with what is left rather than adding to pos, which could overflow. With length 10
    // and pos 8, a request for 4 fails because only 2 remain.
    if (count > src->length - src->pos) png_error(png, "read past the end of the data");
    std::memcpy(out, src->data + src->pos, count);
    src->pos += count;
}

// Plain data only: it crosses the long jump.
struct DecodeJob {
    png_uint_32 width;
    png_uint_32 height;
    int colorType;
    size_t rowBytes;
    uint8_t* image;  // malloc: the decoded rows
    png_bytep* rows;  // malloc
};

// The transforms: 16-bit channels to 8, sub-byte pixels to bytes, palette,
// low-depth grey and transparency chunks expanded, blue first, alpha
// inverted into transparency; interlaced images are put together.
bool Decode(png_structp png, png_infop info, DecodeJob* job) {
    // Must come before the libpng calls below, because their errors, and the png_error calls here,
    // resume at this point. Results go through job, in the caller's frame, so the pointers stored
    // before a jump can still be freed.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
    png_set_chunk_malloc_max(png, kChunkMallocMax);
    png_set_chunk_cache_max(png, kChunkCacheMax);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Fuzzing reaches past the checksums only when they are not checked.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
    png_read_info(png, info);
    job->width = png_get_image_width(png, info);
    job->height = png_get_image_height(png, info);
    // The side limits alone would admit 16384 x 16384, or 2^28 pixels, 16 times the pixel limit.
    // The product is taken in 64 bits and checked before the image is allocated.
    if (uint64_t(job->width) * job->height > uint64_t(kPngMaxPixels)) png_error(png, "image too large");
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_expand(png);
    png_set_bgr(png);
    png_set_invert_alpha(png);
    png_set_interlace_handling(png);
    // Has to follow the transform settings and precede the queries below, which then describe the
    // converted rows: a palette image with transparency now reports RGB with alpha.
    png_read_update_info(png, info);
    job->colorType = png_get_color_type(png, info);
    job->rowBytes = png_get_rowbytes(png, info);
    const size_t channels = png_get_channels(png, info);
    // Convert indexes rows by channel count at one byte each, so a shorter row would be read past
    // its end. A width of 10 with 3 channels needs at least 30 bytes.
    if (png_get_bit_depth(png, info) != 8 || job->rowBytes < size_t(job->width) * channels)
        png_error(png, "unexpected row layout");
    job->image = static_cast<uint8_t*>(std::calloc(job->height, job->rowBytes));  // zeroed: no row is left unset
    job->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * job->height));
    if (!job->image || !job->rows) png_error(png, "out of memory");
    for (png_uint_32 y = 0; y < job->height; ++y) job->rows[y] = job->image + size_t(y) * job->rowBytes;
    // Runs all passes of an interlaced image over the same rows, which is why the whole image is
    // held in memory.
    png_read_image(png, job->rows);
    // Reads on to the end chunk, so data cut off after the last row still counts as a failure.
    png_read_end(png, info);
    return true;
}

// The decoded rows in the output format; null for a layout that has none.
uint8_t* Convert(const DecodeJob& job, bool levels) {
    const size_t w = job.width, h = job.height;
    // Sizes cannot overflow after the limits in Decode: at most 2^24 pixels, so 64 MB of words.
    const size_t bytes = levels ? w * h + 4 : w * h * 4;
    uint8_t* out = new (std::nothrow) uint8_t[bytes];
    if (!out) return nullptr;
    std::memset(out, 0, bytes);
    for (size_t y = 0; y < h; ++y) {
        const uint8_t* row = job.image + y * job.rowBytes;
        uint8_t* lv = out + y * w;
        uint32_t* px = reinterpret_cast<uint32_t*>(out) + y * w;
        for (size_t x = 0; x < w; ++x) {
            uint32_t word;
            uint8_t level;
            switch (job.colorType) {
                case PNG_COLOR_TYPE_GRAY:
                    level = row[x];
                    // The multiplication repeats the grey in three bytes: 0x80 becomes 0x808080.
                    // The top byte stays 0, meaning opaque.
                    word = uint32_t(level) * 0x010101u;
                    break;
                case PNG_COLOR_TYPE_GRAY_ALPHA:  // grey, transparency
                    level = row[x * 2];
                    word = (uint32_t(row[x * 2 + 1]) << 24) | uint32_t(level) * 0x010101u;
                    break;
                case PNG_COLOR_TYPE_RGB: {  // blue, green, red
                    const uint8_t* p = row + x * 3;
                    level = p[0];
                    word = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
                    break;
                }
                case PNG_COLOR_TYPE_RGB_ALPHA: {  // blue, green, red, transparency
                    const uint8_t* p = row + x * 4;
                    level = p[1];
                    // Bytes 0x10, 0x20, 0x30, 0x00 make 0x00302010. The last byte is already
                    // transparency, so it needs no inversion here.
                    word = (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
                    break;
                }
                default:
                    // The caller sees only null, so the buffer has to be freed here.
                    delete[] out;
                    return nullptr;
            }
            if (levels)
                lv[x] = level;
            else
                px[x] = word;
        }
    }
    return out;
}

// Owns all that a decode allocates. The three outputs are stored only after both Decode and
// Convert succeed, and the buffer then passes to the caller.
void DecodeFromMemory(const uint8_t* data, size_t length, int* width, int* height, void** pixels, bool levels) {
    if (!data || !width || !height || !pixels) return;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!png) return;
    png_infop info = png_create_info_struct(png);
    MemorySource source{data, length, 0};
    // Zeroed so that the frees below are harmless when Decode stopped before allocating.
    DecodeJob job{};
    if (info) {
        png_set_read_fn(png, &source, ReadFromMemory);
        if (Decode(png, info, &job)) {
            if (uint8_t* out = Convert(job, levels)) {
                *width = int(job.width);
                *height = int(job.height);
                *pixels = out;
            }
        }
    }
    // Reached on success and failure alike once png exists. The job's arrays are not libpng's, so
    // they are freed separately.
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::free(job.rows);
    std::free(job.image);
}

// Plain data only: it crosses the long jump.
struct EncodeJob {
    CFile* stream;
    png_uint_32 width;
    png_uint_32 height;
    const uint8_t* pixels;
    bool levels;
    png_bytep* rows;  // malloc
};

// Exceptions from the stream are caught here because they must not unwind through libpng's C
// frames; they are turned into a libpng error instead.
void WriteToStream(png_structp png, png_bytep data, size_t count) {
    EncodeJob* job = static_cast<EncodeJob*>(png_get_io_ptr(png));
    bool ok = true;
    try {
        while (count > 0) {
            // Pieces of at most 256 MB keep the conversion from size_t to unsigned from losing
            // bits.
            const unsigned n = count > 0x10000000u ? 0x10000000u : unsigned(count);
            job->stream->Write(data, n);
            data += n;
            count -= n;
        }
    } catch (...) {
        ok = false;
    }
    if (!ok) png_error(png, "write failed");  // outside the handler: the jump must not leave it
}

// Does nothing, but has to be given: with a null flush function libpng may fall back on its own,
// which takes the io pointer for a FILE.
void FlushStream(png_structp) {}

bool Encode(png_structp png, png_infop info, EncodeJob* job) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, job->width, job->height, 8, job->levels ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    job->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * job->height));
    if (!job->rows) png_error(png, "out of memory");
    // Rows are packed without padding: a width of 10 takes 10 bytes as levels or 40 as colour. The
    // caller's buffer must hold height times that.
    const size_t rowBytes = size_t(job->width) * (job->levels ? 1 : 4);
    for (png_uint_32 y = 0; y < job->height; ++y)
        job->rows[y] = const_cast<png_bytep>(job->pixels + size_t(y) * rowBytes);
    // png_write_png takes its pixels from these rows and its format from the header set above, so
    // both must be in place first.
    png_set_rows(png, info, job->rows);
    // Undoes what decoding did: blue-first words become red-first, and transparency 0 becomes
    // alpha 255. Levels are written unchanged.
    png_write_png(png, info, job->levels ? PNG_TRANSFORM_IDENTITY : PNG_TRANSFORM_BGR | PNG_TRANSFORM_INVERT_ALPHA,
                  nullptr);
    return true;
}

}  // namespace

void ReadPngFromMemory(const void* data, int length, int* width, int* height, void** pixels, bool levels) {
    // Checked before the cast, which would turn -1 into a huge size.
    if (length < 0) return;
    DecodeFromMemory(static_cast<const uint8_t*>(data), size_t(length), width, height, pixels, levels);
}

void ReadPngFromFile(const CString& path, int* width, int* height, void** pixels, bool levels) {
    // Declared outside the try block so that the bytes outlive the file, which is closed before
    // decoding starts.
    std::vector<uint8_t> bytes;
    try {
        CFile file;
        if (!file.Open(path, CFile::modeRead | CFile::typeBinary)) return;
        const uint64_t size = file.GetLength();
        // The decoder's length is an int, so a larger file is refused rather than cut.
        if (size > uint64_t(INT32_MAX)) return;
        bytes.resize(size_t(size));
        // A short read is refused. An empty file passes this test but fails in the decoder,
        // leaving the outputs untouched.
        if (file.Read(bytes.data(), unsigned(size)) != size) return;
    } catch (const CException&) {
        return;
    } catch (const std::bad_alloc&) {
        return;
    }
    ReadPngFromMemory(bytes.data(), int(bytes.size()), width, height, pixels, levels);
}

void WritePngToStream(CFile* stream, const int* width, const int* height, const void* pixels, bool levels) {
    if (!stream || !width || !height || !pixels) return;
    // Positive sides are needed before the conversion to unsigned, where a negative value would
    // become a huge one.
    if (*width <= 0 || *height <= 0 || *width > kPngMaxSide || *height > kPngMaxSide) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!png) return;
    png_infop info = png_create_info_struct(png);
    EncodeJob job{stream, png_uint_32(*width), png_uint_32(*height), static_cast<const uint8_t*>(pixels), levels,
                  nullptr};
    if (info) {
        png_set_write_fn(png, &job, WriteToStream, FlushStream);
        // The result is dropped, so the caller is not told of a failed encode.
        Encode(png, info, &job);
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    // Frees only the table of row pointers; the pixels remain the caller's.
    std::free(job.rows);
}

// The file is opened before the other arguments are checked, so refused dimensions leave an empty
// file.
void WritePngToFile(const CString& path, const int* width, const int* height, const void* pixels, bool levels) {
    try {
        CFile file;
        if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return;
        WritePngToStream(&file, width, height, pixels, levels);
        // Closed inside the try block so that a CException raised on closing is swallowed too.
        file.Close();
    } catch (const CException&) {
    }
}

// Uses the uint8_t array form to match the allocation in Convert, even for colour images; null is
// allowed.
void FreePngPixels(void* pixels) { delete[] static_cast<uint8_t*>(pixels); }
