// The report as flat JSON: one table of keys over the record layout, and the
// CP437 <-> Unicode mapping of the texts.
#include "store/report_json.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

#include "host/cp437.h"
#include "store/report_slots.h"
#include "tui/format.h"

// ---- CP437 ------------------------------------------------------------

namespace {

// The PC's glyphs come from the terminal's table; the control range
// 0x01-0x1F is exported as the control codes it is (a text may hold them),
// and their glyphs are accepted too.
char32_t ToUnicode(uint8_t b) {
    if (b < 0x20) return b;
    return host::Cp437ToUnicode(b);
}

// The CP437 byte of a code point; 0 when there is none (NUL is never text).
uint8_t FromUnicode(char32_t c) {
    // Control codes map to themselves, the reverse of ToUnicode.
    if (c >= 0x01 && c < 0x20) return static_cast<uint8_t>(c);
    // The plain DEL code is accepted as byte 0x7F, although export sends that byte through the
    // glyph table.
    if (c == 0x7F) return 0x7F;
    int b = host::UnicodeToCp437(c);
    // A failed lookup becomes 0, which Utf8ToCp437 takes as a refusal.
    return b > 0 ? static_cast<uint8_t>(b) : 0;
}

// Three bytes are enough because every CP437 glyph lies below U+10000. For example 0xE9 gives C3
// A9, and the box line U+2500 gives E2 94 80.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string Cp437ToUtf8(const char* text, size_t maxBytes) {
    std::string out;
    // Stops at the NUL or at maxBytes, so a slot filled to its last byte without a NUL is still
    // read within its bounds.
    const size_t n = strnlen(text, maxBytes);
    out.reserve(3 * n);   // the most a byte takes; one allocation per text
    for (size_t i = 0; i < n; ++i)
        AppendUtf8(out, ToUnicode(static_cast<uint8_t>(text[i])));
    return out;
}

namespace {

// The bytes a JSON string holds as themselves: printable ASCII but the quote
// and the backslash.
constexpr std::array<bool, 256> PlainJsonBytes = [] {
    std::array<bool, 256> plain{};
    for (int b = 0x20; b < 0x7F; ++b) plain[static_cast<size_t>(b)] = b != '"' && b != '\\';
    return plain;
}();

}  // namespace

void AppendJsonText(std::string& out, const char* text, size_t maxBytes) {
    static constexpr char Hex[] = "0123456789abcdef";
    const size_t n = strnlen(text, maxBytes);
    out.reserve(out.size() + n + 2);
    out += '"';
    for (size_t i = 0; i < n; ++i) {
        // Plain ASCII, the most of any text, goes over in one piece.
        size_t run = i;
        while (run < n && PlainJsonBytes[static_cast<uint8_t>(text[run])]) ++run;
        if (run > i) {
            out.append(text + i, run - i);
            i = run - 1;
            continue;
        }
        const auto b = static_cast<uint8_t>(text[i]);
        switch (b) {   // the escapes nlohmann's dump writes
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (b < 0x20) {
                out += "\\u00";
                out += Hex[b >> 4];
                out += Hex[b & 0xF];
            } else {
                AppendUtf8(out, ToUnicode(b));
            }
        }
    }
    out += '"';
}

// On false, out may hold the part converted so far, so a caller must use it only after true.
bool Utf8ToCp437(const std::string& utf8, std::string& out) {
    out.clear();
    // Each code point takes at least one byte of input and gives exactly one byte of output, so
    // this is always enough.
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        unsigned char b = s[i];
        char32_t c;
        size_t len;
        // The lead byte gives the sequence length and the top bits of the code point. A
        // continuation byte in this place, or 0xF8 and above, matches no case and refuses the
        // text.
        if (b < 0x80) { c = b; len = 1; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; len = 2; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; len = 3; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; len = 4; }
        else return false;
        // Checked before the loop below reads the continuation bytes, so a sequence cut off at the
        // end is refused without reading past it.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: C3 A9 starts with 3, and 3 << 6 | 0x29 is
            // 0xE9, which becomes CP437 byte 0x82.
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        i += len;
        uint8_t byte = FromUnicode(c);
        if (byte == 0) return false;   // NUL, or no CP437 form
        out += static_cast<char>(byte);
    }
    return true;
}

// ---- the key table ------------------------------------------------------

namespace {


std::vector<ReportKey> BuildKeys() {
    std::vector<ReportKey> keys;
    keys.push_back({"file_id", offsetof(AddendumRecord, FileId), sizeof(AddendumRecord::FileId), 9});
    auto block = [&](const std::string& prefix, size_t base, const ReportSlot* slots, size_t n) {
        for (size_t i = 0; i < n; ++i)
            keys.push_back({prefix + slots[i].name, static_cast<uint16_t>(base + slots[i].offset),
                            slots[i].slot, slots[i].length});
    };
    block("subject.", offsetof(AddendumRecord, Subject), SubjectSlots, std::size(SubjectSlots));
    for (size_t c = 0; c < 3; ++c)
        block("comp" + std::to_string(c + 1) + ".",
              offsetof(AddendumRecord, Comp) + c * sizeof(ComparableBlock), ComparableSlots,
              std::size(ComparableSlots));
    block("", 0, TextSlots, std::size(TextSlots));
    return keys;
}

constexpr const char* SaveDateKey = "save_date";
constexpr const char* BaseDigestKey = "base_digest";

}  // namespace

