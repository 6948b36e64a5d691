// Plakora's entry point.
#include "ProgramEntry.h"

int main(int argc, char** argv)
{
    return plakora::RunPlakora(argc, argv);
}
