// The key decoder against what each terminal type really sends: the bytes
// come from the terminal's terminfo entry (read here with ncurses directly)
// and from xterm's modifier rules, never from the decoder's own tables.
#include "host/key_decoder.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/headless.h"
#include "host/terminal_render.h"
#include "host/stdin_keys.h"

namespace {

using host::KeyDecoder;
using host::KeyEvent;
namespace sh = host::shift;

// ---- what terminals send ---------------------------------------------------

std::string Cap(const std::string& term, const std::string& cap) {
    // setupterm replaces the global cur_term, so the caller's is kept here and set again on both
    // branches; a lookup in the middle of other terminfo work leaves that work's terminal current.
    TERMINAL* saved = cur_term;
    int err = 0;
    std::string out;
    // Given an error pointer, setupterm reports an unknown terminal by its return value instead of
    // printing a message and ending the process. The caller then gets an empty string, the same as
    // for a capability the entry lacks.
    if (setupterm(term.c_str(), STDOUT_FILENO, &err) == OK) {
        TERMINAL* mine = cur_term;
        char* s = tigetstr(cap.c_str());
        // tigetstr gives null for an absent capability and (char*)-1 for a name that is no string
        // capability. The text is copied now because it belongs to the entry that del_curterm
        // frees below.
        if (s && s != reinterpret_cast<char*>(-1)) out = s;
        // The saved terminal is made current before this one is deleted, so that cur_term never
        // points at a freed entry.
        set_curterm(saved);
        del_curterm(mine);
    } else {
        set_curterm(saved);
    }
    return out;
}

// With the keypad off (we never send smkx) xterm-like terminals send their
// cursor keys as CSI where the entry, written for keypad mode, has SS3.
std::string KeypadOff(std::string s) {
    // The size test comes first and guards the indexing. Only the cursor keys, Home and End
    // change: ESC O A becomes ESC [ A, while F1's ESC O P is returned as it is because P is not in
    // the list.
    if (s.size() == 3 && s[0] == '\x1b' && s[1] == 'O' && std::string("ABCDHF").find(s[2]) != std::string::npos)
        s[1] = '[';
    return s;
}

// xterm's modifier rule, over xterm's own key strings: CSI 1;m X for keys
// sent as SS3 X or CSI X, CSI n;m ~ for keys sent as CSI n ~.
std::string XtermModified(const std::string& cap, int m) {
    // The base string is always xterm-256color's, whichever terminal is under test. With m = 5,
    // kcub1 (ESC O D) gives ESC [ 1;5 D, and kf5 (ESC [ 15 ~) gives ESC [ 15;5 ~.
    std::string base = Cap("xterm-256color", cap);
    // ASSERT_GE cannot be used in a function that returns a value, so the failure is noted here
    // and the next line leaves before back() could be called on an empty string.
    EXPECT_GE(base.size(), 3u) << cap;
    if (base.size() < 3) return {};
    std::string mod = std::to_string(m);
    if (base.back() == '~') return base.substr(0, base.size() - 1) + ";" + mod + "~";
    return "\x1b[1;" + mod + base.back();
}

// Feeds all the bytes at once and collects keys until Next reports neither a key nor an unfinished
// sequence. Expire stands in for the timeout, so no test has to wait: for a lone ESC, Next says
// Incomplete, Expire yields 0x011B, and the following Next ends the loop.
std::vector<KeyEvent> DecodeAll(KeyDecoder& d, const std::string& bytes) {
    std::vector<KeyEvent> keys;
    d.Feed(bytes);
    KeyEvent k;
    for (;;) {
        auto st = d.Next(k);
        if (st == KeyDecoder::Status::Key) { keys.push_back(k); continue; }
        if (st == KeyDecoder::Status::Incomplete && d.Expire(k)) { keys.push_back(k); continue; }
        // Expire may give up an unfinished sequence without yielding a key. Next is then asked
        // again, which ends only if Expire has taken something off the pending bytes.
        if (st == KeyDecoder::Status::Incomplete) continue;
        break;
    }
    return keys;
}

// Each call builds a new decoder, so a half-read sequence or a pending prefix from one case cannot
// reach the next.
std::vector<KeyEvent> Decode(const std::string& term, const std::string& bytes) {
    KeyDecoder d(host::LoadTermKeyStrings(term));
    return DecodeAll(d, bytes);
}

// The strings the decoder is given are the ones ncurses' own lookup finds,
// name by name, for every terminal that must work: the standard keys, the
// extended modified forms (kUP5 and the like, found in the entry's own list
// of extended names) and the F-keys, in that order.
TEST(KeyStrings, AreWhatTigetstrFindsForEachTerminal) {
    // The order of these names matters as much as the names, because the expected list is compared
    // element by element. A key added to the loader needs its name at the same place here.
    const char* const nav[] = {"kcuu1", "kcud1", "kcuf1", "kcub1", "khome", "kend", "kpp", "knp", "kich1", "kdch1"};
    const char* const mod[] = {"kUP", "kDN", "kRIT", "kLFT", "kHOM", "kEND", "kPRV", "kNXT", "kIC", "kDC"};
    for (const char* term : {"xterm-256color", "xterm", "tmux-256color", "screen-256color", "linux", "vt100"}) {
        std::vector<std::string> names(std::begin(nav), std::end(nav));
        for (const char* m : mod) {
            names.push_back(m);
            // The name without a number comes before the numbered ones: kUP, kUP2, and so on to
            // kUP8. With ten stems that makes 80 modified names, and 156 names in all for each
            // terminal.
            for (int n = 2; n <= 8; ++n) names.push_back(m + std::to_string(n));
        }
        for (const char* k : {"kcbt", "kent", "kbs"}) names.push_back(k);
        for (int n = 1; n <= 63; ++n) names.push_back("kf" + std::to_string(n));
        // Names the entry lacks are left out rather than paired with an empty string, so the
        // loader must skip them too. Reading through Cap keeps this list independent of the
        // loader.
        std::vector<std::pair<std::string, std::string>> expected;
        for (const std::string& name : names)
            if (std::string s = Cap(term, name); !s.empty()) expected.emplace_back(name, s);
        EXPECT_EQ(host::LoadTermKeyStrings(term).caps, expected) << term;
    }
}

// The capabilities read straight from the entry are what ncurses' lookup by
// name gives (padding taken out), the colours expanded with tiparm.
TEST(TermCaps, AreWhatTheLookupByNameGives) {
    auto noPadding = [](std::string s) {
        // Cuts out delays of the form $<..>, repeating until none is left. In ESC [ H ESC [ J
        // $<50> the mark starts at 6 and its '>' is at 10, so 10 - 6 + 1 = 5 characters go.
        for (size_t at; (at = s.find("$<")) != std::string::npos;) s.erase(at, s.find('>', at) - at + 1);
        return s;
    };
    for (const char* term : {"xterm-256color", "xterm", "tmux-256color", "screen-256color", "linux", "vt100"}) {
        // Loaded before the test's own setupterm, so that the lookups below run on the entry the
        // test has made current, whatever the loader does with cur_term.
        host::TermCaps caps = host::LoadTermCaps(term, true);
        TERMINAL* saved = cur_term;
        int err = 0;
        ASSERT_EQ(setupterm(term, STDOUT_FILENO, &err), OK) << term;
        TERMINAL* mine = cur_term;
        auto str = [&](const char* name) {
            char* v = tigetstr(name);
            return v && v != reinterpret_cast<char*>(-1) ? noPadding(v) : std::string();
        };
        EXPECT_TRUE(caps.ok) << term;
        EXPECT_EQ(caps.cupFormat, str("cup")) << term;
        EXPECT_EQ(caps.sgr0, str("sgr0")) << term;
        EXPECT_EQ(caps.bold, str("bold")) << term;
        EXPECT_EQ(caps.underline, str("smul")) << term;
        EXPECT_EQ(caps.reverse, str("rev")) << term;
        EXPECT_EQ(caps.blink, str("blink")) << term;
        EXPECT_EQ(caps.civis, str("civis")) << term;
        EXPECT_EQ(caps.cnorm, str("cnorm")) << term;
        // An entry without clear is expected to get a substitute made of two others: the cursor
        // moved to the top left, then ed to erase from there to the end of the screen.
        EXPECT_EQ(caps.clear, str("clear").empty() ? caps.Cup(0, 0) + str("ed") : str("clear")) << term;
        // With am the cursor wraps after the last column, so writing the bottom right cell scrolls
        // the screen, unless xenl holds the wrap back until the next character. tigetflag can also
        // return -1, hence the comparisons with 1.
        EXPECT_EQ(caps.lastCellScrolls, tigetflag("am") == 1 && tigetflag("xenl") != 1) << term;
        // tigetnum returns a negative number when the entry has no colour count, and a count is of
        // no use without both setaf and setab. Each of these cases is expected as 0 colours.
        int colours = tigetnum("colors");
        if (str("setaf").empty() || str("setab").empty()) colours = 0;
        EXPECT_EQ(caps.colours, colours > 0 ? colours : 0) << term;
        // The colour count stands in the loop condition, so a terminal with fewer than 8 colours
        // passes through without expanding an empty setaf or setab.
        for (int i = 0; caps.colours >= 8 && i < 8; ++i) {
            EXPECT_EQ(caps.Fg(i), noPadding(tiparm(str("setaf").c_str(), i))) << term << " " << i;
            EXPECT_EQ(caps.Bg(i), noPadding(tiparm(str("setab").c_str(), i))) << term << " " << i;
        }
        // Colours 8 to 15 can take another branch of setaf than the first eight: in
        // xterm-256color's entry colour 4 expands to ESC [ 34 m but colour 12 to ESC [ 94 m.
        if (caps.colours >= 16) {
            EXPECT_EQ(caps.Fg(12), noPadding(tiparm(str("setaf").c_str(), 12))) << term;
        }
        set_curterm(saved);
        del_curterm(mine);
    }
}

// ---- the table --------------------------------------------------------------

enum Source { Bytes, FromCap, XtermMod, ShiftF };   // ShiftF: per terminal convention
// One key and what it must decode to. In word the scan code is the high byte and the character the
// low one: 0x1E61 is scan code 1E with 'a' (0x61), and a key without a character, such as Up
// (0x4800), has 0 there.
struct KeyCase {
    const char* name;
    Source src;
    std::string arg;   // bytes, or capability name
    int mod;           // xterm modifier parameter, or F-key number
    uint16_t word;
    int flags;         // -1: not checked
    bool linuxSends;   // the Linux console has a sequence for it
};

std::vector<KeyCase> Cases() {
    std::vector<KeyCase> c = {
        {"a", Bytes, "a", 0, 0x1E61, 0, true},
        {"A", Bytes, "A", 0, 0x1E41, sh::LeftShift, true},
        {"1", Bytes, "1", 0, 0x0231, 0, true},
        {"space", Bytes, " ", 0, 0x3920, 0, true},
        {"~", Bytes, "~", 0, 0x297E, sh::LeftShift, true},
        {"Enter", Bytes, "\r", 0, 0x1C0D, 0, true},
        {"Esc", Bytes, "\x1b", 0, 0x011B, 0, true},
        {"Backspace", FromCap, "kbs", 0, 0x0E08, 0, true},
        {"Backspace ^H", Bytes, "\x08", 0, 0x0E08, 0, true},
        {"Backspace ^?", Bytes, "\x7f", 0, 0x0E08, 0, true},
        {"Tab", Bytes, "\t", 0, 0x0F09, 0, true},
        {"Shift+Tab", FromCap, "kcbt", 0, 0x0F00, -1, true},
        {"Up", FromCap, "kcuu1", 0, 0x4800, 0, true},
        {"Down", FromCap, "kcud1", 0, 0x5000, 0, true},
        {"Left", FromCap, "kcub1", 0, 0x4B00, 0, true},
        {"Right", FromCap, "kcuf1", 0, 0x4D00, 0, true},
        {"Home", FromCap, "khome", 0, 0x4700, 0, true},
        {"End", FromCap, "kend", 0, 0x4F00, 0, true},
        {"PgUp", FromCap, "kpp", 0, 0x4900, 0, true},
        {"PgDn", FromCap, "knp", 0, 0x5100, 0, true},
        {"Ins", FromCap, "kich1", 0, 0x5200, 0, true},
        {"Del", FromCap, "kdch1", 0, 0x5300, 0, true},
        {"Ctrl+Left", XtermMod, "kcub1", 5, 0x7300, sh::Ctrl, false},
        {"Ctrl+Right", XtermMod, "kcuf1", 5, 0x7400, sh::Ctrl, false},
        {"Ctrl+End", XtermMod, "kend", 5, 0x7500, sh::Ctrl, false},
        {"Ctrl+Alt+Ins", XtermMod, "kich1", 7, 0xA200, sh::Ctrl | sh::Alt, false},
        {"Alt+S", Bytes, "\x1bs", 0, 0x1F00, sh::Alt, true},
        {"Alt+C", Bytes, "\x1b" "c", 0, 0x2E00, sh::Alt, true},
        {"Alt+X", Bytes, "\x1bx", 0, 0x2D00, sh::Alt, true},
        {"Ctrl+A", Bytes, "\x01", 0, 0x1E01, sh::Ctrl, true},
        {"Ctrl+S", Bytes, "\x13", 0, 0x1F13, sh::Ctrl, true},
        {"Ctrl+Y", Bytes, "\x19", 0, 0x1519, sh::Ctrl, true},
        {"Ctrl+Z", Bytes, "\x1a", 0, 0x2C1A, sh::Ctrl, true},
    };
    // Each group of ten F-keys has consecutive scan codes. For n = 10, i is 9, which gives 0x4400
    // plain, 0x5D00 with Shift, 0x6700 with Ctrl and 0x7100 with Alt.
    for (int n = 1; n <= 10; ++n) {
        std::string kf = "kf" + std::to_string(n);
        uint16_t i = static_cast<uint16_t>(n - 1);
        c.push_back({"F", FromCap, kf, n, static_cast<uint16_t>((0x3B + i) << 8), 0, true});
        // Here mod holds the F-key number, from which the test works out the shifted key's
        // capability; in the XtermMod rows below it holds the modifier parameter, 5 for Ctrl and 3
        // for Alt.
        c.push_back({"Shift+F", ShiftF, kf, n, static_cast<uint16_t>((0x54 + i) << 8), sh::LeftShift, true});
        c.push_back({"Ctrl+F", XtermMod, kf, 5, static_cast<uint16_t>((0x5E + i) << 8), sh::Ctrl, false});
        c.push_back({"Alt+F", XtermMod, kf, 3, static_cast<uint16_t>((0x68 + i) << 8), sh::Alt, false});
    }
    return c;
}

// The parameter is the terminal type; every TEST_P on this class runs once for each name in the
// list given to INSTANTIATE_TEST_SUITE_P.
class KeysPerTerminal : public ::testing::TestWithParam<const char*> {};

TEST_P(KeysPerTerminal, EveryKeyDecodesAsItsTerminalSendsIt) {
    const std::string term = GetParam();
    const bool isLinux = term == "linux";
    // Cap returns an empty string for an unknown terminal as well, so one capability is checked
    // first; a machine without the entry then gets this message and not a failure at some later
    // key.
    ASSERT_FALSE(Cap(term, "kf1").empty()) << "no terminfo entry for " << term;
    for (const KeyCase& k : Cases()) {
        if (isLinux && !k.linuxSends) continue;
        std::vector<std::string> sends;
        switch (k.src) {
            case Bytes: sends = {k.arg}; break;
            case FromCap: {
                std::string s = Cap(term, k.arg);
                ASSERT_FALSE(s.empty()) << term << " has no " << k.arg;
                // Where KeypadOff changes nothing, both elements are equal and the same bytes are
                // simply decoded twice.
                sends = {KeypadOff(s), s};   // as sent, and the entry's own form
                break;
            }
            case XtermMod: sends = {XtermModified(k.arg, k.mod)}; break;
            case ShiftF:
                // The Linux console sends Shift+F1..F10 as its F11..F20;
                // xterm and its kin apply the modifier rule (kf13.. says so too).
                if (isLinux) sends = {Cap(term, "kf" + std::to_string(k.mod + 10))};
                else sends = {XtermModified(k.arg, 2)};
                // Entries that number shifted F-keys from kf13 on give a second form to try:
                // Shift+F3 is looked up as kf15 here, but as kf13 on the Linux console above. An
                // entry without the name is tested with the modifier form alone.
                if (!isLinux && !Cap(term, "kf" + std::to_string(k.mod + 12)).empty())
                    sends.push_back(Cap(term, "kf" + std::to_string(k.mod + 12)));
                break;
        }
        for (const std::string& bytes : sends) {
            auto keys = Decode(term, bytes);
            // The count must stop the test, since keys[0] is read next. It also catches a sequence
            // that was taken apart into an Esc and ordinary characters.
            ASSERT_EQ(keys.size(), 1u) << term << " " << k.name << " " << k.mod;
            EXPECT_EQ(keys[0].word, k.word) << term << " " << k.name << " " << k.mod << std::hex << " got 0x" << keys[0].word;
            if (k.flags >= 0) {
                EXPECT_EQ(keys[0].shift, k.flags) << term << " " << k.name << " " << k.mod;
            }
        }
    }
}

// What a terminal cannot send comes through the Ctrl+] prefix, on every
// terminal type.
TEST_P(KeysPerTerminal, PrefixFormsGiveTheKeysTerminalsLack) {
    const std::string term = GetParam();
    const std::string left = KeypadOff(Cap(term, "kcub1")), right = KeypadOff(Cap(term, "kcuf1"));
    // The literals are split because a hex escape takes in every hex digit after it: "\x1dc1"
    // would be one escape, not 1D, 'c', '1'. The digit picks the F-key, with 0 for F10, so c9 is
    // 0x5E + 8 = 0x66 and S0 is 0x54 + 9 = 0x5D.
    struct { std::string bytes; uint16_t word; uint8_t flags; } cases[] = {
        {"\x1ds1", 0x5400, sh::LeftShift}, {"\x1dS0", 0x5D00, sh::LeftShift},
        {"\x1d" "c1", 0x5E00, sh::Ctrl},   {"\x1d" "c9", 0x6600, sh::Ctrl},
        {"\x1d" "a1", 0x6800, sh::Alt},    {"\x1d" "a0", 0x7100, sh::Alt},
        {"\x1d" "e", 0x7500, sh::Ctrl},    {"\x1di", 0xA200, sh::Ctrl | sh::Alt},
        {"\x1d" + left, 0x7300, sh::Ctrl}, {"\x1d" + right, 0x7400, sh::Ctrl},
    };
    for (const auto& c : cases) {
        auto keys = Decode(term, c.bytes);
        // The message leaves out the first byte, the Ctrl+] itself, to keep a control character
        // out of the test's output.
        ASSERT_EQ(keys.size(), 1u) << term << " " << c.bytes.substr(1);
        EXPECT_EQ(keys[0].word, c.word) << term << " " << c.bytes.substr(1);
        EXPECT_EQ(keys[0].shift, c.flags) << term << " " << c.bytes.substr(1);
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeysPerTerminal,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen-256color", "linux"));

// ---- the driver ---------------------------------------------------------------

TEST(KeyDecoder, LoneEscWaitsForTheTimeoutThenIsEsc) {
    // Built without any terminal's strings: that Esc has to wait must not depend on a terminfo
    // entry.
    KeyDecoder d;
    KeyEvent k;
    d.Feed("\x1b");
    EXPECT_EQ(d.Next(k), KeyDecoder::Status::Incomplete);
    ASSERT_TRUE(d.Expire(k));
    EXPECT_EQ(k.word, 0x011B);
    // Empty shows that Expire took the byte away; were it still pending, the same Esc would come a
    // second time.
    EXPECT_EQ(d.Next(k), KeyDecoder::Status::Empty);
}

TEST(KeyDecoder, EscThenLetterIsAltAndEscEscIsTwoEscs) {
    auto keys = Decode("xterm-256color", "\x1bs");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].word, 0x1F00);
    // The second Esc is not taken as a letter for Alt to apply to. It is a key of its own, and
    // here nothing follows it, so it ends as a lone Esc.
    keys = Decode("xterm-256color", "\x1b\x1b");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].word, 0x011B);
    EXPECT_EQ(keys[1].word, 0x011B);
    keys = Decode("xterm-256color", "\x1b\x1b[A");   // Esc, then Up
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].word, 0x4800);
}

