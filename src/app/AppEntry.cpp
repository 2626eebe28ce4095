// The entry of the app's private library (AppLibrary.h), the one symbol it exports.
#include "app/AppLibrary.h"
#include "app/AppMain.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) int quorvello_app_main(int argc, char** argv)
{
    return quorvello::AppMain::run(argc, argv);
}

static_assert(std::is_same_v<decltype(quorvello_app_main), quorvello::AppLibrary::Entry>);
