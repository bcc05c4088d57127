#pragma once

#include "platform/qtdesktopservices.h"

#include <QString>
#include <utility>

// The real desktop services with the program's folder moved to one of the test's or the
// benchmark's, where the list under test lies.
class FolderServices : public QtDesktopServices {
public:
    explicit FolderServices(QString directory) : m_directory(std::move(directory)) {}
    AppIdentity Identity() override
    {
        AppIdentity id = QtDesktopServices::Identity();
        id.directory = m_directory;
        return id;
    }

private:
    QString m_directory;
};
