/*
 * Looks for the icon of the bundle's folder on disk first and falls back to a generic one, with
 * one icon provider serving both steps.
 */
#include "menubar/AppUsageIcon.h"

#include <QFileIconProvider>
#include <QFileInfo>

namespace quorvello::AppUsageIcon {

namespace {

QIcon executableIcon(const QFileIconProvider& provider)
{
    // The second argument is used only when the icon theme lacks the name.
    return QIcon::fromTheme(QStringLiteral("application-x-executable"), provider.icon(QFileIconProvider::File));
}

} // namespace

QIcon icon(const AppUsage& app)
{
    const QFileIconProvider provider;
    if (app.id.ends_with(".app")) {
        const QFileInfo bundle(QString::fromStdString(app.id));
        if (bundle.exists())
            if (QIcon folder = provider.icon(bundle); !folder.isNull())
                return folder;
    }
    return executableIcon(provider);
}

} // namespace quorvello::AppUsageIcon
