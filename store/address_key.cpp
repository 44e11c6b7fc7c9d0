#include "store/address_key.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

// Each standard short form with the spellings that mean it; the first
// spelling is its long form.
struct WordForm {
    std::string_view shortForm;
    std::array<std::string_view, 5> spellings;
    // Every spelling set here, the rest empty: GCC 12 will not read the
    // elements an aggregate leaves out while it builds FormsByFirst.
    constexpr WordForm(std::string_view form, std::initializer_list<std::string_view> list)
        : shortForm(form), spellings() {
        size_t i = 0;
        for (std::string_view s : list) spellings[i++] = s;
    }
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
constexpr char Letter(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c);
    // 0x80 to 0xA5: the code page's accented Latin letters, in order.
    constexpr std::string_view accented = "CUEAAAACEEEIIIAAE__OOOUUYOU_____AIOUNN";
    if (c >= 0x80 && c <= 0xA5) {
        char l = accented[c - 0x80];
        return l == '_' ? 0 : l;
    }
    return 0;
}

// What each byte is in a word: itself for a digit, its plain upper-case
// letter, 0 for a byte that only separates words ('#' among them: it is
// a word of its own).
constexpr std::array<char, 256> MakeWordChars() {
    std::array<char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<size_t>(c)] = c >= '0' && c <= '9' ? static_cast<char>(c) : Letter(static_cast<unsigned char>(c));
    return t;
}
constexpr std::array<char, 256> WordChars = MakeWordChars();

// The spellings and short forms by their first character ('#' and the
// letters), so that a word is compared only with those it could be: a
// lookup made once at compile time from the table above.
constexpr int FormSlot(char c) { return c == '#' ? 26 : c >= 'A' && c <= 'Z' ? c - 'A' : -1; }
struct FormIndex {
    static constexpr int PerSlot = 16;
    // AddressWordForms[form], its spelling number, -1 for the short form.
    struct Entry {
        uint8_t form = 0;
        int8_t spelling = -1;
    };
    std::array<std::array<Entry, PerSlot>, 27> slots{};
    std::array<int, 27> counts{};
    size_t longest = 0;
};
constexpr std::string_view Spelling(const FormIndex::Entry& e) {
    const WordForm& f = AddressWordForms[e.form];
    return e.spelling < 0 ? f.shortForm : f.spellings[static_cast<size_t>(e.spelling)];
}
constexpr FormIndex MakeFormIndex() {
    FormIndex index;
    uint8_t form = 0;
    for (const WordForm& f : AddressWordForms) {
        for (int sp = -1; sp < static_cast<int>(f.spellings.size()); ++sp) {
            const FormIndex::Entry e{form, static_cast<int8_t>(sp)};
            const std::string_view text = Spelling(e);
            if (text.empty()) continue;
            const auto slot = static_cast<size_t>(FormSlot(text[0]));
            // Past PerSlot this is no constant: the build says so.
            index.slots[slot][static_cast<size_t>(index.counts[slot]++)] = e;
            index.longest = std::max(index.longest, text.size());
        }
        ++form;
    }
    return index;
}
constexpr FormIndex FormsByFirst = MakeFormIndex();

std::string_view ShortForm(std::string_view word) {
    // Every spelling is a word of letters or '#': a number is none of them.
    if (word.empty() || word.size() > FormsByFirst.longest) return word;
    const int slot = FormSlot(word[0]);
    if (slot < 0) return word;
    const auto& entries = FormsByFirst.slots[static_cast<size_t>(slot)];
    const int count = FormsByFirst.counts[static_cast<size_t>(slot)];
    for (int i = 0; i < count; ++i) {
        const FormIndex::Entry& e = entries[static_cast<size_t>(i)];
        if (Spelling(e) == word) return AddressWordForms[e.form].shortForm;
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
class Words {
public:
    // Room for the words of texts of bytes bytes in all: each word takes at
    // least one byte of them and gives at most one character per byte. An
    // address fits the room inside; a longer text takes heap blocks.
    explicit Words(size_t bytes) : room_(bytes) {
        if (bytes <= InlineBytes) {
            letters_ = inlineLetters_.data();
            spans_ = inlineSpans_.data();
        } else {
            heapLetters_.resize(bytes);
            heapSpans_.resize(bytes);
            letters_ = heapLetters_.data();
            spans_ = heapSpans_.data();
        }
    }
    Words(const Words&) = delete;
    Words& operator=(const Words&) = delete;

    std::string_view operator[](size_t i) const {
        return std::string_view(letters_ + spans_[i].begin, spans_[i].end - spans_[i].begin);
    }
    size_t size() const { return count_; }

    // The words of text after those already added (at most the room left).
    void Add(std::string_view text) {
        if (text.size() > room_ - used_) text = text.substr(0, room_ - used_);
        uint32_t begin = static_cast<uint32_t>(used_), end = begin;
        auto flush = [&] {
            if (end > begin) spans_[count_++] = Span{begin, end};
            begin = end;
        };
        for (unsigned char c : text) {
            if (const char l = WordChars[c]) {
                letters_[end++] = l;
                continue;
            }
            if (c == 0) break;
            flush();
            if (c == '#') {
                letters_[end++] = '#';
                flush();
            }
        }
        flush();
        used_ = end;
    }

private:
    struct Span {
        uint32_t begin, end;
    };
    static constexpr size_t InlineBytes = 96;
    std::array<char, InlineBytes> inlineLetters_;   // no zeroing: written before read
    std::array<Span, InlineBytes> inlineSpans_;
    std::string heapLetters_;
    std::vector<Span> heapSpans_;
    char* letters_ = nullptr;
    Span* spans_ = nullptr;
    size_t room_ = 0, used_ = 0, count_ = 0;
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
    Words words(line1.size() + line2.size());
    words.Add(line1);
    words.Add(line2);
    return Join(words, AddressKeySize - 1);
}

bool AddressLineHoldsAddress(std::string_view line) {
    Words words(line.size());
    words.Add(line);
    // Join puts every other word, and a designator followed by any word
    // other than a designator: something is put as soon as one word is no
    // designator.
    for (size_t i = 0; i < words.size(); ++i)
        if (ShortForm(words[i]) != "#") return true;
    return false;
}

bool SameAddress(std::string_view line1a, std::string_view line2a, std::string_view line1b,
                 std::string_view line2b) {
    return NormalizeAddress(line1a, line2a) == NormalizeAddress(line1b, line2b);
}

std::string NormalizeAddressWords(std::string_view text) {
    Words words(text.size());
    words.Add(text);
    return Join(words, std::string::npos);
}

std::string_view AddressWordLongForm(std::string_view word) {
    for (const WordForm& f : AddressWordForms)
        if (word == f.shortForm && !f.spellings[0].empty()) return f.spellings[0];
    return word;
}
