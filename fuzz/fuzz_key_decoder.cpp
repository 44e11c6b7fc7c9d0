// The key decoder must take any bytes, split anywhere, without crashing,
// without holding more than one unfinished sequence, and give only keys
// with a name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Tables built once: building them is the slow part.
    static host::KeyDecoder xterm(host::LoadTermKeyStrings("xterm-256color"));
    static host::KeyDecoder linuxConsole(host::LoadTermKeyStrings("linux"));
    if (size == 0) return 0;
    // The first byte picks the terminal and how the rest is cut into reads.
    uint8_t control = data[0];
    host::KeyDecoder& decoder = control & 1 ? linuxConsole : xterm;
    decoder.Reset();
    size_t piece = 1 + (control >> 1) % 16;
    size_t at = 1;
    while (at < size) {
        size_t n = size - at < piece ? size - at : piece;
        decoder.Feed(reinterpret_cast<const char*>(data + at), n);
        at += n;
        host::KeyEvent key;
        for (;;) {
            auto st = decoder.Next(key);
            if (st == host::KeyDecoder::Status::Key) {
                if (host::KeyDecoder::KeyName(key).empty()) std::abort();
                continue;
            }
            if (st == host::KeyDecoder::Status::Incomplete && (control & 0x80)) {
                decoder.Expire(key);   // the timeout ran out between reads
                continue;
            }
            break;
        }
        // Whatever is held is one unfinished sequence, never a backlog.
        if (decoder.Pending() > 80) std::abort();
    }
    host::KeyEvent key;
    decoder.Expire(key);
    if (decoder.Pending() != 0) std::abort();
    return 0;
}
