/* A host without Qt: loads the modules library named on the command line and logs one line
   through its "Info" export. Exit code 0 when the export was called. */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s <library> <kind> <message>\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    void (*info)(const char*, const char*) =
        (void (*)(const char*, const char*))dlsym(library, "Info");
    if (!info) {
        fprintf(stderr, "no Info export\n");
        return 4;
    }
    info(argv[2], argv[3]);
    dlclose(library);
    return 0;
}
