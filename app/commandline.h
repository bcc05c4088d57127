#pragma once

#include <QCommandLineParser>
#include <QStringList>

// The program's command line, read before anything else: what it answers by itself (its help,
// its version, a usage error) needs no display, so it is decided before any window exists.
// An option of the program's is one row of the option table in commandline.cpp, an action of
// its own here, and a branch in main().
class CommandLine {
public:
    enum class Action { OpenWindow, Help, Version, UsageError, RunAll };
    static constexpr int UsageErrorStatus = 2;

    CommandLine();

    // Reads the arguments, the program's name first. Qt's own options (-platform, -display,
    // -style and the others) are accepted and left to the application object to take.
    Action parse(const QStringList& arguments);

    // The text that Help, Version and UsageError print; a usage line names the program as it
    // was started, which needs the application object.
    QString answerText(Action action) const;
    // Prints that text (a usage error on the standard error) and gives the exit status: 0, or
    // UsageErrorStatus.
    int answer(Action action) const;

    static QStringList arguments(int argc, char** argv);

    // OpenWindow with --minimized: the window starts hidden in the tray, or minimised.
    bool minimized() const;

    // RunAll with --json: one JSON array instead of a line per search.
    bool json() const;

private:
    QString programName() const;

    QCommandLineParser m_parser;
    QString m_program;
    QString m_error;
};
