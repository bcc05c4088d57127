#pragma once

#include <QString>
#include <optional>

// What one run of a search came to: the result text written into its row, the final response's
// HTTP status after redirects (none when no response came) and, when the run found no count, why
// in a few words ("" for a count): "too many items", "no count on the page", "connection
// refused", "the page stopped arriving" and the like, after the status when it isn't 2xx:
// "HTTP 503 Service Unavailable, no count on the page". A count that the page gives as a lower
// bound ("6,200+ results") has the reason "at least 6200".
struct FetchOutcome {
    QString result;
    std::optional<int> httpStatus;
    QString reason;

    bool operator==(const FetchOutcome&) const = default;
};

// The site answered with its check for people instead of results: no count, and this reason.
inline const QString PersonCheckReason = QStringLiteral(
    "the site asked to check that a person is searching: open the search in your browser");

inline QString atLeastReason(const QString& count)
{
    return QStringLiteral("at least ") + count;
}

// Whether the outcome is a count that the page gave as "at least" that many.
inline bool isLowerBound(const FetchOutcome& outcome)
{
    return !outcome.result.isEmpty() && outcome.reason == atLeastReason(outcome.result);
}
