// A zlib stream writer for PNG image data (RFC 1950 around RFC 1951 deflate).
//
// Filtered scanlines of a photo are small, noisy residuals: three-byte repeats are everywhere
// and rarely worth a match, so zlib's three-byte hash chains spend most of their time on
// candidates that are thrown away (which is why PNG writers ask zlib to drop short matches).
// Hashing eight bytes instead finds only candidates that can be kept, so a short chain search
// finds more than zlib's long one does, several times faster. The rest is plain deflate: one-step
// lazy matching, blocks of a fixed number of symbols, each written with its own Huffman codes
// or stored when that is smaller.
//
// Large data is cut into pieces of PIECE bytes deflated side by side on the worker pool, as
// pigz does: each piece's matches may reach back into the 32 KiB before it, which it hashes
// first without writing, and each but the last ends on a byte boundary with an empty stored
// block, so the pieces join into one stream. The cut is the same at any thread count, so the
// file is too; it costs a block's code tables per piece, some hundred bytes a megabyte.
#include "imaging/codecs/png_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "imaging/checked.h"
#include "imaging/pool.h"

namespace imaging::codec {
namespace {

constexpr size_t WINDOW = 32768;
constexpr size_t MAX_DISTANCE = WINDOW - 1;  // a chain slot is reused WINDOW positions later
constexpr size_t MAX_MATCH = 258;
constexpr int HASH_BITS = 16;
// Symbols per block: enough to amortise a block's code tables, few enough for the codes to
// follow the statistics down the image.
constexpr size_t BLOCK_SYMBOLS = 32768;
constexpr size_t STORED_MAX = 65535;
constexpr size_t PIECE = size_t{1} << 20;

struct Params {
    size_t min_match;  // bytes hashed; shorter matches are never made
    int max_chain;     // candidates tried per position
    size_t nice;       // a match this long ends the search
    size_t lazy;       // look one position ahead while the match is shorter than this
    size_t good;       // ... and search a quarter of the chain when it is at least this long
};

Params params_for(int level, bool filtered) {
    // Indexed by level; level 0 stores. Filtered rows: matches of eight bytes or more (on
    // photos and drawings alike, shorter ones cost more than they save), lazy matching from
    // level 5. Other data: zlib's own search settings, with four-byte matches.
    static constexpr Params FILTERED[10] = {
        {8, 0, 0, 0, 0},          {8, 1, 8, 0, 0},       {8, 2, 16, 0, 0},
        {8, 4, 32, 0, 0},         {8, 8, 32, 0, 0},      {8, 16, 64, 16, 8},
        {8, 32, 258, 258, 32},    {8, 64, 258, 258, 32}, {8, 128, 258, 258, 64},
        {8, 1024, 258, 258, 258},
    };
    static constexpr Params PLAIN[10] = {
        {4, 0, 0, 0, 0},         {4, 4, 8, 0, 0},      {4, 8, 16, 0, 0},
        {4, 32, 32, 0, 0},       {4, 16, 16, 4, 4},    {4, 32, 32, 16, 8},
        {4, 128, 128, 16, 8},    {4, 256, 128, 32, 8}, {4, 1024, 258, 128, 32},
        {4, 4096, 258, 258, 32},
    };
    return filtered ? FILTERED[level] : PLAIN[level];
}

constexpr std::array<uint16_t, 29> LENGTH_BASE = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> LENGTH_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> DIST_BASE = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> DIST_EXTRA = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<uint8_t, 19> CODE_LENGTH_ORDER = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

struct CodeTables {
    uint8_t length_code[MAX_MATCH + 1] = {};  // match length -> code - 257
    uint8_t dist_code[WINDOW + 1] = {};       // distance -> code
    CodeTables() {
        for (int c = 0; c < 29; ++c)
            for (int l = LENGTH_BASE[c]; l < LENGTH_BASE[c] + (1 << LENGTH_EXTRA[c]) && l <= 258;
                 ++l)
                length_code[l] = static_cast<uint8_t>(c);
        length_code[258] = 28;  // 258 has a code of its own, shorter than 227 + 31
        for (int c = 0; c < 30; ++c)
            for (int d = DIST_BASE[c]; d < DIST_BASE[c] + (1 << DIST_EXTRA[c]); ++d)
                dist_code[d] = static_cast<uint8_t>(c);
    }
};

const CodeTables& tables() {
    static const CodeTables t;
    return t;
}

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Index of the first differing byte of two loads that differ (x != 0).
inline size_t first_difference(uint64_t x) {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<size_t>(std::countr_zero(x)) / 8;
    else
        return static_cast<size_t>(std::countl_zero(x)) / 8;
}

inline size_t match_length(const uint8_t* a, const uint8_t* b, size_t limit) {
    size_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x = load64(a + n) ^ load64(b + n);
        if (x) return n + first_difference(x);
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

// LSB-first bit output into a buffer sized in advance.
class BitWriter {
  public:
    explicit BitWriter(uint8_t* out) : out_(out) {}
    void put(uint32_t bits, int n) {
        buf_ |= static_cast<uint64_t>(bits) << count_;
        count_ += n;
        if (count_ >= 32) {
            for (int i = 0; i < 4; ++i)
                out_[i] = static_cast<uint8_t>(buf_ >> (8 * i));
            out_ += 4;
            buf_ >>= 32;
            count_ -= 32;
        }
    }
    // Pads to a byte boundary and writes out the pending bits.
    void align() {
        while (count_ > 0) {
            *out_++ = static_cast<uint8_t>(buf_);
            buf_ >>= 8;
            count_ = std::max(0, count_ - 8);
        }
        buf_ = 0;
    }
    void bytes(const uint8_t* p, size_t n) {
        std::memcpy(out_, p, n);
        out_ += n;
    }
    uint8_t* end() const { return out_; }

  private:
    uint8_t* out_;
    uint64_t buf_ = 0;
    int count_ = 0;
};

// Code lengths of at most `limit` bits for the symbols' frequencies (0 for unused symbols).
// At least two symbols get a code: decoders want a distance code even in a block without
// matches, and a lone code of one bit is an incomplete set some reject.
void build_lengths(const uint32_t* freq_in, int n, int limit, uint8_t* lengths) {
    std::vector<uint32_t> freq(freq_in, freq_in + n);
    int used =
        static_cast<int>(std::count_if(freq.begin(), freq.end(), [](uint32_t f) { return f; }));
    for (int s = 0; s < n && used < 2; ++s)
        if (!freq[s]) {
            freq[s] = 1;
            ++used;
        }
    std::fill_n(lengths, n, uint8_t{0});
    std::vector<int> leaves;
    for (int s = 0; s < n; ++s)
        if (freq[s]) leaves.push_back(s);
    const size_t m = leaves.size();
    std::vector<uint64_t> weight(2 * m - 1);
    std::vector<size_t> parent(2 * m - 1);
    std::vector<int> depth(2 * m - 1);
    for (;;) {
        std::sort(leaves.begin(), leaves.end(),
                  [&](int a, int b) { return freq[a] != freq[b] ? freq[a] < freq[b] : a < b; });
        for (size_t i = 0; i < m; ++i)
            weight[i] = freq[leaves[i]];
        // Two queues: sorted leaves, and internal nodes, which are made in increasing weight.
        size_t next_leaf = 0, next_node = m;
        auto take = [&](size_t made) {
            if (next_leaf < m && (next_node >= made || weight[next_leaf] <= weight[next_node]))
                return next_leaf++;
            return next_node++;
        };
        for (size_t made = m; made < 2 * m - 1; ++made) {
            size_t a = take(made), b = take(made);
            weight[made] = weight[a] + weight[b];
            parent[a] = parent[b] = made;
        }
        depth[2 * m - 2] = 0;
        int deepest = 0;
        for (size_t i = 2 * m - 2; i-- > 0;) {
            depth[i] = depth[parent[i]] + 1;
            deepest = std::max(deepest, depth[i]);
        }
        if (deepest <= limit) break;
        // Too deep: flatten the distribution and build again (it ends at a balanced tree).
        for (int s : leaves)
            freq[s] = std::max<uint32_t>(1, freq[s] >> 1);
    }
    for (size_t i = 0; i < m; ++i)
        lengths[leaves[i]] = static_cast<uint8_t>(depth[i]);
}

// Canonical codes, bit-reversed for LSB-first output.
void build_codes(const uint8_t* lengths, int n, uint16_t* codes) {
    int count[16] = {}, next[16] = {};
    for (int s = 0; s < n; ++s)
        ++count[lengths[s]];
    count[0] = 0;
    for (int b = 1, code = 0; b < 16; ++b) {
        code = (code + count[b - 1]) << 1;
        next[b] = code;
    }
    for (int s = 0; s < n; ++s) {
        int len = lengths[s];
        if (!len) continue;
        unsigned code = static_cast<unsigned>(next[len]++), rev = 0;
        for (int i = 0; i < len; ++i)
            rev |= ((code >> i) & 1u) << (len - 1 - i);
        codes[s] = static_cast<uint16_t>(rev);
    }
}

struct Token {
    uint8_t symbol, extra;
};

// The code length sequence run-length coded with symbols 16 (repeat), 17 and 18 (zeros).
void code_length_tokens(const uint8_t* seq, size_t n, std::vector<Token>& tokens) {
    tokens.clear();
    for (size_t i = 0; i < n;) {
        const uint8_t cur = seq[i];
        size_t run = 1;
        while (i + run < n && seq[i + run] == cur)
            ++run;
        i += run;
        if (cur == 0) {
            while (run >= 11) {
                size_t r = std::min<size_t>(run, 138);
                tokens.push_back({18, static_cast<uint8_t>(r - 11)});
                run -= r;
            }
            if (run >= 3) {
                tokens.push_back({17, static_cast<uint8_t>(run - 3)});
                run = 0;
            }
        } else {
            tokens.push_back({cur, 0});
            --run;
            while (run >= 3) {
                size_t r = std::min<size_t>(run, 6);
                tokens.push_back({16, static_cast<uint8_t>(r - 3)});
                run -= r;
            }
        }
        for (; run > 0; --run)
            tokens.push_back({cur, 0});
    }
}

constexpr int EXTRA_BITS_OF_TOKEN[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

class Deflater {
  public:
    // Deflates data[begin, data.size()); the bytes before `begin` are the window it may refer
    // to. `last`: the stream's final block; otherwise it ends byte-aligned for the next piece.
    Deflater(std::span<const uint8_t> data, const Params& p, uint8_t* out, size_t begin = 0,
             bool last = true)
        : data_(data.data()),
          n_(data.size()),
          begin_(begin),
          last_(last),
          p_(p),
          bits_(out),
          t_(tables()) {
        lit_.resize(BLOCK_SYMBOLS);
        dist_.resize(BLOCK_SYMBOLS);
        block_start_ = covered_ = begin;
    }

    uint8_t* run() {
        if (p_.max_chain == 0) {
            store(begin_, n_, last_);
        } else {
            head_.assign(size_t{1} << HASH_BITS, 0);
            prev_.assign(WINDOW, 0);
            // The first min_match bytes of a load.
            if (p_.min_match >= 8)
                mask_ = ~uint64_t{0};
            else if constexpr (std::endian::native == std::endian::little)
                mask_ = (uint64_t{1} << (8 * p_.min_match)) - 1;
            else
                mask_ = ~(~uint64_t{0} >> (8 * p_.min_match));
            for (size_t q = begin_ - std::min(begin_, WINDOW); q < begin_ && can_hash(q); ++q)
                insert(q);
            if (p_.lazy)
                lazy_matching();
            else
                greedy_matching();
            flush_block(last_);
            if (!last_) {
                // An empty stored block: the piece ends on a byte boundary.
                bits_.put(0, 3);
                bits_.align();
                const uint8_t empty[4] = {0, 0, 0xFF, 0xFF};
                bits_.bytes(empty, 4);
            }
        }
        bits_.align();
        return bits_.end();
    }

  private:
    size_t hash(size_t pos) const {
        return static_cast<size_t>(((load64(data_ + pos) & mask_) * 0x9E3779B97F4A7C15ull) >>
                                   (64 - HASH_BITS));
    }

    // Adds `pos` to its chain; returns the previous position with the same hash (or SIZE_MAX).
    // Positions are kept modulo 2^32, which halves the table: past 4 GiB an old entry may
    // name a wrong position in the window, and then only costs a comparison, as every
    // candidate's bytes are compared anyway.
    size_t insert(size_t pos) {
        const size_t h = hash(pos);
        const uint32_t cand = head_[h];
        const uint32_t here = static_cast<uint32_t>(pos + 1);
        head_[h] = here;
        const uint32_t d = cand ? here - cand : 0;
        const bool near = d != 0 && d <= MAX_DISTANCE;
        prev_[pos & (WINDOW - 1)] = near ? static_cast<uint16_t>(d) : 0;
        return near ? pos - d : SIZE_MAX;
    }

    bool can_hash(size_t pos) const { return pos + 8 <= n_; }

    // Longest match at `pos` longer than `shorter`, from candidate `cand` down the chain.
    size_t find(size_t pos, size_t cand, size_t shorter, size_t& dist) const {
        const size_t limit = std::min(MAX_MATCH, n_ - pos);
        size_t best = std::max(shorter, p_.min_match - 1);
        if (best >= limit) return 0;
        int chain = p_.max_chain;
        if (p_.good && shorter >= p_.good) chain = std::max(1, chain >> 2);
        const uint8_t* here = data_ + pos;
        const uint64_t head = load64(here) & mask_;
        size_t found = 0;
        while (cand != SIZE_MAX && chain-- > 0) {
            const uint8_t* there = data_ + cand;
            if (there[best] == here[best] && (load64(there) & mask_) == head) {
                size_t len = match_length(there, here, limit);
                if (len > best) {
                    best = len;
                    found = len;
                    dist = pos - cand;
                    if (len >= p_.nice || len >= limit) break;
                }
            }
            const size_t step = prev_[cand & (WINDOW - 1)];
            if (!step || pos - cand + step > MAX_DISTANCE) break;
            cand -= step;
        }
        return found;
    }

    void literal(uint8_t byte) {
        lit_[count_] = byte;
        dist_[count_] = 0;
        ++lit_freq_[byte];
        ++count_;
    }

    void match(size_t len, size_t dist) {
        lit_[count_] = static_cast<uint16_t>(len);
        dist_[count_] = static_cast<uint16_t>(dist);
        ++lit_freq_[257 + t_.length_code[len]];
        ++dist_freq_[t_.dist_code[dist]];
        ++count_;
    }

    void covered(size_t end) {
        covered_ = end;
        if (count_ == BLOCK_SYMBOLS) flush_block(false);
    }

    void greedy_matching() {
        size_t pos = begin_;
        while (pos < n_) {
            size_t len = 0, dist = 0;
            if (can_hash(pos)) len = find(pos, insert(pos), 0, dist);
            if (len) {
                match(len, dist);
                // Long matches are skipped over unhashed: fast, at a small cost in size.
                const size_t end = pos + len;
                if (len <= 32)
                    for (size_t q = pos + 1; q < end && can_hash(q); ++q)
                        insert(q);
                pos = end;
            } else {
                literal(data_[pos]);
                ++pos;
            }
            covered(pos);
        }
    }

    // As zlib's lazy evaluation: a match is taken only when the next position has none longer.
    void lazy_matching() {
        size_t pos = begin_, prev_len = 0, prev_dist = 0;
        bool pending = false;  // a literal or match at pos - 1 is undecided
        while (pos < n_) {
            size_t len = 0, dist = 0;
            size_t cand = can_hash(pos) ? insert(pos) : SIZE_MAX;
            if (cand != SIZE_MAX && prev_len < p_.lazy) len = find(pos, cand, prev_len, dist);
            if (pending && prev_len >= p_.min_match && len <= prev_len) {
                const size_t start = pos - 1, end = start + prev_len;
                match(prev_len, prev_dist);
                for (size_t q = pos + 1; q < end && can_hash(q); ++q)
                    insert(q);
                pos = end;
                pending = false;
                prev_len = 0;
                covered(end);
                continue;
            }
            if (pending) {
                literal(data_[pos - 1]);
                covered(pos);
            }
            pending = true;
            prev_len = len;
            prev_dist = dist;
            ++pos;
        }
        if (pending) {
            literal(data_[n_ - 1]);
            covered(n_);
        }
    }

    void store(size_t begin, size_t end, bool final) {
        do {
            const size_t piece = std::min(STORED_MAX, end - begin);
            const bool last = final && begin + piece == end;
            bits_.put(last ? 1 : 0, 3);
            bits_.align();
            const uint8_t head[4] = {static_cast<uint8_t>(piece), static_cast<uint8_t>(piece >> 8),
                                     static_cast<uint8_t>(~piece),
                                     static_cast<uint8_t>(~piece >> 8)};
            bits_.bytes(head, 4);
            bits_.bytes(data_ + begin, piece);
            begin += piece;
        } while (begin < end);
    }

    void flush_block(bool final) {
        lit_freq_[256] = 1;
        uint8_t lit_len[286], dist_len[30];
        build_lengths(lit_freq_, 286, 15, lit_len);
        build_lengths(dist_freq_, 30, 15, dist_len);
        int hlit = 286, hdist = 30;
        while (hlit > 257 && !lit_len[hlit - 1])
            --hlit;
        while (hdist > 1 && !dist_len[hdist - 1])
            --hdist;
        uint8_t seq[286 + 30];
        std::copy_n(lit_len, hlit, seq);
        std::copy_n(dist_len, hdist, seq + hlit);
        code_length_tokens(seq, static_cast<size_t>(hlit + hdist), tokens_);
        uint32_t cl_freq[19] = {};
        for (const Token& t : tokens_)
            ++cl_freq[t.symbol];
        uint8_t cl_len[19];
        build_lengths(cl_freq, 19, 7, cl_len);
        int hclen = 19;
        while (hclen > 4 && !cl_len[CODE_LENGTH_ORDER[hclen - 1]])
            --hclen;

        uint64_t dynamic_bits = 3 + 5 + 5 + 4 + 3 * static_cast<uint64_t>(hclen);
        for (int s = 0; s < 19; ++s)
            dynamic_bits += uint64_t{cl_freq[s]} * (cl_len[s] + EXTRA_BITS_OF_TOKEN[s]);
        for (int s = 0; s < 286; ++s)
            dynamic_bits +=
                uint64_t{lit_freq_[s]} * (lit_len[s] + (s > 256 ? LENGTH_EXTRA[s - 257] : 0));
        for (int s = 0; s < 30; ++s)
            dynamic_bits += uint64_t{dist_freq_[s]} * (dist_len[s] + DIST_EXTRA[s]);
        const size_t raw = covered_ - block_start_;
        const uint64_t stored_bits = (raw + 5 * (raw / STORED_MAX + 1)) * 8 + 7;

        if (stored_bits < dynamic_bits) {
            store(block_start_, covered_, final);
        } else {
            uint16_t lit_code[286] = {}, dist_code[30] = {}, cl_code[19] = {};
            build_codes(lit_len, 286, lit_code);
            build_codes(dist_len, 30, dist_code);
            build_codes(cl_len, 19, cl_code);
            bits_.put(final ? 1u : 0u, 1);
            bits_.put(2, 2);
            bits_.put(static_cast<uint32_t>(hlit - 257), 5);
            bits_.put(static_cast<uint32_t>(hdist - 1), 5);
            bits_.put(static_cast<uint32_t>(hclen - 4), 4);
            for (int i = 0; i < hclen; ++i)
                bits_.put(cl_len[CODE_LENGTH_ORDER[i]], 3);
            for (const Token& t : tokens_) {
                bits_.put(cl_code[t.symbol], cl_len[t.symbol]);
                if (EXTRA_BITS_OF_TOKEN[t.symbol])
                    bits_.put(t.extra, EXTRA_BITS_OF_TOKEN[t.symbol]);
            }
            for (size_t i = 0; i < count_; ++i) {
                const unsigned v = lit_[i];
                const unsigned d = dist_[i];
                if (!d) {
                    bits_.put(lit_code[v], lit_len[v]);
                    continue;
                }
                const int lc = t_.length_code[v];
                bits_.put(lit_code[257 + lc], lit_len[257 + lc]);
                if (LENGTH_EXTRA[lc]) bits_.put(v - LENGTH_BASE[lc], LENGTH_EXTRA[lc]);
                const int dc = t_.dist_code[d];
                bits_.put(dist_code[dc], dist_len[dc]);
                if (DIST_EXTRA[dc]) bits_.put(d - DIST_BASE[dc], DIST_EXTRA[dc]);
            }
            bits_.put(lit_code[256], lit_len[256]);
        }
        block_start_ = covered_;
        count_ = 0;
        std::fill(std::begin(lit_freq_), std::end(lit_freq_), 0u);
        std::fill(std::begin(dist_freq_), std::end(dist_freq_), 0u);
    }

    const uint8_t* data_;
    size_t n_;
    size_t begin_;
    bool last_;
    Params p_;
    BitWriter bits_;
    const CodeTables& t_;
    uint64_t mask_ = 0;
    std::vector<uint32_t> head_;  // hash -> last position + 1, modulo 2^32
    std::vector<uint16_t> prev_;  // position -> distance back to the previous one, 0: none
    std::vector<uint16_t> lit_;   // literal byte or match length
    std::vector<uint16_t> dist_;  // 0 for a literal
    std::vector<Token> tokens_;
    size_t count_ = 0;
    size_t block_start_ = 0, covered_ = 0;
    uint32_t lit_freq_[286] = {};
    uint32_t dist_freq_[30] = {};
};

size_t stored_bound(size_t n) {
    // Every byte stored, five bytes per stored piece, and per block of BLOCK_SYMBOLS symbols
    // (at least as many input bytes) one more piece and its padding.
    const size_t pieces = n / STORED_MAX + n / BLOCK_SYMBOLS + 2;
    return checked_add(n, checked_mul(pieces, 6) + 64);
}

// Filtered drawings and screenshots, unlike photos, gain from matches of six bytes; which
// kind the data is shows in how well a sample of it, strips from top to bottom, compresses
// with either length.
void choose_min_match(std::span<const uint8_t> data, Params& params) {
    constexpr size_t STRIPS = 8, STRIP = size_t{64} << 10;
    Bytes sample;
    if (data.size() <= STRIPS * STRIP) {
        sample.assign(data.begin(), data.end());
    } else {
        const size_t step = (data.size() - STRIP) / (STRIPS - 1);
        for (size_t i = 0; i < STRIPS; ++i)
            sample.insert(sample.end(), data.begin() + static_cast<ptrdiff_t>(i * step),
                          data.begin() + static_cast<ptrdiff_t>(i * step + STRIP));
    }
    Bytes scratch(stored_bound(sample.size()));
    size_t best = SIZE_MAX;
    const size_t chosen = params.min_match;
    for (size_t min_match : {chosen, size_t{6}}) {
        Params trial = params;
        trial.min_match = min_match;
        Deflater deflater(sample, trial, scratch.data());
        const size_t size = static_cast<size_t>(deflater.run() - scratch.data());
        if (size < best) {
            best = size;
            params.min_match = min_match;
        }
    }
}

}  // namespace

void deflate_png_data(std::span<const uint8_t> data, int level, bool filtered, Bytes& out) {
    if (level < 0 || level > 9) throw Error("PNG: compress_level must be 0 to 9");
    Params params = params_for(level, filtered);
    if (filtered && level > 0) choose_min_match(data, params);
    // zlib header: deflate with a 32 KiB window; the level hint in FLEVEL is informative only.
    const unsigned flevel = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
    unsigned cmf = 0x78, flg = flevel << 6;
    flg += (31 - (cmf * 256 + flg) % 31) % 31;
    out.push_back(static_cast<uint8_t>(cmf));
    out.push_back(static_cast<uint8_t>(flg));

    const size_t n = data.size();
    const size_t pieces = std::max<size_t>(1, (n + PIECE - 1) / PIECE);
    std::vector<Bytes> compressed(pieces);
    std::vector<uLong> sums(pieces);
    parallel_rows(static_cast<int64_t>(pieces), 1, [&](int64_t first, int64_t last) {
        for (auto i = static_cast<size_t>(first); i < static_cast<size_t>(last); ++i) {
            const size_t begin = i * PIECE, end = std::min(n, begin + PIECE);
            Bytes& piece = compressed[i];
            piece.resize(stored_bound(end - begin));
            Deflater deflater(data.first(end), params, piece.data(), begin, i + 1 == pieces);
            piece.resize(static_cast<size_t>(deflater.run() - piece.data()));
            sums[i] = adler32(adler32(0, nullptr, 0), data.data() + begin,
                              static_cast<uInt>(end - begin));
        }
    });
    size_t total = 0;
    for (const Bytes& piece : compressed)
        total = checked_add(total, piece.size());
    out.reserve(checked_add(checked_add(out.size(), total), 4));
    uLong adler = adler32(0, nullptr, 0);
    for (size_t i = 0; i < pieces; ++i) {
        out.insert(out.end(), compressed[i].begin(), compressed[i].end());
        compressed[i] = Bytes();
        const size_t length = std::min(n, (i + 1) * PIECE) - i * PIECE;
        adler = adler32_combine(adler, sums[i], static_cast<z_off_t>(length));
    }
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(adler >> (8 * i)));
}

}  // namespace imaging::codec
