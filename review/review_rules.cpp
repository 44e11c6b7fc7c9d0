#include "review/review_rules.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "form/field_table.h"
#include "host/settings.h"
#include "review/review_dates.h"
#include "store/addendum_record.h"
#include "store/address_key.h"
#include "store/figures.h"
#include "store/report_json.h"
#include "tui/text.h"

// ---------------------------------------------------------------- the table

const ReviewRule ReviewRules[ReviewRuleCount] = {
    {"line-adjustment", Severity::Warning, "{}: {} adjustment {} is {}% of the rent (limit {}%)",
     "a comparable's adjustment"},
    {"net-adjustment", Severity::Warning, "{}: net adjustment {} is {}% of the rent (limit {}%)",
     "a comparable's largest adjustment"},
    {"gross-adjustment", Severity::Warning, "{}: gross adjustment {} is {}% of the rent (limit {}%)",
     "a comparable's largest adjustment"},
    {"figure-not-number", Severity::Error, "{}: \"{}\" is not a number (read as {})",
     "a comparable's rent or adjustment, the estimated rent"},
    {"not-number", Severity::Warning, "{}: \"{}\" is not a number",
     "the subject's rent; utilities, furniture, concessions, room counts, living area"},
    {"negative", Severity::Error, "{}: {} is negative", "a rent, the estimated rent, room counts, living area"},
    {"lease-order", Severity::Error, "{}: the lease ends {} before it begins {}", "the lease's end"},
    {"date-unreadable", Severity::Warning, "{}: the date \"{}\" cannot be read",
     "a lease date, the estimate's date or its year"},
    {"lease-old", Severity::Warning, "{}: the lease begins {}, more than {} months before the estimate's date {}",
     "a comparable's lease begin"},
    {"lease-after", Severity::Warning, "{}: the lease begins {}, after the estimate's date {}",
     "a comparable's lease begin"},
    {"estimate-missing", Severity::Error, "the estimated monthly rent is empty", "the estimated rent"},
    {"estimate-date-missing", Severity::Warning, "the estimate's date {}", "the estimate's date or its year"},
    {"estimate-range", Severity::Warning, "the estimate {} is outside the adjusted rents {} to {}",
     "the estimated rent"},
    {"estimate-distance", Severity::Warning, "the estimate {} is {}% from the nearest adjusted rent {} (limit {}%)",
     "the estimated rent"},
    {"address-no-rent", Severity::Error, "{}: an address and no rent", "the comparable's rent"},
    {"rent-no-address", Severity::Error, "{}: a rent and no address", "the comparable's address"},
    {"same-address", Severity::Warning, "{} and {} have the same address \"{}\"",
     "the later comparable's address"},
    {"subject-address", Severity::Warning, "{} has the subject's address \"{}\"", "the comparable's address"},
    {"reconciliation-empty", Severity::Error, "the final reconciliation is empty", "the final reconciliation"},
    {"appraiser-empty", Severity::Error, "the appraiser's name is empty", "the appraiser's name"},
    {"figures-stale", Severity::Error, "{}: the figures under the grid do not match its adjustments ({}); retype its rent",
     "the comparable's rent"},
};

// ---------------------------------------------------------------- limits

namespace {

struct LimitName {
    const char* name;
    double ReviewLimits::*percent;   // or, when null, the months
    double low, high;
};
const LimitName LimitNames[] = {
    {"line", &ReviewLimits::linePct, 0.01, 1000},
    {"net", &ReviewLimits::netPct, 0.01, 1000},
    {"gross", &ReviewLimits::grossPct, 0.01, 1000},
    {"lease-months", nullptr, 1, 1200},
    {"estimate", &ReviewLimits::estimatePct, 0.01, 1000},
};

}  // namespace

