// A program that does nothing until a signal ends it: the executable of test apps and agents that must keep running
// without arguments or input.
#include <unistd.h>

int main()
{
    for (;;)
        ::pause();
}
