/*
 * Implements DesktopServices for running without a window. Messages and questions are written to
 * standard error, flushed at once, and every interactive service either does nothing or returns an
 * empty answer.
 */
#include "platform/consoleservices.h"

#include <cstdio>

namespace {

void tell(const QString& text)
{
    std::fprintf(stderr, "Tavrin: %s\n", qPrintable(text));
    std::fflush(stderr);
}

} // namespace

void ConsoleServices::OpenAddress(QWidget*, const QString&, const QString&, int)
{}

void ConsoleServices::PlaySound(const QString&)
{}

void ConsoleServices::ShowMessage(QWidget*, const QString& text)
{
    tell(text);
}

DesktopServices::Answer ConsoleServices::AskRetryDiscardCancel(QWidget*, const QString& text)
{
    // Cancel discards nothing.
    tell(text);
    // The question goes unanswered, so the caller always gets Cancel.
    return Answer::Cancel;
}

QString ConsoleServices::AskText(QWidget*, const QString&, const QString&, const QString&)
{
    return {};
}

void ConsoleServices::SetWaitPointer(bool)
{}

void ConsoleServices::Notify(const QString&, const QString&, const QString&, std::function<void()>)
{}

std::unique_ptr<TrayIcon> ConsoleServices::MakeTrayIcon()
{
    // Callers get no tray icon here and must handle a null pointer.
    return nullptr;
}
