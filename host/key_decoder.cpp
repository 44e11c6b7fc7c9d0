#include "host/key_decoder.h"

#include <curses.h>
#include <term.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "host/cp437.h"
#include "host/terminfo.h"

namespace host {

namespace {

// ---- BIOS key words -------------------------------------------------------

// Scan codes of the printable ASCII characters on a US keyboard; bit 8
// marks a character typed with Shift.
constexpr uint16_t S = 0x100;
// Indexed by character minus 0x20, for 0x20 to 0x7E. 'A' is entry 33 and 'a' entry 65; both give
// scan code 0x1E, and only 'A' has the Shift bit.
constexpr uint16_t AsciiScan[95] = {
    0x39,     0x02 | S, 0x28 | S, 0x04 | S, 0x05 | S, 0x06 | S, 0x08 | S, 0x28,       // space ! " # $ % & '
    0x0A | S, 0x0B | S, 0x09 | S, 0x0D | S, 0x33,     0x0C,     0x34,     0x35,       // ( ) * + , - . /
    0x0B,     0x02,     0x03,     0x04,     0x05,     0x06,     0x07,     0x08,       // 0-7
    0x09,     0x0A,     0x27 | S, 0x27,     0x33 | S, 0x0D,     0x34 | S, 0x35 | S,   // 8 9 : ; < = > ?
    0x03 | S, 0x1E | S, 0x30 | S, 0x2E | S, 0x20 | S, 0x12 | S, 0x21 | S, 0x22 | S,   // @ A-G
    0x23 | S, 0x17 | S, 0x24 | S, 0x25 | S, 0x26 | S, 0x32 | S, 0x31 | S, 0x18 | S,   // H-O
    0x19 | S, 0x10 | S, 0x13 | S, 0x1F | S, 0x14 | S, 0x16 | S, 0x2F | S, 0x11 | S,   // P-W
    0x2D | S, 0x15 | S, 0x2C | S, 0x1A,     0x2B,     0x1B,     0x07 | S, 0x0C | S,   // X Y Z [ \ ] ^ _
    0x29,     0x1E,     0x30,     0x2E,     0x20,     0x12,     0x21,     0x22,       // ` a-g
    0x23,     0x17,     0x24,     0x25,     0x26,     0x32,     0x31,     0x18,       // h-o
    0x19,     0x10,     0x13,     0x1F,     0x14,     0x16,     0x2F,     0x11,       // p-w
    0x2D,     0x15,     0x2C,     0x1A | S, 0x2B | S, 0x1B | S, 0x29 | S,             // x y z { | } ~
};

// ch must lie in 0x20 to 0x7E, since nothing checks the index. The mask takes the Shift bit off.
uint8_t ScanOf(uint8_t ch) { return static_cast<uint8_t>(AsciiScan[ch - 0x20] & 0xFF); }

KeyEvent Make(uint16_t word, uint8_t flags = 0) { return KeyEvent{word, flags}; }

// The cursor block and function keys, with their BIOS words plain, with
// Shift, with Ctrl and with Alt (enhanced keyboard).
enum Nav { Up, Down, Right, Left, Home, End, PgUp, PgDn, Ins, Del, F1 };   // F1..F12 follow
struct NavWords { uint16_t plain, shifted, ctrl, alt; const char* name; };
// The rows must stand in the order of Nav, whose values index this table; F2 to F12 are reached as
// F1 + 1 to F1 + 11. The cursor block has the same word plain and with Shift, so there only the
// flags tell the two apart.
constexpr NavWords NavTable[] = {
    {0x4800, 0x4800, 0x8D00, 0x9800, "Up"},    {0x5000, 0x5000, 0x9100, 0xA000, "Down"},
    {0x4D00, 0x4D00, 0x7400, 0x9D00, "Right"}, {0x4B00, 0x4B00, 0x7300, 0x9B00, "Left"},
    {0x4700, 0x4700, 0x7700, 0x9700, "Home"},  {0x4F00, 0x4F00, 0x7500, 0x9F00, "End"},
    {0x4900, 0x4900, 0x8400, 0x9900, "PgUp"},  {0x5100, 0x5100, 0x7600, 0xA100, "PgDn"},
    {0x5200, 0x5200, 0x9200, 0xA200, "Ins"},   {0x5300, 0x5300, 0x9300, 0xA300, "Del"},
    {0x3B00, 0x5400, 0x5E00, 0x6800, "F1"},    {0x3C00, 0x5500, 0x5F00, 0x6900, "F2"},
    {0x3D00, 0x5600, 0x6000, 0x6A00, "F3"},    {0x3E00, 0x5700, 0x6100, 0x6B00, "F4"},
    {0x3F00, 0x5800, 0x6200, 0x6C00, "F5"},    {0x4000, 0x5900, 0x6300, 0x6D00, "F6"},
    {0x4100, 0x5A00, 0x6400, 0x6E00, "F7"},    {0x4200, 0x5B00, 0x6500, 0x6F00, "F8"},
    {0x4300, 0x5C00, 0x6600, 0x7000, "F9"},    {0x4400, 0x5D00, 0x6700, 0x7100, "F10"},
    {0x8500, 0x8700, 0x8900, 0x8B00, "F11"},   {0x8600, 0x8800, 0x8A00, 0x8C00, "F12"},
};
constexpr int NavCount = sizeof NavTable / sizeof NavTable[0];

// A cursor or function key with modifiers. Alt wins over Ctrl, Ctrl over
// Shift, as the BIOS gives one word per keystroke.
KeyEvent NavKey(int nav, bool sh, bool alt, bool ctrl) {
    const NavWords& w = NavTable[nav];
    // The flags keep every modifier held, while the word shows only the one that wins:
    // Ctrl+Shift+F1 gives 0x5E00 with both flags set.
    uint8_t flags = static_cast<uint8_t>((sh ? shift::LeftShift : 0) | (alt ? shift::Alt : 0) |
                                         (ctrl ? shift::Ctrl : 0));
    uint16_t word = alt ? w.alt : ctrl ? w.ctrl : sh ? w.shifted : w.plain;
    return Make(word, flags);
}

// xterm's modifier parameter: 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8).
KeyEvent NavKeyMod(int nav, int m) {
    // m = 6 gives bits 5, which is Shift and Ctrl. Meta counts as Alt, so m = 9 gives the same key
    // as m = 3.
    int bits = m - 1;
    return NavKey(nav, bits & 1, (bits & 2) || (bits & 8), bits & 4);
}

// A single byte typed without Esc before it.
KeyEvent SingleByte(uint8_t b) {
    // b must be below 0x80. These codes are picked out first because the general rule for control
    // codes below would make Enter Ctrl+M and Tab Ctrl+I.
    switch (b) {
        case 0x0D: return Make(0x1C0D);
        case 0x0A: return Make(0x1C0A, shift::Ctrl);   // Ctrl+Enter
        case 0x09: return Make(0x0F09);
        // Terminals differ in which of the two Backspace sends, so both are taken for it, and
        // Ctrl+H cannot be told from it.
        case 0x08:
        case 0x7F: return Make(0x0E08);
        case 0x00: return Make(0x0300, shift::Ctrl);   // Ctrl+@
        case 0x1C: return Make(0x2B1C, shift::Ctrl);
        case 0x1D: return Make(0x1B1D, shift::Ctrl);   // Ctrl+]: the prefix
        case 0x1E: return Make(0x071E, shift::Ctrl | shift::LeftShift);
        case 0x1F: return Make(0x0C1F, shift::Ctrl | shift::LeftShift);
        default: break;
    }
    // Adding 0x60 gives the letter of the control code: 0x01 becomes 'a' with scan code 0x1E, so
    // Ctrl+A is 0x1E01.
    if (b < 0x20) return Make(static_cast<uint16_t>(ScanOf(static_cast<uint8_t>(b + 0x60)) << 8 | b), shift::Ctrl);
    uint16_t s = AsciiScan[b - 0x20];
    return Make(static_cast<uint16_t>((s & 0xFF) << 8 | b), (s & S) ? shift::LeftShift : 0);
}

// What a character the code page lacks is typed as, when it is one of the
// marks a word processor puts into pasted text; nullptr for the others.
const char* TypographicLookAlike(char32_t cp) {
    switch (cp) {
        case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: case 0x02BC: return "'";
        case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: return "\"";
        case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: return "-";
        case 0x2026: return "...";
        case 0x2022: return "*";
        default: return nullptr;
    }
}

// Esc followed by a byte: that key with Alt. Word 0 when there is none.
KeyEvent AltByte(uint8_t c) {
    switch (c) {
        case 0x0D: return Make(0x1C00, shift::Alt);
        case 0x08:
        case 0x7F: return Make(0x0E00, shift::Alt);
        case 0x09: return Make(0xA500, shift::Alt);
        case '-': return Make(0x8200, shift::Alt);
        case '=': return Make(0x8300, shift::Alt);
        default: break;
    }
    // The digits with Alt have scan codes of their own: '1' gives 0x7800 and '9' gives 0x8000,
    // with '0' following at 0x8100.
    if (c >= '1' && c <= '9') return Make(static_cast<uint16_t>((0x78 + c - '1') << 8), shift::Alt);
    if (c == '0') return Make(0x8100, shift::Alt);
    // Ctrl+Alt+letter has the same word as Alt+letter, with a zero low byte; only the Ctrl flag
    // tells them apart, and KeyName relies on it.
    if (c >= 0x01 && c <= 0x1A)
        return Make(static_cast<uint16_t>(ScanOf(static_cast<uint8_t>(c + 0x60)) << 8), shift::Ctrl | shift::Alt);
    if (c >= 0x20 && c < 0x7F) {
        uint16_t s = AsciiScan[c - 0x20];
        return Make(static_cast<uint16_t>((s & 0xFF) << 8),
                    static_cast<uint8_t>(shift::Alt | ((s & S) ? shift::LeftShift : 0)));
    }
    // Reached for example by 0x00 and by 0x1B to 0x1F. Decode takes the zero word as no key.
    return Make(0);
}

// The terminfo names of the keys and which key each is.
struct CapKey { std::string_view cap; int nav; };
constexpr CapKey NavCaps[] = {
    {"kcuu1", Up}, {"kcud1", Down}, {"kcuf1", Right}, {"kcub1", Left}, {"khome", Home},
    {"kend", End}, {"kpp", PgUp}, {"knp", PgDn}, {"kich1", Ins}, {"kdch1", Del},
};
// Extended names for modified keys: kUP5 is Ctrl+Up (xterm's modifier 5).
constexpr CapKey ModCaps[] = {
    {"kUP", Up}, {"kDN", Down}, {"kRIT", Right}, {"kLFT", Left}, {"kHOM", Home},
    {"kEND", End}, {"kPRV", PgUp}, {"kNXT", PgDn}, {"kIC", Ins}, {"kDC", Del},
};

// A modifier or key number as xterm writes it: decimal, no leading zero.
bool Number(std::string_view s, int& value) {
    if (s.empty() || s.size() > 3 || (s[0] == '0' && s.size() > 1)) return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// The xterm forms, which every terminal of its family (and tmux and screen
// passing them through) sends with the keypad off: CSI or SS3 and a letter
// (A-D, H, F, P-S), CSI 1;m and a letter, SS3 m and a letter (older xterm),
// CSI n ~ and CSI n;m ~, with xterm's modifier m from 2 to 16. Worked out
// from the sequence rather than listed: a table of all of them took more
// of start-up than anything else.
bool XtermForm(std::string_view seq, KeyEvent& key) {
    if (seq.size() < 3 || seq[0] != '\x1b' || (seq[1] != '[' && seq[1] != 'O')) return false;
    const bool csi = seq[1] == '[';
    const char final = seq.back();
    std::string_view params = seq.substr(2, seq.size() - 3);
    int m = 0;
    if (final == '~') {
        static constexpr struct { int code, nav; } Tildes[] = {
            {1, Home}, {2, Ins}, {3, Del}, {4, End}, {5, PgUp}, {6, PgDn}, {7, Home}, {8, End},
            {11, F1}, {12, F1 + 1}, {13, F1 + 2}, {14, F1 + 3}, {15, F1 + 4}, {17, F1 + 5},
            {18, F1 + 6}, {19, F1 + 7}, {20, F1 + 8}, {21, F1 + 9}, {23, F1 + 10}, {24, F1 + 11},
        };
        size_t semi = params.find(';');
        int code = 0;
        if (!csi || !Number(params.substr(0, semi), code)) return false;
        if (semi != std::string_view::npos && (!Number(params.substr(semi + 1), m) || m < 2 || m > 16)) return false;
        for (const auto& t : Tildes)
            if (t.code == code) {
                key = m ? NavKeyMod(t.nav, m) : NavKey(t.nav, false, false, false);
                return true;
            }
        return false;
    }
    static constexpr struct { char final; int nav; } Letters[] = {
        {'A', Up}, {'B', Down}, {'C', Right}, {'D', Left}, {'H', Home}, {'F', End},
        {'P', F1}, {'Q', F1 + 1}, {'R', F1 + 2}, {'S', F1 + 3},
    };
    const auto* letter = std::find_if(std::begin(Letters), std::end(Letters), [&](const auto& l) { return l.final == final; });
    if (letter == std::end(Letters)) return false;
    if (!params.empty()) {
        if (csi && params.substr(0, 2) != "1;") return false;
        if (!Number(params.substr(csi ? 2 : 0), m) || m < 2 || m > 16) return false;
    }
    key = m ? NavKeyMod(letter->nav, m) : NavKey(letter->nav, false, false, false);
    return true;
}

}  // namespace

// ---- the terminfo database ------------------------------------------------

TermKeyStrings KeyStringsOfEntry(const std::string& term) {
    TermKeyStrings out;
    auto keep = [&](const std::string& cap, const char* s) {
        if (s && s != reinterpret_cast<const char*>(-1) && *s) out.caps.emplace_back(cap, s);
    };
    // The standard keys straight from the entry (terminfo's own names for
    // them), without tigetstr's search of every name.
    const char* const nav[] = {key_up, key_down, key_right, key_left, key_home,
                               key_end, key_ppage, key_npage, key_ic, key_dc};
    static_assert(std::size(nav) == std::size(NavCaps));
    for (size_t i = 0; i < std::size(nav); ++i) keep(std::string(NavCaps[i].cap), nav[i]);
    // The modified ones (kUP5 and the like) are extended names: one pass
    // over the entry's extended strings and their names (read-only, as
    // term.h allows), kept in the order tigetstr gave them, since each
    // tigetstr call went through all of the standard names first.
    constexpr int Forms = 8;   // the shifted form without a number, then 2 to 8
    const char* found[std::size(ModCaps)][Forms] = {};
    const TERMTYPE& entry = *reinterpret_cast<const TERMTYPE*>(cur_term);
    const size_t firstExtended = size_t{entry.num_Strings} - entry.ext_Strings;
    const size_t firstName = size_t{entry.ext_Booleans} + entry.ext_Numbers;
    for (size_t j = 0; j < entry.ext_Strings; ++j) {
        const std::string_view name = entry.ext_Names[firstName + j];
        for (size_t c = 0; c < std::size(ModCaps); ++c) {
            const std::string_view base = ModCaps[c].cap;
            if (name.size() < base.size() || name.compare(0, base.size(), base) != 0) continue;
            if (name.size() == base.size()) found[c][0] = entry.Strings[firstExtended + j];
            else if (name.size() == base.size() + 1 && name.back() >= '2' && name.back() <= '8')
                found[c][name.back() - '1'] = entry.Strings[firstExtended + j];
        }
    }
    // Of the shifted forms only kUP and kDN are extended names; the others
    // are standard capabilities, which tigetstr found first.
    const char* const shifted[] = {nullptr, nullptr, key_sright, key_sleft, key_shome,
                                   key_send, key_sprevious, key_snext, key_sic, key_sdc};
    static_assert(std::size(shifted) == std::size(ModCaps));
    for (size_t c = 0; c < std::size(ModCaps); ++c) {
        const std::string cap(ModCaps[c].cap);
        keep(cap, shifted[c] ? shifted[c] : found[c][0]);
        for (int m = 2; m <= 8; ++m) keep(cap + std::to_string(m), found[c][m - 1]);
    }
    keep("kcbt", key_btab);
    keep("kent", key_enter);
    keep("kbs", key_backspace);
    const char* const fkeys[] = {
        key_f1, key_f2, key_f3, key_f4, key_f5, key_f6, key_f7, key_f8, key_f9,
        key_f10, key_f11, key_f12, key_f13, key_f14, key_f15, key_f16, key_f17, key_f18,
        key_f19, key_f20, key_f21, key_f22, key_f23, key_f24, key_f25, key_f26, key_f27,
        key_f28, key_f29, key_f30, key_f31, key_f32, key_f33, key_f34, key_f35, key_f36,
        key_f37, key_f38, key_f39, key_f40, key_f41, key_f42, key_f43, key_f44, key_f45,
        key_f46, key_f47, key_f48, key_f49, key_f50, key_f51, key_f52, key_f53, key_f54,
        key_f55, key_f56, key_f57, key_f58, key_f59, key_f60, key_f61, key_f62, key_f63
    };
    for (size_t n = 0; n < std::size(fkeys); ++n) keep("kf" + std::to_string(n + 1), fkeys[n]);
    // The Linux console's entry stops at kf20: its Shift+F1..F10.
    out.shiftedF11 = term.rfind("linux", 0) == 0;
    return out;
}

TermKeyStrings LoadTermKeyStrings(const std::string& term) {
    TermKeyStrings out;
    ReadTerminfoEntry(term, [&] { out = KeyStringsOfEntry(term); });
    return out;
}

// ---- the tables -----------------------------------------------------------

void KeyDecoder::Add(const std::string& seq, uint16_t word, uint8_t flags) {
    // Decode looks up only sequences that start with Esc and have at least one more byte. A lone
    // Esc in the table would never be found, and other single bytes go to SingleByte.
    if (seq.size() < 2 || seq[0] != '\x1b') return;
    seqs_.emplace_back(seq, KeyEvent{word, flags});
    sorted_ = false;
}

bool KeyDecoder::Find(const std::string& seq, KeyEvent& key) {
    auto bySeq = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!sorted_) {
        std::stable_sort(seqs_.begin(), seqs_.end(), bySeq);
        // Of equal sequences the last added stays.
        std::vector<std::pair<std::string, KeyEvent>> kept;
        kept.reserve(seqs_.size());
        for (size_t i = 0; i < seqs_.size(); ++i)
            if (i + 1 == seqs_.size() || seqs_[i + 1].first != seqs_[i].first) kept.push_back(std::move(seqs_[i]));
        seqs_ = std::move(kept);
        sorted_ = true;
    }
    auto it = std::lower_bound(seqs_.begin(), seqs_.end(), std::pair<std::string, KeyEvent>{seq, KeyEvent{}}, bySeq);
    if (it != seqs_.end() && it->first == seq) {
        key = it->second;
        return true;
    }
    return XtermForm(seq, key);
}

KeyDecoder::KeyDecoder(const TermKeyStrings& term) {
    for (int i = 0; i < 5; ++i) Add(std::string("\x1b[[") + static_cast<char>('A' + i), NavTable[F1 + i].plain, 0);
    Add("\x1b[Z", 0x0F00, shift::LeftShift);

    // The terminal's own strings last, so they win where they differ.
    for (const auto& [capName, seq] : term.caps) {
        const std::string_view cap = capName;
        KeyEvent k{};
        bool known = false;
        for (const auto& c : NavCaps)
            if (cap == c.cap) { k = NavKey(c.nav, false, false, false); known = true; }
        for (const auto& c : ModCaps) {
            const std::string_view base = c.cap;
            if (cap == base) { k = NavKey(c.nav, true, false, false); known = true; }
            else if (cap.size() == base.size() + 1 && cap.compare(0, base.size(), base) == 0 &&
                     cap.back() >= '2' && cap.back() <= '8') {
                k = NavKeyMod(c.nav, cap.back() - '0');
                known = true;
            }
        }
        if (cap == "kcbt") { k = Make(0x0F00, shift::LeftShift); known = true; }
        if (cap == "kent") { k = Make(0x1C0D); known = true; }
        if (cap.substr(0, 2) == "kf") {
            int n = std::atoi(capName.c_str() + 2);
            int fn = (n - 1) % 12, group = (n - 1) / 12;   // ncurses: +12 Shift, +24 Ctrl, +48 Alt
            if (term.shiftedF11 && n >= 11 && n <= 20) {
                k = NavKey(F1 + n - 11, true, false, false);
                known = true;
            } else if (n >= 1 && n <= 60 && group != 3) {
                k = NavKey(F1 + fn, group == 1, group == 4, group == 2);
                known = true;
            }
        }
        if (!known) continue;
        Add(seq, k.word, k.shift);
        // With the keypad off, a terminal sends CSI where its entry (written
        // for keypad-transmit mode) says SS3, for the cursor keys.
        if (seq.size() == 3 && seq[1] == 'O' && std::string("ABCDHF").find(seq[2]) != std::string::npos)
            Add(std::string("\x1b[") + seq[2], k.word, k.shift);
    }
}

// ---- the driver -----------------------------------------------------------

void KeyDecoder::Feed(const char* bytes, size_t n) { buf_.append(bytes, n); }

bool KeyDecoder::Decode(KeyEvent& key, bool& incomplete) {
    incomplete = false;
    if (buf_.empty()) return false;
    uint8_t b = static_cast<uint8_t>(buf_[0]);
    if (b != 0x1B) {
        if (b < 0x80) {
            key = SingleByte(b);
            Drop(1);
            return true;
        }
        // UTF-8: a character that CP437 has arrives as its byte.
        size_t need = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
        if (need == 0) { Drop(1); return false; }
        size_t have = 1;
        while (have < buf_.size() && have < need && (static_cast<uint8_t>(buf_[have]) & 0xC0) == 0x80) ++have;
        if (have < need) {
            if (have == buf_.size()) { incomplete = true; return false; }
            Drop(have);   // broken character
            return false;
        }
        char32_t cp = b & (0x7F >> need);
        for (size_t i = 1; i < need; ++i) cp = cp << 6 | (static_cast<uint8_t>(buf_[i]) & 0x3F);
        Drop(need);
        int code = UnicodeToCp437(cp);
        if (code < 0x80) {
            // ASCII comes as bytes and the control glyphs are not typed, but
            // pasted text's typographic marks, which the code page lacks or
            // has only as a control glyph, come as their look-alikes:
            // dropped, "don't" would read "dont". An ellipsis is three dots.
            const char* alike = TypographicLookAlike(cp);
            if (!alike) return false;
            moreTyped_ = alike + 1;
            key = SingleByte(static_cast<uint8_t>(alike[0]));
            return true;
        }
        key = Make(static_cast<uint16_t>(code));
        return true;
    }
    if (buf_.size() == 1) { incomplete = true; return false; }
    uint8_t c = static_cast<uint8_t>(buf_[1]);
    if (c == '[' || c == 'O') {
        size_t end;   // one past the sequence
        if (c == '[' && buf_.size() > 2 && buf_[2] == '[') {   // the Linux console's F1..F5
            if (buf_.size() < 4) { incomplete = true; return false; }
            end = 4;
        } else {
            size_t i = 2;
            while (i < buf_.size() && static_cast<uint8_t>(buf_[i]) >= 0x20 && static_cast<uint8_t>(buf_[i]) <= 0x3F) ++i;
            if (i == buf_.size()) {
                if (i > 64) { Drop(buf_.size()); return false; }   // no terminal sends this
                incomplete = true;
                return false;
            }
            uint8_t f = static_cast<uint8_t>(buf_[i]);
            if (f < 0x40 || f > 0x7E) {   // broken off: drop what came of it
                Drop(i);
                return false;
            }
            end = i + 1;
        }
        bool found = Find(buf_.substr(0, end), key);
        Drop(end);
        return found;
    }
    if (c == 0x1B) {   // Esc Esc: the first one is a key of its own
        key = Make(0x011B);
        Drop(1);
        return true;
    }
    if (Find(buf_.substr(0, 2), key)) {
        Drop(2);
        return true;
    }
    if (c >= 0x80) {   // Alt with a non-ASCII character: the character alone
        Drop(1);
        return false;
    }
    key = AltByte(c);
    Drop(2);
    return key.word != 0;
}

// True means that the key, perhaps replaced, goes to the program; false means that it was
// swallowed. The state is cleared on entry, so it lasts for one key only and an unexpected key
// ends the command and is lost. Ctrl+] twice therefore gives nothing.
bool KeyDecoder::ApplyPrefix(KeyEvent& key) {
    Prefix p = prefix_;
    prefix_ = Prefix::None;
    uint8_t ch = static_cast<uint8_t>(key.word & 0xFF);
    if (key.word >> 8 == 0) ch = 0;   // a CP437 character is not a command letter
    ch = static_cast<uint8_t>(std::tolower(ch));
    switch (p) {
        case Prefix::None:
            if (key.word == 0x1B1D) { prefix_ = Prefix::Start; return false; }
            return true;
        case Prefix::Start:
            if (ch == 's') { prefix_ = Prefix::Shift; return false; }
            if (ch == 'c') { prefix_ = Prefix::Ctrl; return false; }
            if (ch == 'a') { prefix_ = Prefix::Alt; return false; }
            // The letters e and i stand for Ctrl+End and Ctrl+Alt+Ins; Left and Right after the
            // prefix become Ctrl+Left and Ctrl+Right.
            if (ch == 'e') { key = Make(0x7500, shift::Ctrl); return true; }
            if (ch == 'i') { key = Make(CtrlAltIns, shift::Ctrl | shift::Alt); return true; }
            if (key.word == 0x4B00) { key = Make(0x7300, shift::Ctrl); return true; }
            if (key.word == 0x4D00) { key = Make(0x7400, shift::Ctrl); return true; }
            return false;
        case Prefix::Shift:
        case Prefix::Ctrl:
        case Prefix::Alt: {
            if (ch < '0' || ch > '9') return false;
            // '1' to '9' give F1 to F9 and '0' gives F10, so F11 and F12 cannot be reached this
            // way. Ctrl+], s, 3 gives Shift+F3, word 0x5600.
            int fn = ch == '0' ? 9 : ch - '1';
            key = NavKey(F1 + fn, p == Prefix::Shift, p == Prefix::Alt, p == Prefix::Ctrl);
            return true;
        }
    }
    return true;
}

KeyDecoder::Status KeyDecoder::Next(KeyEvent& key) {
    if (!moreTyped_.empty()) {
        key = SingleByte(static_cast<uint8_t>(moreTyped_[0]));
        moreTyped_.erase(0, 1);
        lastBytes_.clear();
        return Status::Key;
    }
    for (;;) {
        bool incomplete = false;
        KeyEvent k;
        if (Decode(k, incomplete)) {
            if (ApplyPrefix(k)) {
                key = k;
                lastBytes_ = consumed_;
                consumed_.clear();
                return Status::Key;
            }
            continue;
        }
        if (incomplete) return Status::Incomplete;
        if (buf_.empty()) return Status::Empty;
    }
}

// For use after Next has said Incomplete and no more bytes are expected; called too early, it
// would cut a sequence in two. The buffer is empty afterwards, whatever the result.
bool KeyDecoder::Expire(KeyEvent& key) {
    KeyEvent k{};
    if (buf_ == "\x1b") k = Make(0x011B);
    else if (buf_ == "\x1b[") k = AltByte('[');
    else if (buf_ == "\x1bO") k = AltByte('O');
    Drop(buf_.size());   // whatever else is unfinished is dropped
    if (k.word == 0) return false;
    // The key goes through the prefix like one from Next, so an Esc after Ctrl+] cancels the
    // command and is not delivered.
    if (!ApplyPrefix(k)) return false;
    key = k;
    lastBytes_ = consumed_;
    consumed_.clear();
    return true;
}

// ---- names for people -----------------------------------------------------

std::string KeyDecoder::KeyName(const KeyEvent& key) {
    uint16_t w = key.word;
    uint8_t lo = static_cast<uint8_t>(w & 0xFF), scan = static_cast<uint8_t>(w >> 8);
    switch (w) {
        case 0x1C0D: return "Enter";
        case 0x1C0A: return "Ctrl+Enter";
        case 0x011B: return "Esc";
        case 0x0E08: return "Backspace";
        case 0x0F09: return "Tab";
        case 0x0F00: return "Shift+Tab";
        case 0x3920: return "Space";
        case CtrlAltIns:
            // The word alone does not tell these two apart, so the flags decide.
            if ((key.shift & shift::Ctrl) && (key.shift & shift::Alt)) return "Ctrl+Alt+Ins";
            return "Alt+Ins";
        case 0x1C00: return "Alt+Enter";
        case 0x0E00: return "Alt+Backspace";
        case 0xA500: return "Alt+Tab";
        case 0x8200: return "Alt+-";
        case 0x8300: return "Alt+=";
        default: break;
    }
    for (int i = 0; i < NavCount; ++i) {
        const NavWords& n = NavTable[i];
        std::string name = n.name;
        if (w == n.alt) return "Alt+" + name;
        if (w == n.ctrl) return "Ctrl+" + name;
        // Where both words are equal, as for Up, this test is skipped and the next line takes
        // Shift from the flags.
        if (w == n.shifted && n.shifted != n.plain) return "Shift+" + name;
        if (w == n.plain) return ((key.shift & (shift::LeftShift | shift::RightShift)) ? "Shift+" : "") + name;
    }
    if (scan == 0) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "CP437 0x%02X", lo);
        return buf;
    }
    if (scan >= 0x78 && scan <= 0x81) return "Alt+" + std::string(1, scan == 0x81 ? '0' : static_cast<char>('1' + scan - 0x78));
    // Ctrl+letter and Alt+letter: find the letter by its scan code.
    for (uint8_t ch = 'a'; ch <= 'z'; ++ch) {
        if (ScanOf(ch) != scan) continue;
        char up = static_cast<char>(std::toupper(ch));
        // Ctrl keeps the low five bits of the letter: 0x2E03 has the scan code of 'c' and 0x63 &
        // 0x1F is 3, so it is Ctrl+C. A plain letter matches neither test and is named by its
        // character further down.
        if (lo == (ch & 0x1F)) return std::string("Ctrl+") + up;
        if (lo == 0) return std::string((key.shift & shift::Ctrl) ? "Ctrl+Alt+" : "Alt+") + up;
    }
    if (lo >= 0x20 && lo < 0x7F) return std::string(1, static_cast<char>(lo));
    if (lo == 0) {
        // Two characters share each of these scan codes, and the unshifted one is named: 0x2700
        // gives "Alt+;".
        for (uint8_t ch = 0x21; ch < 0x7F; ++ch)
            if (ScanOf(ch) == scan && !(AsciiScan[ch - 0x20] & S)) return std::string("Alt+") + static_cast<char>(ch);
    }
    // Adding 0x40 turns a control code back into its character: 0x1D becomes ']', so the prefix
    // key is named "Ctrl+]".
    if (lo < 0x20) return "Ctrl+" + std::string(1, static_cast<char>(lo + 0x40));
    return "?";
}

}  // namespace host