TEST(KeyDecoder, ASequenceSplitAcrossReadsIsOneKey) {
    // The Linux console's own F1 (ESC [ [ A) is among these, which is why the decoder is given
    // that terminal's strings. The others are a modified key, a key ending in '~', an SS3 key, a
    // two-byte UTF-8 character and a prefix command.
    const std::string seqs[] = {"\x1b[1;5D", "\x1b[21~", "\x1bOP", "\x1b[[A", "\xC3\xA9", "\x1d" "c9"};
    const uint16_t words[] = {0x7300, 0x4400, 0x3B00, 0x3B00, 0x0082, 0x6600};
    for (size_t i = 0; i < std::size(seqs); ++i) {
        // Every inner cut is tried. ESC O P cut after two bytes leaves ESC O, which could be
        // Alt+O, so the decoder has to hold it until the P comes. Expire is not called in between,
        // since no timeout has passed.
        for (size_t cut = 1; cut < seqs[i].size(); ++cut) {
            KeyDecoder d(host::LoadTermKeyStrings("linux"));
            KeyEvent k;
            d.Feed(seqs[i].substr(0, cut));
            EXPECT_NE(d.Next(k), KeyDecoder::Status::Key) << i << " cut " << cut;
            d.Feed(seqs[i].substr(cut));
            ASSERT_EQ(d.Next(k), KeyDecoder::Status::Key) << i << " cut " << cut;
            EXPECT_EQ(k.word, words[i]) << i << " cut " << cut;
            EXPECT_EQ(d.Next(k), KeyDecoder::Status::Empty);
        }
    }
}

