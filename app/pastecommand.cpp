/*
 * Turns clipboard text into a new search: pastedSearch recognises the address, the eBay criteria
 * window edits it, and a save appends a row and writes the list, while unrecognised text only
 * shows notASearchMessage.
 */
#include "app/pastecommand.h"

#include "app/frmmain.h"
#include "editor/ebay.h"
#include "editor/pastedsearch.h"
#include "list/searchlistmodel.h"
#include "platform/desktopservices.h"

QString notASearchMessage()
{
    return frmMain::tr("The clipboard holds no eBay search address.\n\nTavrin takes the address "
                       "of a search as your browser's address bar shows it, such as "
                       "https://www.ebay.com/sch/i.html?_nkw=radio, or a classic search "
                       "address (.../search/search.dll?...).");
}

void pasteSearch(frmMain& window, DesktopServices& services, const QString& clipboardText)
{
    const std::optional<PastedSearch> pasted = pastedSearch(clipboardText);
    if (!pasted) {
        services.ShowMessage(&window, notASearchMessage());
        return;
    }
    // Read as Edit reads a stored address: the window keeps its form and every byte it doesn't
    // show.
    eBay editor(services, window.SearchName, window.SearchURL, &window);
    editor.ParseURL(pasted->name, pasted->address);
    editor.raise();
    editor.exec();
    // An empty SearchName once the editor has closed means there is no search to add.
    if (window.SearchName.isEmpty())
        return;
    // The new row starts with New in both result columns and a plain icon, and saveAll writes the
    // list at once.
    window.model()->append({window.SearchName, QStringLiteral("New"), QStringLiteral("New"),
                            window.SearchURL, RowIcon::Plain});
    window.saveAll();
}