bool ParseReviewLimits(const std::string& text, ReviewLimits& limits, std::string& why) {
    ReviewLimits read;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = Trimmed(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        const std::string name = item.substr(0, eq);
        const auto* known = std::find_if(std::begin(LimitNames), std::end(LimitNames),
                                         [&](const LimitName& l) { return name == l.name; });
        const char* value = eq == std::string::npos ? "" : item.c_str() + eq + 1;
        char* rest = nullptr;
        const double v = std::strtod(value, &rest);
        if (known == std::end(LimitNames) || eq == std::string::npos || rest == value || *rest != '\0' ||
            !(v >= known->low && v <= known->high) || (!known->percent && v != std::floor(v))) {
            why = "\"" + item + "\" is not a limit (line, net, gross and estimate take a percentage, "
                  "lease-months a number of months)";
            limits = ReviewLimits{};
            return false;
        }
        if (known->percent) read.*known->percent = v;
        else read.leaseMonths = static_cast<int>(v);
    }
    limits = read;
    return true;
}

ReviewLimits ConfiguredReviewLimits(std::string& why) {
    ReviewLimits limits;
    why.clear();
    if (!ParseReviewLimits(host::Config().reviewLimits, limits, why)) why = "RENTSCHED_REVIEW_LIMITS: " + why;
    return limits;
}

// ---------------------------------------------------------------- reading

