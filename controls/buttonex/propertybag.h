#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// The stored settings of one control, as its host window keeps them. Names match without
// regard to case; entries keep the order in which they were written, and a name may be written
// twice (the reader takes the first). Values are QVariants: qint32 for integers, colours and
// booleans (qint64 for a whole number beyond 32 signed bits), QString, QFont, Picture.
class PropertyBag {
public:
    struct Entry {
        QString name;
        QVariant value;
    };

    // The stored value, or def when the store has no entry of that name.
    QVariant read(const QString& name, const QVariant& def) const;
    // Stores the value unless it equals def: a default leaves no entry.
    void write(const QString& name, const QVariant& value, const QVariant& def);
    // Stores the value whatever it is (the host's own entries, the design files' reader).
    void append(const QString& name, const QVariant& value);

    bool contains(const QString& name) const;
    int count(const QString& name) const;
    const QList<Entry>& entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

private:
    const Entry* find(const QString& name) const;
    QList<Entry> m_entries;
};
