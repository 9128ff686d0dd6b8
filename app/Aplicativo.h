#pragma once
// The window start of the program: application object, main window, start mode, AppStart, event loop.
namespace tarvo::app {

int ExecutarAplicativo(int argc, char **argv);

} // namespace tarvo::app