namespace {

bool IsBlank(const char* text) {
    for (; *text; ++text)
        if (*text != ' ') return false;
    return true;
}

// What the grid's number cleaning makes of a field's text.
struct NumberRead {
    enum Kind { Empty, Number, Word, Other } kind = Empty;
    int64_t dollars = 0;     // the text read as whole dollars, as the totals read it
    bool negative = false;   // a minus and a digit other than 0
    bool integer = false;    // a plain number without a point: dollars is all of it
};

// Most figures are plain: blanks, an optional sign, digits and commas, at
// most one point and digits after it. The cleaning reads such a text as it
// stands and no date has this form, so it is read here in one pass; any
// other text goes through the cleaning itself.
NumberRead ReadNumber(const char* text) {
    NumberRead n;
    const char* t = text;
    while (*t == ' ') ++t;
    if (*t == '\0') return n;
    const bool minus = *t == '-';
    if (*t == '-' || *t == '+') ++t;
    constexpr int64_t Limit = INT64_C(1) << 56;   // as WholeDollars saturates
    bool digit = false, nonZero = false, point = false, plain = true;
    int64_t v = 0;
    for (; *t && *t != ' '; ++t) {
        if (*t >= '0' && *t <= '9') {
            digit = true;
            nonZero |= *t != '0';
            if (!point) v = std::min(v * 10 + (*t - '0'), Limit);
        } else if (*t == '.' && !point) {
            point = true;
        } else if (*t != ',' || point) {
            plain = false;
            break;
        }
    }
    while (plain && *t == ' ') ++t;
    if (plain && digit && *t == '\0') {
        n.kind = NumberRead::Number;
        n.dollars = minus ? -v : v;
        n.negative = minus && nonZero;
        n.integer = !point;
        return n;
    }
    // A word the field may hold instead of a figure.
    const char* first = text;
    while (*first == ' ') ++first;
    const char lower = static_cast<char>(*first | 0x20);
    if (lower >= 'a' && lower <= 'z' && IsAcceptedWord(text)) {
        n.kind = NumberRead::Word;
        return n;
    }
    const char* cleaned = CleanNumber(text);
    n.dollars = WholeDollars(cleaned);
    // A date is read as its month by the cleaning; it is no figure.
    ReviewDate date;
    if (std::strpbrk(cleaned, "0123456789") == nullptr || ReadReviewDate(text, 0, date)) {
        n.kind = IsAcceptedWord(text) ? NumberRead::Word : NumberRead::Other;
        return n;
    }
    n.kind = NumberRead::Number;
    n.negative = cleaned[0] == '-' && std::strpbrk(cleaned, "123456789") != nullptr;
    return n;
}

// As the grid's tenth-of-rent check reads a text: the cleaned text as a
// double.
double Amount(const char* text, const NumberRead& n) {
    return n.integer ? static_cast<double>(n.dollars) : std::strtod(CleanNumber(text), nullptr);
}

std::string Number(long long v) { return std::to_string(v); }
std::string Signed(long long v) { return v > 0 ? "+" + std::to_string(v) : std::to_string(v); }
// A percentage as the grid shows one: its whole part.
std::string Percent(double v) { return std::to_string(static_cast<long long>(std::min(v, 1e12))); }
std::string Limit(double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

// The columns as the findings name them: the subject in lower case, in a
// sentence; the comparables by their headings.
const char* const PropertyNames[4] = {"subject", GridHeadings[1], GridHeadings[2], GridHeadings[3]};
const char* const AdjustmentNames[15] = {"Rnt/Conc 1", "Rnt/Conc 2", "Loc/View 1", "Loc/View 2", "Dsn/Appl 1",
                                         "Dsn/Appl 2", "Age/Cond 1", "Age/Cond 2", "RmCt 1",     "RmCt 2",
                                         "GLA",        "Othr 1",     "Othr 2",     "Othr 3",     "Othr 4"};

// The fifteen adjustments, rows 3 to 17, stand one after another.
const char* Adjustment(const ComparableBlock& c, int i) { return (&c.RentConc1Adj)[i]; }

// The digits of an address's two lines, in order: the library's normalised
// address keeps every digit of the text unless it drops a ZIP+4's four
// digits or cuts a long address short, so two addresses with other digits
// are not one property and need no normalising. An address with a word of
// four digits right after one of five, or one whose normalised form might
// be cut, is always normalised.
struct AddressDigits {
    std::string_view line1, line2;
    char digits[48];
    int count = 0;
    bool any = false;        // a letter or a digit: an address at all
    bool decided = true;     // the digits tell a difference
    AddressDigits(const char* a, size_t aSize, const char* b, size_t bSize)
        : line1(a, strnlen(a, aSize)), line2(b, strnlen(b, bSize)) {
        // The most the normalised form can take: every word with a blank
        // after it, and one more character for a word of two or three
        // (a short form longer than its spelling: AV, BLV, PKY).
        size_t longest = 0, word = 0, run = 0;
        bool afterFive = false;   // the word before was five digits
        auto endWord = [&] {
            if (word == 0) return;
            longest += word + 1 + (word == 2 || word == 3);
            if (run == 4 && word == 4 && afterFive) decided = false;   // a ZIP+4's last four go
            afterFive = run == 5 && word == 5;
            word = run = 0;
        };
        for (std::string_view line : {line1, line2}) {
            for (const char c : line) {
                const unsigned char ch = static_cast<unsigned char>(c);
                if (ch >= '0' && ch <= '9') {
                    if (count < 48) digits[count++] = c;
                    ++word, ++run;
                } else if ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z') {
                    ++word;
                } else if (ch >= 0x80) {
                    decided = false;   // maybe a letter, maybe a separator
                    ++word;
                } else {
                    endWord();
                    if (ch == '#') longest += 2, afterFive = false;   // a word of its own
                }
            }
            endWord();
        }
        any = longest > 0;
        if (longest > AddressKeySize - 1) decided = false;
    }
};

bool SameProperty(const AddressDigits& a, const AddressDigits& b) {
    if (!a.any || !b.any) return false;
    if (a.decided && b.decided &&
        (a.count != b.count || std::memcmp(a.digits, b.digits, static_cast<size_t>(a.count)) != 0))
        return false;
    const std::string na = NormalizeAddress(a.line1, a.line2);
    return !na.empty() && na == NormalizeAddress(b.line1, b.line2);
}

// A comparable's figures as the grid computes them, on a copy, so that the
// stored ones can be held against them.
struct Figures {
    int64_t rent = 0, net = 0, gross = 0;   // whole dollars
    NumberRead rentRead, adjustments[15];
};

Figures FiguresOf(const ComparableBlock& c) {
    Figures f;
    if (c.Rent[0] != '\0') f.rentRead = ReadNumber(c.Rent);
    f.rent = f.rentRead.dollars;
    for (int i = 0; i < 15; ++i) {
        if (Adjustment(c, i)[0] == '\0') continue;   // most are empty
        f.adjustments[i] = ReadNumber(Adjustment(c, i));
        const int64_t v = f.adjustments[i].dollars;
        f.net += v;
        f.gross += v < 0 ? -v : v;
    }
    return f;
}

// Whole dollars as the grid stores them: past 8 characters, asterisks.
void AmountText(int64_t v, char (&out)[24]) {
    auto [end, ec] = std::to_chars(out, out + sizeof out - 1, v);
    *end = '\0';
    if (ec != std::errc{} || end - out > 8) std::strcpy(out, "********");
}

// Whether a percentage text is certainly the one the grid writes for value
// (already multiplied by 100): away from 100 and from a rounding that
// carries into the whole part, the text is the value's whole part.
bool SurePercent(const char* stored, double value) {
    if (!(value >= 0 && value < 99)) return false;
    const double whole = std::floor(value);
    if (value - whole >= 0.999) return false;
    char text[4];
    auto [end, ec] = std::to_chars(text, text + 3, static_cast<int>(whole));
    *end = '\0';
    return ec == std::errc{} && std::strcmp(stored, text) == 0;
}

// The stored figures as the grid would store them, by a quick reading; a
// false answer only means the exact comparison must be made.
bool SurelyCurrent(const ComparableBlock& c, const Figures& f) {
    char text[24];
    AmountText(f.net < 0 ? -f.net : f.net, text);
    if (std::strcmp(c.NetAdj, text) != 0 || (f.net < 0 ? c.Plus[0] : c.Minus[0]) != '\0') return false;
    AmountText(f.rent + f.net, text);
    if (std::strcmp(c.AdjustedRent, text) != 0) return false;
    if (f.rent == 0) return true;   // the percentages are left as they were
    if (f.rent < 0) return std::strcmp(c.NetPct, "**") == 0 && std::strcmp(c.GrossPct, "**") == 0;
    const double rent = static_cast<double>(f.rent);
    return SurePercent(c.NetPct, std::fabs(static_cast<double>(f.net) / rent * 100.0)) &&
           SurePercent(c.GrossPct, static_cast<double>(f.gross) / rent * 100.0);
}

// One run of the review over one record.
struct Review {
    const AddendumRecord& r;
    const ReviewLimits& limits;
    std::vector<Finding>& out;
    Figures figures[3];
    ReviewDate estimate;
    bool estimateRead = false;
    long estimateEarliest = 0, estimateLatest = 0;

