#pragma once

// Shared by the benchmarks: the real desktop services over a folder of the bench's choosing, and
// a sample search list.

#include "qtdesktopservices.h"

#include <QByteArray>
#include <QString>

// The real services, with the program's folder where the list under test lies.
class FolderServices : public QtDesktopServices {
public:
    explicit FolderServices(QString directory) : m_directory(std::move(directory)) {}
    AppIdentity Identity() override
    {
        AppIdentity id = tavrinIdentity();
        id.directory = m_directory;
        return id;
    }

private:
    QString m_directory;
};

// The bytes of a search.txt with the given number of searches, each with a stored address.
inline QByteArray sampleList(int searches)
{
    QByteArray bytes;
    for (int i = 0; i < searches; ++i) {
        bytes += "Search number " + QByteArray::number(i) + "\r\n12/12/26 9:41:07 PM\r\n" +
                 QByteArray::number(i % 50) +
                 "\r\nhttp://search.example/search/search.dll?MfcISAPICommand=GetResult&ht=1&"
                 "SortProperty=MetaEndSort&query=pocket+watch+" +
                 QByteArray::number(i) + "&srchdesc=y&frpp=200 \r\n";
    }
    return bytes;
}
