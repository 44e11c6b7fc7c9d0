/*
 * Works byte by byte, so a two-byte UTF-8 letter comes out as two escapes.
 */
#include "host/quote.h"

#include <cstdio>

namespace host {

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        // Unsigned, or byte 0xE9 could turn negative and format as more than four digits.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        }
    }
    return out + "\"";
}

}  // namespace host