    // The finding of a rule, naming the field whose text stands at slot.
    void Emit(ReviewRuleId rule, const char* slot, std::initializer_list<std::string> details) {
        const auto offset = static_cast<uint16_t>(slot - reinterpret_cast<const char*>(&r));
        int field = Grid1First;
        for (int i = Grid1First; i < FieldCount; ++i)
            if (FieldTable[i].buffer == offset) {
                field = i;
                break;
            }
        std::string text;
        auto detail = details.begin();
        for (const char* t = ReviewRules[rule].text; *t; ++t) {
            if (t[0] == '{' && t[1] == '}' && detail != details.end()) {
                text += *detail++;
                ++t;
            } else {
                text += *t;
            }
        }
        out.push_back({rule, field, std::move(text)});
    }

    // A field that should hold a figure; the words of a field that may say
    // there is none are taken when words is set, a minus is refused when
    // signless is.
    void NumberField(const char* property, const char* item, const char* slot, bool figure, bool words,
                     bool signless, const char* itemSuffix = "", const NumberRead* read = nullptr) {
        if (slot[0] == '\0') return;
        const NumberRead n = read ? *read : ReadNumber(slot);
        if (n.kind == NumberRead::Empty || (n.kind == NumberRead::Word && words)) return;
        if (n.kind == NumberRead::Number && !(signless && n.negative)) return;
        const std::string where = std::string(property) + " " + item + itemSuffix;
        if (n.kind == NumberRead::Number)
            Emit(NegativeRule, slot, {where, Trimmed(slot)});
        else if (figure)
            Emit(FigureNotNumberRule, slot, {where, Trimmed(slot), Number(n.dollars)});
        else
            Emit(NotNumberRule, slot, {where, Trimmed(slot)});
    }

