#include "comps/csv_reader.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr char32_t End = 0xFFFFFFFF;
// Far above any export's field or record, so only what is no export meets
// them; they keep one record's memory small whatever the input.
constexpr size_t MaxFieldChars = 65536;
constexpr size_t MaxFields = 2000;

// Windows-1252's 0x80 to 0x9F; the rest of its upper half is Latin-1.
const char32_t Cp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// Length of the UTF-8 sequence at p, 0 when it is not a valid one.
size_t Utf8Length(const unsigned char* p, size_t left, char32_t& cp) {
    unsigned char b = p[0];
    size_t n;
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0) n = 2, cp = b & 0x1F;
    else if ((b & 0xF0) == 0xE0) n = 3, cp = b & 0x0F;
    else if ((b & 0xF8) == 0xF0) n = 4, cp = b & 0x07;
    else return 0;
    if (n > left) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms and surrogates are not UTF-8.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

bool AllUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t i = 0; i < s.size();) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        size_t n = Utf8Length(p + i, s.size() - i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

bool LineBreak(char32_t c) { return c == '\n' || c == '\r'; }

}  // namespace

CsvReader::CsvReader(std::string_view bytes) : bytes_(bytes) {
    if (AllUtf8(bytes_)) {
        encoding_ = Encoding::Utf8;
        if (bytes_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    } else {
        encoding_ = Encoding::Windows1252;
    }
    // The separator: whichever of tab and comma the first line holds more
    // of, outside quotes.
    size_t tabs = 0, commas = 0;
    bool quoted = false;
    for (size_t i = at_; i < bytes_.size(); ++i) {
        char c = bytes_[i];
        if (c == '"') quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r')) break;
        else if (!quoted && c == '\t') ++tabs;
        else if (!quoted && c == ',') ++commas;
    }
    separator_ = tabs > commas ? '\t' : ',';
}

bool CsvReader::Fail(size_t line, std::string text) {
    if (error_.empty()) {
        error_ = std::move(text);
        errorLine_ = line;
    }
    at_ = bytes_.size();
    currentLength_ = 0;
    return false;
}

bool CsvReader::Binary(char32_t c) {
    if (c == 0) return Fail(line_, "a NUL byte: this is not a text export");
    char text[80];
    std::snprintf(text, sizeof text, "the control character 0x%02X: this is not a text export",
                  static_cast<unsigned>(c));
    return Fail(line_, text);
}

char32_t CsvReader::Peek() {
    if (currentLength_) return current_;
    if (at_ >= bytes_.size()) return End;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data()) + at_;
    char32_t c = p[0];
    size_t n = 1;
    if (c >= 0x80) {
        if (encoding_ == Encoding::Utf8) n = Utf8Length(p, bytes_.size() - at_, c);
        if (n == 0) n = 1, c = 0xFFFD;   // checked at the start; never met
        else c = c < 0xA0 ? Cp1252High[c - 0x80] : c;
    }
    current_ = c;
    currentLength_ = n;
    return c;
}

void CsvReader::Advance() {
    char32_t c = Peek();
    if (c == End) return;
    at_ += currentLength_;
    currentLength_ = 0;
    // CRLF, LF and a lone CR each end one line.
    if (c == '\n' || (c == '\r' && Peek() != '\n')) ++line_;
}

void CsvReader::Plain(std::u32string& field, char stop) {
    // Printable ASCII is the same character in both encodings and never a
    // line break, a control character or a quote's end: most of an export.
    if (currentLength_) return;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data());
    size_t end = at_;
    const size_t room = field.size() < MaxFieldChars ? MaxFieldChars - field.size() : 0;
    const size_t last = at_ + std::min(room, bytes_.size() - at_);
    while (end < last && p[end] >= 0x20 && p[end] < 0x7F && p[end] != static_cast<unsigned char>(stop)) ++end;
    if (end == at_) return;
    const size_t had = field.size();
    field.resize(had + (end - at_));
    for (size_t i = at_; i < end; ++i) field[had + (i - at_)] = p[i];
    at_ = end;
}

bool CsvReader::Next(std::vector<std::u32string>& fields, size_t& line) {
    // The strings of the last record are filled again in place, so a file
    // of many records takes their memory once.
    size_t count = 0;
    auto finish = [&](bool ok) {
        fields.resize(ok ? count : 0);
        return ok;
    };
    if (!error_.empty()) return finish(false);
    while (LineBreak(Peek())) Advance();
    char32_t first = Peek();
    // A DOS end-of-file mark closes the text.
    if (first == 0x1A && at_ + 1 == bytes_.size()) return finish(false);
    if (first == End) return finish(false);
    line = line_;
    for (;;) {
        if (count >= MaxFields) return finish(Fail(line, "more than 2,000 fields in one record: this is not an export"));
        if (fields.size() <= count) fields.emplace_back();
        std::u32string& field = fields[count++];
        field.clear();
        char32_t c = Peek();
        bool quoted = c == '"';
        if (quoted) {
            const size_t opened = line_;
            Advance();
            for (;;) {
                Plain(field, '"');
                c = Peek();
                if (c == End) return finish(Fail(opened, "a quote opened here is never closed"));
                Advance();
                if (c == '"') {
                    if (Peek() != '"') break;
                    Advance();
                }
                if (c < 0x20 && c != '\t' && !LineBreak(c)) return finish(Binary(c));
                if (field.size() >= MaxFieldChars)
                    return finish(Fail(line_, "a field of more than 65,536 characters: this is not an export"));
                field += c;
            }
        }
        // The rest of the field up to the separator or the line's end; text
        // after a closing quote is kept, as exports that write it mean it.
        for (;;) {
            Plain(field, separator_);
            c = Peek();
            if (c == End || c == static_cast<char32_t>(separator_) || LineBreak(c)) break;
            if (c < 0x20 && c != '\t' && !(c == 0x1A && at_ + 1 == bytes_.size())) return finish(Binary(c));
            if (field.size() >= MaxFieldChars)
                return finish(Fail(line_, "a field of more than 65,536 characters: this is not an export"));
            Advance();
            if (c != 0x1A) field += c;
        }
        if (c == static_cast<char32_t>(separator_)) {
            Advance();
            continue;
        }
        if (LineBreak(c)) Advance();
        return finish(true);
    }
}
