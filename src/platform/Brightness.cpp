#include "platform/Brightness.h"

namespace quorvello::Brightness {

StateFiles::Path marker()
{
    return StateFiles::file("brightness-restore");
}

void restore()
{
}

} // namespace quorvello::Brightness
