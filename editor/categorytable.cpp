/*
 * Holds the category list's rows, built once as a function-local static on the first call and
 * shared by reference after that. A row's position is the category list's index. The editor fills
 * its list in this order, and the builder looks a number up by that index. The reader scans for a
 * number and takes the first row that has it.
 */
#include "editor/categorytable.h"

const QList<CategoryRow>& categoryTable()
{
    // Row 0 is the entry the editor selects by default. Row 1's number is the one categoryValue
    // sends to its own site.
    static const QList<CategoryRow> rows{
        {QStringLiteral("All Categories"), QStringLiteral("0")},
        {QStringLiteral("eBay Motors"), QStringLiteral("6000")},
        {QStringLiteral("Antiques"), QStringLiteral("20081")},
        {QStringLiteral("Art"), QStringLiteral("550")},
        {QStringLiteral("Books"), QStringLiteral("267")},
        {QStringLiteral("Business & Industrial"), QStringLiteral("12576")},
        {QStringLiteral("Clothing & Accessories"), QStringLiteral("11450")},
        {QStringLiteral("Coins"), QStringLiteral("11116")},
        {QStringLiteral("Collectibles"), QStringLiteral("1")},
        {QStringLiteral("Computers & Office Products"), QStringLiteral("160")},
        {QStringLiteral("Consumer Electronics"), QStringLiteral("293")},
        {QStringLiteral("Dolls & Bears"), QStringLiteral("237")},
        {QStringLiteral("Home & Garden"), QStringLiteral("11700")},
        {QStringLiteral("Jewelry, Gems & Watches"), QStringLiteral("281")},
        {QStringLiteral("Movies & Television"), QStringLiteral("11232")},
        {QStringLiteral("Music"), QStringLiteral("11233")},
        {QStringLiteral("Photo & Optics"), QStringLiteral("625")},
        {QStringLiteral("Pottery & Glass"), QStringLiteral("870")},
        {QStringLiteral("Real Estate"), QStringLiteral("10542")},
        {QStringLiteral("Sports"), QStringLiteral("888")},
        {QStringLiteral("Stamps"), QStringLiteral("260")},
        {QStringLiteral("Tickets & Travel"), QStringLiteral("11730")},
        {QStringLiteral("Toys & Hobbies"), QStringLiteral("220")},
        {QStringLiteral("Everything Else"), QStringLiteral("99")},
        {QStringLiteral("Live Auctions"), QStringLiteral("2038")},
        {QStringLiteral("gavelhall-auctions.example"), QStringLiteral("28450")},
        {QStringLiteral("Partner"), QStringLiteral("10159")},
    };
    return rows;
}