    void Numbers() {
        const SubjectBlock& s = r.Subject;
        NumberField("subject", "rent", s.Rent, false, true, true);
        NumberField("subject", "utilities", s.Utilities, false, true, false);
        NumberField("subject", "furniture", s.Furniture, false, true, false);
        NumberField("subject", "concessions", s.Concessions, false, true, false);
        NumberField("subject", "total rooms", s.RoomsTotal, false, true, true);
        NumberField("subject", "bedrooms", s.Bedrooms, false, true, true);
        NumberField("subject", "baths", s.Baths, false, true, true);
        NumberField("subject", "living area", s.Gla, false, true, true);
        for (int k = 0; k < 3; ++k) {
            const ComparableBlock& c = r.Comp[k];
            const char* p = PropertyNames[k + 1];
            NumberField(p, "rent", c.Rent, true, false, true, "", &figures[k].rentRead);
            NumberField(p, "utilities", c.Utilities, false, true, false);
            NumberField(p, "furniture", c.Furniture, false, true, false);
            NumberField(p, "concessions", c.Concessions, false, true, false);
            NumberField(p, "total rooms", c.RoomsTotal, false, true, true);
            NumberField(p, "bedrooms", c.Bedrooms, false, true, true);
            NumberField(p, "baths", c.Baths, false, true, true);
            NumberField(p, "living area", c.Gla, false, true, true);
            for (int i = 0; i < 15; ++i)
                NumberField(p, AdjustmentNames[i], Adjustment(c, i), true, true, false, " adjustment",
                            &figures[k].adjustments[i]);
        }
        NumberField("the", "estimated rent", r.EstimateRent, true, false, true);
    }

    // The grid's guidelines, from the adjustments and the rent.
    void Guidelines() {
        for (int k = 0; k < 3; ++k) {
            const ComparableBlock& c = r.Comp[k];
            const char* p = PropertyNames[k + 1];
            const Figures& f = figures[k];
            const double rent = Amount(c.Rent, f.rentRead);
            int largest = 0;
            double largestSize = -1;
            for (int i = 0; i < 15; ++i) {
                if (f.adjustments[i].kind == NumberRead::Empty) continue;
                const double a = Amount(Adjustment(c, i), f.adjustments[i]);
                if (std::fabs(a) > largestSize) largestSize = std::fabs(a), largest = i;
                if (rent <= 0) continue;
                const double pct = std::fabs(a / rent) * 100.0;
                if (pct >= limits.linePct - 1e-9)
                    Emit(LineAdjustmentRule, Adjustment(c, i),
                         {p, AdjustmentNames[i], Trimmed(Adjustment(c, i)), Percent(pct), Limit(limits.linePct)});
            }
            if (f.rent <= 0) continue;
            // The net's size counts, so a large negative net warns too
            // (the grid's colour looks only at the signed value).
            const double net = std::fabs(static_cast<double>(f.net)) / static_cast<double>(f.rent) * 100.0;
            const double gross = static_cast<double>(f.gross) / static_cast<double>(f.rent) * 100.0;
            if (net >= limits.netPct)
                Emit(NetAdjustmentRule, Adjustment(c, largest), {p, Signed(f.net), Percent(net), Limit(limits.netPct)});
            if (gross >= limits.grossPct)
                Emit(GrossAdjustmentRule, Adjustment(c, largest),
                     {p, Number(f.gross), Percent(gross), Limit(limits.grossPct)});
        }
    }

    // The estimate's date: the "AS OF" text, with the two year digits when
    // the text has no year of its own.
    void EstimateDate() {
        if (IsBlank(r.EstimateAsOf)) {
            Emit(EstimateDateMissingRule, r.EstimateAsOf, {"is missing"});
            return;
        }
        int year = 0;
        if (!IsBlank(r.EstimateYear)) {
            const std::string digits = Trimmed(r.EstimateYear);
            if (digits.find_first_not_of("0123456789") != std::string::npos) {
                Emit(DateUnreadableRule, r.EstimateYear, {"the estimate's year", digits});
                return;
            }
            const int yy = std::atoi(digits.c_str());
            year = yy < 70 ? 2000 + yy : 1900 + yy;
        }
        if (ReadReviewDate(r.EstimateAsOf, year, estimate)) {
            estimateRead = true;
            estimateEarliest = estimate.earliest();
            estimateLatest = estimate.latest();
        } else if (year == 0 && ReadReviewDate(r.EstimateAsOf, 2000, estimate)) {
            Emit(EstimateDateMissingRule, r.EstimateYear, {"has no year"});
        } else {
            Emit(DateUnreadableRule, r.EstimateAsOf, {"the estimate's date", Trimmed(r.EstimateAsOf)});
        }
    }