TEST(KeyDecoder, UnknownAndBrokenSequencesAreDroppedWhole) {
    // The ordinary key at the end of a row shows where dropping stops. After the hundred 7s the
    // 'A' still belongs to the sequence, so only 'z' (0x2C7A) is left. A control byte that breaks
    // a sequence off is kept as a key of its own.
    struct { std::string bytes; std::vector<uint16_t> words; } cases[] = {
        {"\x1b[99;99~a", {0x1E61}},
        {"\x1b[1;5Xb", {0x3062}},
        {"\x1b[?1;2c", {}},                              // a device-attributes answer
        {"\x1b[1;\x01", {0x1E01}},                       // broken off by a control byte
        {"\x1b[" + std::string(100, '7') + "Az", {0x2C7A}},
        {"\x1bOZ\r", {0x1C0D}},
        {"\x80\xBF" "a", {0x1E61}},                      // stray continuation bytes
        {"\xE2\x82\xAC" "a", {0x1E61}},                  // the euro sign: not in CP437
        {"\x1dx" "a", {0x1E61}},                         // an unknown prefix command
        {"\x1ds" "x" "a", {0x1E61}},
    };
    for (const auto& c : cases) {
        auto keys = Decode("xterm-256color", c.bytes);
        std::vector<uint16_t> got;
        for (auto& k : keys) got.push_back(k.word);
        EXPECT_EQ(got, c.words) << c.bytes.size() << " bytes";
    }
}

