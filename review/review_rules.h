// The review before delivery: the checks a lender's reviewer makes on a
// whole report, in one table. The editor (F6), the report tool's check
// command and the print run all use it on a record as stored or as edited;
// nothing here draws, reads a file or changes the record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "store/addendum_record.h"

enum class Severity : uint8_t { Error, Warning };

// The review's limits, with their defaults: the one place they are set.
// The grid's own colours keep their fixed limits.
struct ReviewLimits {
    double linePct = 10;      // one adjustment, of the comparable's rent
    double netPct = 15;       // the net adjustment's size, of the rent
    double grossPct = 25;     // the gross adjustment, of the rent
    int leaseMonths = 12;     // how long before the estimate's date a comparable's lease may begin
    double estimatePct = 10;  // the estimate's distance from the nearest adjusted rent
};

// Reads "name=value,..." over the defaults (names: line, net, gross,
// lease-months, estimate). False with the reason for a name or a value it
// does not know; limits is then the defaults.
bool ParseReviewLimits(const std::string& text, ReviewLimits& limits, std::string& why);
// The limits that RENTSCHED_REVIEW_LIMITS sets; the defaults, and the
// reason in why, when it cannot be read.
ReviewLimits ConfiguredReviewLimits(std::string& why);

enum ReviewRuleId : uint8_t {
    LineAdjustmentRule,
    NetAdjustmentRule,
    GrossAdjustmentRule,
    FigureNotNumberRule,
    NotNumberRule,
    NegativeRule,
    LeaseOrderRule,
    DateUnreadableRule,
    LeaseOldRule,
    LeaseAfterRule,
    EstimateMissingRule,
    EstimateDateMissingRule,
    EstimateRangeRule,
    EstimateDistanceRule,
    AddressNoRentRule,
    RentNoAddressRule,
    SameAddressRule,
    SubjectAddressRule,
    ReconciliationEmptyRule,
    AppraiserEmptyRule,
    FiguresStaleRule,
    ReviewRuleCount
};

struct ReviewRule {
    const char* name;     // short name, as the check command prints it
    Severity severity;
    const char* text;     // each "{}" takes one of the finding's details, in order
    const char* fields;   // the fields a finding of the rule names
};
extern const ReviewRule ReviewRules[ReviewRuleCount];

struct Finding {
    ReviewRuleId rule;
    int field;          // the field table entry it names (an edited field)
    std::string text;   // code page 437, as the record holds its texts
    Severity severity() const { return ReviewRules[rule].severity; }
};

// Every finding of the report: errors first, each group in the table's order.
std::vector<Finding> ReviewReport(const AddendumRecord& record, const ReviewLimits& limits);
bool HasError(const std::vector<Finding>& findings);

// Where a finding's field is edited: screen 1 to 5 and its position there.
void FindingPlace(const Finding& finding, int& screen, int& position);
// The report file's key of the finding's field ("comp2.rent").
std::string FindingKey(const Finding& finding);

// The accepted words of a number field that need not hold a figure, and
// whether a text is a number as the grid's number cleaning reads it.
bool IsAcceptedWord(const char* text);
