/*
 * Stores properties as an ordered list of lowercased names and values, found by case-insensitive
 * linear search.
 */
#include "controls/buttonex/propertybag.h"

const PropertyBag::Entry* PropertyBag::find(const QString& name) const
{
    for (const Entry& e : m_entries) {
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}

QVariant PropertyBag::read(const QString& name, const QVariant& def) const
{
    const Entry* e = find(name);
    return e ? e->value : def;
}

void PropertyBag::write(const QString& name, const QVariant& value, const QVariant& def)
{
    // A value equal to its default is not stored, so reading with the same default still returns
    // it.
    if (value == def)
        return;
    append(name, value);
}

void PropertyBag::append(const QString& name, const QVariant& value)
{
    // Duplicates are kept: find and read return the earliest entry, and count counts them all.
    m_entries.append({name.toLower(), value});
}

bool PropertyBag::contains(const QString& name) const
{
    return find(name) != nullptr;
}

int PropertyBag::count(const QString& name) const
{
    int n = 0;
    for (const Entry& e : m_entries)
        n += e.name.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return n;
}
