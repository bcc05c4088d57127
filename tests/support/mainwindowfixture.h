/*
 * Builds a main window over a temporary folder for widget tests, with fake desktop services and a
 * scripted HTTP client that the test can inspect afterwards. The constructor only points the
 * services' identity at the folder and, if asked, writes the list file. The window exists only
 * after open(), so child, countdown, select, selected, row and results must come after it.
 */
#pragma once

#include "app/frmmain.h"
#include "list/searchlistmodel.h"
#include "tests/support/fakedesktopservices.h"
#include "tests/support/scriptedhttpclient.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeView>
#include <memory>

// A main window over a temporary program folder, with the recording services.
struct Fixture {
    QTemporaryDir dir;
    FakeDesktopServices services;
    ScriptedHttpClient client;
    std::unique_ptr<frmMain> window;

    // With writeFile set and listFile empty, an empty search.txt is created; without writeFile, no
    // file exists at all.
    explicit Fixture(const QByteArray& listFile = {}, bool writeFile = false)
    {
        services.identity.directory = dir.path();
        if (writeFile) {
            QFile f(path());
            f.open(QIODevice::WriteOnly);
            f.write(listFile);
        }
    }
    frmMain& open()
    {
        // Calling open() again destroys the previous window and builds a new one.
        window = std::make_unique<frmMain>(services, client);
        return *window;
    }
    QString path() const { return dir.filePath("search.txt"); }
    QByteArray fileBytes() const
    {
        QFile f(path());
        // A missing or unreadable file reads as "<missing>", which tells it apart from an empty
        // file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    template <class T> T* child(const char* name) const
    {
        return window->findChild<T*>(QLatin1String(name));
    }
    QString countdown() const { return child<QLabel>("lCountdown")->text(); }
    void select(int row) const { window->list()->setCurrentIndex(window->model()->index(row, 0)); }
    int selected() const
    {
        const auto rows = window->list()->selectionModel()->selectedRows();
        // When several rows are selected, only the first one reported counts.
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    const SavedSearch& row(int i) const { return window->model()->row(i); }
    // "name=result" of every row, first to last.
    QStringList results() const
    {
        QStringList r;
        for (const SavedSearch& row : window->model()->rows())
            r << row.name + "=" + row.result;
        return r;
    }
};

// The bytes of a list of searches a, b, c... at http://h/<name>; with alert, every address ends
// with the alert mark.
inline QByteArray searchListOf(const QList<QByteArray>& names, bool alert = false)
{
    QByteArray bytes;
    for (const QByteArray& name : names)
        bytes += name + "\r\nNew\r\nNew\r\nhttp://h/" + name + (alert ? " " : "") + "\r\n";
    return bytes;
}
