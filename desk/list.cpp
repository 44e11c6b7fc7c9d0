/*
 * Sorts, filters and scrolls the reports by positions instead of moving records: all_ holds them
 * as read, sorted_ their positions in the current order, and shown_ those of sorted_ that pass the
 * filter. SetOrder sorts and then calls Rebuild, while SetFilter needs only Rebuild, which looks
 * for selectedId_ among the lines now shown. Whatever changes selected_ ends in Keep, which bounds
 * it, moves top_ so that the selected line is among the visible Rows, and notes the selected file
 * ID for the next Rebuild.
 */
#include "desk/list.h"

#include <algorithm>
#include <cstring>

namespace desk {

namespace {

// One number that grows with the date, so dates compare as integers: 2024-03-05 gives 20240305.
int DateValue(const RecordDate& d) { return d.Year * 10000 + d.Month * 100 + d.Day; }

char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// File IDs compare as the file's key does: case does not count.
int CompareIds(const char* a, const char* b) {
    // Nine places at most, as a stored ID has. A shorter ID ends the loop at its NUL, either by
    // the mismatch or by the break, so neither text is read past its end.
    for (int i = 0; i < 9; ++i) {
        char x = LowerChar(a[i]), y = LowerChar(b[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
        if (!x) break;
    }
    return 0;
}

// Address lines in ASCII order without case; other CP437 bytes as they are.
int CompareNoCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(LowerChar(a[i])), y = static_cast<unsigned char>(LowerChar(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

std::string LowerText(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = LowerChar(c);
    return out;
}

}  // namespace

Order NextOrder(Order o) {
    switch (o) {
        case Order::Newest: return Order::FileId;
        case Order::FileId: return Order::Address;
        case Order::Address: return Order::Newest;
    }
    return Order::Newest;
}

const char* OrderName(Order o) {
    switch (o) {
        case Order::Newest: return "newest first";
        case Order::FileId: return "by file ID";
        case Order::Address: return "by address";
    }
    return "";
}

void ReportList::Take(std::vector<Listed> reports) {
    if (const Listed* l = Selected()) selectedId_ = l->fileId;
    all_ = std::move(reports);
    sorted_.resize(all_.size());
    for (size_t i = 0; i < all_.size(); ++i) sorted_[i] = i;
    SetOrder(order_);
}

void ReportList::SetOrder(Order o) {
    if (const Listed* l = Selected()) selectedId_ = l->fileId;
    // Set before the sort, because the comparison reads order_.
    order_ = o;
    // File IDs are unique, so every order is total and a plain sort will do.
    auto less = [this](size_t x, size_t y) {
        const Listed &a = all_[x], &b = all_[y];
        if (order_ == Order::Newest && DateValue(a.date) != DateValue(b.date))
            return DateValue(a.date) > DateValue(b.date);
        if (order_ == Order::Address) {
            int c = CompareNoCase(a.address1, b.address1);
            if (c != 0) return c < 0;
        }
        int c = CompareIds(a.fileId, b.fileId);
        return c != 0 ? c < 0 : x < y;
    };
    std::sort(sorted_.begin(), sorted_.end(), less);
    Rebuild();
}

void ReportList::SetFilter(const std::string& filter) {
    if (const Listed* l = Selected()) selectedId_ = l->fileId;
    filter_ = filter;
    Rebuild();
}

void ReportList::Rebuild() {
    // Listed::search is already in lower case, so only the needle is folded here.
    std::string needle = LowerText(filter_);
    shown_.clear();
    shown_.reserve(sorted_.size());
    for (size_t i : sorted_)
        if (needle.empty() || all_[i].search.find(needle) != std::string::npos) shown_.push_back(i);
    // A selection the filter hides falls back to the first line, and Keep then notes that one.
    // With nothing shown Keep leaves selectedId_ alone, so clearing a filter that matched nothing
    // returns to the earlier report.
    selected_ = 0;
    for (size_t i = 0; i < shown_.size(); ++i)
        if (selectedId_ == all_[shown_[i]].fileId) {
            selected_ = i;
            break;
        }
    Keep();
}

void ReportList::Keep() {
    if (shown_.empty()) {
        selected_ = top_ = 0;
        return;
    }
    if (selected_ >= shown_.size()) selected_ = shown_.size() - 1;
    if (selected_ < top_) top_ = selected_;
    if (selected_ >= top_ + Rows) top_ = selected_ - Rows + 1;
    // No blank lines below while there are reports above: with 20 shown and top_ at 10, top_ goes
    // back to 3.
    if (top_ + Rows > shown_.size()) top_ = shown_.size() > Rows ? shown_.size() - Rows : 0;
    selectedId_ = all_[shown_[selected_]].fileId;
}

void ReportList::Move(int delta) {
    if (shown_.empty()) return;
    // Signed, so that a step above the first line goes below zero and is caught.
    long s = static_cast<long>(selected_) + delta;
    if (s < 0) s = 0;
    if (s >= static_cast<long>(shown_.size())) s = static_cast<long>(shown_.size()) - 1;
    selected_ = static_cast<size_t>(s);
    Keep();
}

void ReportList::Home() {
    selected_ = 0;
    Keep();
}

void ReportList::End() {
    selected_ = shown_.empty() ? 0 : shown_.size() - 1;
    Keep();
}

bool ReportList::Select(const std::string& fileId) {
    for (size_t i = 0; i < shown_.size(); ++i)
        if (CompareIds(all_[shown_[i]].fileId, fileId.c_str()) == 0) {
            selected_ = i;
            Keep();
            return true;
        }
    return false;
}

const Listed* ReportList::Find(const std::string& fileId) const {
    for (const Listed& l : all_)
        if (CompareIds(l.fileId, fileId.c_str()) == 0) return &l;
    return nullptr;
}

std::vector<Listed*> ReportList::OnScreenWithoutDetails() {
    std::vector<Listed*> out;
    // The pointers lead into all_, so details filled in through them appear in the list; they hold
    // only until all_ is replaced.
    for (size_t i = top_; i < shown_.size() && i < top_ + Rows; ++i)
        if (!all_[shown_[i]].detailsRead) out.push_back(&all_[shown_[i]]);
    return out;
}

std::string ReportList::NextFreeNumber() const {
    unsigned long long top = 0;
    for (const Listed& l : all_) {
        const char* p = l.fileId;
        while (*p == ' ') ++p;
        // IDs with anything but digits after the leading blanks do not count: "7", " 41" and "12A"
        // give "42". Nine digits at most keep stoull in range.
        if (!*p || std::strspn(p, "0123456789") != std::strlen(p)) continue;
        top = std::max(top, std::stoull(p));
    }
    return std::to_string(top + 1);
}

}  // namespace desk