TEST(KeyDecoder, UnicodeArrivesAsItsCp437Byte) {
    // Such a character belongs to no known key position, so the scan code byte is 0 and only the
    // code page byte is filled: U+00BD arrives as 0x00AB.
    struct { const char* utf8; uint16_t word; } cases[] = {
        {"\xC3\xA9", 0x0082},       // é
        {"\xC3\x87", 0x0080},       // Ç
        {"\xE2\x94\x82", 0x00B3},   // │
        {"\xC2\xBD", 0x00AB},       // ½
        {"\xC2\xA0", 0x00FF},       // no-break space
    };
    for (const auto& c : cases) {
        auto keys = Decode("xterm-256color", c.utf8);
        ASSERT_EQ(keys.size(), 1u) << c.utf8;
        EXPECT_EQ(keys[0].word, c.word) << c.utf8;
    }
}

// Pasted text's quotes, dashes and ellipsis come as their ASCII look-alikes
// (the code page has none of them), not dropped.
TEST(KeyDecoder, TypographicMarksComeAsTheirLookAlikes) {
    // One character may become several keys: "wait", the ellipsis and "x" are six characters but
    // arrive as eight keys, three of them dots.
    struct { const char* utf8; const char* typed; } cases[] = {
        {"don\xE2\x80\x99t", "don't"},
        {"\xE2\x80\x9C" "A\xE2\x80\x9D", "\"A\""},
        {"1\xE2\x80\x93" "2 \xE2\x80\x94 3", "1-2 - 3"},
        {"wait\xE2\x80\xA6" "x", "wait...x"},
        {"\xE2\x80\xA2 item", "* item"},
    };
    for (const auto& c : cases) {
        std::string got;
        // Only the character byte is compared; the scan codes of the look-alikes are not checked
        // here.
        for (auto& k : Decode("xterm-256color", c.utf8)) got += static_cast<char>(k.word & 0xFF);
        EXPECT_EQ(got, c.typed) << c.typed;
    }
    // A relay passes the ellipsis on once, as it came: the two dots after
    // the first carry no bytes.
    KeyDecoder d(host::LoadTermKeyStrings("xterm-256color"));
    d.Feed("\xE2\x80\xA6");
    std::string relayed;
    KeyEvent k;
    while (d.Next(k) == KeyDecoder::Status::Key) relayed += d.LastBytes();
    EXPECT_EQ(relayed, "\xE2\x80\xA6");
    // The loop above stops at any status other than Key, an unfinished sequence included, so this
    // makes sure that no byte was left behind.
    EXPECT_EQ(d.Pending(), 0u);
}

