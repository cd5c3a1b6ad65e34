#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvalen::testing {

// Writes PNG files of any colour type, with extra chunks, for plates no image library would
// write: greyscale, a colour key, a header that lies about the size.
class PngWriter {
  public:
    PngWriter(int width, int height, int colour_type, int depth = 8)
        : width_(width), height_(height), colour_type_(colour_type), depth_(depth) {}

    // A chunk written before the image data (PLTE, tRNS, ...).
    void add_chunk(const std::string& type, const std::string& data) {
        chunks_.push_back(type);
        chunks_.push_back(data);
    }

    // Writes the header and `rows` (already in the file's sample layout, without filter bytes).
    void write(const std::filesystem::path& path, const std::vector<std::string>& rows) const {
        std::string raw;
        for (const std::string& row : rows) {
            raw += '\0';  // no filter
            raw += row;
        }
        uLongf size = compressBound(static_cast<uLong>(raw.size()));
        std::string packed(size, '\0');
        compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                 reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
        packed.resize(size);

        std::string header = be32(width_) + be32(height_);
        header += static_cast<char>(depth_);
        header += static_cast<char>(colour_type_);
        header += std::string(3, '\0');
        std::string file = "\x89PNG\r\n\x1a\n";
        file += chunk("IHDR", header);
        for (std::size_t i = 0; i < chunks_.size(); i += 2) {
            file += chunk(chunks_[i], chunks_[i + 1]);
        }
        file += chunk("IDAT", packed) + chunk("IEND", "");
        std::ofstream(path, std::ios::binary) << file;
    }

  private:
    static std::string be32(std::uint32_t value) {
        return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                static_cast<char>(value >> 8), static_cast<char>(value)};
    }
    static std::string chunk(const std::string& type, const std::string& data) {
        const std::string body = type + data;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
        return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc);
    }

    int width_, height_, colour_type_, depth_;
    std::vector<std::string> chunks_;
};

}  // namespace orvalen::testing
