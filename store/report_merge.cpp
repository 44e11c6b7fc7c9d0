/*
 * Merges two edited copies of a report against their common base, one field slot at a time. A
 * table of units, built at compile time from the slot tables, gives each field's place in the
 * record, and the functions below compare and copy through it. MergeReports fills the merged
 * record and lists conflicts as indices into that table; the caller answers them with TakeTheirs.
 * ComputeMergedFigures belongs after the last answer, since it derives figures from the rent and
 * adjustments then in the merged record.
 */
#include "store/report_merge.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "store/figures.h"
#include "store/report_slots.h"

namespace {

// The form's row label of each field, by the report key of its slot (the
// key table of report_json is the one place that ties names to the layout);
// the column heading comes before it.
struct Label {
    const char* key;
    const char* label;
};
// Keys carry no "subject." or "comp1." prefix, so one entry serves that field in every column.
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
constexpr std::string_view NotMerged[] = {"plus", "minus", "net_adj", "gross_pct", "net_pct", "adjusted_rent"};

// A key without an entry gives nullptr, which the static_assert on AllLabelled turns into a failed
// build.
constexpr const char* LabelOf(std::string_view key) {
    for (const Label& l : Labels)
        if (key == l.key) return l.label;
    return nullptr;
}

constexpr bool Merged(std::string_view key) {
    for (std::string_view n : NotMerged)
        if (key == n) return false;
    return true;
}

// Must filter as BuildUnits does, because the array is sized from this count. Too small a count
// makes BuildUnits index past the end, which a constant expression rejects; too large a count
// leaves units with a null label, which AllLabelled catches.
constexpr size_t MergedSlots(const ReportSlot* slots, size_t n) {
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) count += Merged(slots[i].name) ? 1 : 0;
    return count;
}

constexpr size_t UnitCount = std::size(SubjectSlots) + 3 * MergedSlots(ComparableSlots, std::size(ComparableSlots)) +
                             std::size(TextSlots);

constexpr std::array<MergeUnit, UnitCount> BuildUnits() {
    std::array<MergeUnit, UnitCount> units{};
    size_t n = 0;
    // Slot offsets count from the start of their block, so base moves them to record offsets; the
    // text slots already count from the record's start and pass 0.
    auto block = [&](const char* heading, size_t base, const ReportSlot* slots, size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (Merged(slots[i].name))
                units[n++] = MergeUnit{heading, LabelOf(slots[i].name), static_cast<uint16_t>(base + slots[i].offset),
                                       slots[i].slot, slots[i].length};
    };
    block(GridHeadings[0], offsetof(AddendumRecord, Subject), SubjectSlots, std::size(SubjectSlots));
    for (size_t c = 0; c < 3; ++c)
        block(GridHeadings[c + 1], offsetof(AddendumRecord, Comp) + c * sizeof(ComparableBlock), ComparableSlots,
              std::size(ComparableSlots));
    block("", 0, TextSlots, std::size(TextSlots));
    return units;
}
constexpr std::array<MergeUnit, UnitCount> Units = BuildUnits();

// Every unit has its label from the form.
constexpr bool AllLabelled() {
    for (const MergeUnit& u : Units)
        if (!u.label) return false;
    return true;
}
static_assert(AllLabelled(), "a field of the layout without its label in Labels");

const char* At(const AddendumRecord& r, const MergeUnit& u) { return reinterpret_cast<const char*>(&r) + u.offset; }

// The comparison ends at the NUL, so leftover bytes behind a shorter text make no difference.
bool Same(const AddendumRecord& a, const AddendumRecord& b, const MergeUnit& u) {
    return std::strncmp(At(a, u), At(b, u), u.length) == 0;
}

void CopyUnit(AddendumRecord& to, const AddendumRecord& from, const MergeUnit& u) {
    // The whole slot is copied, not just length characters, so the terminator comes along.
    std::memcpy(reinterpret_cast<char*>(&to) + u.offset, At(from, u), u.slot);
}

// The rent and the fifteen adjustments the figures of a comparable come from.
bool SameFigureInputs(const ComparableBlock& a, const ComparableBlock& b) {
    const auto* pa = reinterpret_cast<const char*>(&a);
    const auto* pb = reinterpret_cast<const char*>(&b);
    // The adjustments are compared over Rent's size as well; an adjustment field longer than that
    // would have changes in its tail missed.
    constexpr size_t length = sizeof(ComparableBlock::Rent);
    if (std::strncmp(a.Rent, b.Rent, length) != 0) return false;
    for (size_t at : AdjustmentOffsets)
        if (std::strncmp(pa + at, pb + at, length) != 0) return false;
    return true;
}

}  // namespace

std::span<const MergeUnit> MergeUnits() { return Units; }

std::string MergeUnit::Caption() const { return *heading ? std::string(heading) + " " + label : std::string(label); }

std::string UnitText(const AddendumRecord& r, const MergeUnit& u) {
    const char* p = At(r, u);
    return std::string(p, strnlen(p, u.length));
}

void MergeReports(const AddendumRecord* base, const AddendumRecord& ours, const AddendumRecord& theirs,
                  MergeResult& out) {
    // Starting from ours keeps everything that is no unit, such as the file ID and the computed
    // figures, and leaves only theirs to be copied in.
    out.merged = ours;
    out.conflicts.clear();
    const std::span<const MergeUnit> units = MergeUnits();
    for (size_t i = 0; i < units.size(); ++i) {
        const MergeUnit& u = units[i];
        if (Same(ours, theirs, u)) continue;   // unchanged, or changed alike
        // With base "900", ours "900" and theirs "950", only theirs changed and "950" is copied.
        // Were ours "925", both changed: the index is recorded and "925" stays for now. Without a
        // base both flags are true, so any difference conflicts.
        const bool theirsChanged = !base || !Same(*base, theirs, u);
        const bool oursChanged = !base || !Same(*base, ours, u);
        if (theirsChanged && oursChanged) out.conflicts.push_back(i);
        else if (theirsChanged) CopyUnit(out.merged, theirs, u);
    }
}

// Neither the conflict list nor the computed figures are updated here.
void TakeTheirs(AddendumRecord& merged, const AddendumRecord& theirs, const MergeUnit& u) {
    CopyUnit(merged, theirs, u);
}

void ComputeMergedFigures(AddendumRecord& merged, const AddendumRecord& ours, char mark) {
    // The figures in merged were copied from ours, so they still fit wherever the inputs equal
    // ours.
    for (int k = 0; k < 3; ++k)
        if (!SameFigureInputs(merged.Comp[k], ours.Comp[k])) ComputeFigures(merged.Comp[k], mark);
}

// Recomputed figures are no units and don't count, nor does a conflict left at ours.
bool TookTheirs(const AddendumRecord& merged, const AddendumRecord& ours) {
    for (const MergeUnit& u : MergeUnits())
        if (!Same(merged, ours, u)) return true;
    return false;
}
