#pragma once

// What assistive technology sees of the program's own top-level windows: the main and History
// windows as windows (frames), the Settings window as a dialog, each named by its caption. Qt
// would see plain widgets in them. Each window installs it as it is made; the first call does it.
namespace windowaccessible {

void install();

} // namespace windowaccessible
