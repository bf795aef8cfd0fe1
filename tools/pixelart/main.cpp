// praxium-pixelart: turns a pixel-art source into a bitmap or an icon file.
//
//   praxium-pixelart bmp <source> <output.bmp>   the images side by side, 24-bit
//   praxium-pixelart bmp4 <source> <output.bmp>  the same in 16 colours (at most 16 in the source)
//   praxium-pixelart ico <source> <output.ico>   one icon entry per image, 32-bit with mask
//   praxium-pixelart cur <source> <output.cur>   the same as a cursor file with its hot spots
//
// Source: "colour <char> <RRGGBB>" (or "none" for a transparent icon pixel) defines a pixel
// character; "image <width> <height>" is followed by height rows of width pixel characters;
// "scale <n> <width> <height>" repeats the previous image n times larger as a further image;
// "hotspot <x> <y>" sets the hot spot of the images that follow (a cursor's; 0 0 by default).
// Lines starting with "#" outside an image are comments.
#include "tools/common/writefile.h"
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Reads a text description of pixel images and encodes them as a BMP strip, an icon or a cursor.
// Parse resolves pixel characters to colours and returns the images in source order; one of the
// Make functions then builds the complete file in a byte vector, using the Put helpers for
// little-endian fields. Errors travel as exceptions to main, which prints them with the source
// name. Output is written only after everything has been encoded, so a faulty source leaves an
// existing output file alone.
struct Pixel
{
    uint8_t r = 0, g = 0, b = 0;
    bool transparent = false;
};

