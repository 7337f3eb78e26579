/* A host without Qt: loads the modules library named on the command line and calls one export.
     module_host <library> Info <kind> <message>        logs one line; exit code 0 once called
     module_host <library> LoadLoginForm <user> <pwd>   asks for that login; prints the reply;
                                                        exit code 0 when the export answered
                                                        true, 1 when it answered false */
#include <dlfcn.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

enum { ParamBufferSize = 5120 };

static int callInfo(void* library, const char* kind, const char* message)
{
    void (*info)(const char*, const char*) =
        (void (*)(const char*, const char*))dlsym(library, "Info");
    if (!info) {
        fprintf(stderr, "no Info export\n");
        return 4;
    }
    info(kind, message);
    return 0;
}

static int callLoadLoginForm(void* library, const char* user, const char* password)
{
    bool (*login)(uintptr_t, char**) = (bool (*)(uintptr_t, char**))dlsym(library, "LoadLoginForm");
    if (!login) {
        fprintf(stderr, "no LoadLoginForm export\n");
        return 4;
    }
    static char text[ParamBufferSize];
    snprintf(text, sizeof text, "pamCZY_DM=%s;pamPWD=%s;", user, password);
    char* buffer = text;
    const bool ok = login(0, &buffer);
    printf("%s\n", text);
    return ok ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s <library> Info|LoadLoginForm <argument> <argument>\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    int result = 2;
    if (strcmp(argv[2], "Info") == 0)
        result = callInfo(library, argv[3], argv[4]);
    else if (strcmp(argv[2], "LoadLoginForm") == 0)
        result = callLoadLoginForm(library, argv[3], argv[4]);
    else
        fprintf(stderr, "unknown export %s\n", argv[2]);
    dlclose(library);
    return result;
}
