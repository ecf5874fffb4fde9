/*
 * Decodes PNG and APNG files held in memory into RGBA pictures, 8 bits a channel. decode() walks
 * the chunks, checks their CRCs and order, joins the image data, inflates it, undoes the row
 * filters and converts the samples. decode_animation() first runs decode() over the whole file,
 * then walks the chunks again, rebuilds frames as small PNG files for the same decode(), and
 * composes them on one canvas. Errors travel as a DecodeFailure thrown by fail() and are caught in
 * the public functions, which report them as false and a message. The tables are constants, so
 * calls share no changing state.
 */
#include "tools/preview/png_decode.h"

#include <cstring>
#include <new>

namespace preview {
namespace {

// A failure with its message; the public function turns it into false.
struct DecodeFailure {
    std::string message;
};

// Never returns, so the code after a failed check may rely on what was checked.
[[noreturn]] void fail(std::string message) { throw DecodeFailure{std::move(message)}; }

uint32_t be32(const uint8_t *p) {
    // Widened before shifting, because a byte promotes to a signed int and a shift by 24 could
    // reach its sign bit.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint32_t be16(const uint8_t *p) { return (uint32_t(p[0]) << 8) | uint32_t(p[1]); }

struct CrcTable {
    uint32_t entry[256] = {};
    constexpr CrcTable() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // Divides one byte by the polynomial, lowest bit first. For n = 128, seven plain
            // shifts reach 1 and the eighth gives 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[n] = c;
        }
    }
};
constexpr CrcTable kCrc;

uint32_t crc32(const uint8_t *p, size_t n) {
    // Starting from all ones makes leading zero bytes change the result. With the inversion at the
    // end, no bytes at all give 0.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = kCrc.entry[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t adler32(const uint8_t *p, size_t n) {
    // Starting a at 1 makes the length count even for zero bytes; empty input gives 1. The bytes
    // "abc" give a = 295 and b = 589, so 0x024D0127.
    uint32_t a = 1, b = 0;
    while (n > 0) {
        // 5552 bytes is the most that cannot overflow b before the modulo.
        const size_t block = n < 5552 ? n : 5552;
        for (size_t i = 0; i < block; ++i) {
            a += p[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
        p += block;
        n -= block;
    }
    return (b << 16) | a;
}

// ---- inflate ---------------------------------------------------------------

// Deflate's bits, least significant first.  Reading past the end yields
// zero bits and is noticed by overrun(), which the decoder checks once a
// symbol, so that a truncated stream stops with a message, not garbage.
class BitReader {
public:
    BitReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    // Shows the next n bits without taking them. After a refill at least 57 bits are held, far
    // more than the 16 asked for at most here; n = 0 gives 0, which the extra-bit tables rely on.
    uint32_t peek(int n) {
        if (count_ < n) refill();
        return uint32_t(buffer_ & ((uint64_t(1) << n) - 1));
    }
    // Needs n bits in the buffer already, so a peek of at least n must come first.
    void consume(int n) {
        buffer_ >>= n;
        count_ -= n;
    }
    uint32_t bits(int n) {
        const uint32_t v = peek(n);
        consume(n);
        return v;
    }
    // Padding sits above the real bits, so count_ - padding_ is the number of real bits left, and
    // a refill with padding raises both alike. With 60 held and 56 of them padding, taking 6
    // leaves 54, below 56: two bits were read that do not exist.
    bool overrun() const { return count_ < padding_; }
    void check() const {
        if (overrun()) fail("truncated image data (the compressed stream ends early)");
    }
    // Drops the bits up to the next byte boundary.
    void align() {
        check();
        // The input is whole bytes, so the real bits left, modulo 8, are the rest of the current
        // byte: with 21 left, 5 are dropped. The check above keeps the difference from being
        // negative.
        consume((count_ - padding_) % 8);
    }

private:
    void refill() {
        // Above 56 another byte would not fit in the 64-bit buffer.
        while (count_ <= 56) {
            uint64_t byte = 0;
            if (pos_ < size_)
                byte = data_[pos_++];
            else
                padding_ += 8;
            buffer_ |= byte << count_;
            count_ += 8;
        }
    }

    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
    uint64_t buffer_ = 0;
    int count_ = 0;
    int padding_ = 0;
};

// A canonical Huffman code: a table for codes of up to kFastBits bits, the
// counts and sorted symbols for the longer ones.
class Huffman {
public:
    // A table entry holds the code's length above a 9-bit symbol. That 9 is the width of the
    // symbol field (symbols go up to 287) and does not follow this constant. Lengths start at 1,
    // so an entry of 0 can mean that no short code matches.
    static constexpr int kFastBits = 9;

    // False for an over-subscribed code, or an incomplete one other than a
    // single one-bit code (which deflate allows for distances).
    bool build(const uint8_t *lengths, int n) {
        // The same object is rebuilt for block after block, so old counts and table entries must
        // go. Old symbols may stay, since the counts decide how many are looked at.
        std::memset(count_, 0, sizeof count_);
        std::memset(fast_, 0, sizeof fast_);
        for (int i = 0; i < n; ++i) ++count_[lengths[i]];
        // Symbols of length 0 are unused and must take up no code space.
        count_[0] = 0;
        int left = 1, longest = 0;
        for (int len = 1; len <= 15; ++len) {
            // The codes still free at this length: those left over from the length before,
            // doubled, less the ones used. Lengths 1, 2, 2 go 2 - 1 = 1, then 2 - 2 = 0, a
            // complete code.
            left = 2 * left - count_[len];
            if (left < 0) return false;
            if (count_[len] != 0) longest = len;
        }
        // A code with no symbols at all passes too, as its longest is 0; decode() then answers -1
        // for whatever it reads.
        if (left > 0 && longest > 1) return false;
        uint16_t offset[16] = {};
        uint32_t next[16] = {};
        uint32_t code = 0;
        for (int len = 1; len <= 15; ++len) {
            // For each length, the first slot in the sorted symbols and the first canonical code.
            // Symbols 0, 1, 2 with lengths 2, 1, 2 get the codes 10, 0 and 11, and symbol_ becomes
            // 1, 0, 2.
            offset[len] = uint16_t(offset[len - 1] + count_[len - 1]);
            code = (code + count_[len - 1]) << 1;
            next[len] = code;
        }
        offset[0] = 0;
        for (int sym = 0; sym < n; ++sym) {
            const int len = lengths[sym];
            if (len == 0) continue;
            symbol_[offset[len]++] = uint16_t(sym);
            const uint32_t c = next[len]++;
            if (len > kFastBits) continue;
            uint32_t reversed = 0;
            // A code is sent from its highest bit, while the reader puts the first bit lowest, so
            // the table is indexed by the code reversed.
            for (int b = 0; b < len; ++b) reversed |= ((c >> b) & 1u) << (len - 1 - b);
            // The bits above a short code belong to whatever follows, so each index with the code
            // in its low bits gets the entry. Code 10 reverses to 01 and fills 1, 5, 9 and so on,
            // 128 of the 512 slots.
            for (uint32_t j = reversed; j < (1u << kFastBits); j += 1u << len)
                fast_[j] = uint16_t((len << 9) | sym);
        }
        return true;
    }

    // The next symbol; -1 for a bit pattern that is no code.
    int decode(BitReader &in) const {
        // Asks for 15 bits, the longest code, though the table uses 9 of them. Only the length
        // found is consumed.
        const uint16_t entry = fast_[in.peek(15) & ((1u << kFastBits) - 1)];
        if (entry != 0) {
            in.consume(entry >> 9);
            return entry & 0x1FF;
        }
        // Reads bit by bit, with first as the lowest code of the current length and index as its
        // slot in symbol_. In the example in build(), the bits 1, 1 miss at length 1, then give
        // code 3 with first 2 and index 1, so symbol_[2], which is 2.
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= 15; ++len) {
            code |= int(in.bits(1));
            const int count = count_[len];
            if (code - first < count) return symbol_[index + code - first];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    uint16_t count_[16] = {};
    uint16_t symbol_[288] = {};
    uint16_t fast_[1 << kFastBits] = {};
};

// Indexed by the symbol less 257; the extra bits are added to the base. Symbol 266 has base 13 and
// one extra bit, so it means a length of 13 or 14.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by the distance symbol itself: symbol 5 has base 7 and one extra bit, so 7 or 8 bytes
// back.
constexpr uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The output of inflate, never longer than `limit` bytes and never holding
// more memory than it needs: its size comes from the data, not the header.
class Output {
public:
    explicit Output(size_t limit) : limit_(limit) {}

    void make_room(size_t n) {
        // bytes_ never grows past limit_, so the subtraction cannot wrap, whereas adding n to the
        // size first might.
        if (n > limit_ - bytes_.size()) fail("more image data than the picture's size needs");
        const size_t needed = bytes_.size() + n;
        if (needed > bytes_.capacity()) {
            // Doubling keeps the number of moves small. The cap at the limit comes before the
            // raise to what is needed, which the check above has already held within the limit.
            size_t grown = bytes_.capacity() < 65536 ? 65536 : 2 * bytes_.capacity();
            if (grown > limit_) grown = limit_;
            if (grown < needed) grown = needed;
            bytes_.reserve(grown);
        }
    }
    void push(uint8_t byte) {
        make_room(1);
        bytes_.push_back(byte);
    }
    void copy_back(size_t distance, size_t length) {
        if (distance > bytes_.size()) fail("bad compressed data: a back reference before the start");
        make_room(length);
        size_t from = bytes_.size() - distance;
        // Copied one byte at a time because source and target may overlap: distance 1 and length 5
        // repeat the last byte five times. An index is used, not a pointer, as make_room may move
        // the bytes.
        for (size_t i = 0; i < length; ++i) bytes_.push_back(bytes_[from + i]);
    }
    std::vector<uint8_t> &bytes() { return bytes_; }

private:
    size_t limit_;
    std::vector<uint8_t> bytes_;
};

void inflate_codes(BitReader &in, const Huffman &literals, const Huffman &distances, Output &out) {
    for (;;) {
        const int sym = literals.decode(in);
        // Checked before the symbol is judged, so that a stream that simply ends is reported as
        // truncated and not as an invalid code.
        in.check();
        if (sym < 0) fail("bad compressed data: an invalid code");
        if (sym < 256) {
            out.push(uint8_t(sym));
            continue;
        }
        if (sym == 256) return;
        // The fixed code has 288 symbols, so 286 and 287 can be decoded although they have no
        // entry in the length tables.
        if (sym > 285) fail("bad compressed data: an invalid length code");
        const size_t length = kLengthBase[sym - 257] + in.bits(kLengthExtra[sym - 257]);
        const int dsym = distances.decode(in);
        in.check();
        if (dsym < 0 || dsym > 29) fail("bad compressed data: an invalid distance code");
        // The extra bits of the length came before the distance code and those of the distance
        // come after it; the order of these reads is the order in the stream.
        const size_t distance = kDistanceBase[dsym] + in.bits(kDistanceExtra[dsym]);
        in.check();
        out.copy_back(distance, length);
    }
}

void inflate_dynamic(BitReader &in, Huffman &literals, Huffman &distances) {
    const int nlit = int(in.bits(5)) + 257;
    const int ndist = int(in.bits(5)) + 1;
    const int ncode = int(in.bits(4)) + 4;
    // The fields can give up to 288 and 32, more than the array below holds, so this must come
    // before the lengths are filled in.
    if (nlit > 286 || ndist > 30) fail("bad compressed data: too many length or distance codes");
    static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint8_t lengths[286 + 30] = {};
    // Three bits for each code-length symbol, in the order of kOrder. Those left out at the end
    // keep length 0 and are unused.
    for (int i = 0; i < ncode; ++i) lengths[kOrder[i]] = uint8_t(in.bits(3));
    in.check();
    Huffman code_lengths;
    if (!code_lengths.build(lengths, 19)) fail("bad compressed data: an invalid code-length code");
    // The array held the code-length code until here; its leftovers must not pass for literal
    // lengths.
    std::memset(lengths, 0, sizeof lengths);
    // The literal and distance lengths form one run, so a repeat may start in the first and end in
    // the second. They are separated only when the codes are built.
    for (int i = 0; i < nlit + ndist;) {
        const int sym = code_lengths.decode(in);
        in.check();
        if (sym < 0) fail("bad compressed data: an invalid code-length code");
        if (sym < 16) {
            lengths[i++] = uint8_t(sym);
            continue;
        }
        uint8_t value = 0;
        int repeat = 0;
        if (sym == 16) {
            if (i == 0) fail("bad compressed data: a repeated length with nothing before it");
            value = lengths[i - 1];
            // Symbol 16 repeats the length before it 3 to 6 times; 17 writes 3 to 10 zeros and 18
            // writes 11 to 138.
            repeat = 3 + int(in.bits(2));
        } else if (sym == 17) {
            repeat = 3 + int(in.bits(3));
        } else {
            repeat = 11 + int(in.bits(7));
        }
        // Keeps the filling loop inside the part of the array that the two codes use.
        if (i + repeat > nlit + ndist) fail("bad compressed data: too many code lengths");
        while (repeat-- > 0) lengths[i++] = value;
    }
    in.check();
    // Symbol 256 is the way out of inflate_codes, so a block without it could not end properly.
    // There are at least 257 literal lengths, so this entry belongs to them.
    if (lengths[256] == 0) fail("bad compressed data: no end-of-block code");
    if (!literals.build(lengths, nlit)) fail("bad compressed data: an invalid literal/length code");
    if (!distances.build(lengths + nlit, ndist)) fail("bad compressed data: an invalid distance code");
}

// A zlib stream whose output is exactly `expected` bytes, Adler-32 checked.
std::vector<uint8_t> inflate_zlib(const std::vector<uint8_t> &data, size_t expected) {
    BitReader in(data.data(), data.size());
    if (data.size() < 2) fail("truncated image data (no compressed stream)");
    const uint32_t cmf = in.bits(8), flg = in.bits(8);
    // Method 8 is deflate, the high four bits give the window size, and the two bytes as one
    // number must divide by 31: 0x78 0x9C is 30876 = 31 * 996.
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flg) % 31 != 0)
        fail("bad compressed data: not a zlib stream");
    if (flg & 0x20) fail("unsupported PNG: the compressed data needs a preset dictionary");
    Output out(expected);
    Huffman literals, distances;
    bool last = false;
    while (!last) {
        // The flag is about the block that starts here, which still has to be decoded before the
        // loop ends.
        last = in.bits(1) != 0;
        const uint32_t type = in.bits(2);
        in.check();
        if (type == 0) {
            in.align();
            const uint32_t length = in.bits(16), complement = in.bits(16);
            in.check();
            // The length is followed by its ones' complement: 5 comes with 0xFFFA.
            if (length != (~complement & 0xFFFF)) fail("bad compressed data: a stored block's length is damaged");
            // Refuses a block that is too long before any of it is copied. Should the input run
            // out in the loop, zeros are written and the check after it reports that.
            out.make_room(length);
            for (uint32_t i = 0; i < length; ++i) out.push(uint8_t(in.bits(8)));
            in.check();
        } else if (type == 1) {
            // Distance codes 30 and 31 exist in the fixed code but are invalid.
            uint8_t lengths[288 + 32];
            // The fixed code's lengths are 8 for symbols 0 to 143, 9 to 255, 7 to 279 and 8 to
            // 287, then 5 for the distances. Both codes are complete, so build() cannot refuse
            // them.
            std::memset(lengths, 8, 144);
            std::memset(lengths + 144, 9, 112);
            std::memset(lengths + 256, 7, 24);
            std::memset(lengths + 280, 8, 8);
            std::memset(lengths + 288, 5, 32);
            literals.build(lengths, 288);
            distances.build(lengths + 288, 32);
            inflate_codes(in, literals, distances, out);
        } else if (type == 2) {
            inflate_dynamic(in, literals, distances);
            inflate_codes(in, literals, distances, out);
        } else {
            fail("bad compressed data: an invalid block type");
        }
    }
    in.align();
    uint32_t stored = 0;
    // The checksum starts on a byte boundary and has its highest byte first, unlike the numbers
    // inside deflate. Whatever follows it is not looked at.
    for (int i = 0; i < 4; ++i) stored = (stored << 8) | in.bits(8);
    in.check();
    std::vector<uint8_t> &bytes = out.bytes();
    if (stored != adler32(bytes.data(), bytes.size())) fail("bad compressed data: Adler-32 check failed");
    // Output has already refused anything longer, so a difference here means too few bytes.
    if (bytes.size() != expected) fail("truncated image data (less than the picture's size needs)");
    // bytes is a reference into out, so without the move the whole buffer would be copied.
    return std::move(bytes);
}

// ---- PNG -------------------------------------------------------------------

struct Header {
    uint32_t width = 0;
    uint32_t height = 0;
    int depth = 0;
    int colour = 0;
    bool interlaced = false;

    // Samples in a pixel: a palette index counts as one, and the default is colour type 6, RGB
    // with alpha.
    int channels() const {
        switch (colour) {
            case 0: return 1;
            case 2: return 3;
            case 3: return 1;
            case 4: return 2;
            default: return 4;
        }
    }
    uint32_t bits_per_pixel() const { return uint32_t(channels() * depth); }
    // Rounded up to whole bytes, without the filter byte: 10 pixels of 1 bit take 2 bytes. The
    // 64-bit product leaves room for wide rows.
    uint64_t row_bytes(uint32_t pixels) const { return (uint64_t(pixels) * bits_per_pixel() + 7) / 8; }
};

Header read_header(const uint8_t *p, uint32_t length) {
    // Comes first, because the code below reads all 13 bytes.
    if (length != 13) fail("damaged PNG file: the IHDR chunk has the wrong length");
    Header h;
    h.width = be32(p);
    h.height = be32(p + 4);
    h.depth = p[8];
    h.colour = p[9];
    if (h.width == 0 || h.height == 0 || h.width > 0x7FFFFFFFu || h.height > 0x7FFFFFFFu)
        fail("damaged PNG file: the picture's width or height is 0 or out of range");
    if (h.width > kMaxPngSide || h.height > kMaxPngSide)
        fail("picture of " + std::to_string(h.width) + "x" + std::to_string(h.height) + " pixels is larger than " +
             std::to_string(kMaxPngSide) + " on a side");
    // sample() and convert_row() count on the depths let through here: below 8 bits they are 1, 2
    // or 4, so a sample never straddles two bytes.
    bool valid = false;
    switch (h.colour) {
        case 0: valid = h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8 || h.depth == 16; break;
        case 3: valid = h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8; break;
        case 2:
        case 4:
        case 6: valid = h.depth == 8 || h.depth == 16; break;
        default: break;
    }
    if (!valid)
        fail("unsupported PNG: colour type " + std::to_string(h.colour) + " with " + std::to_string(h.depth) +
             "-bit samples");
    if (p[10] != 0) fail("unsupported PNG: compression method " + std::to_string(p[10]));
    if (p[11] != 0) fail("unsupported PNG: filter method " + std::to_string(p[11]));
    if (p[12] > 1) fail("unsupported PNG: interlace method " + std::to_string(p[12]));
    h.interlaced = p[12] == 1;
    return h;
}

// The pixels a pass holds: it starts at (x0, y0) and takes every dx-th column and dy-th row. A
// picture that is not interlaced is a single pass with steps of 1.
struct Pass {
    uint32_t x0, y0, dx, dy;
};
constexpr Pass kWhole[1] = {{0, 0, 1, 1}};
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// How many positions of a pass fall inside the picture, rounded up. The second Adam7 pass starts
// at column 4 with step 8: a picture 5 wide has (5 - 4 + 7) / 8 = 1, one 4 wide has none.
uint32_t pass_extent(uint32_t size, uint32_t start, uint32_t step) {
    return size > start ? (size - start + step - 1) / step : 0;
}

// The palette, tRNS and what a pixel of each kind becomes.
struct Colours {
    uint8_t palette[256][4] = {};  // RGBA; entries past the palette stay opaque black
    int palette_size = 0;
    bool has_key = false;  // grey or RGB tRNS
    uint32_t key[3] = {};
};

// 65535 is 255 * 257, so dividing by 257 with half added rounds to nearest: 128 becomes 0 and 129
// becomes 1.
uint8_t scale16(uint32_t v) { return uint8_t((v + 128) / 257); }

// The index counts samples, not pixels; callers multiply by the channels. Below 8 bits the
// leftmost sample is in the high bits: at depth 2, index 5 is bit 10, so byte 1 shifted down by 8
// - 2 - 2 = 4.
uint32_t sample(const uint8_t *row, uint32_t index, int depth) {
    switch (depth) {
        case 16: return be16(row + 2 * size_t(index));
        case 8: return row[index];
        default: {
            const uint32_t bit = index * uint32_t(depth);
            return (uint32_t(row[bit / 8]) >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
        }
    }
}

// Works in place, from left to right, as later bytes build on bytes already restored. previous
// must be the restored row above in the same pass, or null for the first, which counts as zeros.
// bpp is the distance to the matching byte of the pixel on the left. Sums wrap modulo 256 by
// design of the format.
void unfilter(uint8_t *row, const uint8_t *previous, size_t length, size_t bpp, int filter) {
    switch (filter) {
        case 0: break;
        case 1:
            for (size_t i = bpp; i < length; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
            break;
        case 2:
            if (previous != nullptr)
                for (size_t i = 0; i < length; ++i) row[i] = uint8_t(row[i] + previous[i]);
            break;
        case 3:
            for (size_t i = 0; i < length; ++i) {
                const unsigned left = i >= bpp ? row[i - bpp] : 0;
                const unsigned up = previous != nullptr ? previous[i] : 0;
                // Added as unsigned, so that the ninth bit is kept: 200 and 100 average to 150.
                row[i] = uint8_t(row[i] + ((left + up) >> 1));
            }
            break;
        case 4:
            for (size_t i = 0; i < length; ++i) {
                const int a = i >= bpp ? row[i - bpp] : 0;
                const int b = previous != nullptr ? previous[i] : 0;
                const int c = previous != nullptr && i >= bpp ? previous[i - bpp] : 0;
                const int p = a + b - c;
                const int pa = p > a ? p - a : a - p;
                const int pb = p > b ? p - b : b - p;
                const int pc = p > c ? p - c : c - p;
                // Takes whichever of left, up and upper left is nearest to a + b - c; ties go to
                // left, then up. With a = 100, b = 50, c = 60, p is 90, the distances are 10, 40
                // and 30, and 100 is chosen.
                const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                row[i] = uint8_t(row[i] + predicted);
            }
            break;
        default: fail("damaged PNG file: a row has the invalid filter type " + std::to_string(filter));
    }
}

// Writes count pixels as RGBA, step bytes apart, so that a pass of an interlaced picture can put
// its pixels straight into their final places.
void convert_row(const Header &h, const Colours &c, const uint8_t *row, uint32_t count, uint8_t *out, size_t step) {
    const int d = h.depth;
    // The factors are 255, 85, 17 and 1: a 4-bit sample of 10 becomes 170, and the largest sample
    // becomes 255 at each depth.
    const uint32_t widen = d == 16 ? 0 : 255u / ((1u << d) - 1);  // bit repetition for 1, 2, 4 and 8 bits
    auto eight = [&](uint32_t v) { return d == 16 ? scale16(v) : uint8_t(v * widen); };
    for (uint32_t x = 0; x < count; ++x, out += step) {
        switch (h.colour) {
            case 0: {
                const uint32_t v = sample(row, x, d);
                out[0] = out[1] = out[2] = eight(v);
                // Compared before widening, so that 16-bit samples which scale to the same byte as
                // the key, but differ from it, stay opaque.
                out[3] = c.has_key && v == c.key[0] ? 0 : 255;
                break;
            }
            case 2: {
                const uint32_t r = sample(row, 3 * x, d), g = sample(row, 3 * x + 1, d), b = sample(row, 3 * x + 2, d);
                out[0] = eight(r);
                out[1] = eight(g);
                out[2] = eight(b);
                out[3] = c.has_key && r == c.key[0] && g == c.key[1] && b == c.key[2] ? 0 : 255;
                break;
            }
            // An index has at most 8 bits, so it stays within the 256 entries whatever the
            // palette's size.
            case 3: std::memcpy(out, c.palette[sample(row, x, d)], 4); break;
            case 4:
                out[0] = out[1] = out[2] = eight(sample(row, 2 * x, d));
                out[3] = eight(sample(row, 2 * x + 1, d));
                break;
            default:
                for (uint32_t k = 0; k < 4; ++k) out[k] = eight(sample(row, 4 * x + k, d));
                break;
        }
    }
}

bool is_letter(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// The chunks that describe the pixels and so must come before the image
// data, by PNG's ordering rules.
bool must_precede_data(const std::string &name) {
    static const char *const kNames[] = {"PLTE", "tRNS", "gAMA", "cHRM", "sRGB", "iCCP",
                                         "sBIT", "bKGD", "hIST", "pHYs", "sPLT"};
    for (const char *known : kNames)
        if (name == known) return true;
    return false;
}

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

RgbaPicture decode(const uint8_t *data, size_t size) {
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) fail("not a PNG file");

    Header h;
    Colours colours;
    // Opaque until a tRNS chunk says otherwise; it may cover just the first entries.
    for (auto &entry : colours.palette) entry[3] = 255;
    bool seen_header = false, seen_palette = false, seen_data = false, seen_end = false;
    bool data_ended = false;  // a chunk other than IDAT came after the image data
    std::vector<uint8_t> compressed;
    for (size_t at = 8; !seen_end;) {
        // A chunk takes at least 12 bytes: length, type and CRC at 4 each. The length check
        // further down keeps at within size, so the subtraction does not wrap.
        if (size - at < 12) fail("truncated PNG file (it ends before its IEND chunk)");
        const uint32_t length = be32(data + at);
        const uint8_t *type = data + at + 4;
        const std::string name(reinterpret_cast<const char *>(type), 4);
        if (!is_letter(type[0]) || !is_letter(type[1]) || !is_letter(type[2]) || !is_letter(type[3]))
            fail("damaged PNG file: a chunk has an invalid type");
        // Written as a subtraction so that a huge length cannot overflow a sum. It has to come
        // before the CRC, which reads the whole body.
        if (length > 0x7FFFFFFFu || length > size - at - 12)
            fail("truncated PNG file (its " + name + " chunk is cut short)");
        const uint8_t *body = type + 4;
        // The CRC covers the type and the body but not the length.
        if (crc32(type, size_t(length) + 4) != be32(body + length))
            fail("damaged PNG file: bad CRC in its " + name + " chunk");
        // Moved on before the chunk is handled, so that the continue in the PLTE branch goes on to
        // the next chunk.
        at += size_t(length) + 12;

        if (!seen_header && name != "IHDR") fail("damaged PNG file: IHDR is not the first chunk");
        // Tested before data_ended is updated, so a run of IDAT chunks is accepted and one that
        // resumes after another chunk is not.
        if (name == "IDAT" && data_ended) fail("damaged PNG file: its image data (IDAT) is split by other chunks");
        if (seen_data && name != "IDAT") data_ended = true;
        if (seen_data && must_precede_data(name)) fail("damaged PNG file: " + name + " after the image data");
        if (name == "IHDR") {
            if (seen_header) fail("damaged PNG file: more than one IHDR chunk");
            h = read_header(body, length);
            seen_header = true;
        } else if (name == "PLTE") {
            if (seen_palette) fail("damaged PNG file: more than one PLTE chunk");
            if (h.colour == 0 || h.colour == 4) fail("damaged PNG file: a palette in a grey picture");
            if (length == 0 || length % 3 != 0 || length > 3 * 256)
                fail("damaged PNG file: a palette of invalid length");
            seen_palette = true;
            if (h.colour != 3) continue;  // a suggestion for displays of few colours
            colours.palette_size = int(length / 3);
            // Entries that the depth cannot index are dropped: a 1-bit picture keeps 2 of them.
            if (colours.palette_size > (1 << h.depth)) colours.palette_size = 1 << h.depth;
            for (int i = 0; i < colours.palette_size; ++i)
                std::memcpy(colours.palette[i], body + 3 * i, 3);
        } else if (name == "tRNS") {
            if (h.colour == 3) {
                if (!seen_palette) fail("damaged PNG file: tRNS before the palette");
                // Bounds the loop below, which writes one alpha for each byte of the chunk.
                if (length > uint32_t(colours.palette_size)) fail("damaged PNG file: tRNS longer than the palette");
                for (uint32_t i = 0; i < length; ++i) colours.palette[i][3] = body[i];
            } else if (h.colour == 0 || h.colour == 2) {
                const uint32_t expected = h.colour == 0 ? 2 : 6;
                if (length != expected) fail("damaged PNG file: tRNS of the wrong length");
                // A value wider than the samples keeps its low bits.
                const uint32_t mask = h.depth == 16 ? 0xFFFF : (1u << h.depth) - 1;
                colours.has_key = true;
                for (uint32_t k = 0; k < expected / 2; ++k) colours.key[k] = be16(body + 2 * k) & mask;
            }
            // Pictures with an alpha channel may not have tRNS; it is ignored.
        } else if (name == "IDAT") {
            if (h.colour == 3 && !seen_palette) fail("damaged PNG file: a palette picture without a palette");
            seen_data = true;
            // The pieces are parts of one zlib stream and may be cut at any byte, so they are
            // joined before inflating.
            compressed.insert(compressed.end(), body, body + length);
        } else if (name == "IEND") {
            seen_end = true;
        } else if (!(type[0] & 0x20)) {
            // A capital first letter marks a chunk that a decoder must understand. The animation
            // chunks start with a small letter, so decode() passes over them and gives the still
            // image.
            fail("unsupported PNG: unknown critical chunk " + name);
        }
        // Ancillary chunks (gamma and colour space among them) are skipped.
    }
    if (!seen_data) fail("damaged PNG file: no image data");

    const Pass *passes = h.interlaced ? kAdam7 : kWhole;
    const int pass_count = h.interlaced ? 7 : 1;
    uint64_t raw_size = 0;
    for (int p = 0; p < pass_count; ++p) {
        const uint32_t w = pass_extent(h.width, passes[p].x0, passes[p].dx);
        const uint32_t rows = pass_extent(h.height, passes[p].y0, passes[p].dy);
        // Each row has one filter byte before its pixels: 3x2 pixels of 8-bit RGB take 2 * (1 + 9)
        // = 20. A pass with no columns or no rows has no bytes at all, not even filter bytes.
        if (w != 0 && rows != 0) raw_size += uint64_t(rows) * (1 + h.row_bytes(w));
    }
    // The size is counted in 64 bits and must survive the conversion where size_t is narrower.
    if (raw_size != uint64_t(size_t(raw_size))) fail("picture too large for this build's memory");
    std::vector<uint8_t> raw = inflate_zlib(compressed, size_t(raw_size));
    compressed = {};

    RgbaPicture picture;
    picture.width = int32_t(h.width);
    picture.height = int32_t(h.height);
    picture.rgba.assign(size_t(h.width) * h.height * 4, 0);
    // At least 1: for pixels smaller than a byte the filters look back one whole byte. 16-bit RGB
    // gives 6.
    const size_t bpp = (h.bits_per_pixel() + 7) / 8;
    uint8_t *row = raw.data();
    for (int p = 0; p < pass_count; ++p) {
        const Pass &pass = passes[p];
        const uint32_t w = pass_extent(h.width, pass.x0, pass.dx);
        const uint32_t rows = pass_extent(h.height, pass.y0, pass.dy);
        if (w == 0 || rows == 0) continue;
        const size_t length = size_t(h.row_bytes(w));
        // Reset for each pass, as the filters treat a pass as a picture of its own.
        const uint8_t *previous = nullptr;
        for (uint32_t y = 0; y < rows; ++y) {
            // The row's first byte is its filter type. This must run before convert_row, and the
            // row stays restored in raw for the next one to refer to.
            unfilter(row + 1, previous, length, bpp, row[0]);
            const uint32_t out_y = pass.y0 + y * pass.dy;
            uint8_t *out = &picture.rgba[(size_t(out_y) * h.width + pass.x0) * 4];
            // The step spreads the pass over the picture: in the second Adam7 pass, pixel 1 of a
            // row lands in column 4 + 8 = 12.
            convert_row(h, colours, row + 1, w, out, size_t(pass.dx) * 4);
            previous = row + 1;
            row += 1 + length;
        }
    }
    return picture;
}

// ---- APNG ------------------------------------------------------------------

struct Chunk {
    std::string name;
    // Points into the file's bytes, which must outlive the chunk.
    const uint8_t *body;
    uint32_t length;
};

// The chunks of a file decode() has already read whole, so their lengths
// and CRCs are sound.
std::vector<Chunk> chunks_of(const uint8_t *data, size_t size) {
    std::vector<Chunk> chunks;
    // Starts after the 8-byte signature.
    for (size_t at = 8; at + 12 <= size;) {
        const uint32_t length = be32(data + at);
        chunks.push_back({std::string(reinterpret_cast<const char *>(data + at + 4), 4), data + at + 8, length});
        at += size_t(length) + 12;
        if (chunks.back().name == "IEND") break;
    }
    return chunks;
}

void append_chunk(std::vector<uint8_t> *out, const char *name, const uint8_t *body, size_t length) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(length >> shift));
    const size_t start = out->size();
    out->insert(out->end(), name, name + 4);
    out->insert(out->end(), body, body + length);
    // Taken over the type and body just appended, which is why start is noted after the length has
    // been written.
    const uint32_t crc = crc32(out->data() + start, out->size() - start);
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(crc >> shift));
}

struct FrameControl {
    uint32_t width = 0, height = 0, x = 0, y = 0;
    uint16_t delay_numerator = 0, delay_denominator = 0;
    // dispose says what happens to the frame's region afterwards: 0 leaves it, 1 clears it, 2 puts
    // back what was there before.
    uint8_t dispose = 0, blend = 0;
    std::vector<uint8_t> data;  // the frame's zlib stream
};

FrameControl read_frame_control(const Chunk &chunk, uint32_t canvas_width, uint32_t canvas_height) {
    // The length is checked before the fields are read. The first 4 of the 26 bytes are the
    // sequence number, which the caller has checked.
    if (chunk.length != 26) fail("damaged APNG file: an fcTL chunk has the wrong length");
    const uint8_t *p = chunk.body;
    FrameControl f;
    f.width = be32(p + 4);
    f.height = be32(p + 8);
    f.x = be32(p + 12);
    f.y = be32(p + 16);
    f.delay_numerator = uint16_t(be16(p + 20));
    f.delay_denominator = uint16_t(be16(p + 22));
    f.dispose = p[24];
    f.blend = p[25];
    // The offsets are compared first, so that the subtractions cannot wrap. On a canvas 100 wide,
    // a frame at 90 has room for 10 columns, and a width of 20 is refused.
    if (f.width == 0 || f.height == 0 || f.x > canvas_width || f.y > canvas_height ||
        f.width > canvas_width - f.x || f.height > canvas_height - f.y)
        fail("damaged APNG file: a frame of " + std::to_string(f.width) + "x" + std::to_string(f.height) + " at (" +
             std::to_string(f.x) + ", " + std::to_string(f.y) + ") lies outside the picture");
    if (f.dispose > 2) fail("damaged APNG file: a frame's dispose_op is " + std::to_string(f.dispose));
    if (f.blend > 1) fail("damaged APNG file: a frame's blend_op is " + std::to_string(f.blend));
    return f;
}

// The frame's region alone, decoded as a PNG of its own with the file's
// header (at the frame's size) and colour chunks.
RgbaPicture decode_region(const std::vector<Chunk> &chunks, const FrameControl &f) {
    std::vector<uint8_t> png(kSignature, kSignature + 8);
    for (const Chunk &chunk : chunks) {
        if (chunk.name == "IHDR") {
            uint8_t header[13];
            std::memcpy(header, chunk.body, 13);
            // Overwrites width and height, highest byte first. Depth, colour type and interlacing
            // stay as in the file, since the frames share them.
            for (int i = 0; i < 4; ++i) {
                header[i] = uint8_t(f.width >> (24 - 8 * i));
                header[4 + i] = uint8_t(f.height >> (24 - 8 * i));
            }
            append_chunk(&png, "IHDR", header, 13);
        } else if (chunk.name == "PLTE" || chunk.name == "tRNS") {
            append_chunk(&png, chunk.name.c_str(), chunk.body, chunk.length);
        } else if (chunk.name == "IDAT") {
            break;  // the colour chunks come before the image data
        }
    }
    append_chunk(&png, "IDAT", f.data.data(), f.data.size());
    append_chunk(&png, "IEND", nullptr, 0);
    // Going through decode() gives a frame the same checks, filters and transparency as a still
    // picture.
    return decode(png.data(), png.size());
}

// Blends `region` into `canvas` at (x, y): replacing it (blend_op 0) or
// over it, by the region's alpha (1).
void blend_region(const RgbaPicture &region, const FrameControl &f, RgbaPicture *canvas) {
    for (uint32_t y = 0; y < f.height; ++y) {
        for (uint32_t x = 0; x < f.width; ++x) {
            const uint8_t *s = &region.rgba[(size_t(y) * f.width + x) * 4];
            uint8_t *d = &canvas->rgba[((size_t(f.y) + y) * size_t(canvas->width) + f.x + x) * 4];
            // An opaque pixel replaces what is below it under either operation, so it can be
            // copied as it is.
            if (f.blend == 0 || s[3] == 255) {
                std::memcpy(d, s, 4);
                continue;
            }
            if (s[3] == 0) continue;
            // Straight alpha: out = s a + d b (1 - a), divided by the new alpha.
            const uint32_t a = s[3], b = uint32_t(d[3]) * (255 - a);  // b in 255ths squared
            const uint32_t out_alpha = a * 255 + b;                      // likewise
            for (int c = 0; c < 3; ++c)
                d[c] = uint8_t((uint32_t(s[c]) * a * 255 + uint32_t(d[c]) * b + out_alpha / 2) / out_alpha);
            d[3] = uint8_t((out_alpha + 127) / 255);
        }
    }
}

// Restores the frame's region from a saved canvas of the same size, or makes it transparent black
// when from is null.
void clear_region(const FrameControl &f, RgbaPicture *canvas, const RgbaPicture *from) {
    for (uint32_t y = 0; y < f.height; ++y) {
        const size_t at = ((size_t(f.y) + y) * size_t(canvas->width) + f.x) * 4;
        if (from != nullptr) std::memcpy(&canvas->rgba[at], &from->rgba[at], size_t(f.width) * 4);
        else std::memset(&canvas->rgba[at], 0, size_t(f.width) * 4);
    }
}

PngAnimation decode_animation(const uint8_t *data, size_t size) {
    PngAnimation animation;
    RgbaPicture still = decode(data, size);  // checks the file as a whole
    animation.width = still.width;
    animation.height = still.height;
    const std::vector<Chunk> chunks = chunks_of(data, size);
    bool animated = false, seen_data = false, idat_in_frame = false;
    uint32_t declared = 0, sequence = 0;
    std::vector<FrameControl> frames;
    // fcTL and fdAT share one count that starts at 0 and rises by 1 through the file, so a lost or
    // reordered chunk shows up here.
    const auto check_sequence = [&](const Chunk &chunk) {
        if (chunk.length < 4) fail("damaged APNG file: an " + chunk.name + " chunk has no sequence number");
        if (be32(chunk.body) != sequence)
            fail("damaged APNG file: " + chunk.name + " has sequence number " + std::to_string(be32(chunk.body)) +
                 " where " + std::to_string(sequence) + " comes next");
        ++sequence;
    };
    for (const Chunk &chunk : chunks) {
        if (chunk.name == "acTL") {
            if (animated) fail("damaged APNG file: more than one acTL chunk");
            if (seen_data) fail("damaged APNG file: acTL after the image data");
            if (chunk.length != 8) fail("damaged APNG file: the acTL chunk has the wrong length");
            declared = be32(chunk.body);
            animation.plays = be32(chunk.body + 4);
            if (declared == 0) fail("damaged APNG file: acTL gives 0 frames");
            animated = true;
        } else if (chunk.name == "fcTL" && animated) {
            check_sequence(chunk);
            // A new fcTL ends the frame before it, which must have received data by then. The last
            // frame is checked after the loop.
            if (!frames.empty() && frames.back().data.empty())
                fail("damaged APNG file: a frame without image data");
            frames.push_back(read_frame_control(chunk, still.width, still.height));
            if (!seen_data) {
                // An fcTL before the image data makes the still image the first frame. Otherwise
                // the still image is no part of the animation.
                idat_in_frame = true;
                const FrameControl &f = frames.back();
                if (f.x != 0 || f.y != 0 || f.width != uint32_t(still.width) || f.height != uint32_t(still.height))
                    fail("damaged APNG file: the first frame, which is the image, does not cover the picture");
            }
        } else if (chunk.name == "IDAT") {
            seen_data = true;
            if (idat_in_frame) frames.back().data.insert(frames.back().data.end(), chunk.body, chunk.body + chunk.length);
        } else if (chunk.name == "fdAT" && animated) {
            check_sequence(chunk);
            // Refuses frame data before any fcTL, before the image data, or while the only frame
            // so far is the still image itself.
            if (frames.empty() || !seen_data || (idat_in_frame && frames.size() == 1))
                fail("damaged APNG file: fdAT without its frame's fcTL");
            // Skips the 4-byte sequence number; the rest continues the frame's zlib stream.
            frames.back().data.insert(frames.back().data.end(), chunk.body + 4, chunk.body + chunk.length);
        }
    }
    if (!animated) {
        // A plain PNG becomes an animation of one frame with no delay.
        animation.frames.push_back({std::move(still), 0, 0});
        return animation;
    }
    if (frames.size() != declared)
        fail("damaged APNG file: acTL gives " + std::to_string(declared) + " frames, the file holds " +
             std::to_string(frames.size()));
    if (frames.back().data.empty()) fail("damaged APNG file: a frame without image data");
    // Each output frame is a full canvas, however small its region, so the total is limited before
    // any of them is made.
    if (uint64_t(declared) * uint64_t(still.width) * uint64_t(still.height) > kMaxAnimationPixels)
        fail("animation of " + std::to_string(declared) + " frames of " + std::to_string(still.width) + "x" +
             std::to_string(still.height) + " pixels is larger than " + std::to_string(kMaxAnimationPixels) +
             " pixels in all");

    RgbaPicture canvas;
    canvas.width = still.width;
    canvas.height = still.height;
    canvas.rgba.assign(still.rgba.size(), 0);  // transparent black before the first frame
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameControl &f = frames[i];
        // The copy has to be taken before blending. It is made only for a frame that restores it;
        // the others get an empty picture.
        const RgbaPicture before = f.dispose == 2 && i > 0 ? canvas : RgbaPicture{};
        blend_region(i == 0 && idat_in_frame ? still : decode_region(chunks, f), f, &canvas);
        // Stored before disposal, which affects what the next frame starts from and not what this
        // one shows.
        animation.frames.push_back({canvas, f.delay_numerator, f.delay_denominator});
        // The first frame's "previous" is the transparent black it began from.
        if (f.dispose == 1 || (f.dispose == 2 && i == 0)) clear_region(f, &canvas, nullptr);
        else if (f.dispose == 2) clear_region(f, &canvas, &before);
    }
    return animation;
}

}  // namespace

