#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class HistoryStore;
class HistoryWindow;
class QWidget;
class SearchListModel;
struct SavedSearch;
class Watcher;

// What the main window shows of the history: the list's tooltips and bold names, each search
// address's one History window, and the seen counts that a look changes in all of them.
class HistoryViews : public QObject {
    Q_OBJECT

public:
    HistoryViews(HistoryStore& store, Watcher& watcher, SearchListModel& model, QWidget& window);
    // The History windows and the list's tooltips read the store, which goes before them.
    ~HistoryViews() override;

    // The open History window of a search address, or none.
    HistoryWindow* window(const QString& address) const;
    // The search's History window, opened or raised.
    void show(const SavedSearch& search);
    // The address's seen count becomes its latest count, as when its results are opened.
    void markSeen(const QString& address);
    // The same for every address of the list, in one transaction.
    void markAllSeen();
    // The window has closed for good, and its History windows with it.
    void closeAll();

private:
    HistoryStore& m_store;
    Watcher& m_watcher;
    SearchListModel& m_model;
    QWidget& m_parent;
    QHash<QString, QPointer<HistoryWindow>> m_windows;
};
