// The list the desk shows: every stored report, in one of three orders,
// narrowed by what the user typed, with a selection that stays on its
// report across a new reading, a filter or a change of order.
#pragma once
#include <string>
#include <vector>

#include "desk/reports.h"

namespace desk {

enum class Order { Newest, FileId, Address };
// The next order in the cycle, and its name for the screen.
Order NextOrder(Order o);
const char* OrderName(Order o);

class ReportList {
public:
    static constexpr int Rows = 17;   // list lines on the screen

    void Take(std::vector<Listed> reports);   // a new reading
    void SetOrder(Order o);
    Order GetOrder() const { return order_; }
    // The filter, CP437; matched case-insensitively anywhere in the file
    // ID or either address line.
    void SetFilter(const std::string& filter);
    const std::string& Filter() const { return filter_; }

    size_t Total() const { return all_.size(); }
    size_t Shown() const { return shown_.size(); }
    const Listed& At(size_t shownIndex) const { return all_[shown_[shownIndex]]; }
    const Listed* Selected() const { return shown_.empty() ? nullptr : &At(selected_); }
    size_t SelectedIndex() const { return selected_; }
    size_t Top() const { return top_; }

    void Move(int delta);   // Up/Down/PgUp/PgDn
    void Home();
    void End();
    // Selects the report of that file ID (as stored) when it is shown.
    bool Select(const std::string& fileId);
    // The largest all-digit file ID plus one, as a text ("1" when none).
    std::string NextFreeNumber() const;
    const Listed* Find(const std::string& fileId) const;
    // The lines on the screen whose rent is not read yet.
    std::vector<Listed*> OnScreenWithoutDetails();

private:
    void Rebuild();
    void Keep();   // the view follows the selection

    std::vector<Listed> all_;
    std::vector<size_t> sorted_, shown_;
    std::string filter_;
    Order order_ = Order::Newest;
    size_t selected_ = 0, top_ = 0;
    std::string selectedId_;
};

}  // namespace desk