// On failure *animation is left alone and *error is set; on success *error is untouched.
bool decode_png_frames(const uint8_t *data, size_t size, PngAnimation *animation, std::string *error) {
    try {
        *animation = decode_animation(data, size);
        return true;
    } catch (const DecodeFailure &failure) {
        *error = failure.message;
    } catch (const std::bad_alloc &) {
        *error = "not enough memory for the animation";
    }
    return false;
}

// Reads the size from the first 33 bytes without decoding. The numbers come as the file gives
// them, without the limits of read_header, and are left alone when the answer is false.
bool peek_png_size(const uint8_t *data, size_t size, uint32_t *width, uint32_t *height) {
    // Signature, then IHDR's length, type, 13 bytes of body and CRC.
    if (size < 8 + 8 + 13 + 4 || std::memcmp(data, kSignature, 8) != 0) return false;
    const uint8_t *chunk = data + 8;
    if (be32(chunk) != 13 || std::memcmp(chunk + 4, "IHDR", 4) != 0) return false;
    // The CRC covers the type and the 13 bytes of body, and is stored right after them.
    if (crc32(chunk + 4, 4 + 13) != be32(chunk + 8 + 13)) return false;
    *width = be32(chunk + 8);
    *height = be32(chunk + 12);
    return true;
}

// Gives the still image even for an animated file. As above, *picture changes only on success and
// *error only on failure.
bool decode_png_rgba(const uint8_t *data, size_t size, RgbaPicture *picture, std::string *error) {
    try {
        *picture = decode(data, size);
        return true;
    } catch (const DecodeFailure &failure) {
        *error = failure.message;
    } catch (const std::bad_alloc &) {
        *error = "not enough memory for the picture";
    }
    return false;
}

}  // namespace preview
