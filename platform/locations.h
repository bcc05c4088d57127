#pragma once

#include <QString>

// Where the program finds its files. A portable copy keeps everything in its own folder; an
// installed one (<prefix>/bin/tavrin) has its shared files in <prefix>/share/tavrin and keeps the
// user's files in the user's data folder.
namespace locations {

// The running program's file and folder, read once from /proc/self/exe as bytes. Qt's own
// applicationDirPath() is empty for a folder whose name isn't valid UTF-8, and every path built
// from it would then be relative to the current folder. Where the file can't be found (a path
// beyond PATH_MAX) or its name can't be told as text, it is empty, its folder too when that is
// the one that can't, and `problem` says why.
struct ProgramFile {
    QString file;
    QString folder;
    QString problem;
};
const ProgramFile& runningProgram();

// The installed program's shared files: <program folder>/../share/tavrin; none for an unknown
// program folder (empty).
QString sharedDataFolder(const QString& programDir);

// Whether the user may create files in the folder.
bool isWritableFolder(const QString& dir);

// The folder of the user's search list: the program's own folder when the user may write to it
// and it is not an installed program's (no shared files beside it; root may write anywhere),
// else "Tavrin" in the user's data folder (userDataHome: $XDG_DATA_HOME, ~/.local/share). An
// unknown program folder (empty) is never the list's.
QString userDataFolder(const QString& programDir, bool programDirWritable,
                       const QString& userDataHome);

// Whether new files can be made in the folder; for a folder that doesn't exist yet, in the nearest
// folder above it that does, where it would be made.
bool takesNewFiles(const QString& dir);

// Whether a search list stands in the folder: anything named search.txt there but a folder. A
// file that can't be read counts too; the list file's own rules say what becomes of it. None
// stands in an unknown folder (empty), whatever the current folder holds.
bool hasListFile(const QString& dir);

// The run history of the list: history.sqlite beside it when the list's folder takes new files
// (SQLite makes its journal beside the file), else in the state folder.
QString historyFile(const QString& listFile);

// Where the program keeps what is neither the user's list nor a setting: copies kept while the
// list is rewritten in place, lists set aside, a history that can't sit beside its list.
// "Tavrin" in $XDG_STATE_HOME, else in ~/.local/state (~/.qttest/state in QStandardPaths' test
// mode).
QString stateFolder();

// Where the files that last only while the program runs go (its lock, its socket):
// "Tavrin" in $XDG_RUNTIME_DIR, else the state folder.
QString runtimeFolder();

// The sound file for a name given without a directory: the one in the current folder, else the
// one beside the program, else the installed program's shared one; empty when none is there. An
// unknown program folder (empty) adds nothing.
QString soundFile(const QString& name, const QString& currentDir, const QString& programDir);

// The help page shipped with the program: help.html beside it (a portable copy, the build), else
// the installed program's shared one; empty when neither is there.
QString helpPage(const QString& programDir);

} // namespace locations
