// Writes a large plate quickly: an RGB PNG of bands that repeat across each row, so deflate
// packs it at its fastest level to about a hundredth of its pixels' bytes, while a decoder
// still has every pixel to make.
//   large_plate OUT.png WIDTHxHEIGHT
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string be32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

void write_chunk(std::FILE* file, const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    const std::string chunk = be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc);
    std::fwrite(chunk.data(), 1, chunk.size(), file);
}

}  // namespace

int main(int argc, char** argv) {
    int w = 0;
    int h = 0;
    if (argc != 3 || std::sscanf(argv[2], "%dx%d", &w, &h) != 2 || w < 2 || h < 2) {
        std::fprintf(stderr, "usage: large_plate OUT.png WIDTHxHEIGHT\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fwrite("\x89PNG\r\n\x1a\n", 1, 8, file);
    std::string header = be32(w) + be32(h);
    header += std::string{8, 2, 0, 0, 0};  // 8-bit RGB, not interlaced
    write_chunk(file, "IHDR", header);

    z_stream stream{};
    deflateInit(&stream, 1);
    std::vector<unsigned char> row(1 + static_cast<std::size_t>(w) * 3);
    std::vector<unsigned char> out(1 << 20);
    for (int y = 0; y <= h; ++y) {
        const bool last = y == h;
        if (!last) {
            row[0] = 0;  // no filter
            for (int x = 0; x < w; ++x) {
                // Bands 97 pixels wide, shifted and tinted every 64 rows.
                const int band = (x + y / 64 * 13) % 97;
                row[1 + 3 * x] = static_cast<unsigned char>(band * 2 + y / 64 % 50);
                row[2 + 3 * x] = static_cast<unsigned char>(200 - band);
                row[3 + 3 * x] = static_cast<unsigned char>((band * 5 + y / 64 * 7) % 256);
            }
            stream.next_in = row.data();
            stream.avail_in = static_cast<uInt>(row.size());
        }
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            const std::size_t made = out.size() - stream.avail_out;
            if (made > 0) {
                write_chunk(file, "IDAT", std::string(reinterpret_cast<char*>(out.data()), made));
            }
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    write_chunk(file, "IEND", "");
    return std::fclose(file) == 0 ? 0 : 1;
}
