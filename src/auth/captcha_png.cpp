/*
 * Turns a true-colour gd image into the bytes of a PNG file: encodeCaptchaPng filters the rows
 * into one buffer, the Deflater packs that buffer, and putChunk frames the result behind the
 * signature. The compressor and both buffers belong to the thread, so concurrent calls share
 * nothing and later images reuse the memory of earlier ones.
 */
#include "auth/captcha_png.hpp"

#include <gd.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmo::auth {

namespace {

constexpr std::array<unsigned char, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr unsigned char kFilterSub = 1;
constexpr int kDeflateLevel = 1;

// Highest byte first, as PNG wants it: 240 becomes the bytes 0, 0, 0, 240.
void putU32(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

/// Appends one chunk: length, type, data, CRC of type and data.
void putChunk(std::string& out, const char (&type)[5], const unsigned char* data, size_t size) {
    putU32(out, static_cast<uint32_t>(size));
    const size_t typeAt = out.size();
    out.append(type, 4);
    if (size > 0) out.append(reinterpret_cast<const char*>(data), size);
    // Taken after both appends, because a growing string may move its buffer.
    const auto* crcStart = reinterpret_cast<const Bytef*>(out.data() + typeAt);
    putU32(out, static_cast<uint32_t>(crc32(0, crcStart, static_cast<uInt>(size + 4))));
}

/// One deflate stream per thread, reset for each image, so that no image allocates a compressor.
class Deflater {
  public:
    // 15 window bits with no offset select the zlib wrapper, which is the form IDAT data must
    // have.
    Deflater() { ready_ = deflateInit2(&stream_, kDeflateLevel, Z_DEFLATED, 15, 8, Z_RLE) == Z_OK; }
    ~Deflater() {
        if (ready_) deflateEnd(&stream_);
    }
    // The stream owns memory inside zlib, which a copy would free a second time.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    /// The zlib stream of `raw`, or false.
    bool compress(const std::vector<unsigned char>& raw, std::vector<unsigned char>& out) {
        if (!ready_ || deflateReset(&stream_) != Z_OK) return false;
        // This is the worst-case size, so one Z_FINISH call has room to complete the stream.
        out.resize(deflateBound(&stream_, static_cast<uLong>(raw.size())));
        stream_.next_in = const_cast<Bytef*>(raw.data());
        stream_.avail_in = static_cast<uInt>(raw.size());
        stream_.next_out = out.data();
        stream_.avail_out = static_cast<uInt>(out.size());
        if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) return false;
        out.resize(stream_.total_out);
        return true;
    }

  private:
    z_stream stream_{};
    bool ready_ = false;
};

}  // namespace

std::optional<std::string> encodeCaptchaPng(const gdImageStruct& image) {
    const int width = image.sx, height = image.sy;
    if (!image.trueColor || width <= 0 || height <= 0) return std::nullopt;
    thread_local Deflater deflater;
    thread_local std::vector<unsigned char> raw, packed;

    // One filter byte and three bytes per pixel: 721 bytes for a row of 240 pixels.
    const size_t stride = 1 + static_cast<size_t>(width) * 3;
    raw.resize(stride * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        unsigned char* row = raw.data() + stride * static_cast<size_t>(y);
        row[0] = kFilterSub;
        // Nothing lies left of the first pixel, so it is stored as it is.
        int prevR = 0, prevG = 0, prevB = 0;
        for (int x = 0; x < width; ++x) {
            const int pixel = image.tpixels[y][x];
            const int r = gdTrueColorGetRed(pixel), g = gdTrueColorGetGreen(pixel),
                      b = gdTrueColorGetBlue(pixel);
            unsigned char* out = row + 1 + static_cast<size_t>(x) * 3;
            // Differences wrap modulo 256, and a reader adds them back the same way: 10 after 250
            // gives -240, stored as 16.
            out[0] = static_cast<unsigned char>(r - prevR);
            out[1] = static_cast<unsigned char>(g - prevG);
            out[2] = static_cast<unsigned char>(b - prevB);
            prevR = r, prevG = g, prevB = b;
        }
    }
    if (!deflater.compress(raw, packed)) return std::nullopt;

    std::string png;
    // 25 is the IHDR chunk, 13 bytes of data and 12 of framing; the other two are the framing of
    // IDAT and the empty IEND.
    png.reserve(kSignature.size() + 25 + packed.size() + 12 + 12);
    png.append(reinterpret_cast<const char*>(kSignature.data()), kSignature.size());
    std::string header;
    putU32(header, static_cast<uint32_t>(width));
    putU32(header, static_cast<uint32_t>(height));
    // Bit depth 8, colour type 2 (RGB), deflate, adaptive filtering, no interlace.
    header += std::string{8, 2, 0, 0, 0};
    putChunk(png, "IHDR", reinterpret_cast<const unsigned char*>(header.data()), header.size());
    putChunk(png, "IDAT", packed.data(), packed.size());
    putChunk(png, "IEND", nullptr, 0);
    return png;
}

}  // namespace velmo::auth
