#pragma once

// The app role of the executable: the menu-bar app on Qt's event loop.
namespace quorvello::AppMain {

// Runs the app until it quits (or hands its launch over to the running copy) and gives the exit status.
int run(int argc, char** argv);

} // namespace quorvello::AppMain
