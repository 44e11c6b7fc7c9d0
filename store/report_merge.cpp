#include "store/report_merge.h"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "store/figures.h"
#include "store/report_json.h"

namespace {

// The form's row label of each field, by the report key of its slot (the
// key table of report_json is the one place that ties names to the layout);
// the column heading comes before it.
struct Label {
    const char* key;
    const char* label;
};
constexpr Label Labels[] = {
    {"address1", "address 1"},       {"address2", "address 2"},
    {"prox1", "Prox 1"},             {"prox2", "Prox 2"},
    {"lease_begin", "DtLB"},         {"lease_end", "DtLE"},
    {"rent", "M Rt"},                {"utilities", "-Utl"},
    {"furniture", "-Frn"},           {"concessions", "Cnsn"},
    {"source1", "Sorc 1"},           {"source2", "Sorc 2"},
    {"rent_conc1", "Rnt/Conc 1"},    {"rent_conc2", "Rnt/Conc 2"},
    {"loc_view1", "Loc/View 1"},     {"loc_view2", "Loc/View 2"},
    {"design1", "Dsn/Appl 1"},       {"design2", "Dsn/Appl 2"},
    {"age_cond1", "Age/Cond 1"},     {"age_cond2", "Age/Cond 2"},
    {"other1", "Othr 1"},            {"other2", "Othr 2"},
    {"other3", "Othr 3"},            {"other4", "Othr 4"},
    {"rooms_total", "RmCt Tot"},     {"bedrooms", "RmCt Bed"},
    {"baths", "RmCt Bath"},          {"gla", "GLA"},
    {"rent_conc1_adj", "Rnt/Conc 1 adj"}, {"rent_conc2_adj", "Rnt/Conc 2 adj"},
    {"loc_view1_adj", "Loc/View 1 adj"},  {"loc_view2_adj", "Loc/View 2 adj"},
    {"design1_adj", "Dsn/Appl 1 adj"},    {"design2_adj", "Dsn/Appl 2 adj"},
    {"age_cond1_adj", "Age/Cond 1 adj"},  {"age_cond2_adj", "Age/Cond 2 adj"},
    {"rooms_adj1", "RmCt adj 1"},    {"rooms_adj2", "RmCt adj 2"},
    {"gla_adj", "GLA adj"},
    {"other1_adj", "Othr 1 adj"},    {"other2_adj", "Othr 2 adj"},
    {"other3_adj", "Othr 3 adj"},    {"other4_adj", "Othr 4 adj"},
    {"comments", "Comments on market data"},
    {"reconciliation", "Final Reconciliation"},
    {"estimate_as_of", "Estimate AS OF"},
    {"estimate_year", "Estimate 19__"},
    {"estimate_rent", "Estimate $"},
    {"appraiser", "Appraiser"},
    {"review_appraiser", "Review Appraiser"},
};

// The computed figures and the save's own header are not merged.
constexpr std::string_view NotMerged[] = {"file_id", "plus", "minus", "net_adj", "gross_pct", "net_pct",
                                          "adjusted_rent"};

std::string CaptionOf(std::string_view key) {
    std::string heading;
    size_t dot = key.find('.');
    if (dot != std::string_view::npos) {
        std::string_view block = key.substr(0, dot);
        heading = block == "subject" ? "SUBJECT " : "RENTAL #" + std::string(block.substr(4)) + " ";
        key = key.substr(dot + 1);
    }
    for (const Label& l : Labels)
        if (key == l.key) return heading + l.label;
    return heading + std::string(key);
}

std::vector<MergeUnit> BuildUnits() {
    std::vector<MergeUnit> units;
    for (const ReportKey& k : ReportKeys()) {
        std::string_view name = k.name;
        std::string_view leaf = name.substr(name.find('.') == std::string_view::npos ? 0 : name.find('.') + 1);
        bool merged = true;
        for (std::string_view n : NotMerged)
            if (leaf == n) merged = false;
        if (merged) units.push_back({CaptionOf(name), k.offset, k.slot, k.length});
    }
    return units;
}

const char* At(const AddendumRecord& r, const MergeUnit& u) { return reinterpret_cast<const char*>(&r) + u.offset; }

bool Same(const AddendumRecord& a, const AddendumRecord& b, const MergeUnit& u) {
    return std::strncmp(At(a, u), At(b, u), u.length) == 0;
}

void CopyUnit(AddendumRecord& to, const AddendumRecord& from, const MergeUnit& u) {
    std::memcpy(reinterpret_cast<char*>(&to) + u.offset, At(from, u), u.slot);
}

// The rent and the fifteen adjustments the figures of a comparable come from.
bool SameFigureInputs(const ComparableBlock& a, const ComparableBlock& b) {
    const size_t inputs[] = {offsetof(ComparableBlock, Rent),        offsetof(ComparableBlock, RentConc1Adj),
                             offsetof(ComparableBlock, RentConc2Adj), offsetof(ComparableBlock, LocView1Adj),
                             offsetof(ComparableBlock, LocView2Adj),  offsetof(ComparableBlock, Design1Adj),
                             offsetof(ComparableBlock, Design2Adj),   offsetof(ComparableBlock, AgeCond1Adj),
                             offsetof(ComparableBlock, AgeCond2Adj),  offsetof(ComparableBlock, RoomsAdj1),
                             offsetof(ComparableBlock, RoomsAdj2),    offsetof(ComparableBlock, GlaAdj),
                             offsetof(ComparableBlock, Other1Adj),    offsetof(ComparableBlock, Other2Adj),
                             offsetof(ComparableBlock, Other3Adj),    offsetof(ComparableBlock, Other4Adj)};
    const auto* pa = reinterpret_cast<const char*>(&a);
    const auto* pb = reinterpret_cast<const char*>(&b);
    for (size_t at : inputs)
        if (std::strncmp(pa + at, pb + at, sizeof(ComparableBlock::Rent)) != 0) return false;
    return true;
}

}  // namespace

const std::vector<MergeUnit>& MergeUnits() {
    static const std::vector<MergeUnit> units = BuildUnits();
    return units;
}

std::string UnitText(const AddendumRecord& r, const MergeUnit& u) {
    const char* p = At(r, u);
    return std::string(p, strnlen(p, u.length));
}

void MergeReports(const AddendumRecord* base, const AddendumRecord& ours, const AddendumRecord& theirs,
                  MergeResult& out) {
    out.merged = ours;
    out.conflicts.clear();
    const std::vector<MergeUnit>& units = MergeUnits();
    for (size_t i = 0; i < units.size(); ++i) {
        const MergeUnit& u = units[i];
        if (Same(ours, theirs, u)) continue;   // unchanged, or changed alike
        const bool theirsChanged = !base || !Same(*base, theirs, u);
        const bool oursChanged = !base || !Same(*base, ours, u);
        if (theirsChanged && oursChanged) out.conflicts.push_back(i);
        else if (theirsChanged) CopyUnit(out.merged, theirs, u);
    }
}

void TakeTheirs(AddendumRecord& merged, const AddendumRecord& theirs, const MergeUnit& u) {
    CopyUnit(merged, theirs, u);
}

void ComputeMergedFigures(AddendumRecord& merged, const AddendumRecord& ours, char mark) {
    for (int k = 0; k < 3; ++k)
        if (!SameFigureInputs(merged.Comp[k], ours.Comp[k])) ComputeFigures(merged.Comp[k], mark);
}

bool TookTheirs(const AddendumRecord& merged, const AddendumRecord& ours) {
    for (const MergeUnit& u : MergeUnits())
        if (!Same(merged, ours, u)) return true;
    return false;
}