const std::vector<ReportKey>& ReportKeys() {
    // Built at the first call and not changed afterwards, so pointers to its elements stay valid
    // for the run.
    static const std::vector<ReportKey> keys = BuildKeys();
    return keys;
}

namespace {

// A key by its name, without walking the whole table for each key read.
const ReportKey* FindReportKey(const std::string& name) {
    // Holds pointers into the vector of ReportKeys, which is sound only while that vector is never
    // altered.
    static const std::unordered_map<std::string, const ReportKey*> byName = [] {
        std::unordered_map<std::string, const ReportKey*> m;
        for (const ReportKey& k : ReportKeys()) m.emplace(k.name, &k);
        return m;
    }();
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

}  // namespace

// ---- export and import ----------------------------------------------------

std::string ReportToJson(const AddendumRecord& record, const uint64_t* baseDigest) {
    const auto* bytes = reinterpret_cast<const char*>(&record);
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    // Appended in table order; the names are unique, so nothing need look
    // for one already there (the object's own insert would, for each key).
    auto& object = j.get_ref<nlohmann::ordered_json::object_t&>();
    object.reserve(ReportKeys().size() + 1);
    for (const ReportKey& k : ReportKeys()) {
        object.Container::emplace_back(k.name, Cp437ToUtf8(bytes + k.offset, k.slot));
        if (k.name == "file_id") {
            const RecordDate& d = record.SaveDate;
            char date[16] = "";
            if (d.Year != 0 || d.Month != 0 || d.Day != 0)
                std::snprintf(date, sizeof date, "%04u-%02u-%02u", unsigned{d.Year},
                              unsigned{d.Month}, unsigned{d.Day});
            object.Container::emplace_back(SaveDateKey, date);
            if (baseDigest) {
                char digest[20];
                std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(*baseDigest));
                object.Container::emplace_back(BaseDigestKey, digest);
            }
        }
    }
    return j.dump(2) + "\n";
}

namespace {

// 16 hex digits, as export writes them.
bool ParseDigest(const nlohmann::json& value, uint64_t& digest) {
    if (!value.is_string()) return false;
    const std::string& t = value.get_ref<const std::string&>();
    if (t.size() != 16) return false;
    digest = 0;
    for (char c : t) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        digest = digest << 4 | static_cast<uint64_t>(d);
    }
    return true;
}

}  // namespace

bool ReportFromJson(const std::string& text, AddendumRecord& out, std::string& error,
                    std::optional<uint64_t>* baseDigest) {
    nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) {
        error = "not a JSON text";
        return false;
    }
    if (!j.is_object()) {
        error = "not a JSON object";
        return false;
    }
    // Build the whole record first, so a refusal stores nothing.
    AddendumRecord r;
    std::memset(&r, 0, sizeof r);
    auto* bytes = reinterpret_cast<char*>(&r);
    std::string cp;   // one buffer for every key's text
    std::optional<uint64_t> digest;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& name = it.key();
        if (name == SaveDateKey) continue;   // set by the save itself
        if (name == BaseDigestKey) {
            uint64_t d = 0;
            if (!ParseDigest(it.value(), d)) {
                error = "key \"base_digest\": not 16 hex digits";
                return false;
            }
            digest = d;
            continue;
        }
        const ReportKey* key = FindReportKey(name);
        if (!key) {
            // Quoted as JSON, so control characters in it are shown, not sent.
            error = "unknown key " + nlohmann::json(name).dump();
            return false;
        }
        if (!it.value().is_string()) {
            error = "key \"" + name + "\": not a text";
            return false;
        }
        if (!Utf8ToCp437(it.value().get_ref<const std::string&>(), cp)) {
            error = "key \"" + name + "\": a character outside code page 437";
            return false;
        }
        if (name == "file_id") {
            if (cp.size() > key->length) {
                error = "key \"file_id\": longer than 9 characters";
                return false;
            }
            // As -I formats it; an empty ID stays empty, like the editor's
            // start without -I.
            if (!cp.empty()) cp = FormatImported(cp.c_str(), 9);
        }
        if (cp.size() > key->length) {
            error = "key \"" + name + "\": longer than " + std::to_string(key->length) +
                    " characters";
            return false;
        }
        std::memcpy(bytes + key->offset, cp.data(), cp.size());
    }
    r.FormNumber = 8;
    out = r;
    if (baseDigest) *baseDigest = digest;
    return true;
}