struct Image
{
    int width = 0, height = 0;
    int hotX = 0, hotY = 0;
    std::vector<Pixel> pixels;  // top row first
    // There is no range check; callers loop within width and height. It relies on pixels holding
    // exactly width * height entries, which Parse ensures.
    const Pixel& At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// Does not return, so the checks in Parse can go on without an else branch.
[[noreturn]] void Fail(int line, const std::string& message)
{
    throw std::runtime_error("line " + std::to_string(line) + ": " + message);
}

// Pixel characters are looked up while the rows are read. A colour must therefore be defined
// before the image that uses it, and defining it again changes later images only.
std::vector<Image> Parse(const std::string& text)
{
    std::map<char, Pixel> palette;
    std::vector<Image> images;
    int hotX = 0, hotY = 0;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // The source is opened in binary mode, so a CRLF line end leaves a carriage return that
        // would count as a pixel.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key.empty()) continue;
        if (key == "colour") {
            std::string ch, value;
            // Extraction skips white space, so a space cannot be defined as a pixel character.
            words >> ch >> value;
            if (ch.size() != 1 || ch[0] == '#') Fail(lineNo, "a pixel character is one character other than #");
            Pixel p;
            if (value == "none") {
                p.transparent = true;
            } else {
                // Checked before the conversion because std::stoul alone would accept a sign or an
                // 0x prefix and stop quietly at the first wrong character.
                if (value.size() != 6 || value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                    Fail(lineNo, "colours are RRGGBB");
                unsigned long v = std::stoul(value, nullptr, 16);
                // The casts keep the low byte: FF8000 gives 255, 128 and 0.
                p.r = static_cast<uint8_t>(v >> 16);
                p.g = static_cast<uint8_t>(v >> 8);
                p.b = static_cast<uint8_t>(v);
            }
            palette[ch[0]] = p;
        } else if (key == "hotspot") {
            // Starting from -1 makes a missing number fail the range check instead of keeping the
            // earlier hot spot.
            hotX = hotY = -1;
            words >> hotX >> hotY;
            if (hotX < 0 || hotY < 0 || hotX > 255 || hotY > 255) Fail(lineNo, "a hot spot is two numbers 0 to 255");
        } else if (key == "image") {
            Image img;
            words >> img.width >> img.height;
            if (img.width <= 0 || img.height <= 0 || img.width > 256 || img.height > 256) Fail(lineNo, "image size 1 to 256");
            // The hot spot counts from 0, so in an image 32 wide the largest x is 31. It stays in
            // force for later images and is checked against each one anew.
            if (hotX >= img.width || hotY >= img.height) Fail(lineNo, "the hot spot lies outside the image");
            img.hotX = hotX;
            img.hotY = hotY;
            for (int y = 0; y < img.height; ++y) {
                // Rows come from the same stream as the keywords, so the outer loop resumes after
                // the last row. Blank lines and lines starting with # are not skipped here; they
                // count as rows.
                if (!std::getline(in, line)) Fail(lineNo, "the image ends early");
                ++lineNo;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                // The length is counted in bytes, so a character that takes several bytes in the
                // source does not work as one pixel.
                if (static_cast<int>(line.size()) != img.width) Fail(lineNo, "a row has " + std::to_string(img.width) + " pixels");
                for (char c : line) {
                    auto it = palette.find(c);
                    if (it == palette.end()) Fail(lineNo, std::string("no colour for '") + c + "'");
                    img.pixels.push_back(it->second);
                }
            }
            images.push_back(std::move(img));
        } else if (key == "scale") {
            int n = 0;
            words >> n;
            if (images.empty() || n < 2 || n > 8) Fail(lineNo, "scale 2 to 8 of an image before it");
            // The image before may itself be a scaled one: scale 2 followed by scale 3 gives six
            // times the drawn size.
            const Image src = images.back();
            Image img;
            img.width = src.width * n;
            img.height = src.height * n;
            img.hotX = src.hotX * n;
            // The hot spot moves to the top left pixel of its enlarged block: 3 at scale 2 becomes
            // 6.
            img.hotY = src.hotY * n;
            // Integer division repeats each source pixel n times both ways: at n = 2, columns 0
            // and 1 both read source column 0.
            for (int y = 0; y < img.height; ++y)
                for (int x = 0; x < img.width; ++x) img.pixels.push_back(src.At(x / n, y / n));
            images.push_back(std::move(img));
        } else {
            Fail(lineNo, "unknown key '" + key + "'");
        }
    }
    // MakeBmp and MakeBmp4 read images[0] without checking, so an empty list must not leave this
    // function.
    if (images.empty()) throw std::runtime_error("no image");
    return images;
}

void Put16(std::vector<uint8_t>& o, unsigned v)
{
    o.push_back(static_cast<uint8_t>(v));
    o.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v)
{
    Put16(o, v & 0xFFFF);
    Put16(o, v >> 16);
}

// Writes the 40-byte info header shared by all output formats. The height is positive, which means
// that rows follow from the bottom up.
void PutInfoHeader(std::vector<uint8_t>& o, int width, int height, int bits, uint32_t imageSize)
{
    Put32(o, 40);
    Put32(o, static_cast<uint32_t>(width));
    Put32(o, static_cast<uint32_t>(height));
    Put16(o, 1);
    Put16(o, static_cast<unsigned>(bits));
    Put32(o, 0);  // no compression
    Put32(o, imageSize);
    Put32(o, 2835);  // 72 dpi
    Put32(o, 2835);
    Put32(o, 0);
    Put32(o, 0);
}

std::vector<uint8_t> MakeBmp(const std::vector<Image>& images)
{
    int width = 0;
    const int height = images[0].height;
    for (const Image& i : images) {
        if (i.height != height) throw std::runtime_error("the images of a strip have one height");
        width += i.width;
    }
    // Rows are padded to four bytes: a strip 5 pixels wide has 15 bytes of colour and a stride of
    // 16.
    const int stride = (width * 3 + 3) & ~3;
    const uint32_t imageSize = static_cast<uint32_t>(stride * height);
    std::vector<uint8_t> o;
    o.push_back('B');
    o.push_back('M');
    Put32(o, 14 + 40 + imageSize);
    Put32(o, 0);
    Put32(o, 14 + 40);
    PutInfoHeader(o, width, height, 24, imageSize);
    for (int y = height - 1; y >= 0; --y) {
        // Marks where the row began, so the padding can be worked out once all images have added
        // their part of it.
        size_t rowStart = o.size();
        for (const Image& i : images)
            for (int x = 0; x < i.width; ++x) {
                const Pixel& p = i.At(x, y);
                if (p.transparent) throw std::runtime_error("a bitmap has no transparent pixels; use a mask colour");
                o.push_back(p.b);
                o.push_back(p.g);
                o.push_back(p.r);
            }
        while (o.size() - rowStart < static_cast<size_t>(stride)) o.push_back(0);
    }
    return o;
}

std::vector<uint8_t> MakeBmp4(const std::vector<Image>& images)
{
    int width = 0;
    const int height = images[0].height;
    std::vector<uint32_t> palette;  // 0xRRGGBB in order of first use
    // This first pass collects the palette and checks every pixel, which the second pass relies
    // on.
    for (const Image& i : images) {
        if (i.height != height) throw std::runtime_error("the images of a strip have one height");
        width += i.width;
        for (const Pixel& p : i.pixels) {
            if (p.transparent) throw std::runtime_error("a bitmap has no transparent pixels; use a mask colour");
            uint32_t v = (uint32_t(p.r) << 16) | (uint32_t(p.g) << 8) | p.b;
            if (std::find(palette.begin(), palette.end(), v) == palette.end()) palette.push_back(v);
        }
    }
    if (palette.size() > 16) throw std::runtime_error("a 16-colour bitmap uses at most 16 colours");
    // Four bits per pixel, rounded up to 32 bits: 10 pixels are 40 bits and take 8 bytes.
    const int stride = ((width * 4 + 31) / 32) * 4;
    const uint32_t imageSize = static_cast<uint32_t>(stride * height);
    const uint32_t offset = 14 + 40 + 16 * 4;
    std::vector<uint8_t> o;
    o.push_back('B');
    o.push_back('M');
    Put32(o, offset + imageSize);
    Put32(o, 0);
    Put32(o, offset);
    PutInfoHeader(o, width, height, 4, imageSize);
    // All 16 entries are written even if fewer are used, because the pixel offset above counts 64
    // bytes of palette. Unused ones are black.
    for (size_t k = 0; k < 16; ++k) {
        uint32_t v = k < palette.size() ? palette[k] : 0;
        o.push_back(static_cast<uint8_t>(v));
        o.push_back(static_cast<uint8_t>(v >> 8));
        o.push_back(static_cast<uint8_t>(v >> 16));
        o.push_back(0);
    }
    for (int y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(static_cast<size_t>(stride), 0);
        int x0 = 0;
        for (const Image& i : images) {
            for (int x = 0; x < i.width; ++x) {
                const Pixel& p = i.At(x, y);
                uint32_t v = (uint32_t(p.r) << 16) | (uint32_t(p.g) << 8) | p.b;
                // The search cannot miss, since the first pass entered every colour, and the limit
                // of 16 keeps the index within four bits.
                auto index = static_cast<uint8_t>(std::find(palette.begin(), palette.end(), v) - palette.begin());
                int px = x0 + x;
                // The even pixel of a pair takes the high half of the byte: pixel 5 goes into the
                // low half of byte 2.
                row[static_cast<size_t>(px / 2)] |= static_cast<uint8_t>(px % 2 ? index : index << 4);
            }
            // Positions run on across images, so after one of odd width the next starts in the
            // middle of a byte.
            x0 += i.width;
        }
        o.insert(o.end(), row.begin(), row.end());
    }
    return o;
}

// An icon file, or with cursor set a cursor file: type 2, and the hot spot where an icon keeps
// its planes and bit count.
std::vector<uint8_t> MakeIco(const std::vector<Image>& images, bool cursor = false)
{
    std::vector<std::vector<uint8_t>> entries;
    for (const Image& i : images) {
        std::vector<uint8_t> e;
        // The mask has one bit per pixel, padded to four bytes: 16 pixels take 4 bytes, 33 take 8.
        const int maskStride = ((i.width + 31) / 32) * 4;
        const uint32_t colourSize = static_cast<uint32_t>(i.width * i.height * 4);
        // The header gives twice the height because the colour rows and the mask rows are counted
        // together.
        PutInfoHeader(e, i.width, i.height * 2, 32, colourSize + static_cast<uint32_t>(maskStride * i.height));
        for (int y = i.height - 1; y >= 0; --y)
            for (int x = 0; x < i.width; ++x) {
                const Pixel& p = i.At(x, y);
                // A transparent pixel is black with alpha 0 and also has its mask bit set below,
                // so both ways of showing the image agree.
                e.push_back(p.transparent ? 0 : p.b);
                e.push_back(p.transparent ? 0 : p.g);
                e.push_back(p.transparent ? 0 : p.r);
                e.push_back(p.transparent ? 0 : 255);
            }
        for (int y = i.height - 1; y >= 0; --y) {
            std::vector<uint8_t> row(static_cast<size_t>(maskStride), 0);
            // The highest bit is the leftmost pixel: x = 9 sets 0x40 in byte 1.
            for (int x = 0; x < i.width; ++x)
                if (i.At(x, y).transparent) row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
            e.insert(e.end(), row.begin(), row.end());
        }
        entries.push_back(std::move(e));
    }
    std::vector<uint8_t> o;
    Put16(o, 0);
    Put16(o, cursor ? 2 : 1);
    Put16(o, static_cast<unsigned>(images.size()));
    // Image data follows the 6-byte header and one 16-byte directory entry per image; with two
    // images the first starts at 38. The entries are appended below in the same order, which keeps
    // the offsets right.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (size_t k = 0; k < images.size(); ++k) {
        const Image& i = images[k];
        // Parse limits only drawn images, and scaling can go beyond that: 48 pixels at scale 8 are
        // 384. The directory has one byte per side, where 0 stands for 256.
        if (i.width > 256 || i.height > 256) throw std::runtime_error("icons are at most 256 pixels");
        o.push_back(static_cast<uint8_t>(i.width == 256 ? 0 : i.width));
        o.push_back(static_cast<uint8_t>(i.height == 256 ? 0 : i.height));
        o.push_back(0);
        o.push_back(0);
        Put16(o, cursor ? static_cast<unsigned>(i.hotX) : 1);
        Put16(o, cursor ? static_cast<unsigned>(i.hotY) : 32);
        Put32(o, static_cast<uint32_t>(entries[k].size()));
        Put32(o, offset);
        offset += static_cast<uint32_t>(entries[k].size());
    }
    for (const auto& e : entries) o.insert(o.end(), e.begin(), e.end());
    return o;
}

}  // namespace

int main(int argc, char** argv)
{
    // The arguments are read only when all three are there; any other count ends in the usage
    // message.
    const std::string mode = argc == 4 ? argv[1] : "";
    if (mode != "bmp" && mode != "bmp4" && mode != "ico" && mode != "cur") {
        std::cerr << "usage: praxium-pixelart bmp|bmp4|ico|cur <source> <output>\n";
        return 2;
    }
    const std::string kind = argv[1], source = argv[2], output = argv[3];
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::cerr << source << ": cannot be read\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> bytes;
    try {
        auto images = Parse(text.str());
        // The modes were checked above, so what is left for MakeIco is ico or cur.
        bytes = kind == "bmp" ? MakeBmp(images) : kind == "bmp4" ? MakeBmp4(images) : MakeIco(images, kind == "cur");
    } catch (const std::exception& e) {
        std::cerr << source << ": error: " << e.what() << "\n";
        return 1;
    }
    return tools::WriteFileAtomically(output, bytes) ? 0 : 1;
}
