#pragma once

#include <QString>
#include <optional>

// What one run of a search came to: the result text written into its row, the final response's
// HTTP status after redirects (none when no response came) and, when the run found no count, why
// in a few words ("" for a count): "too many items", "no count on the page", "connection
// refused", "the page stopped arriving" and the like, after the status when it isn't 2xx:
// "HTTP 503 Service Unavailable, no count on the page".
struct FetchOutcome {
    QString result;
    std::optional<int> httpStatus;
    QString reason;

    bool operator==(const FetchOutcome&) const = default;
};