    void Leases() {
        for (int k = 0; k < 4; ++k) {
            const char* begin = k == 0 ? r.Subject.LeaseBegin : r.Comp[k - 1].LeaseBegin;
            const char* end = k == 0 ? r.Subject.LeaseEnd : r.Comp[k - 1].LeaseEnd;
            const char* p = PropertyNames[k];
            ReviewDate b, e;
            bool haveBegin = false, haveEnd = false;
            if (!IsBlank(begin)) {
                haveBegin = ReadReviewDate(begin, 0, b);
                if (!haveBegin) Emit(DateUnreadableRule, begin, {std::string(p) + " lease begins", Trimmed(begin)});
            }
            if (!IsBlank(end)) {
                haveEnd = ReadReviewDate(end, 0, e);
                if (!haveEnd) Emit(DateUnreadableRule, end, {std::string(p) + " lease ends", Trimmed(end)});
            }
            if (haveBegin && haveEnd && e.latest() < b.earliest()) Emit(LeaseOrderRule, end, {p, e.Text(), b.Text()});
            // The subject's own lease may be of any age.
            if (k == 0 || !haveBegin || !estimateRead) continue;
            if (AddMonths(b, limits.leaseMonths).latest() < estimateEarliest)
                Emit(LeaseOldRule, begin, {p, b.Text(), Number(limits.leaseMonths), estimate.Text()});
            else if (b.earliest() > estimateLatest)
                Emit(LeaseAfterRule, begin, {p, b.Text(), estimate.Text()});
        }
    }

    void Estimate() {
        if (IsBlank(r.EstimateRent)) {
            Emit(EstimateMissingRule, r.EstimateRent, {});
            return;
        }
        const NumberRead n = ReadNumber(r.EstimateRent);
        if (n.kind != NumberRead::Number) return;   // said as a figure that is not a number
        const long long e = n.dollars;
        if (e <= 0) return;
        bool any = false;
        long long low = 0, high = 0, nearest = 0;
        for (const Figures& f : figures) {
            if (f.rent <= 0) continue;
            const long long adjusted = f.rent + f.net;
            if (!any || adjusted < low) low = adjusted;
            if (!any || adjusted > high) high = adjusted;
            if (!any || std::llabs(e - adjusted) < std::llabs(e - nearest)) nearest = adjusted;
            any = true;
        }
        if (!any) return;
        if (e < low || e > high) {
            Emit(EstimateRangeRule, r.EstimateRent, {Number(e), Number(low), Number(high)});
        } else if (nearest > 0) {
            const double pct = static_cast<double>(std::llabs(e - nearest)) / static_cast<double>(nearest) * 100.0;
            if (pct > limits.estimatePct)
                Emit(EstimateDistanceRule, r.EstimateRent,
                     {Number(e), Percent(pct), Number(nearest), Limit(limits.estimatePct)});
        }
    }

    void Addresses() {
        for (int k = 0; k < 3; ++k) {
            const ComparableBlock& c = r.Comp[k];
            const bool address = !IsBlank(c.Address1) || !IsBlank(c.Address2), rent = !IsBlank(c.Rent);
            if (address && !rent) Emit(AddressNoRentRule, c.Rent, {PropertyNames[k + 1]});
            if (rent && !address) Emit(RentNoAddressRule, c.Address1, {PropertyNames[k + 1]});
        }
        const AddressDigits digits[4] = {
            AddressDigits(r.Subject.Address1, sizeof r.Subject.Address1, r.Subject.Address2, sizeof r.Subject.Address2),
            AddressDigits(r.Comp[0].Address1, sizeof r.Comp[0].Address1, r.Comp[0].Address2, sizeof r.Comp[0].Address2),
            AddressDigits(r.Comp[1].Address1, sizeof r.Comp[1].Address1, r.Comp[1].Address2, sizeof r.Comp[1].Address2),
            AddressDigits(r.Comp[2].Address1, sizeof r.Comp[2].Address1, r.Comp[2].Address2, sizeof r.Comp[2].Address2)};
        for (int k = 1; k < 4; ++k) {
            if (!digits[k].any) continue;
            const ComparableBlock& c = r.Comp[k - 1];
            auto shown = [&] { return Trimmed(Trimmed(c.Address1) + " " + Trimmed(c.Address2)); };
            if (SameProperty(digits[0], digits[k])) Emit(SubjectAddressRule, c.Address1, {PropertyNames[k], shown()});
            for (int j = 1; j < k; ++j)
                if (SameProperty(digits[j], digits[k])) {
                    Emit(SameAddressRule, c.Address1, {PropertyNames[j], PropertyNames[k], shown()});
                    break;
                }
        }
    }

