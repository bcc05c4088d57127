#pragma once

#include <QString>

class DesktopServices;
class HttpClient;
struct FetchOutcome;

// Fetches a prepared search address and reads the result text out of the page: the count text as
// the page gives it, "Error" when the page holds no count, "+++" when it says there are too many
// items, or the empty text when the address could not be opened. Pumps pending events between
// reads and while a read waits; everything it reads belongs to this call alone, so a fetch
// started from within those events leaves its outcome alone.
// When outcome is given, it receives the result text with the response's status and the reason.
QString GetResultCount(const QString& address, HttpClient& client, DesktopServices& services,
                       FetchOutcome* outcome = nullptr);
