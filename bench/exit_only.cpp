// The least a process can do: start and end. Built with the settings of
// the programs it is set against, it is the start-up cost of their build
// (linked statically in the preset bench-static, whose settings are those
// of release-static).
#include <unistd.h>

int main()
{
    _exit(0);
}
