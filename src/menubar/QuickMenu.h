#pragma once

#include "menubar/AppServices.h"

#include <QMenu>

#include <functional>
#include <memory>

// The menu of a right click on the status item. Its items come with their own work; until then it is empty.
namespace quorvello::QuickMenu {

inline std::unique_ptr<QMenu> build(AppServices& /*services*/, std::function<void()> /*openPanel*/,
                                    std::function<void()> /*openSettings*/)
{
    return std::make_unique<QMenu>();
}

} // namespace quorvello::QuickMenu
