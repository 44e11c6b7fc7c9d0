// The key decoder: raw terminal input bytes (keypad off) in, BIOS keystrokes
// out. Sequences come from tables: the terminal's terminfo key strings plus
// the xterm modifier forms (CSI 1;m X, CSI n;m ~, SS3) built in. A lone Esc
// is told from the start of a sequence by a short timeout that the caller
// runs (Next says Incomplete, the caller waits EscTimeoutMs for more bytes,
// then calls Expire). Unknown sequences are dropped whole; typed Unicode
// arrives as its CP437 byte or is dropped.
//
// Key words are BIOS scan code << 8 | ASCII (a 0x1E61, Enter 0x1C0D, Up
// 0x4800, Ctrl+F9 0x6600); extended keys have ASCII 0. Ctrl+Alt+Ins is
// 0xA200 (the BIOS word of Alt+Ins) with shift flags Ctrl|Alt.
//
// For terminals that cannot send some keys, Ctrl+] is a prefix:
//   Ctrl+] s|c|a 1..0   Shift/Ctrl/Alt + F1..F10
//   Ctrl+] e            Ctrl+End
//   Ctrl+] i            Ctrl+Alt+Ins
//   Ctrl+] Left|Right   Ctrl+Left, Ctrl+Right
// Anything else after the prefix is dropped with it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/console.h"

namespace host {

// Shift-flag bits of 0040:0017.
namespace shift {
constexpr uint8_t RightShift = 0x01, LeftShift = 0x02, Ctrl = 0x04, Alt = 0x08;
}

constexpr uint16_t CtrlAltIns = 0xA200;

// A terminal's key strings: terminfo capability name and its string.
struct TermKeyStrings {
    std::vector<std::pair<std::string, std::string>> caps;
    // The Linux console sends Shift+F1..F10 as kf11..kf20.
    bool shiftedF11 = false;
};

// The key strings of a terminal type from the terminfo database (empty when
// the type is unknown).
TermKeyStrings LoadTermKeyStrings(const std::string& term);
// The same, of the terminfo entry being read (host/terminfo.h).
TermKeyStrings KeyStringsOfEntry(const std::string& term);

class KeyDecoder {
public:
    static constexpr int EscTimeoutMs = 60;

    explicit KeyDecoder(const TermKeyStrings& term = {});

    void Feed(const char* bytes, size_t n);
    void Feed(const std::string& bytes) { Feed(bytes.data(), bytes.size()); }

    enum class Status {
        Key,          // key holds the next keystroke
        Empty,        // nothing pending (a Ctrl+] prefix may be waiting)
        Incomplete,   // the start of a sequence: wait for more, then Expire
    };
    Status Next(KeyEvent& key);
    // No more bytes came within the timeout: a lone Esc becomes the Esc key,
    // an unfinished sequence is dropped. True when that gave a key.
    bool Expire(KeyEvent& key);
    // Forget any unfinished sequence and a waiting prefix.
    void Reset() {
        buf_.clear();
        moreTyped_.clear();
        consumed_.clear();
        prefix_ = Prefix::None;
    }
    // Bytes held that are not yet decoded.
    size_t Pending() const { return buf_.size() + moreTyped_.size(); }
    // Those bytes, taken as they came (for a relay that passes them on
    // undecoded); the decoder is left as after Reset.
    std::string TakeRaw() {
        std::string out;
        out.swap(buf_);
        Reset();
        return out;
    }
    // The bytes that made the last key returned (a Ctrl+] prefix included).
    const std::string& LastBytes() const { return lastBytes_; }
    // Bytes dropped since the last key (an unknown sequence, a character
    // outside CP437, a prefix with a letter it does not know), unless a
    // Ctrl+] prefix still waits for its next key. A relay passes them on.
    std::string TakeUnclaimed() {
        if (prefix_ != Prefix::None) return {};
        std::string out;
        out.swap(consumed_);
        return out;
    }

    // The key a table entry gives (for the key tester's names).
    static std::string KeyName(const KeyEvent& key);

private:
    bool Decode(KeyEvent& key, bool& incomplete);   // one raw key from buf_
    bool ApplyPrefix(KeyEvent& key);                 // false: swallowed by the prefix
    void Add(const std::string& seq, uint16_t word, uint8_t flags);
    void Drop(size_t n) {
        consumed_.append(buf_, 0, n);
        buf_.erase(0, n);
        if (consumed_.size() > 64) consumed_.erase(0, consumed_.size() - 64);   // garbage without end
    }

    // The terminal's own escape sequences and their keys, sorted by
    // sequence at the first look-up (a later entry for a sequence wins):
    // built at every start, so a flat table rather than a tree of nodes.
    // A sequence the table lacks may still be one of xterm's forms.
    bool Find(const std::string& seq, KeyEvent& key);
    std::vector<std::pair<std::string, KeyEvent>> seqs_;
    bool sorted_ = false;
    std::string buf_;
    // The further keys one character gave (an ellipsis: two more dots);
    // they carry no bytes of their own.
    std::string moreTyped_;
    std::string consumed_, lastBytes_;
    enum class Prefix { None, Start, Shift, Ctrl, Alt } prefix_ = Prefix::None;
};

}  // namespace host