TEST(KeyDecoder, NamesForTheKeyTester) {
    // A name needs the word and the shift flags together. Ctrl+S has the control code in its low
    // byte (0x53 & 0x1F = 0x13), Alt+S has 0 there, and 0x0082, having no scan code, can be named
    // only by its code page byte.
    struct { KeyEvent key; const char* name; } cases[] = {
        {{0x6600, sh::Ctrl}, "Ctrl+F9"},    {{0x7100, sh::Alt}, "Alt+F10"},
        {{0x5400, sh::LeftShift}, "Shift+F1"}, {{0x1F00, sh::Alt}, "Alt+S"},
        {{0x1E61, 0}, "a"},                 {{0x1F13, sh::Ctrl}, "Ctrl+S"},
        {{0x7300, sh::Ctrl}, "Ctrl+Left"},  {{0xA200, sh::Ctrl | sh::Alt}, "Ctrl+Alt+Ins"},
        {{0x011B, 0}, "Esc"},               {{0x0F00, sh::LeftShift}, "Shift+Tab"},
        {{0x0082, 0}, "CP437 0x82"},        {{0x7500, sh::Ctrl}, "Ctrl+End"},
        {{0x2C1A, sh::Ctrl}, "Ctrl+Z"},     {{0x1519, sh::Ctrl}, "Ctrl+Y"},   // undo, redo
    };
    for (const auto& c : cases) EXPECT_EQ(KeyDecoder::KeyName(c.key), c.name);
}

// ---- standard input ------------------------------------------------------------

TEST(StdinKeys, DecodesAPipeAndEndsAtItsEnd) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    // An ordinary character, Up, Ctrl+F1 and a lone Esc as the very last byte, which no later
    // input can complete.
    const std::string bytes = "a\x1b[A\x1b[1;5P\x1b";
    // Nothing reads the pipe yet, which works because these few bytes fit in its buffer. The write
    // end is then closed, as otherwise the reader would wait for more instead of seeing the end.
    ASSERT_EQ(::write(p[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(p[1]);
    host::HeadlessConsole console;
    console.refill = host::StdinKeySource(p[0]);
    std::vector<uint16_t> got;
    KeyEvent k;
    while (console.ReadKey(k)) got.push_back(k.word);
    // The Esc at the end must still be delivered: the end of the input may not swallow an
    // unfinished sequence.
    EXPECT_EQ(got, (std::vector<uint16_t>{0x1E61, 0x4800, 0x5E00, 0x011B}));
    EXPECT_FALSE(console.ReadKey(k));   // and stays ended
    ::close(p[0]);
}

}  // namespace
