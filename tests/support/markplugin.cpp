// A Qt plugin that does nothing but leave a mark as it loads (leavemark.h). Built in several kinds
// (tests/support/CMakeLists.txt), each offering the interface MARK_IID: Tavrin's own, one of
// another version of it, and Qt's platform theme under the key "tavrintestmark".
#include "tests/support/leavemark.h"

#include <QObject>
#include <QtPlugin>

namespace {
__attribute__((constructor)) void markLoaded()
{
    leaveMark(MARK_NAME);
}
} // namespace

class MarkPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MARK_IID FILE "markplugin.json")
};

#include "markplugin.moc"
