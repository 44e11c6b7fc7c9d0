#include "store/address_key.h"

#include <array>
#include <vector>

namespace {

// Each standard short form with the spellings that mean it; the first
// spelling is its long form.
struct WordForm {
    const char* shortForm;
    std::array<const char*, 5> spellings;
};

const WordForm AddressWordForms[] = {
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
    for (const WordForm& f : AddressWordForms) {
        if (word == f.shortForm) return f.shortForm;
        for (const char* s : f.spellings)
            if (s && word == s) return f.shortForm;
    }
    return word;
}

bool AllDigits(std::string_view w, size_t n) {
    if (w.size() != n) return false;
    for (char c : w)
        if (c < '0' || c > '9') return false;
    return true;
}

// The words of a text, each in upper case, '#' a word of its own.
void SplitWords(std::string_view text, std::vector<std::string>& words) {
    std::string w;
    auto flush = [&] {
        if (!w.empty()) words.push_back(std::move(w));
        w.clear();
    };
    for (unsigned char c : text) {
        if (c == 0) break;
        if (c >= '0' && c <= '9') {
            w += static_cast<char>(c);
        } else if (char l = Letter(c)) {
            w += l;
        } else {
            flush();
            if (c == '#') words.emplace_back("#");
        }
    }
    flush();
}

std::string Join(const std::vector<std::string>& words, size_t limit) {
    std::vector<std::string> out;
    for (size_t i = 0; i < words.size(); ++i) {
        std::string_view form = ShortForm(words[i]);
        if (form == "#") {
            // The unit designator with its number; alone it says nothing.
            if (i + 1 < words.size() && ShortForm(words[i + 1]) != "#") out.push_back("#" + words[++i]);
            continue;
        }
        if (!out.empty() && AllDigits(form, 4) && AllDigits(out.back(), 5)) continue;   // ZIP+4
        out.emplace_back(form);
    }
    std::string s;
    for (const std::string& w : out) {
        size_t need = s.empty() ? w.size() : s.size() + 1 + w.size();
        if (need > limit) {
            if (s.empty()) s = w.substr(0, limit);
            break;
        }
        if (!s.empty()) s += ' ';
        s += w;
    }
    return s;
}

}  // namespace

std::string NormalizeAddress(std::string_view line1, std::string_view line2) {
    std::vector<std::string> words;
    SplitWords(line1, words);
    SplitWords(line2, words);
    return Join(words, AddressKeySize - 1);
}

bool SameAddress(std::string_view line1a, std::string_view line2a, std::string_view line1b,
                 std::string_view line2b) {
    return NormalizeAddress(line1a, line2a) == NormalizeAddress(line1b, line2b);
}

std::string NormalizeAddressWords(std::string_view text) {
    std::vector<std::string> words;
    SplitWords(text, words);
    return Join(words, std::string::npos);
}

std::string_view AddressWordLongForm(std::string_view word) {
    for (const WordForm& f : AddressWordForms)
        if (word == f.shortForm && f.spellings[0]) return f.spellings[0];
    return word;
}
