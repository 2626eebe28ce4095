/*
 * Offers the tray item by handing the texts and calls on to BusItem::open.
 */
#include "hostlinux/LinuxServices.h"

#include "hostlinux/BusItem.h"

#include <utility>

namespace quorvello {

std::unique_ptr<StatusNotifier::Item> LinuxStatusNotifier::offer(Loop& loop, Texts texts, Calls calls)
{
    return BusItem::open(loop, std::move(texts), std::move(calls));
}

} // namespace quorvello
