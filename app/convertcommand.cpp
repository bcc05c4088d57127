/*
 * Turns a RowCommands conversion report into the message shown to the user. convertToToday saves
 * the list first, when any search was converted, and then shows that message.
 */
#include "app/convertcommand.h"

#include "app/frmmain.h"
#include "platform/desktopservices.h"
#include "runs/counttext.h"

QString conversionMessage(const RowCommands::ConversionReport& report)
{
    QStringList paragraphs;
    // Each non-empty list becomes one paragraph: a count line in the singular or plural, then one
    // entry per line. For example, two converted searches A and B give "2 searches now search
    // today's site:\nA\nB".
    if (!report.converted.isEmpty()) {
        paragraphs << counttext::counted(report.converted.size(),
                                         QStringLiteral("%1 search now searches today's site:"),
                                         QStringLiteral("%1 searches now search today's site:")) +
                          u'\n' + report.converted.join(u'\n');
    }
    if (!report.kept.isEmpty()) {
        paragraphs << counttext::counted(report.kept.size(),
                                         QStringLiteral("%1 search stays as it was:"),
                                         QStringLiteral("%1 searches stay as they were:")) +
                          u'\n' + report.kept.join(u'\n');
    }
    // With both lists empty, the message says that nothing needed converting.
    if (paragraphs.isEmpty())
        paragraphs << QStringLiteral("Every search already searches today's site.");
    return paragraphs.join(QStringLiteral("\n\n"));
}

void convertToToday(frmMain& window, DesktopServices& services,
                    const RowCommands::ConversionReport& report)
{
    // A report with only kept searches writes nothing; the save comes first, so any save error
    // appears before the summary.
    if (!report.converted.isEmpty())
        window.saveAll();
    services.ShowMessage(&window, conversionMessage(report));
}
