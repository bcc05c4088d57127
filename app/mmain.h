#pragma once

class DesktopServices;
class HttpClient;
class frmMain;

// Start-up: creates the main window and shows it. The program then runs on its events until
// the window closes; the caller owns the window and deletes it once the event loop has ended, so
// a run still on the stack when the window closes never finds it gone.
frmMain* Main(DesktopServices& services, HttpClient& client);
