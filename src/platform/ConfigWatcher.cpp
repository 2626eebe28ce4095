/*
 * Turns file notices into one callback per changed stamp. The watch on config.json and the one on
 * a linked file both end in look(), which compares the stamp and also notices when the link points
 * elsewhere.
 */
#include "platform/ConfigWatcher.h"

#include "platform/Config.h"

#include <utility>

namespace quorvello {

ConfigWatcher::ConfigWatcher(Loop& loop, std::function<void()> onChange)
    : loop_(loop), onChange_(std::move(onChange))
{
}

void ConfigWatcher::start()
{
    // The watches begin before the stamp they compare with.
    watch_.emplace(loop_, Config::file(), pollInterval, [this] { look(); });
    follow();
    lastStamp_ = SettingsFile::stamp(SettingsFile::location());
}

void ConfigWatcher::follow()
{
    followed_ = SettingsFile::linked();
    linked_.reset();
    if (followed_ != Config::file())
        linked_ = std::make_unique<FileWatch>(loop_, followed_, pollInterval, [this] { look(); });
}

void ConfigWatcher::look()
{
    // Put off to a later turn because follow() destroys linked_, whose callback may be running
    // this very function.
    if (SettingsFile::linked() != followed_)
        refollow_ = ScopedTask(loop_.after(Duration::zero(), [this] { follow(); }));
    auto current = SettingsFile::stamp(SettingsFile::location());
    if (current == lastStamp_)
        return;
    lastStamp_ = current;
    onChange_();
}

} // namespace quorvello
