#include "store/address_key.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

// Each standard short form with the spellings that mean it; the first
// spelling is its long form.
struct WordForm {
    std::string_view shortForm;
    std::array<std::string_view, 5> spellings;
};

constexpr WordForm AddressWordForms[] = {
    {"ST", {"STREET", "STR", "STRT", "SAINT"}},
    {"AVE", {"AVENUE", "AV", "AVEN", "AVN", "AVNUE"}},
    {"RD", {"ROAD"}},
    {"DR", {"DRIVE", "DRV", "DRIV"}},
    {"BLVD", {"BOULEVARD", "BOUL", "BOULV", "BLV"}},
    {"LN", {"LANE"}},
    {"CT", {"COURT", "CRT"}},
    {"PL", {"PLACE"}},
    {"TER", {"TERRACE", "TERR"}},
    {"CIR", {"CIRCLE", "CIRC", "CRCL"}},
    {"PKWY", {"PARKWAY", "PKY", "PARKWY"}},
    {"HWY", {"HIGHWAY", "HIWAY"}},
    {"SQ", {"SQUARE", "SQR"}},
    {"TRL", {"TRAIL"}},
    {"HTS", {"HEIGHTS"}},
    {"MT", {"MOUNT"}},
    {"FT", {"FORT"}},
    {"N", {"NORTH"}},
    {"S", {"SOUTH"}},
    {"E", {"EAST"}},
    {"W", {"WEST"}},
    {"NE", {"NORTHEAST"}},
    {"NW", {"NORTHWEST"}},
    {"SE", {"SOUTHEAST"}},
    {"SW", {"SOUTHWEST"}},
    {"#", {"APARTMENT", "APT", "UNIT", "SUITE", "STE"}},
};

// The plain upper-case letter of a CP437 letter, 0 for any other byte
// (digits are kept by the caller).
char Letter(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c);
    // 0x80 to 0xA5: the code page's accented Latin letters, in order.
    static const char accented[] = "CUEAAAACEEEIIIAAE__OOOUUYOU_____AIOUNN";
    if (c >= 0x80 && c <= 0xA5) {
        char l = accented[c - 0x80];
        return l == '_' ? 0 : l;
    }
    return 0;
}

std::string_view ShortForm(std::string_view word) {
    // Every spelling is a word of letters or '#': a number is none of them.
    if (word.empty() || (word[0] >= '0' && word[0] <= '9')) return word;
    for (const WordForm& f : AddressWordForms) {
        if (word == f.shortForm) return f.shortForm;
        for (std::string_view s : f.spellings)
            if (!s.empty() && word == s) return f.shortForm;
    }
    return word;
}

bool AllDigits(std::string_view w, size_t n) {
    if (w.size() != n) return false;
    for (char c : w)
        if (c < '0' || c > '9') return false;
    return true;
}

// The words of a text, each in upper case, '#' a word of its own: their
// letters one after another in one string, and where each begins and ends.
struct Words {
    std::string letters;
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    std::string_view operator[](size_t i) const {
        return std::string_view(letters).substr(spans[i].first, spans[i].second - spans[i].first);
    }
    size_t size() const { return spans.size(); }

    void Add(std::string_view text) {
        letters.reserve(letters.size() + text.size());
        uint32_t begin = static_cast<uint32_t>(letters.size());
        auto flush = [&] {
            uint32_t end = static_cast<uint32_t>(letters.size());
            if (end > begin) spans.emplace_back(begin, end);
            begin = end;
        };
        for (unsigned char c : text) {
            if (c == 0) break;
            if (c >= '0' && c <= '9') {
                letters += static_cast<char>(c);
            } else if (char l = Letter(c)) {
                letters += l;
            } else {
                flush();
                if (c == '#') {
                    letters += '#';
                    flush();
                }
            }
        }
        flush();
    }
};

std::string Join(const Words& words, size_t limit) {
    std::string s;
    s.reserve(std::min<size_t>(limit, 64));
    std::string_view last;   // the word written last
    auto put = [&](std::string_view prefix, std::string_view w) {
        size_t n = prefix.size() + w.size();
        size_t need = s.empty() ? n : s.size() + 1 + n;
        if (need > limit) {
            if (s.empty()) s = (std::string(prefix) + std::string(w)).substr(0, limit);
            return false;
        }
        if (!s.empty()) s += ' ';
        s += prefix;
        s += w;
        last = w;
        return true;
    };
    for (size_t i = 0; i < words.size(); ++i) {
        std::string_view form = ShortForm(words[i]);
        if (form == "#") {
            // The unit designator with its number; alone it says nothing.
            if (i + 1 < words.size() && ShortForm(words[i + 1]) != "#") {
                if (!put("#", words[++i])) break;
                last = {};
            }
            continue;
        }
        if (AllDigits(form, 4) && AllDigits(last, 5)) continue;   // ZIP+4
        if (!put({}, form)) break;
    }
    return s;
}

}  // namespace

std::string NormalizeAddress(std::string_view line1, std::string_view line2) {
    Words words;
    words.Add(line1);
    words.Add(line2);
    return Join(words, AddressKeySize - 1);
}

bool SameAddress(std::string_view line1a, std::string_view line2a, std::string_view line1b,
                 std::string_view line2b) {
    return NormalizeAddress(line1a, line2a) == NormalizeAddress(line1b, line2b);
}

std::string NormalizeAddressWords(std::string_view text) {
    Words words;
    words.Add(text);
    return Join(words, std::string::npos);
}

std::string_view AddressWordLongForm(std::string_view word) {
    for (const WordForm& f : AddressWordForms)
        if (word == f.shortForm && !f.spellings[0].empty()) return f.spellings[0];
    return word;
}