    void Texts() {
        if (IsBlank(r.Reconciliation)) Emit(ReconciliationEmptyRule, r.Reconciliation, {});
        if (IsBlank(r.Appraiser)) Emit(AppraiserEmptyRule, r.Appraiser, {});
    }

    // The figures under the grid as stored against what the adjustments
    // give. Only the marked box is compared: the mark's character is the
    // user's setting.
    void StoredFigures() {
        for (int k = 0; k < 3; ++k) {
            const ComparableBlock& c = r.Comp[k];
            bool used = figures[k].rentRead.kind != NumberRead::Empty;
            for (int i = 0; i < 15 && !used; ++i) used = figures[k].adjustments[i].kind != NumberRead::Empty;
            if (!used) continue;
            if (SurelyCurrent(c, figures[k])) continue;
            // The grid's own computation on a copy says what should stand.
            ComparableBlock e = c;
            const bool percents = ComputeFigures(e, 'X').kind != FigureShares::Kept;
            const bool minus = e.Minus[0] != '\0';
            std::string wrong;
            if (std::strcmp(c.NetAdj, e.NetAdj) != 0) wrong = std::string("net adjustment ") + e.NetAdj;
            else if (minus ? c.Plus[0] != '\0' : c.Minus[0] != '\0') wrong = minus ? "the (-) box" : "the (+) box";
            else if (std::strcmp(c.AdjustedRent, e.AdjustedRent) != 0) wrong = std::string("adjusted rent ") + e.AdjustedRent;
            else if (percents && std::strcmp(c.NetPct, e.NetPct) != 0) wrong = std::string("net ") + e.NetPct + "%";
            else if (percents && std::strcmp(c.GrossPct, e.GrossPct) != 0) wrong = std::string("gross ") + e.GrossPct + "%";
            if (!wrong.empty()) Emit(FiguresStaleRule, c.Rent, {PropertyNames[k + 1], "should be " + wrong});
        }
    }
};

}  // namespace

std::vector<Finding> ReviewReport(const AddendumRecord& record, const ReviewLimits& limits) {
    std::vector<Finding> findings;
    Review review{record, limits, findings, {}, {}, false};
    for (int k = 0; k < 3; ++k) review.figures[k] = FiguresOf(record.Comp[k]);
    review.Guidelines();
    review.Numbers();
    review.EstimateDate();
    review.Leases();
    review.Estimate();
    review.Addresses();
    review.Texts();
    review.StoredFigures();
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        if (a.severity() != b.severity()) return a.severity() == Severity::Error;
        return a.rule < b.rule;
    });
    return findings;
}

bool HasError(const std::vector<Finding>& findings) {
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding& f) { return f.severity() == Severity::Error; });
}

void FindingPlace(const Finding& finding, int& screen, int& position) {
    const int f = finding.field;
    for (screen = 1; screen <= 5; ++screen) {
        position = f - ScreenFirstField(screen);
        if (position >= 0 && position < ScreenFieldCount(screen)) return;
    }
    screen = 1;
    position = 0;
}

std::string FindingKey(const Finding& finding) {
    const uint16_t offset = FieldTable[finding.field].buffer;
    for (const ReportKey& k : ReportKeys())
        if (k.offset == offset) return k.name;
    return "";
}

bool IsAcceptedWord(const char* text) {
    static constexpr std::string_view Words[] = {"none", "n/a", "na", "incl", "incl.", "included"};
    const std::string t = Trimmed(text);
    return std::any_of(std::begin(Words), std::end(Words), [&](std::string_view w) {
        if (w.size() != t.size()) return false;
        for (size_t i = 0; i < w.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(t[i])) != w[i]) return false;
        return true;
    });
}
