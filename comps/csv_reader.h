// A reader of comma- or tab-separated text as exports write it: RFC 4180
// quoting (a field in double quotes may hold the separator, line breaks and
// "" for a quote), CRLF or LF line ends, UTF-8 (with or without its byte
// order mark) or, when the bytes are not UTF-8, Windows-1252. Each record
// comes out as its fields in Unicode code points, with the line it starts
// on. Nothing is kept between records, so memory stays that of one record.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CsvReader {
public:
    enum class Encoding { Utf8, Windows1252 };

    explicit CsvReader(std::string_view bytes);

    // The next record: true with its fields and the line it starts on;
    // false at the end or on an error (Error() then says what, at
    // ErrorLine()). Empty lines are passed over. The separator is taken
    // from the first record (a tab when it holds more tabs than commas).
    bool Next(std::vector<std::u32string>& fields, size_t& line);

    const std::string& Error() const { return error_; }
    size_t ErrorLine() const { return errorLine_; }

private:
    bool Fail(size_t line, std::string text);
    bool Binary(char32_t c);
    // The next code point of the text, or U+FFFFFFFF at the end.
    char32_t Peek();
    void Advance();
    // Takes the run of printable ASCII that follows into field, up to stop
    // and no further than the field's limit.
    void Plain(std::u32string& field, char stop);

    std::string_view bytes_;
    size_t at_ = 0;
    size_t line_ = 1;
    Encoding encoding_ = Encoding::Utf8;
    char separator_ = 0;
    std::string error_;
    size_t errorLine_ = 0;
    char32_t current_ = 0;
    size_t currentLength_ = 0;
};
